/*
 * Finds a DejaVu font file, opens it with FreeType and blends its glyphs into 32-bit pixel rows.
 * measure and draw both take their glyphs from glyph(), which renders a character on first use and
 * keeps it until the face is closed, so both advance the pen by the same widths. Pen positions
 * stay in 26.6 fixed point, 64 units to the pixel, and are rounded only when a whole pixel is
 * needed. standard() joins the file search and the opening, and remembers the outcome until
 * releaseStandardFaces().
 */
#include "platform/font/FontFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace plat::font
{

namespace
{

constexpr int c_iStandardPixelSize = 12;

struct FamilyInfo
{
    const char* name;
    const char* fileName;
};

FamilyInfo familyInfo(Family family)
{
    if (family == Family::Mono)
        return {"DejaVu Sans Mono", "DejaVuSansMono.ttf"};
    return {"DejaVu Sans", "DejaVuSans.ttf"};
}

// Runs the program with an argument vector and returns what it wrote on standard output.
std::string captureOutput(const std::vector<std::string>& args)
{
    int fds[2];
    // Close-on-exec keeps the pipe's own descriptors out of the started program; the copy that
    // adddup2 makes as its standard output stays open.
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to give up its write end, or read would never report end of file and the loop
    // below would not finish.
    close(fds[1]);
    std::string out;
    if (rc == 0)
    {
        std::array<char, 512> buf;
        for (;;)
        {
            const ssize_t n = read(fds[0], buf.data(), buf.size());
            if (n > 0)
                out.append(buf.data(), static_cast<size_t>(n));
            else if (n == 0 || errno != EINTR)
                break;
        }
        int status = 0;
        // The child is waited for only after its output is drained; waiting first could block both
        // sides once the pipe is full.
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        // Output of a program that failed or was killed is discarded, since it may be incomplete.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            out.clear();
    }
    close(fds[0]);
    return out;
}

FT_Library library()
{
    // Opened once for the process; faces live until releaseStandardFaces or their owner closes them.
    static FT_Library s_library = []
    {
        FT_Library lib = nullptr;
        if (FT_Init_FreeType(&lib) != 0)
            lib = nullptr;
        return lib;
    }();
    return s_library;
}

// Adds half a pixel (32 of 64 units) before dropping the fraction: 95 gives 1, 100 gives 2 and
// -100 gives -2.
int roundedPixels(FT_Pos value26_6)
{
    return static_cast<int>((value26_6 + 32) >> 6);
}

} // namespace

std::string findFontFile(Family family)
{
    const FamilyInfo info = familyInfo(family);
    std::error_code ec;
    std::string matched = captureOutput({"fc-match", "-f", "%{file}", info.name});
    // fc-match always names some file; only the family's own file will do.
    if (!matched.empty() && std::filesystem::path(matched).filename() == info.fileName &&
        std::filesystem::is_regular_file(matched, ec))
        return matched;
    const std::string fallback = std::string("/usr/share/fonts/truetype/dejavu/") + info.fileName;
    if (std::filesystem::is_regular_file(fallback, ec))
        return fallback;
    return {};
}

Face::Face() = default;

Face::~Face()
{
    close();
}

// Any face already open is closed first, so a failed call leaves this one closed. m_face is set
// only after the character map and the size have been accepted.
bool Face::open(const std::string& path, int pixelSize)
{
    close();
    FT_Library lib = library();
    if (lib == nullptr || path.empty() || pixelSize <= 0)
        return false;
    FT_Face face = nullptr;
    if (FT_New_Face(lib, path.c_str(), 0, &face) != 0)
        return false;
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0 ||
        FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0)
    {
        FT_Done_Face(face);
        return false;
    }
    m_face = face;
    m_iAscent = roundedPixels(face->size->metrics.ascender);
    // FreeType gives the descender as negative below the baseline: -192 units become a descent of
    // 3.
    m_iDescent = -roundedPixels(face->size->metrics.descender);
    return true;
}

// The cached glyphs go with the face because they were rendered from it at its size. Closing twice
// has no further effect.
void Face::close()
{
    m_glyphs.clear();
    if (m_face != nullptr)
        FT_Done_Face(static_cast<FT_Face>(m_face));
    m_face = nullptr;
    m_iAscent = 0;
    m_iDescent = 0;
}

// Needs an open face, which measure and draw check beforehand. The reference stays valid while
// further glyphs are added, since unordered_map does not move its elements, but not beyond
// close().
const Face::Glyph& Face::glyph(wchar_t c)
{
    auto found = m_glyphs.find(c);
    if (found != m_glyphs.end())
        return found->second;
    // Inserted before loading, so a character that fails to load is remembered as an empty glyph
    // with no advance and is not tried again.
    Glyph& g = m_glyphs[c];
    FT_Face face = static_cast<FT_Face>(m_face);
    // A character the face lacks renders as the face's missing-glyph box (index 0), as FreeType does.
    if (FT_Load_Char(face, static_cast<FT_ULong>(c), FT_LOAD_RENDER | FT_LOAD_TARGET_NORMAL) != 0)
        return g;
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.advance = slot->advance.x;
    // A glyph without a grey bitmap keeps zero width and rows: it draws nothing but still moves
    // the pen.
    if (bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.buffer != nullptr)
    {
        g.width = static_cast<int>(bm.width);
        g.rows = static_cast<int>(bm.rows);
        g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
        // FreeType's rows may be padded to pitch bytes, so they are copied one at a time into
        // packed rows; draw steps through coverage by width.
        for (int row = 0; row < g.rows; ++row)
            std::copy_n(bm.buffer + static_cast<ptrdiff_t>(row) * bm.pitch, g.width,
                        g.coverage.begin() + static_cast<ptrdiff_t>(row) * g.width);
    }
    return g;
}

// Rounds the sum once, not each advance: three advances of 474 units make 1422, or 22 pixels,
// where rounding each to 7 would give 21.
int Face::measure(const wchar_t* text, size_t count)
{
    if (m_face == nullptr)
        return 0;
    long pen = 0;
    for (size_t i = 0; i < count; ++i)
        pen += glyph(text[i]).advance;
    return roundedPixels(pen);
}

void Face::draw(const Surface& s, int x, int y, const wchar_t* text, size_t count, uint32_t colour)
{
    if (m_face == nullptr || s.pixels == nullptr)
        return;
    const uint32_t cr = (colour >> 16) & 0xFF;
    const uint32_t cg = (colour >> 8) & 0xFF;
    const uint32_t cb = colour & 0xFF;
    long pen = static_cast<long>(x) << 6;
    for (size_t i = 0; i < count; ++i)
    {
        const Glyph& g = glyph(text[i]);
        const int gx = roundedPixels(pen) + g.left;
        const int gy = y - g.top;
        pen += g.advance;
        // Intersects the glyph's box with the clip. If they do not overlap, the bounds cross and
        // the loops do not run.
        const int x0 = std::max(gx, s.clipLeft);
        const int x1 = std::min(gx + g.width, s.clipRight);
        const int y0 = std::max(gy, s.clipTop);
        const int y1 = std::min(gy + g.rows, s.clipBottom);
        for (int py = y0; py < y1; ++py)
        {
            // Starts past the part that is clipped off: a glyph at gx = -2 with the clip at 0
            // begins with its column 2.
            const uint8_t* cov = g.coverage.data() + static_cast<ptrdiff_t>(py - gy) * g.width + (x0 - gx);
            uint32_t* dst = s.pixels + static_cast<ptrdiff_t>(py) * s.width + x0;
            for (int px = x0; px < x1; ++px, ++cov, ++dst)
            {
                const uint32_t a = *cov;
                if (a == 0)
                    continue;
                // Full coverage gives the same result as the blend below, without reading the old
                // pixel.
                if (a == 255)
                {
                    *dst = 0xFF000000u | (colour & 0x00FFFFFFu);
                    continue;
                }
                const uint32_t d = *dst;
                const uint32_t inv = 255 - a;
                // Adding 127 rounds the division to nearest: white over black at coverage 128
                // gives 32767 / 255 = 128.
                const uint32_t r = (cr * a + ((d >> 16) & 0xFF) * inv + 127) / 255;
                const uint32_t gg = (cg * a + ((d >> 8) & 0xFF) * inv + 127) / 255;
                const uint32_t b = (cb * a + (d & 0xFF) * inv + 127) / 255;
                const uint32_t da = d >> 24;
                // Coverage fills part of the alpha still missing: 128 at coverage 128 rises by 64
                // to 192, and 255 stays 255.
                const uint32_t na = da + ((255 - da) * a + 127) / 255;
                *dst = (na << 24) | (r << 16) | (gg << 8) | b;
            }
        }
    }
}

namespace
{
std::array<std::unique_ptr<Face>, 2> s_standard;
// Kept apart from the pointers so that a missing font is not searched for, with a new fc-match
// process, on each call.
std::array<bool, 2> s_standardTried{};
} // namespace

// The face remains owned by s_standard, so the pointer must not be used after
// releaseStandardFaces().
Face* Face::standard(Family family)
{
    const size_t index = family == Family::Mono ? 1 : 0;
    if (!s_standardTried[index])
    {
        s_standardTried[index] = true;
        auto face = std::make_unique<Face>();
        if (face->open(findFontFile(family), c_iStandardPixelSize))
            s_standard[index] = std::move(face);
    }
    return s_standard[index].get();
}

// Clearing the flags too lets the next standard() search and open again. The FreeType library
// itself stays open.
void Face::releaseStandardFaces()
{
    for (size_t i = 0; i < s_standard.size(); ++i)
    {
        s_standard[i].reset();
        s_standardTried[i] = false;
    }
}

} // namespace plat::font
