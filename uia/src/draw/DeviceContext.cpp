/*
 * Draws lines, rectangles, text and pictures into the 32-bit pixels of an attached picture, the
 * port. Attaching saves the port's clip and origin and puts its own in place; detaching gives them
 * back, so the port must still exist at that moment. Drawing calls add the context's origin to the
 * caller's coordinates, store the pen or colours in the status, and then draw with the cached
 * foreground or background colour. Without a port they still update pen and colours but paint
 * nothing. PictureDC is the variant that makes its own port.
 */
#include "uia/src/draw/DeviceContext.h"

#include "foundation/String.h"
#include "platform/font/FontFace.h"
#include "uia/src/draw/Picture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace QV::UIA
{

using QV::GP::Point;
using QV::GP::Rect;

namespace DETAIL
{

// Widens each 8-bit channel to 16 bits. Multiplying by 257 repeats the byte, so 0x80 becomes
// 0x8080 and 0xFF becomes 0xFFFF, the full range.
RGBColor RGBColor::fromRGB(uint32_t rgb)
{
    return {static_cast<uint16_t>(((rgb >> 16) & 0xFF) * 257),
            static_cast<uint16_t>(((rgb >> 8) & 0xFF) * 257), static_cast<uint16_t>((rgb & 0xFF) * 257)};
}

// Keeps the high byte of each channel, which gives back exactly what fromRGB was given: 0x8080
// becomes 0x80 again. The alpha byte is always opaque.
uint32_t RGBColor::toPixel() const
{
    return 0xFF000000u | (static_cast<uint32_t>(red >> 8) << 16) | (static_cast<uint32_t>(green >> 8) << 8) |
           static_cast<uint32_t>(blue >> 8);
}

// Port bookkeeping and the pen and colour cache of one device context.
struct DCStatus
{
    // Not owned, and null while nothing is attached.
    Picture* port = nullptr;
    // The port's own clip and origin from before attaching, given back when detaching.
    bool savedClipping = false;
    Rect savedClip;
    Point savedOrigin;
    Point penPosition;
    PenState penState;
    RGBColor foreColour;
    RGBColor backColour{0xFFFF, 0xFFFF, 0xFFFF};
    PenDetail ownPen;

    // The old clip and origin have to be read before the resets below overwrite them. The pen
    // position is not reset and carries over from one port to the next.
    void attach(Picture* picture, const Rect& area)
    {
        port = picture;
        savedClipping = picture->isClipping();
        savedClip = picture->getClipRect();
        savedOrigin = picture->getOrigin();
        // A fresh port's pen: 1 by 1, pattern copy, black on white.
        penState = PenState();
        foreColour = RGBColor();
        backColour = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
        // Clip rectangles are relative to the origin: drop the clip before moving the origin.
        picture->resetClipRect();
        picture->setOrigin(Point(0, 0));
        picture->setClipRect(area);
    }

    // Does nothing when no port is attached, so the destructor, a new attach and an explicit
    // detach can all call it in any order. The origin goes back before the clip because the clip
    // is relative to it. A port that had no clip is left without one.
    void detach()
    {
        if (port == nullptr)
            return;
        port->resetClipRect();
        port->setOrigin(savedOrigin);
        if (savedClipping)
            port->setClipRect(savedClip);
        port = nullptr;
    }

    // Each property changes only when it differs from the cache.
    void setPenState(const PenDetail& wanted)
    {
        if (!(penState == wanted.state))
            penState = wanted.state;
        if (!(foreColour == wanted.colour))
            foreColour = wanted.colour;
    }
};

} // namespace DETAIL

Font DeviceContext::s_stdfontANSIVar;

DeviceContext::DeviceContext(int originX, int originY)
    : m_iOriginX(originX), m_iOriginY(originY), m_pStatus(std::make_unique<DETAIL::DCStatus>())
{
}

DeviceContext::~DeviceContext()
{
    m_pStatus->detach();
}

// Call this before attachOSHandle, which takes the clip from the window and rectangle stored here.
// A port that is already attached keeps its old clip.
void DeviceContext::setWindow(DETAIL::WindowImpl* window, const Rect& drawRect)
{
    m_pWindow = window;
    m_drawRect = drawRect;
}

void DeviceContext::attachOSHandle(void* handle)
{
    // The previous port gets its settings back first. This also holds when the same port is
    // attached twice: its original clip and origin are saved again, not the ones set here.
    m_pStatus->detach();
    m_hHandle = handle;
    if (handle == nullptr)
        return;
    // The handle must point to a Picture; the cast does not check it.
    Picture* port = static_cast<Picture*>(handle);
    // Every port is clipped while attached, so no drawing call can leave its picture.
    const Rect area = m_pWindow != nullptr ? Rect(0, 0, m_drawRect.width(), m_drawRect.height())
                                           : Rect(0, 0, port->getWidth(), port->getHeight());
    m_pStatus->attach(port, area);
}

void DeviceContext::detachOSHandle()
{
    m_pStatus->detach();
    m_hHandle = nullptr;
}

Point DeviceContext::getPenPosition() const
{
    return m_pStatus->penPosition;
}

DETAIL::RGBColor DeviceContext::getForeColor() const
{
    return m_pStatus->foreColour;
}

DETAIL::RGBColor DeviceContext::getBackColor() const
{
    return m_pStatus->backColour;
}

void DeviceContext::applyPen(const DETAIL::PenDetail& pen)
{
    m_pStatus->setPenState(pen);
}

// Draws with a plain colour through the context's own pen. Only that pen's colour ever changes;
// its state stays at the default.
void DeviceContext::applyOwnPen(uint32_t rgb)
{
    m_pStatus->ownPen.colour = DETAIL::RGBColor::fromRGB(rgb);
    m_pStatus->setPenState(m_pStatus->ownPen);
}

void DeviceContext::moveTo(int x, int y)
{
    // The position is stored with the origin added, and getPenPosition returns it that way. With
    // an origin of (5, 5), moveTo(10, 0) stores (15, 5).
    m_pStatus->penPosition.set(x + m_iOriginX, y + m_iOriginY);
}

void DeviceContext::drawLineTo(int x, int y)
{
    DETAIL::DCStatus& st = *m_pStatus;
    Picture* port = st.port;
    const int px = st.penPosition.x;
    const int py = st.penPosition.y;
    const int tx = x + m_iOriginX;
    const int ty = y + m_iOriginY;
    // The pen moves to the full target even if nothing is drawn, so the next line continues from
    // there and not from the shortened end.
    st.penPosition.set(tx, ty);
    if (port == nullptr || (tx == px && ty == py))
        return;
    // Horizontal, vertical and diagonal lines end one pixel before the target; others include it.
    int ex = tx;
    int ey = ty;
    // From (10, 5) to (20, 5) the last pixel is x = 19, and the pen waits at 20 for the next line.
    // Going back from 20 to 10 ends at 11. A slope such as (0, 0) to (5, 2) keeps its target
    // pixel.
    if (ty == py)
        ex = tx > px ? tx - 1 : tx + 1;
    else if (tx == px)
        ey = ty > py ? ty - 1 : ty + 1;
    else if (std::abs(tx - px) == std::abs(ty - py))
    {
        ex = tx > px ? tx - 1 : tx + 1;
        ey = ty > py ? ty - 1 : ty + 1;
    }
    // A 1 by 1 pen covers both end points of the line it draws.
    const uint32_t colour = st.foreColour.toPixel();
    port->drawLine(px, py, ex, ey, colour);
    port->fillArea(ex, ey, 1, 1, colour);
}

void DeviceContext::lineTo(int x, int y, const Pen& pen)
{
    applyPen(pen.getDetail());
    drawLineTo(x, y);
}

void DeviceContext::lineTo(int x, int y, uint32_t rgb)
{
    applyOwnPen(rgb);
    drawLineTo(x, y);
}

void DeviceContext::line(int x1, int y1, int x2, int y2, const Pen& pen)
{
    moveTo(x1, y1);
    lineTo(x2, y2, pen);
}

void DeviceContext::line(int x1, int y1, int x2, int y2, uint32_t rgb)
{
    moveTo(x1, y1);
    lineTo(x2, y2, rgb);
}

void DeviceContext::frameRect(const Rect& rect)
{
    // The outline of (left, top, right - 1, bottom - 1): one pixel less each way than the rectangle.
    if (m_pStatus->port != nullptr)
        m_pStatus->port->drawRectangle(rect.left() + m_iOriginX, rect.top() + m_iOriginY, rect.width() - 1,
                                       rect.height() - 1, m_pStatus->foreColour.toPixel());
}

void DeviceContext::drawRect(const Rect& rect, const Pen& pen)
{
    // The outline is drawn one pixel smaller each way, so a side of 1 would leave it a length of
    // 0. The pen is not applied in that case either.
    if (rect.width() < 2 || rect.height() < 2)
        return;
    applyPen(pen.getDetail());
    frameRect(rect);
}

void DeviceContext::drawRect(const Rect& rect, uint32_t rgb)
{
    if (rect.width() < 2 || rect.height() < 2)
        return;
    applyOwnPen(rgb);
    frameRect(rect);
}

void DeviceContext::fillRect(const Rect& rect, uint32_t rgb)
{
    // A fill replaces both cached colours, foreground and background, even when the rectangle is
    // empty or no port is attached.
    applyOwnPen(rgb);
    m_pStatus->backColour = m_pStatus->ownPen.colour;
    if (m_pStatus->port != nullptr && !rect.isEmpty())
        m_pStatus->port->fillArea(rect.left() + m_iOriginX, rect.top() + m_iOriginY, rect.width(),
                                  rect.height(), m_pStatus->backColour.toPixel());
}

void DeviceContext::fillRect(const Rect& rect, const Brush& brush)
{
    fillRect(rect, brush.getColour());
}

void DeviceContext::textOut(int x, int y, const char* text, const Font&, const TextOutMode& mode)
{
    DETAIL::DCStatus& st = *m_pStatus;
    // The colours are cached before the checks, so they change even when no text is drawn. The
    // back colour is only recorded here; nothing is filled behind the text.
    st.foreColour = DETAIL::RGBColor::fromRGB(mode.m_uTextColour);
    st.backColour = DETAIL::RGBColor::fromRGB(mode.m_uBackColour);
    if (st.port == nullptr || text == nullptr || *text == 0)
        return;
    plat::font::Face* face = plat::font::Face::standard(plat::font::Family::Sans);
    if (face == nullptr)
        return;
    const String wide(text);
    // The text renderer writes straight into the port's pixels, so it has to be given the clip
    // along with them.
    const Rect& clip = st.port->getClipRect();
    const plat::font::Surface surface{st.port->getPixels(), st.port->getWidth(), st.port->getHeight(),
                                      clip.left(),          clip.top(),          clip.right(),
                                      clip.bottom()};
    face->draw(surface, x + m_iOriginX, y + m_iOriginY, wide.getBuffer(),
               static_cast<size_t>(wide.getLength()), st.foreColour.toPixel());
}

void DeviceContext::textOut(int x, int y, const char* text, eStandardFont, const TextOutMode& mode)
{
    const Font font;
    textOut(x, y, text, font, mode);
}

// Copies the window's picture into the port row by row, without blending. It needs a window, a
// port and a picture with pixels, and does nothing if one is missing.
void DeviceContext::updateFromPicture(const Picture& picture)
{
    Picture* port = m_pStatus->port;
    if (m_pWindow == nullptr || port == nullptr || picture.getPixels() == nullptr)
        return;
    // Source (0, 0, width, height) moved to the drawing area's top-left, clipped to the port's clip
    // and to the areas the paint brings up to date.
    const Rect& clip = port->getClipRect();
    const int dx = m_drawRect.left();
    const int dy = m_drawRect.top();
    const auto copy = [&](const Rect& area)
    {
        // The overlap of picture, clip and area. With dx 10, a picture 100 wide, a clip from 0 to
        // 80 and an area from 20 to 200, columns 20 to 79 are copied, starting at source column
        // 10.
        const int left = std::max({dx, clip.left(), area.left()});
        const int top = std::max({dy, clip.top(), area.top()});
        const int right = std::min({dx + picture.getWidth(), clip.right(), area.right()});
        const int bottom = std::min({dy + picture.getHeight(), clip.bottom(), area.bottom()});
        // Without overlap the difference below would be zero or negative, and a negative one would
        // turn into a huge size_t.
        if (left >= right || top >= bottom)
            return;
        const size_t bytes = static_cast<size_t>(right - left) * sizeof(unsigned int);
        for (int y = top; y < bottom; ++y)
            std::memcpy(port->getPixels() + static_cast<ptrdiff_t>(y) * port->getWidth() + left,
                        picture.getPixels() + static_cast<ptrdiff_t>(y - dy) * picture.getWidth() + (left - dx),
                        bytes);
    };
    // No list means the whole clip is copied, while an empty list copies nothing. Areas that
    // overlap only copy the same pixels twice.
    if (m_pUpdateAreas == nullptr)
        copy(clip);
    else
        for (const Rect& area : *m_pUpdateAreas)
            copy(area);
}

bool DeviceContext::globalInit()
{
    Font::CreateData data;
    data.m_pName = "ANSI Var";
    return s_stdfontANSIVar.create(data);
}

void DeviceContext::globalDeinit()
{
    // The check allows this call after globalInit has failed or was never run.
    if (s_stdfontANSIVar.isCreated())
        s_stdfontANSIVar.destroy();
}

PictureDC::PictureDC(const Point& size) : DeviceContext(0, 0), m_iWidth(size.x), m_iHeight(size.y)
{
    createWorld();
}

PictureDC::~PictureDC()
{
    // Detaching writes the saved clip and origin back into the world, so it is done while the
    // world still exists.
    detachOSHandle();
}

void PictureDC::createWorld()
{
    // Replacing the pointer deletes the previous world, so the caller must have detached it first.
    m_pWorld = std::make_unique<Picture>();
    // A world that cannot be made leaves the context without a usable port.
    if (m_iWidth > 0 && m_iHeight > 0 && m_pWorld->setSize(m_iWidth, m_iHeight, true))
    {
        // The new world starts out opaque white.
        m_pWorld->clear(0xFFFFFFFF);
        attachOSHandle(m_pWorld.get());
    }
}

void PictureDC::setSize(const Point& size)
{
    // An unchanged size keeps the world and what is drawn in it. Any other size starts again with
    // a new white world, and the old drawing is lost.
    if (size.x == m_iWidth && size.y == m_iHeight)
        return;
    detachOSHandle();
    m_iWidth = size.x;
    m_iHeight = size.y;
    createWorld();
}

} // namespace QV::UIA
