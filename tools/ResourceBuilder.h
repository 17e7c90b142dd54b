// Turns the skin's readable sources (resources/) into the resource container the program maps at
// start-up: forms through the toolkit's own writers, the pictures painted by code, picture fonts
// cut from the TrueType data, the TrueType data itself, the picture and font tables, and the
// string tables. Nothing is written unless every source is sound; the container is replaced whole.
#pragma once

#include "tools/FormSource.h"
#include "tools/Palette.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tools
{

class ResourceBuilder
{
public:
    struct Entry
    {
        uint32_t type;
        uint32_t id;
        std::string bytes;
    };

    // fontFolder holds the TrueType files the skin names (the DejaVu folder of fonts-dejavu-core).
    ResourceBuilder(std::string sourceFolder, std::string fontFolder);

    // Reads every source; false with the first fault in error(). Needs the XML, framework and
    // toolkit libraries started, and is run on one thread.
    bool build();
    // Writes the container file (through a file beside it, renamed over it at the end).
    bool write(const std::string& path);

    const std::string& error() const { return m_error; }
    const std::vector<Entry>& entries() const { return m_entries; }
    const std::vector<FormSource>& forms() const { return m_forms; }
    // The folder of the Debian DejaVu fonts, as the framework finds it.
    static std::string defaultFontFolder();

private:
    struct PictureInfo
    {
        uint32_t frames = 1;
        int border = 0;
    };

    bool readSkin();
    bool readStrings(const SourceElement& element);
    bool readFontData(const SourceElement& element);
    bool readPicture(const SourceElement& element);
    bool readPictureFont(const SourceElement& element);
    bool readFont(const SourceElement& element);
    bool readPictureTable(const SourceElement& element);
    bool readFontTable(const SourceElement& element);
    bool readForms();
    bool checkFormTables(const FormSource& form);
    bool addEntry(const char* type, uint32_t id, std::string bytes, const SourceElement& element);
    bool fail(const SourceElement& element, const std::string& message);

    std::string m_sourceFolder;
    std::string m_fontFolder;
    std::string m_error;
    std::vector<Entry> m_entries;
    std::vector<FormSource> m_forms;
    std::map<uint32_t, PictureInfo> m_pictures;
    std::map<uint32_t, std::vector<uint32_t>> m_pictureTables;
    std::map<uint32_t, std::vector<uint32_t>> m_fontTables;
    std::map<uint32_t, bool> m_fonts;                            // font id: picture font (else TrueType)
    std::map<uint32_t, std::unique_ptr<std::string>> m_fontData; // kept for the picture fonts
    Palette m_palette;
};

} // namespace tools
