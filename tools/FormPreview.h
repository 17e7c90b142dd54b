// Draws one form of the registered resource containers the way a window would, without a window:
// the form is built from its "FRM " resource on a resource manager of the tables it names, and
// drawn whole into a picture. TrueType fonts of the table get what the program gives them at
// start-up (the skin's typeface, 11 pixels, light text), so that text shows as it will.
#pragma once

#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "uia/src/draw/Picture.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace tools
{

struct PreviewResult
{
    std::map<uint32_t, std::string> controls; // the class id of each control, by control id
};

// The TrueType font data the program's windows set on their fonts.
constexpr uint32_t kSkinFontData = 211;

// The tables a form is drawn with when the caller names none: the about and splash forms (10000
// and up) use 8000, the dialogs' forms (5000 to 9999) 5000, the main window's forms 1.
uint32_t defaultTableFor(uint32_t formID);

// A form built from the registered containers on its own resource manager, with the table's
// TrueType fonts set up as the program does. User-interface thread only.
class PreviewForm
{
public:
    PreviewForm() = default;
    ~PreviewForm();
    PreviewForm(const PreviewForm&) = delete;
    PreviewForm& operator=(const PreviewForm&) = delete;

    // False with a message when the tables or the form cannot be loaded.
    // formType: the resource type the form is read under ("FRM ", or "FRMA" for the audio host's).
    bool load(uint32_t formID, uint32_t pictureTable, uint32_t fontTable, std::string& error,
              const char* formType = QV::KGL::ResourceManager::getFormResourceType());
    QV::KGL::Form& form() { return m_form; }
    QV::KGL::ResourceManager& resources() { return m_resources; }

private:
    void release();

    QV::KGL::ResourceManager m_resources;
    QV::KGL::Form m_form;
    std::vector<uint32_t> m_heldFonts;
    bool m_bLoaded = false;
};

// False with a message when the tables or the form cannot be loaded.
bool renderForm(uint32_t formID, uint32_t pictureTable, uint32_t fontTable, QV::UIA::Picture& picture,
                PreviewResult& result, std::string& error,
                const char* formType = QV::KGL::ResourceManager::getFormResourceType());

// An 8-bit RGB PNG of the picture (alpha dropped); false when the file cannot be written.
bool writePNG(const std::string& path, const QV::UIA::Picture& picture);

} // namespace tools
