// A form resource from its readable source: the FORM element (id, size, the tables it is drawn
// with), its BACKGROUND and one CONTROL element per control (class, id, rectangle and the class's
// record fields by name). The record is written by the toolkit's own form and control writers, so
// it is exactly what the toolkit reads back.
#pragma once

#include "tools/Palette.h"
#include "tools/SkinXML.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace tools
{

// The form folders of the skin and the resource type each is stored under: the application's forms,
// and the audio host's setup dialog, whose manager reads its own type so that its ids (5001 to
// 5011) may also be application forms.
struct FormFolder
{
    const char* folder; // below the resources folder
    const char* type;
};
inline constexpr FormFolder c_formFolders[] = {{"forms", "FRM "}, {"forms/audio-host", "FRMA"}};

struct FormSource
{
    uint32_t id = 0;
    const char* type = "FRM ";
    int32_t width = 0;
    int32_t height = 0;
    uint32_t pictureTable = 0; // the tables its pictures and fonts come from
    uint32_t fontTable = 0;
    std::set<uint32_t> pictures; // every picture and font id the record refers to
    std::set<uint32_t> fonts;
    std::vector<uint32_t> controls; // control ids in source order
    std::string record;             // the "FRM " resource
};

// The toolkit's stock control classes, registered once before forms are built or drawn.
void registerStockControls();

// False with a message naming the file and element at the first fault.
bool buildForm(const SourceElement& root, const std::vector<SourceElement>& children, FormSource& form,
               std::string& error);
// Reads a form's source file and builds it, its colour names taken from the palette.
bool readForm(const std::string& path, const Palette& palette, FormSource& form, std::string& error);

} // namespace tools
