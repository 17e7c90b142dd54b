// Anti-aliased text through FreeType into 32-bit 0xAARRGGBB pixel rows. Main thread only: a face and
// its glyph cache are not locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace plat::font
{

// The families the framework draws with.
enum class Family
{
    Sans, // "DejaVu Sans"
    Mono, // "DejaVu Sans Mono"
};

// The family's font file: what `fc-match -f %{file} <family>` names (started with an argument
// vector) when that file is a DejaVu file that exists, else the Debian path of fonts-dejavu-core.
// Empty when neither is there.
std::string findFontFile(Family family);

// A bounded drawing surface: `pixels` holds `width` words per row; drawing stays inside the clip
// (left and top inside, right and bottom outside), which the caller keeps within the surface.
struct Surface
{
    uint32_t* pixels = nullptr;
    int width = 0;
    int height = 0;
    int clipLeft = 0;
    int clipTop = 0;
    int clipRight = 0;
    int clipBottom = 0;
};

class Face
{
public:
    Face();
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;

    // Opens the file at a size in pixels (the em square); false when FreeType cannot read it.
    bool open(const std::string& path, int pixelSize);
    void close();
    bool isOpen() const { return m_face != nullptr; }

    // Font-wide metrics in whole pixels: the ascent above and the descent below the baseline.
    int getAscent() const { return m_iAscent; }
    int getDescent() const { return m_iDescent; }
    int getLineHeight() const { return m_iAscent + m_iDescent; }

    // The advance width of the text in pixels.
    int measure(const wchar_t* text, size_t count);
    // Draws the text with its baseline's left end at (x, y): coverage blends the colour's red, green
    // and blue over the pixels and raises their alpha the same way; nothing outside the clip changes.
    void draw(const Surface& surface, int x, int y, const wchar_t* text, size_t count, uint32_t colour);

    // The process-wide face of a family at the framework's text size (12 pixels), opened on first
    // use; null when no font file could be opened.
    static Face* standard(Family family);
    static void releaseStandardFaces();

private:
    struct Glyph
    {
        int left = 0; // bitmap offset from the pen position
        int top = 0;  // rows above the baseline
        int width = 0;
        int rows = 0;
        long advance = 0; // 26.6 fixed point
        std::vector<uint8_t> coverage;
    };
    const Glyph& glyph(wchar_t c);

    void* m_face = nullptr; // FT_Face
    int m_iAscent = 0;
    int m_iDescent = 0;
    std::unordered_map<wchar_t, Glyph> m_glyphs;
};

} // namespace plat::font
