// A drawing surface over a port: our ports are 32-bit pictures, a window's off-screen picture while
// the window paints or the picture of a PictureDC. It copies the toolkit's window picture into the
// window (updateFromPicture) and offers simple drawing with its own pen and colour cache: lines,
// rectangle outlines and fills, and text. Main thread only.
#pragma once

#include "gp/src/Point.h"
#include "gp/src/Rect.h"
#include "uia/src/draw/Font.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace QV::UIA
{

class Picture;

namespace DETAIL
{
class WindowImpl;
struct DCStatus;

// A colour of 16 bits per component; each 8-bit component maps to 257 times its value.
struct RGBColor
{
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;

    static RGBColor fromRGB(uint32_t rgb);
    // The opaque pixel 0xFFRRGGBB of the colour.
    uint32_t toPixel() const;
    friend bool operator==(const RGBColor&, const RGBColor&) = default;
};

enum : int
{
    kPenModePatCopy = 8,
};

struct PenState
{
    QV::GP::Point size{1, 1};
    int mode = kPenModePatCopy;
    uint8_t pattern[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}; // black: every bit set
    friend bool operator==(const PenState&, const PenState&) = default;
};

// Drawing honours the colour; the system makes only 1 by 1 pattern-copy pens with the black pattern.
struct PenDetail
{
    PenState state;
    RGBColor colour;
};
} // namespace DETAIL

class Pen
{
public:
    explicit Pen(uint32_t rgb) { m_detail.colour = DETAIL::RGBColor::fromRGB(rgb); }
    const DETAIL::PenDetail& getDetail() const { return m_detail; }

private:
    DETAIL::PenDetail m_detail;
};

class Brush
{
public:
    explicit Brush(uint32_t rgb) : m_uColour(rgb) {}
    uint32_t getColour() const { return m_uColour; }

private:
    uint32_t m_uColour;
};

enum eStandardFont
{
    eStdFontANSIVar,
};

class DeviceContext
{
public:
    // Colours are 0x00RRGGBB; the first field is not read by textOut.
    struct TextOutMode
    {
        uint32_t m_uFlags = 0;
        uint32_t m_uTextColour = 0x000000;
        uint32_t m_uBackColour = 0xFFFFFF;
    };

    DeviceContext(int originX, int originY);
    virtual ~DeviceContext();
    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    // The handle is the port: a Picture*. With a window the drawing area is the window's drawing
    // rectangle (setWindow), otherwise the whole picture; drawing is clipped to it while attached.
    void attachOSHandle(void* handle);
    void detachOSHandle();
    void* getOSHandle() const { return m_hHandle; }

    // The window's getDC names itself and its drawing rectangle (content area at (0, 0), port
    // coordinates) before attaching; its releaseDC clears the window after detaching.
    void setWindow(DETAIL::WindowImpl* window, const QV::GP::Rect& drawRect);
    void clearWindow() { m_pWindow = nullptr; }
    DETAIL::WindowImpl* getWindow() const { return m_pWindow; }

    void moveTo(int x, int y);
    void lineTo(int x, int y, const Pen& pen);
    void lineTo(int x, int y, uint32_t rgb);
    void line(int x1, int y1, int x2, int y2, const Pen& pen);
    void line(int x1, int y1, int x2, int y2, uint32_t rgb);
    void drawRect(const QV::GP::Rect& rect, const Pen& pen);
    void drawRect(const QV::GP::Rect& rect, uint32_t rgb);
    void fillRect(const QV::GP::Rect& rect, uint32_t rgb);
    void fillRect(const QV::GP::Rect& rect, const Brush& brush);
    // Draws UTF-8 text with its baseline's left end at (x, y) in the port's face (DejaVu Sans,
    // 12 pixels), in the mode's text colour over the pixels as they are. The font is not consulted
    // and the remembered pen position stays.
    void textOut(int x, int y, const char* text, const Font& font, const TextOutMode& mode);
    void textOut(int x, int y, const char* text, eStandardFont font, const TextOutMode& mode);
    // Copies the picture's words unchanged into the window's drawing area; only for a context
    // that belongs to a window. While the window paints only some areas (setUpdateAreas), only
    // those are copied: the rest of the port still holds the picture.
    void updateFromPicture(const Picture& picture);
    // The areas (port coordinates) the window's paint brings up to date; null for the whole port.
    void setUpdateAreas(const std::vector<QV::GP::Rect>* areas) { m_pUpdateAreas = areas; }

    // The pen and colour cache, in port coordinates.
    QV::GP::Point getPenPosition() const;
    DETAIL::RGBColor getForeColor() const;
    DETAIL::RGBColor getBackColor() const;

    // The standard font "ANSI Var" (created without flags, so it reports the uncreated metrics).
    static bool globalInit();
    static void globalDeinit();
    static Font s_stdfontANSIVar;

protected:
    void* m_hHandle = nullptr;

private:
    void applyPen(const DETAIL::PenDetail& pen);
    void applyOwnPen(uint32_t rgb);
    void drawLineTo(int x, int y);
    void frameRect(const QV::GP::Rect& rect);

    int m_iOriginX;
    int m_iOriginY;
    std::unique_ptr<DETAIL::DCStatus> m_pStatus;
    DETAIL::WindowImpl* m_pWindow = nullptr;
    QV::GP::Rect m_drawRect;
    const std::vector<QV::GP::Rect>* m_pUpdateAreas = nullptr;
};

// An off-screen device context of a given size over its own picture (no alpha channel).
class PictureDC : public DeviceContext
{
public:
    explicit PictureDC(const QV::GP::Point& size);
    ~PictureDC() override;

    // Nothing when the size is unchanged; otherwise a new, white world of the new size.
    void setSize(const QV::GP::Point& size);
    int getWidth() const { return m_iWidth; }
    int getHeight() const { return m_iHeight; }
    const Picture* getWorld() const { return m_pWorld.get(); }
    // For whoever draws into the buffer directly (a hosted plug-in); same thread as the context.
    Picture* getWorld() { return m_pWorld.get(); }

private:
    void createWorld();

    std::unique_ptr<Picture> m_pWorld;
    int m_iWidth;
    int m_iHeight;
};

} // namespace QV::UIA
