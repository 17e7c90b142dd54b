// TrueType font data: the bytes of a "TTFd" resource, loaded once per id, and FreeType faces of it
// at one pixel size each with a cache of rendered glyphs. FreeType is called only here and in
// TrueTypeFont_KGL, on the user-interface thread; nothing is locked.
#pragma once

#include "kgl/src/ResourceManagerBase_KGL.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace QV::KGL::DETAIL
{

// One rendered glyph: 8-bit coverage rows below its top, right of its left offset.
class CharBitmap
{
public:
    CharBitmap(int32_t advance, int32_t top, int32_t left, int32_t width, int32_t rows, int32_t pitch,
               const uint8_t* buffer);

    int32_t m_iAdvance; // 26.6 fixed point
    int32_t m_iTop;     // rows from the baseline up to the top row
    int32_t m_iLeft;    // columns from the pen position to the left column
    int32_t m_iWidth;
    int32_t m_iRows;
    int32_t m_iPitch; // bytes per row, never negative
    std::vector<uint8_t> m_buffer;
};

class FontData
{
public:
    std::vector<uint8_t> m_data;
};

// A FreeType face at one pixel size and its glyph cache.
class SizedFontData
{
public:
    SizedFontData() = default;
    virtual ~SizedFontData();
    SizedFontData(const SizedFontData&) = delete;
    SizedFontData& operator=(const SizedFontData&) = delete;

    void init(void* face, int32_t pixelSize);
    // The glyph of the code, rendered once; a character the face lacks gives '?' (rendered again
    // on each use); null when even '?' fails.
    const CharBitmap* getCharBitmap(uint32_t code);
    // The face's line height in pixels, 26.6 rounded to the nearest, ties to even.
    int32_t getLineHeight() const;
    int32_t getPixelSize() const { return m_iPixelSize; }
    size_t getCachedGlyphCount() const { return m_cache.size(); }

private:
    const CharBitmap* render(uint32_t code);

    void* m_face = nullptr; // FT_Face
    int32_t m_iPixelSize = 0;
    std::map<uint32_t, std::unique_ptr<CharBitmap>> m_cache;
};

// Font file bytes by "TTFd" id. Its table is always empty: every id gets a default entry.
class FontDataManager : public ResourceManagerBase<ResourceEntry<FontData>>
{
public:
    // The first one makes the shared FreeType library, the last one gone releases it.
    FontDataManager();
    ~FontDataManager() override;

    static void* getLibrary();

protected:
    FontData* createAndInitResource(ResourceEntry<FontData>& entry, uint32_t id, bool flag) const override;
    const char* getResourceType() const override { return "TTFd"; }
};

// Faces by key: the font data id in bits 0 to 23, the pixel size in bits 24 to 31. A face holds
// one count of its font data, so the bytes stay while any face of them is open.
class SizedFontDataManager : public ResourceManagerBase<ResourceEntry<SizedFontData>>
{
public:
    explicit SizedFontDataManager(FontDataManager* fontDataManager) : m_pFontDataManager(fontDataManager) {}

    bool releaseResource(uint32_t key) override;

    static uint32_t makeKey(uint32_t fontDataID, int32_t pixelSize)
    {
        return (fontDataID & 0xFFFFFFu) | (static_cast<uint32_t>(pixelSize) << 24);
    }

protected:
    SizedFontData* createAndInitResource(ResourceEntry<SizedFontData>& entry, uint32_t key,
                                         bool flag) const override;
    const char* getResourceType() const override { return "TTFs"; }

private:
    FontDataManager* m_pFontDataManager;
};

} // namespace QV::KGL::DETAIL
