/*
 * Owns a block of 32-bit pixels and draws into it: fills, copies, tiled and nine-part pictures,
 * lines and outlines. The clipped calls cut their area with checkClipRect or boundsForLines and
 * pass the rest to UC routines, which expect coordinates already inside the bounds. Origin, clip
 * rectangle and clipping flag are state shared by the clipped calls, so putStretched restores them
 * after narrowing the clip. In contrast, clear, flipVertical and processLayers ignore that state
 * and work on the whole buffer. Areas exclude their right and bottom edges, and lines exclude
 * their end point.
 */
#include "uia/src/draw/Picture.h"

#include "gp/src/SystemInfo.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace QV::UIA
{

using QV::GP::Point;
using QV::GP::Rect;

const bool Picture::s_bAllowISSE2Fill = true;
const bool Picture::s_bAllowMMXCopy = false;

namespace
{
// Marker stored in the x of a segment's first point: drawLines writes it for segments that need no
// more drawing, and drawLinesUC passes over them. A real segment starting at this x would be
// skipped too.
constexpr int kSkippedSegment = -31000;

// The Bresenham walk of the line routines: plot(x, y) is called for every pixel from the start
// point up to, not including, the end point; answering false ends the walk.
template <typename Plot> void walkLine(int x0, int y0, int x1, int y1, Plot plot)
{
    // Both distances are doubled so that the half-step comparison stays in whole numbers. From (0,
    // 0) to (4, 2), ax is 8, ay is 4 and e starts at 0, which plots (0, 0), (1, 1), (2, 1) and (3,
    // 2).
    const int ax = 2 * std::abs(x1 - x0);
    const int ay = 2 * std::abs(y1 - y0);
    const int sx = x1 < x0 ? -1 : 1;
    const int sy = y1 < y0 ? -1 : 1;
    int x = x0;
    int y = y0;
    if (ay < ax)
    {
        int e = ay - (ax >> 1);
        for (;;)
        {
            if (!plot(x, y))
                return;
            x += sx;
            if (x == x1)
                return;
            if (e >= 0)
            {
                y += sy;
                e -= ax;
            }
            e += ay;
        }
    }
    // Here ay is at least ax, so zero means that start and end coincide and there is nothing to
    // plot. Without this return, y would step past y1 at once and the end test would not match.
    if (ay == 0)
        return;
    int e = ax - (ay >> 1);
    for (;;)
    {
        if (!plot(x, y))
            return;
        y += sy;
        if (y == y1)
            return;
        if (e >= 0)
        {
            x += sx;
            e -= ay;
        }
        e += ax;
    }
}

Rect intersection(const Rect& a, const Rect& b)
{
    const Rect r(std::max(a.left(), b.left()), std::max(a.top(), b.top()), std::min(a.right(), b.right()),
                 std::min(a.bottom(), b.bottom()));
    // Disjoint inputs would give reversed edges; they become the default rectangle, so callers
    // need only test isEmpty.
    return r.isEmpty() ? Rect() : r;
}

// The C++ remainder takes the sign of the value: -3 % 8 is -3, which becomes 5 here. The modulus
// must be positive.
int positiveMod(int value, int modulus)
{
    const int m = value % modulus;
    return m < 0 ? m + modulus : m;
}
} // namespace

Picture::Picture()
{
    initPictureFunctions();
}

Picture::~Picture() = default;

void Picture::initPictureFunctions()
{
    // The scalar routines are the fallback; a faster one replaces them only if the processor
    // reports the feature and the matching allow constant is true. As s_bAllowMMXCopy is false,
    // copying stays scalar.
    m_fill = &Picture::fillAreaUC_SCALAR;
    m_copy = &Picture::copyAreaUC_SCALAR;
#if defined(__SSE2__)
    using QV::GP::SystemInfo;
    const uint32_t simd = SystemInfo::s_eSIMDSupport;
    if ((simd & SystemInfo::eSIMD_SSE2) != 0 && s_bAllowISSE2Fill)
        m_fill = &Picture::fillAreaUC_ISSE2;
    if ((simd & SystemInfo::eSIMD_MMX) != 0 && s_bAllowMMXCopy)
        m_copy = &Picture::copyAreaUC_MMX;
#endif
}

// Makes room for the pixels but leaves recording the size to setSize. A buffer that is replaced
// loses its content, and the new words are not initialised.
bool Picture::reallocData(int width, int height, bool shrink)
{
    if (!isUsableSize(width, height))
        return false;
    const uint32_t need = static_cast<uint32_t>(int64_t(width) * height * 4);
    // A large enough buffer is kept unless shrinking is asked for: with 200 bytes allocated, a 4
    // by 5 picture needs 80 and reuses them.
    if (need == m_uAllocated || (need < m_uAllocated && !shrink))
    {
        m_pPixels = m_buffer.get();
        return m_buffer != nullptr;
    }
    // The old buffer goes before the new one is requested, so both never exist together. The size
    // is zeroed as well, so a failed allocation leaves no dimensions without pixels behind them.
    m_buffer.reset();
    m_pPixels = nullptr;
    m_iWidth = m_iHeight = 0;
    m_uAllocated = 0;
    const uint32_t bytes = need == 0 ? 16 : need;
    m_buffer.reset(new (std::nothrow) unsigned int[bytes / 4]);
    if (m_buffer == nullptr)
        return false;
    m_uAllocated = bytes;
    m_pPixels = m_buffer.get();
    return true;
}

// Takes ownership of the buffer without checking it against the size: bytes must be its true
// length and cover width * height * 4, because reallocData later relies on that count to reuse it.
void Picture::adoptPixels(std::unique_ptr<unsigned int[]> buffer, uint32_t bytes, int width, int height)
{
    m_buffer = std::move(buffer);
    m_uAllocated = bytes;
    m_pPixels = m_buffer.get();
    m_iWidth = width;
    m_iHeight = height;
    m_origin = Point();
    resetClipRect();
}

// A size refused by isUsableSize leaves the picture as it was, while a failed allocation leaves it
// without pixels. Success resets origin and clipping, so callers must set those afterwards.
bool Picture::setSize(int width, int height, bool shrink)
{
    if (!reallocData(width, height, shrink))
        return false;
    m_iWidth = width;
    m_iHeight = height;
    m_origin = Point();
    resetClipRect();
    return true;
}

void Picture::setClipRect(const Rect& rect)
{
    // The clip rectangle is in drawing coordinates, which are pixel positions minus the origin.
    // With width 100 and origin 10, visible x runs from 0 to 90; with origin -10 it runs from 10
    // to 110.
    Rect visible(std::max(-m_origin.x, 0), std::max(-m_origin.y, 0), m_iWidth - m_origin.x,
                 m_iHeight - m_origin.y);
    if (visible.isEmpty())
        visible = Rect();
    m_clipRect = visible.isEmpty() || rect.isEmpty() ? Rect() : intersection(visible, rect);
    // Clipping is switched on even for an empty result, which then blocks the clipped drawing
    // calls rather than lifting the limit.
    m_bClipping = true;
}

void Picture::resetClipRect()
{
    m_bClipping = false;
    m_clipRect = Rect(0, 0, m_iWidth, m_iHeight);
}

void Picture::setOrigin(const Point& origin)
{
    if (!m_bClipping)
    {
        m_origin = origin;
        return;
    }
    // The clip stays on the same pixels while the origin moves: a left edge of 20 under origin 0
    // becomes 15 under origin 5. setClipRect then cuts it to the visible part again, so what is
    // cut off does not return when the origin moves back.
    const int dx = m_origin.x - origin.x;
    const int dy = m_origin.y - origin.y;
    const Rect moved(m_clipRect.left() + dx, m_clipRect.top() + dy, m_clipRect.right() + dx,
                     m_clipRect.bottom() + dy);
    m_origin = origin;
    setClipRect(moved);
}

// Cuts r in place to the current bounds and returns false, with r empty, if nothing is left. dx
// and dy receive zero or the negative amount cut from the left and top: an area starting at -3
// against a bound of 0 gives dx = -3.
bool Picture::checkClipRect(Rect& r, int* dx, int* dy) const
{
    const bool swapX = r.right() < r.left();
    const bool swapY = r.bottom() < r.top();
    if (swapX)
        std::swap(r.lt.x, r.rb.x);
    if (swapY)
        std::swap(r.lt.y, r.rb.y);
    if (dx != nullptr)
        *dx = 0;
    if (dy != nullptr)
        *dy = 0;
    const Rect normalised = r;
    // Without a clip rectangle the picture's own pixels still bound every drawing.
    const Rect bounds = boundsForLines();
    r = r.isEmpty() || bounds.isEmpty() ? Rect() : intersection(r, bounds);
    if (r.isEmpty())
        return false;
    if (!(r == normalised))
    {
        if (dx != nullptr && normalised.left() < r.left())
            *dx = normalised.left() - r.left();
        if (dy != nullptr && normalised.top() < r.top())
            *dy = normalised.top() - r.top();
    }
    // Edges that came in reversed go back reversed, so the caller's direction survives the cut.
    if (swapX)
        std::swap(r.lt.x, r.rb.x);
    if (swapY)
        std::swap(r.lt.y, r.rb.y);
    return true;
}

int Picture::getAnimationWidth() const
{
    if (m_eOrientation == eVertical)
        return m_iWidth;
    // Frames lie side by side in this orientation, and a remainder is dropped: 100 pixels in 3
    // frames give 33 each. The lower limit of 1 avoids dividing by a zero frame count.
    return static_cast<int>(static_cast<unsigned int>(m_iWidth) / std::max(m_uNumAnimations, 1u));
}

int Picture::getAnimationHeight() const
{
    if (m_eOrientation == eVertical)
        return static_cast<int>(static_cast<unsigned int>(m_iHeight) / std::max(m_uNumAnimations, 1u));
    return m_iHeight;
}

void Picture::fillArea(int x, int y, int w, int h, unsigned int colour)
{
    Rect r(x, y, x + w, y + h);
    if (checkClipRect(r, nullptr, nullptr))
        fillAreaUC(r.left(), r.top(), r.width(), r.height(), colour);
}

void Picture::copyArea(int x, int y, int w, int h, const Picture& src, int sx, int sy)
{
    Rect r(x, y, x + w, y + h);
    int dx = 0;
    int dy = 0;
    // Subtracting the negative dx and dy moves the source start by what was cut from the target,
    // so the visible pixels stay aligned: with dx = -3 the copy starts at sx + 3.
    if (checkClipRect(r, &dx, &dy))
        copyAreaUC(r.left(), r.top(), r.width(), r.height(), src, sx - dx, sy - dy);
}

// Covers the target in bands of pieces. The first band and first piece may start inside the tile
// at startY and startX, and later ones start at its edge. A tile 8 wide at sx 0, started at 5,
// fills 20 columns with pieces of 3, 8, 8 and 1.
void Picture::copyAreaRepeatedUC(int x, int y, int w, int h, const Picture& src, int sx, int sy, int tileW,
                                 int tileH, int startX, int startY)
{
    if (tileW <= 0 || tileH <= 0)
        return;
    int rowsDone = 0;
    int bandSrcY = startY;
    int bandH = std::min(sy + tileH - startY, h);
    // The bandH test, like that on pieceW below, ends the loop if the start lies at or past the
    // tile's end; otherwise the counter would not advance.
    while (rowsDone < h && bandH > 0)
    {
        int colsDone = 0;
        int pieceSrcX = startX;
        int pieceW = std::min(sx + tileW - startX, w);
        while (colsDone < w && pieceW > 0)
        {
            copyAreaUC(x + colsDone, y + rowsDone, pieceW, bandH, src, pieceSrcX, bandSrcY);
            colsDone += pieceW;
            pieceSrcX = sx;
            pieceW = std::min(tileW, w - colsDone);
        }
        rowsDone += bandH;
        bandSrcY = sy;
        bandH = std::min(tileH, h - rowsDone);
    }
}

void Picture::copyAreaRepeated(int x, int y, int w, int h, const Picture& src, int sx, int sy, int tileW,
                               int tileH)
{
    if (tileW <= 0 || tileH <= 0)
        return;
    Rect r(x, y, x + w, y + h);
    int dx = 0;
    int dy = 0;
    if (!checkClipRect(r, &dx, &dy))
        return;
    // The pattern stays anchored at the requested x and y, not at the clip edge. If 11 columns
    // were cut from the left and the tile is 8 wide, drawing starts 3 columns into the tile.
    copyAreaRepeatedUC(r.left(), r.top(), r.width(), r.height(), src, sx, sy, tileW, tileH,
                       sx + positiveMod(-dx, tileW), sy + positiveMod(-dy, tileH));
}

void Picture::putPicture(int x, int y, const Picture& src, unsigned int frame, const Rect* srcRect)
{
    int left = 0;
    int top = 0;
    int width = src.m_iWidth;
    int height = src.m_iHeight;
    if (srcRect != nullptr)
    {
        left = srcRect->left();
        top = srcRect->top();
        width = srcRect->width();
        height = srcRect->height();
    }
    // A source rectangle is relative to the chosen frame, so the frame's offset is added to it.
    // Frame numbers past the end show the last frame.
    if (src.m_uNumAnimations > 1)
    {
        frame = std::min(frame, src.m_uNumAnimations - 1);
        const int fw = src.getAnimationWidth();
        const int fh = src.getAnimationHeight();
        if (src.m_eOrientation == eVertical)
            top += static_cast<int>(frame) * fh;
        else
            left += static_cast<int>(frame) * fw;
        if (srcRect == nullptr)
        {
            width = fw;
            height = fh;
        }
    }
    if (left >= src.m_iWidth || top >= src.m_iHeight)
        return;
    copyArea(x, y, width, height, src, left, top);
}

// Draws a frame as up to nine parts: corners once, edges and middle by repeating tiles rather than
// scaling. A source with no resizable direction is placed at the top left of dst, whose size then
// plays no part.
void Picture::putStretched(const Rect& dst, const Picture& src, unsigned int frame, const Rect* clip)
{
    const Point savedOrigin = m_origin;
    const bool savedClipping = m_bClipping;
    const Rect savedClip = m_clipRect;
    // A clip already set by the caller can only be narrowed. If clipping was off, the area alone
    // is used, still cut to the picture by setClipRect.
    auto restrictTo = [&](const Rect& area)
    { setClipRect(savedClipping ? intersection(savedClip, area) : area); };
    auto restore = [&]()
    {
        setOrigin(savedOrigin);
        if (savedClipping)
            setClipRect(savedClip);
        else
            resetClipRect();
    };

    if ((src.m_uResizeFlags & (eVertResizable | eHorzResizable)) == 0)
    {
        if (clip == nullptr)
        {
            putPicture(dst.left(), dst.top(), src, frame, nullptr);
            return;
        }
        restrictTo(*clip);
        putPicture(dst.left(), dst.top(), src, frame, nullptr);
        restore();
        return;
    }

    int fx = 0;
    int fy = 0;
    if (src.m_uNumAnimations > 1)
    {
        frame = std::min(frame, src.m_uNumAnimations - 1);
        if (src.m_eOrientation == eVertical)
            fy = static_cast<int>(frame) * src.getAnimationHeight();
        else
            fx = static_cast<int>(frame) * src.getAnimationWidth();
    }
    // A direction that is not resizable has no fixed borders, so its middle is the whole frame and
    // repeats. For a frame 30 wide with borders of 10, mw is 10, and a target 100 wide repeats it
    // over a midW of 80.
    const int L = src.isHorzResizable() ? src.m_iFixedLeft : 0;
    const int R = src.isHorzResizable() ? src.m_iFixedRight : 0;
    const int T = src.isVertResizable() ? src.m_iFixedTop : 0;
    const int B = src.isVertResizable() ? src.m_iFixedBottom : 0;
    const int mw = src.getAnimationWidth() - L - R;
    const int mh = src.getAnimationHeight() - T - B;
    // Without a middle there is no tile to repeat, so nothing is drawn. The clip has not been
    // touched yet, so no restore is needed.
    if (mw < 1 || mh < 1)
        return;
    const int xr = dst.right() - R;
    const int yb = dst.bottom() - B;
    const int midW = xr - dst.left() - L;

    // A given clip replaces dst as the limit. The fixed parts keep their full size, so in a small
    // target they can reach past dst if the clip allows it.
    restrictTo(clip != nullptr ? *clip : dst);
    if (T != 0)
    {
        if (L != 0)
            copyArea(dst.left(), dst.top(), L, T, src, fx, fy);
        copyAreaRepeated(dst.left() + L, dst.top(), midW, T, src, fx + L, fy, mw, T);
        if (R != 0)
            copyArea(xr, dst.top(), R, T, src, fx + L + mw, fy);
    }
    const int y = dst.top() + T;
    const int hm = yb - y;
    // A target no taller than T + B has no middle row. If it is shorter, the bottom row is drawn
    // over part of the top one.
    if (hm > 0)
    {
        if (L != 0)
            copyAreaRepeated(dst.left(), y, L, hm, src, fx, fy + T, L, mh);
        copyAreaRepeated(dst.left() + L, y, midW, hm, src, fx + L, fy + T, mw, mh);
        if (R != 0)
            copyAreaRepeated(xr, y, R, hm, src, fx + L + mw, fy + T, R, mh);
    }
    if (B != 0)
    {
        const int sy = fy + T + mh;
        if (L != 0)
            copyArea(dst.left(), yb, L, B, src, fx, sy);
        copyAreaRepeated(dst.left() + L, yb, midW, B, src, fx + L, sy, mw, B);
        if (R != 0)
            copyArea(xr, yb, R, B, src, fx + L + mw, sy);
    }
    restore();
}

void Picture::drawLineUC(int x0, int y0, int x1, int y1, unsigned int colour)
{
    walkLine(x0, y0, x1, y1,
             [&](int x, int y)
             {
                 fillAreaUC(x, y, 1, 1, colour);
                 return true;
             });
}

// These bounds also serve checkClipRect. Unlike setClipRect, negative coordinates count here if
// they fall on pixels: width 100 with origin 10 allows x from -10 to 90.
Rect Picture::boundsForLines() const
{
    if (m_bClipping)
        return m_clipRect;
    return Rect(-m_origin.x, -m_origin.y, m_iWidth - m_origin.x, m_iHeight - m_origin.y);
}

// The Bresenham walk of drawLineUC, filling only pixels inside bounds and stopping once it has
// passed the bound on the end point's side.
void Picture::drawLineBounded(int x0, int y0, int x1, int y1, unsigned int colour, const Rect& b)
{
    auto inside = [&](int x, int y)
    { return x >= b.left() && x < b.right() && y >= b.top() && y < b.bottom(); };
    auto passed = [&](int x, int y)
    {
        // Each coordinate moves only towards the end point, so a pixel beyond the bound on that
        // side cannot be followed by one back inside, and stopping loses nothing.
        return (x1 < b.left() && x < b.left()) || (x1 >= b.right() && x >= b.right()) ||
               (y1 < b.top() && y < b.top()) || (y1 >= b.bottom() && y >= b.bottom());
    };
    bool wasInside = false;
    // The walk starts from the original point, not from a clipped one, so the error term and the
    // visible pixels match those of the uncut line.
    walkLine(x0, y0, x1, y1,
             [&](int x, int y)
             {
                 if (inside(x, y))
                 {
                     fillAreaUC(x, y, 1, 1, colour);
                     wasInside = true;
                     return true;
                 }
                 return !(wasInside && passed(x, y));
             });
}

void Picture::drawLine(int x0, int y0, int x1, int y1, unsigned int colour)
{
    const Rect b = boundsForLines();
    if (b.isEmpty())
        return;
    // With both ends beyond the same side no pixel can be visible. Lines that miss the bounds
    // diagonally get through and are sorted out pixel by pixel.
    if ((x0 < b.left() && x1 < b.left()) || (x0 >= b.right() && x1 >= b.right()) ||
        (y0 < b.top() && y1 < b.top()) || (y0 >= b.bottom() && y1 >= b.bottom()))
        return;
    auto inside = [&](int x, int y)
    { return x >= b.left() && x < b.right() && y >= b.top() && y < b.bottom(); };
    // If both ends are inside, so is every pixel between them, and the test per pixel can be
    // dropped.
    if (inside(x0, y0) && inside(x1, y1))
        drawLineUC(x0, y0, x1, y1, colour);
    else
        drawLineBounded(x0, y0, x1, y1, colour, b);
}

void Picture::drawLineH(int x, int y, int length, unsigned int colour)
{
    fillArea(x, y, length, 1, colour);
}

void Picture::drawLineV(int x, int y, int length, unsigned int colour)
{
    fillArea(x, y, 1, length, colour);
}

void Picture::drawLinesUC(const Point* points, unsigned int count, unsigned int colour)
{
    // Points are taken in pairs, so an odd last one is ignored. Writing i + 1 < count also handles
    // a count of zero, where count - 1 would wrap.
    for (unsigned int i = 0; i + 1 < count; i += 2)
    {
        const Point& p0 = points[i];
        const Point& p1 = points[i + 1];
        if (p0.x == kSkippedSegment)
            continue;
        if (p0.x == p1.x)
        {
            // Runs go from the lower coordinate up, yet must include the first point and exclude
            // the second: from y 10 to 4 this draws 6 pixels starting at 5.
            if (p1.y < p0.y)
                drawLineVUC(p0.x, p1.y + 1, p0.y - p1.y, colour);
            else
                drawLineVUC(p0.x, p0.y, p1.y - p0.y, colour);
        }
        else if (p0.y == p1.y)
        {
            if (p1.x < p0.x)
                drawLineHUC(p1.x + 1, p0.y, p0.x - p1.x, colour);
            else
                drawLineHUC(p0.x, p0.y, p1.x - p0.x, colour);
        }
        else
            drawLineUC(p0.x, p0.y, p1.x, p1.y, colour);
    }
}

// Changes the caller's array: segments are marked as skipped or shortened in place, so the points
// cannot be reused for another clip or origin.
void Picture::drawLines(Point* points, unsigned int count, unsigned int colour)
{
    const Rect b = boundsForLines();
    auto inside = [&](const Point& p)
    { return p.x >= b.left() && p.x < b.right() && p.y >= b.top() && p.y < b.bottom(); };
    for (unsigned int i = 0; i + 1 < count; i += 2)
    {
        Point& p0 = points[i];
        Point& p1 = points[i + 1];
        if (p0.x == kSkippedSegment)
            continue;
        if (b.isEmpty() || (p0.x < b.left() && p1.x < b.left()) || (p0.x >= b.right() && p1.x >= b.right()) ||
            (p0.y < b.top() && p1.y < b.top()) || (p0.y >= b.bottom() && p1.y >= b.bottom()))
        {
            p0.x = kSkippedSegment;
            continue;
        }
        if (inside(p0) && inside(p1))
            continue;
        // The second point is excluded from a run, so a clipped run ends one past the last column
        // or row drawn, in the run's direction.
        if (p0.x == p1.x)
        {
            // The end limit depends on direction, as the end is not drawn. With bounds 0 to 100, a
            // run from 150 up to -20 becomes 99 to -1 and covers rows 99 to 0.
            const bool down = p1.y >= p0.y;
            p0.y = std::clamp(p0.y, b.top(), b.bottom() - 1);
            p1.y =
                down ? std::clamp(p1.y, b.top(), b.bottom()) : std::clamp(p1.y, b.top() - 1, b.bottom() - 1);
        }
        else if (p0.y == p1.y)
        {
            const bool right = p1.x >= p0.x;
            p0.x = std::clamp(p0.x, b.left(), b.right() - 1);
            p1.x =
                right ? std::clamp(p1.x, b.left(), b.right()) : std::clamp(p1.x, b.left() - 1, b.right() - 1);
        }
        else
        {
            // Shortening a sloped segment would change its steps, so it is drawn now and marked to
            // keep drawLinesUC from drawing it again.
            drawLineBounded(p0.x, p0.y, p1.x, p1.y, colour, b);
            p0.x = kSkippedSegment;
        }
    }
    drawLinesUC(points, count, colour);
}

void Picture::drawRectangleUC(int x, int y, int w, int h, unsigned int colour)
{
    drawLineHUC(x, y, w, colour);
    if (h < 2)
        return;
    drawLineHUC(x, y + h - 1, w, colour);
    if (h == 2)
        return;
    // The sides leave out the rows already drawn, so for h = 5 each is 3 pixels long, starting at
    // y + 1.
    drawLineVUC(x, y + 1, h - 2, colour);
    drawLineVUC(x + w - 1, y + 1, h - 2, colour);
}

void Picture::drawRectangle(int x, int y, int w, int h, unsigned int colour)
{
    Rect r(x, y, x + w, y + h);
    if (!checkClipRect(r, nullptr, nullptr))
        return;
    // An unchanged rectangle means nothing was cut, so the whole outline can be drawn without
    // further tests.
    if (r == Rect(x, y, x + w, y + h))
    {
        drawRectangleUC(x, y, w, h, colour);
        return;
    }
    const int cw = r.width();
    // An edge is drawn only if its own row or column survived the cut; the clip border never gets
    // an edge of its own. For y = 0 and h = 10 cut to start at row 4, the top is left out and the
    // sides cover rows 4 to 8.
    if (y >= r.top())
        drawLineHUC(r.left(), y, cw, colour);
    if (h >= 2 && y + h - 1 < r.bottom())
        drawLineHUC(r.left(), y + h - 1, cw, colour);
    if (h < 3)
        return;
    const int top = std::max(y + 1, r.top());
    const int bottom = std::min(y + h - 1, r.bottom());
    if (top >= bottom)
        return;
    if (x >= r.left())
        drawLineVUC(x, top, bottom - top, colour);
    if (x + w - 1 < r.right())
        drawLineVUC(x + w - 1, top, bottom - top, colour);
}

void Picture::invertAreaUC(int x, int y, int w, int h)
{
    for (int row = 0; row < h; ++row)
    {
        unsigned int* p = pixelAt(x, y + row);
        // The mask flips the three colour bytes and keeps the top byte, so inverting the same area
        // twice restores it.
        for (int i = 0; i < w; ++i)
            p[i] ^= 0x00FFFFFFu;
    }
}

void Picture::invertArea(int x, int y, int w, int h)
{
    Rect r(x, y, x + w, y + h);
    if (checkClipRect(r, nullptr, nullptr))
        invertAreaUC(r.left(), r.top(), r.width(), r.height());
}

void Picture::clear(unsigned int colour)
{
    if (m_pPixels != nullptr)
        std::fill_n(m_pPixels, static_cast<size_t>(m_iWidth) * m_iHeight, colour);
}

void Picture::flipVertical()
{
    if (m_iHeight < 2)
        return;
    std::vector<unsigned int> row(static_cast<size_t>(m_iWidth));
    const size_t bytes = row.size() * sizeof(unsigned int);
    // Rows are swapped in pairs from the outside in; with an odd height the middle row stays in
    // place.
    for (int i = 0; i < m_iHeight / 2; ++i)
    {
        unsigned int* a = m_pPixels + static_cast<size_t>(i) * m_iWidth;
        unsigned int* b = m_pPixels + static_cast<size_t>(m_iHeight - 1 - i) * m_iWidth;
        std::memcpy(row.data(), a, bytes);
        std::memcpy(a, b, bytes);
        std::memcpy(b, row.data(), bytes);
    }
}

// Treats each pixel as a recipe: a base level in bits 16 to 23, the weight of colourB in bits 8 to
// 15 and that of colourA in the low byte. The result overwrites the recipe, so a second run would
// read finished colours as weights.
void Picture::processLayers(unsigned int colourA, unsigned int colourB)
{
    const size_t count = static_cast<size_t>(m_iWidth) * m_iHeight;
    for (size_t i = 0; i < count; ++i)
    {
        const unsigned int p = m_pPixels[i];
        if (m_bAlphaChannel && (p >> 24) == 0)
            continue;
        const unsigned int base = (p >> 16) & 0xFF;
        const unsigned int weightB = (p >> 8) & 0xFF;
        const unsigned int weightA = p & 0xFF;
        unsigned int out = p & 0xFF000000u;
        for (int shift = 0; shift <= 16; shift += 8)
        {
            // With base 32, weightB 64 and weightA 128, components of 255 in B and 0 in A give 32
            // + 64 = 96. Sums above 255 are capped so they cannot spill into the next component.
            const unsigned int v =
                base + (((colourB >> shift) & 0xFF) * weightB + ((colourA >> shift) & 0xFF) * weightA) / 255;
            out |= std::min(v, 255u) << shift;
        }
        m_pPixels[i] = out;
    }
}

void Picture::grabPicture(int x, int y, int w, int h, Picture& target) const
{
    // setSize also clears the target's origin and clipping, so the copy can address it from (0,
    // 0). If it fails, nothing is copied.
    if (target.setSize(w, h, true))
        target.copyArea(0, 0, w, h, *this, x, y);
}

} // namespace QV::UIA
