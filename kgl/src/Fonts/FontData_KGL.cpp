/*
 * Opens FreeType faces over font bytes held in memory and renders their glyphs on demand into a
 * cache per face. A sized face is requested by a key that packs font id and pixel size; creating
 * it takes a count of the font bytes, and closing it gives that count back. FreeType reads from
 * those bytes for as long as the face is open, so the face has to go first. All font data managers
 * share one library object, counted by the statics below.
 */
#include "kgl/src/Fonts/FontData_KGL.h"

#include "kgl/src/RecordIO_KGL.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>

namespace QV::KGL::DETAIL
{

namespace
{
FT_Library s_FTLibrary = nullptr;
uint32_t s_uInitCount = 0;
} // namespace

CharBitmap::CharBitmap(int32_t advance, int32_t top, int32_t left, int32_t width, int32_t rows, int32_t pitch,
                       const uint8_t* buffer)
    : m_iAdvance(advance), m_iTop(top), m_iLeft(left), m_iWidth(width), m_iRows(rows), m_iPitch(pitch)
{
    // A glyph without rows or with no positive pitch keeps its metrics and an empty buffer, as a
    // space does.
    const size_t bytes = rows > 0 && pitch > 0 ? static_cast<size_t>(rows) * static_cast<size_t>(pitch) : 0;
    if (bytes > 0 && buffer != nullptr)
        m_buffer.assign(buffer, buffer + bytes);
}

SizedFontData::~SizedFontData()
{
    m_cache.clear();
    if (m_face != nullptr)
        FT_Done_Face(static_cast<FT_Face>(m_face));
}

// Takes over the face: the destructor closes it, so the caller must not.
void SizedFontData::init(void* face, int32_t pixelSize)
{
    m_face = face;
    m_iPixelSize = pixelSize;
}

int32_t SizedFontData::getLineHeight() const
{
    if (m_face == nullptr)
        return 0;
    const FT_Face face = static_cast<FT_Face>(m_face);
    // FreeType gives the height in 64ths of a pixel: 1184 is 18.5 and becomes 18, while 1248 is
    // 19.5 and becomes 20.
    return static_cast<int32_t>(std::nearbyint(static_cast<double>(face->size->metrics.height) / 64.0));
}

const CharBitmap* SizedFontData::render(uint32_t code)
{
    FT_Face face = static_cast<FT_Face>(m_face);
    // A character the face lacks would load as the face's blank box: it counts as failed.
    if (face == nullptr || FT_Get_Char_Index(face, code) == 0 ||
        FT_Load_Char(face, code, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0)
        return nullptr;
    // FreeType reuses the slot for the next glyph it loads, so the pixels are copied into the
    // CharBitmap right away.
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // Only 8-bit coverage is blended; a face that renders otherwise draws blank glyphs.
    const bool gray = bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.pitch > 0;
    // A glyph that is not 8-bit gray still keeps its advance, so the text around it stays in
    // place.
    auto glyph = std::make_unique<CharBitmap>(
        static_cast<int32_t>(slot->advance.x), slot->bitmap_top, slot->bitmap_left,
        gray ? static_cast<int32_t>(bitmap.width) : 0, gray ? static_cast<int32_t>(bitmap.rows) : 0,
        gray ? bitmap.pitch : 0, gray ? bitmap.buffer : nullptr);
    const CharBitmap* raw = glyph.get();
    // The map owns the glyph through a pointer, so the address returned stays valid while further
    // glyphs are added.
    m_cache[code] = std::move(glyph);
    return raw;
}

const CharBitmap* SizedFontData::getCharBitmap(uint32_t code)
{
    auto it = m_cache.find(code);
    if (it != m_cache.end())
        return it->second.get();
    if (const CharBitmap* glyph = render(code))
        return glyph;
    // The fallback goes one level deep at most, since '?' does not ask for itself again. The
    // missing code gets no cache entry, so its next use asks the face once more and then finds '?'
    // in the cache.
    if (code != '?')
        return getCharBitmap('?');
    // Caching the null stops later calls from trying to render '?' again.
    m_cache['?'] = nullptr;
    return nullptr;
}

FontDataManager::FontDataManager()
{
    // If FreeType fails to start, the pointer stays null and the count stays 0, so the next
    // manager tries again.
    if (s_uInitCount == 0 && s_FTLibrary == nullptr)
        FT_Init_FreeType(&s_FTLibrary);
    if (s_FTLibrary != nullptr)
        ++s_uInitCount;
}

FontDataManager::~FontDataManager()
{
    // The entries go before the library: they are released while it exists.
    if (isInitialized())
        deInit();
    if (s_uInitCount > 0 && --s_uInitCount == 0)
    {
        FT_Done_FreeType(s_FTLibrary);
        s_FTLibrary = nullptr;
    }
}

void* FontDataManager::getLibrary()
{
    return s_FTLibrary;
}

FontData* FontDataManager::createAndInitResource(ResourceEntry<FontData>&, uint32_t id, bool) const
{
    auto data = std::make_unique<FontData>();
    std::unique_ptr<QV::GP::Stream> stream = fetchResource(id, "TTFd");
    if (stream == nullptr)
        return data.release(); // opening a face on no bytes fails later
    const uint32_t size = remainingBytes(*stream);
    data->m_data.resize(size);
    // A short read fails the whole load, and the unique_ptr frees the partly filled data.
    if (size > 0 && stream->readRaw(data->m_data.data(), size) != size)
        return nullptr;
    return data.release();
}

bool SizedFontDataManager::releaseResource(uint32_t key)
{
    const ResourceEntry<SizedFontData>* entry = findEntry(key);
    if (entry == nullptr)
        return true;
    // Only an open face holds a count of its font data: a request whose face could not be made
    // gave its count back already, and must not take one from the faces of other sizes.
    const bool hadFace = entry->getResource() != nullptr;
    // The base release comes between the two steps: the entry is examined before it can be
    // dropped, and the bytes are given back only after the face is closed. Key 0x0C000007 gives
    // back font data 7.
    const bool none = ResourceManagerBase::releaseResource(key);
    if (none && hadFace)
        m_pFontDataManager->releaseResource(key & 0xFFFFFFu);
    return none;
}

SizedFontData* SizedFontDataManager::createAndInitResource(ResourceEntry<SizedFontData>&, uint32_t key,
                                                           bool) const
{
    const uint32_t dataID = key & 0xFFFFFFu;
    // This count is kept for as long as the face exists; the failure path below returns it.
    FontData* data = m_pFontDataManager->allocResource(dataID, false);
    FT_Face face = nullptr;
    const FT_Library library = static_cast<FT_Library>(FontDataManager::getLibrary());
    // Each step runs only if the ones before it succeeded, so FreeType never sees empty data or a
    // missing library, and face stays null unless it was opened.
    bool ok = data != nullptr && !data->m_data.empty() && library != nullptr &&
              FT_New_Memory_Face(library, data->m_data.data(), static_cast<FT_Long>(data->m_data.size()), 0,
                                 &face) == 0;
    // The Unicode map is required because glyphs are looked up by code point. A width of 0 means
    // the same as the height, which key 0x0C000007 sets to 12 pixels.
    ok = ok && FT_Select_Charmap(face, FT_ENCODING_UNICODE) == 0 &&
         FT_Set_Pixel_Sizes(face, 0, key >> 24) == 0;
    if (!ok)
    {
        // The face is closed before its bytes are given back, since it still refers to them.
        if (face != nullptr)
            FT_Done_Face(face);
        m_pFontDataManager->releaseResource(dataID);
        return nullptr;
    }
    auto sized = std::make_unique<SizedFontData>();
    sized->init(face, static_cast<int32_t>(key >> 24));
    return sized.release();
}

} // namespace QV::KGL::DETAIL
