/*
 * Turns skin.xml and the form files into typed, numbered resource entries held in memory, and then
 * writes them to one container file. The skin is read in source order: each reader checks its
 * element, appends an entry and notes the id in a lookup map, so an element can refer only to what
 * stands above it. Forms come afterwards and are checked against the finished tables. The first
 * fault sets m_error and ends the build. Writing is a separate step that stores whatever entries
 * the last build left.
 */
#include "tools/ResourceBuilder.h"

#include "foundation/StringTable.h"
#include "gp/src/FileName.h"
#include "gp/src/MemoryStream.h"
#include "kgl/src/Fonts/FontManager_KGL.h"
#include "kgl/src/Fonts/Font_KGL.h"
#include "kgl/src/PictureManager_KGL.h"
#include "platform/font/FontFace.h"
#include "qvxml/src/Document.h"
#include "tools/PictureFont.h"
#include "tools/SkinPainter.h"
#include "uia/src/AppModule.h"
#include "uia/src/draw/ResourceContainer.h"
#include "uia/src/draw/ResourceMap.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace tools
{

namespace
{

// The first character goes into the highest byte: "FNT " gives 0x464E5420. Four characters are
// read whatever the text, so shorter types are padded with blanks, as in "FM  ". The casts to
// uint8_t keep a negative char from spreading its sign bits over the others.
uint32_t fourCC(const char* type)
{
    return (uint32_t(uint8_t(type[0])) << 24) | (uint32_t(uint8_t(type[1])) << 16) |
           (uint32_t(uint8_t(type[2])) << 8) | uint32_t(uint8_t(type[3]));
}

// A growing memory stream and what was written to it.
class Record
{
public:
    Record() { m_stream.init(QV::GP::IStorage::eAccessReadWrite, 1024u, 4096u); }
    QV::GP::Stream& stream() { return m_stream; }
    std::string bytes()
    {
        // The current write position is taken as the length, so a writer must leave the stream at
        // the end of its output. The explicit length also keeps zero bytes in the copy.
        const int size = m_stream.getStorage()->getPos();
        return std::string(reinterpret_cast<const char*>(m_stream.getMemoryStorage().getBuffer()),
                           size_t(std::max(size, 0)));
    }

private:
    QV::GP::MemoryStream m_stream;
};

// Reads without newline conversion, since font data passes through here as well as XML. An empty
// file counts as read: inserting nothing sets the fail state of the string stream, not of the
// file, so a caller that needs content must check for it.
bool readFile(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream text;
    text << in.rdbuf();
    bytes = text.str();
    return !in.bad();
}

// The picture fonts are cut with the toolkit's faces, which read their data through the current
// application module: a tool that has none gets this one for the length of the build.
class BuilderModule : public QV::UIA::AppModule
{
public:
    bool init() override { return true; }
    void deInit(bool) override {}
};

// The upper limit keeps an id within a signed 32-bit integer. On failure the caller's id is left
// as it was.
bool positiveId(const SourceElement& element, uint32_t& id)
{
    int64_t value = 0;
    if (!parseInt(element.get("ID"), value) || value <= 0 || value > 0x7FFFFFFF)
        return false;
    id = uint32_t(value);
    return true;
}

} // namespace

ResourceBuilder::ResourceBuilder(std::string sourceFolder, std::string fontFolder)
    : m_sourceFolder(std::move(sourceFolder)), m_fontFolder(std::move(fontFolder))
{
}

// Takes the folder of the sans font file that the platform finds. If none is found the result is
// empty, and a builder given that folder fails at its first FONTDATA element.
std::string ResourceBuilder::defaultFontFolder()
{
    const std::string sans = plat::font::findFontFile(plat::font::Family::Sans);
    return sans.empty() ? std::string() : std::filesystem::path(sans).parent_path().string();
}

bool ResourceBuilder::fail(const SourceElement& element, const std::string& message)
{
    m_error = element.where + ": " + message;
    return false;
}

// Ids need to be unique only within a type, so picture 5001 and form 5001 can both exist, as can
// the same id under "FRM " and "FRMA". The bytes are taken over by the entry; an empty record is
// refused.
bool ResourceBuilder::addEntry(const char* type, uint32_t id, std::string bytes, const SourceElement& element)
{
    const uint32_t code = fourCC(type);
    for (const Entry& entry : m_entries)
        if (entry.type == code && entry.id == id)
            return fail(element, std::string("\"") + type + "\" " + std::to_string(id) + " is defined twice");
    if (bytes.empty())
        return fail(element, std::string("\"") + type + "\" " + std::to_string(id) + " is empty");
    m_entries.push_back({code, id, std::move(bytes)});
    return true;
}

// Starts from empty state, so a second call does not see entries or ids of the first as
// duplicates.
bool ResourceBuilder::build()
{
    m_error.clear();
    m_entries.clear();
    m_forms.clear();
    m_pictures.clear();
    m_pictureTables.clear();
    m_fontTables.clear();
    m_fonts.clear();
    m_fontData.clear();
    m_palette.clear();
    // Constructed only when no module is current. It is declared here, not inside the if, so that
    // it lives until both reading steps have returned.
    std::optional<BuilderModule> module;
    if (QV::UIA::AppModule::getCurrentModule() == nullptr)
        module.emplace();
    // The forms need the palette and the tables that the skin fills, so they come second and are
    // not read at all after a fault in the skin.
    return readSkin() && readForms();
}

bool ResourceBuilder::readSkin()
{
    SourceElement root;
    std::vector<SourceElement> children;
    if (!readSourceFile(m_sourceFolder + "/skin.xml", root, children, m_error))
        return false;
    if (root.name != "SKIN")
        return fail(root, "the root element must be SKIN");
    bool ok = true;
    for (SourceElement& element : children)
    {
        // A COLOR defines a name and goes straight to the palette; every other element has its
        // colour names replaced before its reader sees it. Both happen in this one pass, so a
        // COLOR must stand above the elements that use it.
        if (element.name == "COLOR")
            ok = m_palette.add(element, m_error);
        else if (!m_palette.resolve(element, m_error))
            ok = false;
        else if (element.name == "FONTDATA")
            ok = readFontData(element);
        else if (element.name == "PICTURE")
            ok = readPicture(element);
        else if (element.name == "PICTUREFONT")
            ok = readPictureFont(element);
        else if (element.name == "FONT")
            ok = readFont(element);
        else if (element.name == "PICTURETABLE")
            ok = readPictureTable(element);
        else if (element.name == "FONTTABLE")
            ok = readFontTable(element);
        else if (element.name == "STRINGS")
            ok = readStrings(element);
        else
            ok = fail(element, "unknown element");
        // Leaves the loop and does not return, because the font data must be taken out of the
        // global map after a failure too.
        if (!ok)
            break;
    }
    // The font data entered into the map for the picture fonts goes out again; an entry that was
    // there before (a container the caller registered) is left alone.
    for (const auto& [id, data] : m_fontData)
        if (const auto* entry = QV::UIA::s_theResourceMap.find(fourCC("TTFd"), id);
            entry != nullptr && entry->data == data->data())
            QV::UIA::s_theResourceMap.removeResource(fourCC("TTFd"), id);
    // The map entries point into these strings, so the strings are freed only after the entries
    // are removed.
    m_fontData.clear();
    return ok;
}

bool ResourceBuilder::readFontData(const SourceElement& element)
{
    uint32_t id = 0;
    if (!positiveId(element, id) || id >= (1u << 24))
        return fail(element, "ID must be a font data id below 2^24");
    const std::string& file = element.get("FILE");
    if (file.empty() || file.find('/') != std::string::npos)
        return fail(element, "FILE must name a font file of the font folder");
    // The string is held by pointer so that its buffer keeps its address when ownership moves into
    // m_fontData. The resource map refers to that address, and readSkin compares against it when
    // it removes the entry.
    auto bytes = std::make_unique<std::string>();
    if (m_fontFolder.empty() || !readFile(m_fontFolder + "/" + file, *bytes) || bytes->empty())
        return fail(element, "the font file " + m_fontFolder + "/" + file + " cannot be read");
    // The entry gets its own copy, which outlives the cleanup in readSkin. Adding it first also
    // stops a repeated id before the last assignment could free a buffer that the map still points
    // to.
    if (!addEntry("TTFd", id, *bytes, element))
        return false;
    // The picture fonts of the skin are cut from this data through the resource map.
    QV::UIA::s_theResourceMap.addResource(fourCC("TTFd"), id, bytes->data(), uint32_t(bytes->size()));
    m_fontData[id] = std::move(bytes);
    return true;
}

bool ResourceBuilder::readPicture(const SourceElement& element)
{
    uint32_t id = 0;
    if (!positiveId(element, id))
        return fail(element, "ID must be a picture id above 0");
    PictureStyle style;
    // KIND is not checked here: the painter decides what it can draw, and its message is reported
    // with this element's place.
    style.kind = element.get("KIND");
    int32_t width = 0, height = 0;
    if (!parsePoint(element.get("SIZE"), width, height))
        return fail(element, "SIZE must be \"width,height\"");
    style.width = width;
    style.height = height;
    // The remaining attributes are optional and override the defaults of the style. An unknown one
    // is an error, so a misspelt field cannot silently leave a default in force.
    for (const auto& [name, text] : element.attributes)
    {
        int64_t number = 0;
        if (name == "ID" || name == "KIND" || name == "SIZE")
            continue;
        if (name == "FILL" || name == "ACCENT")
        {
            if (!parseColour(text, name == "FILL" ? style.fill : style.accent))
                return fail(element, "bad colour \"" + text + "\" for " + name);
        }
        else if (name == "BORDER" || name == "FRAMES")
        {
            if (!parseInt(text, number) || number < 0 || number > 1000)
                return fail(element, "bad number \"" + text + "\" for " + name);
            if (name == "BORDER")
                style.border = int(number);
            else
                style.frames = uint32_t(number);
        }
        else if (name == "TEXT")
            style.text = text;
        else if (name == "COLORS")
        {
            // The palette has already turned names into '#' values here. Order is kept, and an
            // empty list adds no colours.
            std::istringstream words(text);
            std::string word;
            while (words >> word)
            {
                uint32_t colour = 0;
                if (!parseColour(word, colour))
                    return fail(element, "bad colour \"" + word + "\" in COLORS");
                style.colours.push_back(colour);
            }
        }
        else if (name == "NEEDLE")
        {
            if (!parseInt(text, number) || number < 0 || number > 64)
                return fail(element, "bad number \"" + text + "\" for NEEDLE");
            style.needle = int(number);
        }
        else if (name == "DIRECTION")
        {
            if (text != "horizontal" && text != "vertical")
                return fail(element, "DIRECTION must be horizontal or vertical");
            style.horizontal = text == "horizontal";
        }
        else if (name == "ORDER")
        {
            if (text != "silence-first" && text != "loud-first")
                return fail(element, "ORDER must be silence-first or loud-first");
            style.loudFirst = text == "loud-first";
        }
        else
            return fail(element, "a PICTURE has no field " + name);
    }
    QV::UIA::Picture picture;
    PictureLayout layout;
    std::string message;
    if (!SkinPainter::paint(style, picture, layout, message))
        return fail(element, message);
    Record tga;
    // The orientation is the one readPictureTable sets for the entry; the two must agree for the
    // frames to be found.
    picture.writeTGA(tga.stream(), QV::UIA::PictureProperties::eVertical);
    // What the painter reports is remembered, not the FRAMES and BORDER of the source, so the
    // table describes the picture as it was really drawn.
    m_pictures[id] = {layout.frames, layout.border};
    return addEntry("XTGA", id, tga.bytes(), element);
}

bool ResourceBuilder::readPictureFont(const SourceElement& element)
{
    uint32_t id = 0;
    int64_t fontData = 0;
    int64_t size = 0;
    uint32_t colour = 0;
    if (!positiveId(element, id))
        return fail(element, "ID must be a picture id above 0");
    // m_fontData holds what was read so far in this pass. An id found there is also in the
    // resource map, which is where makePictureFont gets the face from.
    if (!parseInt(element.get("FONTDATA"), fontData) || m_fontData.count(uint32_t(fontData)) == 0)
        return fail(element, "FONTDATA must name font data defined before it");
    if (!parseInt(element.get("SIZE"), size) || size < 6 || size > 64)
        return fail(element, "SIZE must be a pixel size from 6 to 64");
    if (!parseColour(element.get("COLOR"), colour))
        return fail(element, "COLOR must be \"#RRGGBB\"");
    QV::UIA::Picture picture;
    std::string message;
    if (!makePictureFont(uint32_t(fontData), int32_t(size), colour, picture, message))
        return fail(element, message);
    Record tga;
    picture.writeTGA(tga.stream(), QV::UIA::PictureProperties::eVertical);
    // One frame and no border: the picture table then leaves this picture out of its resizing
    // setup.
    m_pictures[id] = {1, 0};
    return addEntry("XTGA", id, tga.bytes(), element);
}

bool ResourceBuilder::readFont(const SourceElement& element)
{
    uint32_t id = 0;
    if (!positiveId(element, id))
        return fail(element, "ID must be a font id above 0");
    QV::KGL::Font font;
    const std::string& mode = element.get("MODE");
    const bool pictureFont = mode == "picture";
    if (!pictureFont && mode != "truetype")
        return fail(element, "MODE must be picture or truetype");
    font.setMode(pictureFont ? QV::KGL::Font::eModePicture : QV::KGL::Font::eModeTrueType);
    for (const auto& [name, text] : element.attributes)
    {
        if (name == "ID" || name == "MODE")
            continue;
        int64_t picture = 0;
        uint32_t colour = 0;
        if (name == "STANDARD" || name == "SELECTION")
        {
            // The picture must already have been read, so its element stands above the FONT. In
            // truetype mode either attribute is refused, whatever its value.
            if (!pictureFont || !parseInt(text, picture) || m_pictures.count(uint32_t(picture)) == 0)
                return fail(element, name + " must name a picture font defined before it, in picture mode");
            if (name == "STANDARD")
                font.setStandardFontPictureID(uint32_t(picture));
            else
                font.setSelectionFontPictureID(uint32_t(picture));
        }
        else if (name == "SELECTIONBACKGROUND" || name == "CURSORCOLOR")
        {
            if (!parseColour(text, colour))
                return fail(element, "bad colour \"" + text + "\" for " + name);
            (name == "CURSORCOLOR" ? font.m_uCursorColor : font.m_uSelectionBackgroundColor) = colour;
        }
        else
            return fail(element, "a FONT has no field " + name);
    }
    // Checked after the loop, which sees only the attributes that are present and so cannot notice
    // a missing one.
    if (pictureFont && !element.has("STANDARD"))
        return fail(element, "a picture font needs its STANDARD picture");
    Record record;
    if (!font.write(record.stream()))
        return fail(element, "the toolkit could not write the font record");
    m_fonts[id] = pictureFont;
    return addEntry("FNT ", id, record.bytes(), element);
}

bool ResourceBuilder::readPictureTable(const SourceElement& element)
{
    uint32_t id = 0;
    std::vector<uint32_t> ids;
    if (!positiveId(element, id))
        return fail(element, "ID must be a table id above 0");
    if (!parseIdList(element.get("PICTURES"), ids))
        return fail(element, "PICTURES must list picture ids");
    // The table is filled in memory and written by the toolkit's own class. The source lists just
    // ids; frames and borders come from what readPicture and readPictureFont noted.
    QV::KGL::PictureManager table;
    for (uint32_t picture : ids)
    {
        const auto info = m_pictures.find(picture);
        if (info == m_pictures.end())
            return fail(element, "picture " + std::to_string(picture) + " is not defined before the table");
        QV::KGL::DETAIL::PictureEntry* entry = nullptr;
        if (!table.addResource(picture, &entry))
            return fail(element, "picture " + std::to_string(picture) + " is listed twice");
        entry->setAlphaChannel(true);
        entry->setAnimationOrientation(QV::UIA::PictureProperties::eVertical);
        entry->setNumAnimations(info->second.frames);
        // The border becomes the fixed margin on all four sides while the middle stretches: with a
        // border of 8, the outer 8 pixels on each side keep their size. A border of 0 leaves the
        // entry's resize settings alone.
        if (info->second.border > 0)
        {
            entry->setVertResizable(true);
            entry->setHorzResizable(true);
            entry->setFixedTop(info->second.border);
            entry->setFixedBottom(info->second.border);
            entry->setFixedLeft(info->second.border);
            entry->setFixedRight(info->second.border);
        }
    }
    Record record;
    if (!table.write(record.stream()))
        return fail(element, "the toolkit could not write the picture table");
    // Kept for checkFormTables, which looks up a form's pictures in this list.
    m_pictureTables[id] = ids;
    return addEntry("PM  ", id, record.bytes(), element);
}

bool ResourceBuilder::readFontTable(const SourceElement& element)
{
    uint32_t id = 0;
    std::vector<uint32_t> ids;
    if (!positiveId(element, id))
        return fail(element, "ID must be a table id above 0");
    if (!parseIdList(element.get("FONTS"), ids))
        return fail(element, "FONTS must list font ids");
    QV::KGL::FontManager table(nullptr);
    // The fonts must stand above the table in skin.xml. Picture and truetype fonts may be mixed,
    // as only the presence of the id is tested.
    for (uint32_t font : ids)
    {
        if (m_fonts.count(font) == 0)
            return fail(element, "font " + std::to_string(font) + " is not defined before the table");
        if (!table.addResource(font, nullptr))
            return fail(element, "font " + std::to_string(font) + " is listed twice");
    }
    Record record;
    if (!table.write(record.stream()))
        return fail(element, "the toolkit could not write the font table");
    m_fontTables[id] = ids;
    return addEntry("FM  ", id, record.bytes(), element);
}

bool ResourceBuilder::readStrings(const SourceElement& element)
{
    uint32_t id = 0;
    if (!positiveId(element, id) || id > 0x7FFF)
        return fail(element, "ID must be a string table id from 1 to 32767");
    const std::string& file = element.get("FILE");
    std::string bytes;
    if (file.empty() || !readFile(m_sourceFolder + "/" + file, bytes))
        return fail(element, "the string table " + file + " cannot be read");
    // The table is checked the way the program reads it: every STRING has its ID and a "p".
    QV::XML::Document document;
    QV::XML::Node root;
    if (!document.parse(bytes, file) || !document.getRoot(root) || root.getAttribute("VERSION").empty())
        return fail(element, file + " is not a string table (XML with a VERSION on its root)");
    QV::XML::Node table = root;
    // A root without children passes the check. Otherwise table walks the root's children, while
    // entry and text are copies that descend without losing its place.
    if (table.toChild())
        do
        {
            QV::XML::Node entry = table;
            // In a do-while loop, continue goes to the condition, so an empty TABLE or an element
            // of another name is passed over and the walk moves on to the next sibling.
            if (!table.isName("TABLE") || !entry.toChild())
                continue;
            do
            {
                QV::XML::Node text = entry;
                if (!entry.isName("STRING") || entry.getAttribute("ID").empty() || !text.toChild() ||
                    !text.isName("p"))
                    return fail(element, file + ": every STRING needs an ID and a <p> text");
            } while (entry.toNext());
        } while (table.toNext());
    // The XML text itself is stored; the parsed document serves only the check above.
    return addEntry("STAB", id, std::move(bytes), element);
}

bool ResourceBuilder::readForms()
{
    for (const FormFolder& set : c_formFolders)
    {
        const std::filesystem::path folder = std::filesystem::path(m_sourceFolder) / set.folder;
        std::vector<std::filesystem::path> files;
        // With an error code the iterator does not throw: a folder that is missing or cannot be
        // opened gives an empty range, and that set adds no forms.
        std::error_code code;
        for (const auto& item : std::filesystem::directory_iterator(folder, code))
            if (item.path().extension() == ".xml")
                files.push_back(item.path());
        // Directory order is unspecified. Sorting makes the order of entries, and which fault is
        // reported first, the same from run to run.
        std::sort(files.begin(), files.end());
        for (const std::filesystem::path& file : files)
        {
            FormSource form;
            SourceElement root;
            // A form has no element at hand here, so this otherwise empty one carries the file's
            // path into addEntry's messages.
            root.where = file.string();
            // The tables are checked before the entry is added, and the record is copied into it,
            // so the form kept in m_forms still has its own.
            if (!readForm(file.string(), m_palette, form, m_error) || !checkFormTables(form) ||
                !addEntry(set.type, form.id, form.record, root))
                return false;
            // readForm is not told the folder, so the type is set here. The pointer refers to a
            // string literal and stays valid for the whole run.
            form.type = set.type;
            m_forms.push_back(std::move(form));
        }
    }
    return true;
}

// A form names the tables it is drawn with: each picture and font it refers to must be in them.
bool ResourceBuilder::checkFormTables(const FormSource& form)
{
    const auto pictures = m_pictureTables.find(form.pictureTable);
    const auto fonts = m_fontTables.find(form.fontTable);
    const std::string name = "form " + std::to_string(form.id);
    // Both lookups must have succeeded before the loops below use the iterators.
    if (pictures == m_pictureTables.end() || fonts == m_fontTables.end())
    {
        m_error = name + ": its TABLES are not defined in skin.xml";
        return false;
    }
    for (uint32_t id : form.pictures)
        if (std::find(pictures->second.begin(), pictures->second.end(), id) == pictures->second.end())
        {
            m_error = name + ": picture " + std::to_string(id) + " is not in picture table " +
                      std::to_string(form.pictureTable);
            return false;
        }
    for (uint32_t id : form.fonts)
        if (std::find(fonts->second.begin(), fonts->second.end(), id) == fonts->second.end())
        {
            m_error = name + ": font " + std::to_string(id) + " is not in font table " +
                      std::to_string(form.fontTable);
            return false;
        }
    return true;
}

// Builds the container beside the target under a ".partial" name and renames it at the end, so a
// failure while writing leaves an existing target as it was.
bool ResourceBuilder::write(const std::string& path)
{
    const std::filesystem::path target(path);
    const std::filesystem::path partial = target.string() + ".partial";
    std::error_code code;
    // The error is not looked at here: if the folder cannot be made, opening the container in it
    // fails and is reported below.
    std::filesystem::create_directories(target.parent_path(), code);
    std::filesystem::remove(partial, code);
    {
        // The inner block ends the container's life before the file is measured and renamed.
        QV::UIA::ResourceContainer container;
        const QV::GP::FileName name(
            QV::GP::FileName::POSIX2HFSPath(std::filesystem::absolute(partial).string()));
        if (!container.openWrite(name, false))
        {
            m_error = partial.string() + ": cannot be created";
            return false;
        }
        for (const Entry& entry : m_entries)
            container.addResource(entry.type, entry.id, entry.bytes.data(), entry.bytes.size());
        container.close();
    }
    // The container's writer does not report failed writes: the size says whether all went out.
    uintmax_t expected = 24;
    // The expected size is 24 bytes plus 12 for each entry and its data: entries of 100 and 50
    // bytes give 24 + 112 + 62 = 198.
    for (const Entry& entry : m_entries)
        expected += 12 + entry.bytes.size();
    // If the size cannot be read, file_size returns the largest uintmax_t value, which also
    // differs from the expected size and takes this path.
    if (std::filesystem::file_size(partial, code) != expected)
    {
        m_error = partial.string() + ": not all of the container was written";
        std::filesystem::remove(partial, code);
        return false;
    }
    // Both names are in the same folder, so this is a rename within one directory, which replaces
    // an existing target file.
    std::filesystem::rename(partial, target, code);
    if (code)
    {
        m_error = target.string() + ": cannot be replaced (" + code.message() + ")";
        return false;
    }
    return true;
}

} // namespace tools
