/*
 * Builds a form on a resource manager of its own, draws it whole into a picture and packs a
 * picture as a PNG. PreviewForm::load sets up the font table's fonts before it creates the form,
 * and release undoes those steps in reverse, with m_bLoaded telling whether there is anything to
 * undo. renderForm wraps one load and one draw. writePNG needs no form, only a picture's size and
 * pixels.
 */
#include "tools/FormPreview.h"

#include "gp/src/Region.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Fonts/FontManager_KGL.h"
#include "kgl/src/Fonts/Font_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "tools/FormSource.h"

#include <zlib.h>

#include <fstream>
#include <memory>

namespace tools
{

namespace
{

// The ids a font table lists: U32 version (3), S32 count, then per entry its id and a U32.
std::vector<uint32_t> fontTableIds(QV::KGL::ResourceManager& resources, uint32_t fontTable)
{
    std::vector<uint32_t> ids;
    std::unique_ptr<QV::GP::Stream> stream = resources.getResource(fontTable, "FM  ");
    // No resource, or a version below 3, gives an empty list; load then goes on without
    // configuring fonts.
    if (stream == nullptr || stream->readU32() < 3)
        return ids;
    const int32_t count = stream->readS32();
    for (int32_t i = 0; i < count && i < 100000; ++i)
    {
        const uint32_t id = stream->readU32();
        stream->readU32();
        // Tested after both words of an entry are read, so an id is listed only when the stream is
        // still usable behind its whole entry.
        if (!stream->getStorage()->isUsable())
            break;
        ids.push_back(id);
    }
    return ids;
}

void putU32(std::string& out, uint32_t v)
{
    // Most significant byte first, as PNG stores its integers: 13 becomes 00 00 00 0D.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<char>((v >> shift) & 0xFF));
}

void chunk(std::ofstream& file, const char* type, const std::string& data)
{
    std::string bytes;
    putU32(bytes, static_cast<uint32_t>(data.size()));
    bytes.append(type, 4);
    bytes += data;
    // The checksum covers the type and the data but not the four length bytes before them, hence
    // the 4 on both pointer and size.
    const uLong crc =
        crc32(0, reinterpret_cast<const Bytef*>(bytes.data() + 4), static_cast<uInt>(bytes.size() - 4));
    putU32(bytes, static_cast<uint32_t>(crc));
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

uint32_t defaultTableFor(uint32_t formID)
{
    // The ranges are tested from the top down: 10000 gives 8000, 9999 falls through to 5000 and
    // 4999 to 1.
    if (formID >= 10000)
        return 8000;
    if (formID >= 5000)
        return 5000;
    return 1;
}

PreviewForm::~PreviewForm()
{
    release();
}

void PreviewForm::release()
{
    if (!m_bLoaded)
        return;
    m_form.removeAllControls();
    m_form.deInit();
    // The fonts go back after the controls are gone and before m_resources.deInit(), since their
    // manager is reached through m_resources.
    for (uint32_t id : m_heldFonts)
        m_resources.getFontManager()->releaseResource(id);
    m_heldFonts.clear();
    m_resources.deInit();
    m_bLoaded = false;
}

bool PreviewForm::load(uint32_t formID, uint32_t pictureTable, uint32_t fontTable, std::string& error,
                       const char* formType)
{
    registerStockControls();
    release();
    if (!m_resources.init(pictureTable, fontTable))
    {
        error = "the picture table " + std::to_string(pictureTable) + " or the font table " +
                std::to_string(fontTable) + " cannot be loaded";
        return false;
    }
    // Set before the fonts and the form are made, so that release() after a failed create gives
    // the fonts back too.
    m_bLoaded = true;
    // Fonts stay allocated while the form lives, so its controls find them configured.
    QV::KGL::FontManager* fonts = m_resources.getFontManager();
    for (uint32_t id : fontTableIds(m_resources, fontTable))
    {
        QV::KGL::Font* font = fonts->allocResource(id, false);
        m_heldFonts.push_back(id);
        if (font != nullptr && font->getMode() == QV::KGL::Font::eModeTrueType)
        {
            font->m_uTextColor = 0xFFDCDCDC;
            font->m_uSelectionTextColor = 0xFFFFFFFF;
            font->setFontResourceID(kSkinFontData);
            font->setFontHeight(11);
            font->setLetterSpacing(QV::KGL::eLetterSpacingNormal);
        }
    }
    m_resources.setFormType(formType);
    m_form.setResourceManager(&m_resources);
    if (!m_form.create(formID))
    {
        error = "form " + std::to_string(formID) + " is missing or damaged";
        release();
        return false;
    }
    return true;
}

bool renderForm(uint32_t formID, uint32_t pictureTable, uint32_t fontTable, QV::UIA::Picture& picture,
                PreviewResult& result, std::string& error, const char* formType)
{
    result = PreviewResult();
    PreviewForm preview;
    if (!preview.load(formID, pictureTable, fontTable, error, formType))
        return false;
    QV::KGL::Form& form = preview.form();
    const QV::GP::Point size = form.getSize();
    picture.setSize(size.x, size.y, true);
    // Opaque black first: whatever the form leaves unpainted shows as black, not as old pixels.
    picture.clear(0xFF000000);
    const QV::GP::Region region(QV::GP::Rect(0, 0, size.x, size.y));
    form.onDraw(picture, region);
    for (const QV::KGL::Control* control : form.getControls())
        result.controls[control->getID()] = control->getObjectClassID();
    return true;
}

bool writePNG(const std::string& path, const QV::UIA::Picture& picture)
{
    const int w = picture.getWidth();
    const int h = picture.getHeight();
    std::string raw;
    // Each row takes three bytes a pixel and one filter byte in front: a picture 2 wide and 1 high
    // needs 7.
    raw.reserve(size_t(h) * (size_t(w) * 3 + 1));
    for (int y = 0; y < h; ++y)
    {
        raw.push_back(0); // no filter
        for (int x = 0; x < w; ++x)
        {
            const uint32_t p = picture.getPixel(x, y);
            raw.push_back(static_cast<char>((p >> 16) & 0xFF));
            raw.push_back(static_cast<char>((p >> 8) & 0xFF));
            raw.push_back(static_cast<char>(p & 0xFF));
        }
    }
    // compressBound gives the worst case to allocate; compress2 then puts the real length into
    // packedSize, and the string is cut to it.
    uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                  reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()), 6) != Z_OK)
        return false;
    packed.resize(packedSize);
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file)
        return false;
    file.write("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putU32(header, static_cast<uint32_t>(w));
    putU32(header, static_cast<uint32_t>(h));
    // The length 5 is given because the zero bytes would otherwise end the string at once after
    // the second byte.
    header += std::string("\x08\x02\x00\x00\x00", 5); // 8 bits, RGB, deflate, no filter, no interlace
    chunk(file, "IHDR", header);
    chunk(file, "IDAT", packed);
    chunk(file, "IEND", std::string());
    return static_cast<bool>(file);
}

} // namespace tools
