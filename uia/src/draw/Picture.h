// The framework's 32-bit pixel buffer: 0xAARRGGBB words (bytes B, G, R, A in memory), rows from the
// top down without gaps. Used on the user-interface thread only; nothing is locked.
#pragma once

#include "gp/src/Point.h"
#include "gp/src/Rect.h"
#include "uia/src/draw/PictureProperties.h"

#include <cstdint>
#include <memory>

namespace QV::GP
{
class Stream;
class TaggedReadStream;
class TaggedWriteStream;
} // namespace QV::GP

namespace QV::UIA
{

class PictureDC;

class Picture : public PictureProperties
{
public:
    using FillFn = void (Picture::*)(int x, int y, int w, int h, unsigned int colour);
    using CopyFn = void (Picture::*)(int x, int y, int w, int h, const Picture& src, int sx, int sy);

    // Fixed in the program's data: the vector fill is used where the processor has it; the group
    // copy, whose pixels differ from the scalar copy's, is not.
    static const bool s_bAllowISSE2Fill;
    static const bool s_bAllowMMXCopy;

    Picture();
    virtual ~Picture();
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;

    // The largest picture the program uses: a side of 16384 pixels and 64 mega-pixels (256 MiB),
    // well past any screen or cover image. Larger sizes come only from damaged or hostile files and
    // are refused before anything is allocated.
    static constexpr int kMaxSide = 16384;
    static constexpr int64_t kMaxPixels = int64_t(1) << 26;
    static bool isUsableSize(int width, int height)
    {
        return width >= 0 && height >= 0 && width <= kMaxSide && height <= kMaxSide &&
               int64_t(width) * height <= kMaxPixels;
    }

    void initPictureFunctions();
    // False, with the buffer as it was, for a size outside isUsableSize.
    virtual bool reallocData(int width, int height, bool shrink);
    bool setSize(int width, int height, bool shrink);

    void setOrigin(const QV::GP::Point& origin);
    void resetOrigin() { setOrigin(QV::GP::Point(0, 0)); }
    void setClipRect(const QV::GP::Rect& rect);
    void resetClipRect();
    bool checkClipRect(QV::GP::Rect& rect, int* dx, int* dy) const;

    int getWidth() const { return m_iWidth; }
    int getHeight() const { return m_iHeight; }
    uint32_t getAllocated() const { return m_uAllocated; }
    unsigned int* getPixels() { return m_pPixels; }
    const unsigned int* getPixels() const { return m_pPixels; }
    unsigned int getPixel(int x, int y) const { return m_pPixels[y * m_iWidth + x]; }
    const QV::GP::Point& getOrigin() const { return m_origin; }
    bool isClipping() const { return m_bClipping; }
    const QV::GP::Rect& getClipRect() const { return m_clipRect; }
    int getAnimationWidth() const;
    int getAnimationHeight() const;

    void fillArea(int x, int y, int w, int h, unsigned int colour);
    void fillAreaUC(int x, int y, int w, int h, unsigned int colour) { (this->*m_fill)(x, y, w, h, colour); }
    void copyArea(int x, int y, int w, int h, const Picture& src, int sx, int sy);
    void copyAreaUC(int x, int y, int w, int h, const Picture& src, int sx, int sy)
    {
        (this->*m_copy)(x, y, w, h, src, sx, sy);
    }
    // Out of an off-screen device context: its words arrive unchanged (its picture has no alpha channel).
    void copyArea(int x, int y, int w, int h, const PictureDC& src, int sx, int sy);
    void copyAreaUC(int x, int y, int w, int h, const PictureDC& src, int sx, int sy);
    void copyAreaRepeated(int x, int y, int w, int h, const Picture& src, int sx, int sy, int tileW,
                          int tileH);
    void copyAreaRepeatedUC(int x, int y, int w, int h, const Picture& src, int sx, int sy, int tileW,
                            int tileH, int startX, int startY);
    void putPicture(int x, int y, const Picture& src, unsigned int frame, const QV::GP::Rect* srcRect);
    void putStretched(const QV::GP::Rect& dst, const Picture& src, unsigned int frame,
                      const QV::GP::Rect* clip);
    void drawLine(int x0, int y0, int x1, int y1, unsigned int colour);
    void drawLineUC(int x0, int y0, int x1, int y1, unsigned int colour);
    void drawLineH(int x, int y, int length, unsigned int colour);
    void drawLineHUC(int x, int y, int length, unsigned int colour) { fillAreaUC(x, y, length, 1, colour); }
    void drawLineV(int x, int y, int length, unsigned int colour);
    void drawLineVUC(int x, int y, int length, unsigned int colour) { fillAreaUC(x, y, 1, length, colour); }
    void drawLines(QV::GP::Point* points, unsigned int count, unsigned int colour);
    void drawLinesUC(const QV::GP::Point* points, unsigned int count, unsigned int colour);
    void drawRectangle(int x, int y, int w, int h, unsigned int colour);
    void drawRectangleUC(int x, int y, int w, int h, unsigned int colour);
    void invertArea(int x, int y, int w, int h);
    void invertAreaUC(int x, int y, int w, int h);

    void clear(unsigned int colour);
    void flipVertical();
    void processLayers(unsigned int colourA, unsigned int colourB);
    void grabPicture(int x, int y, int w, int h, Picture& target) const;

    bool readTGA(QV::GP::Stream& stream, eOrientation orientation, bool detectAlpha);
    int writeTGA(QV::GP::Stream& stream, eOrientation orientation);
    bool readBMP(QV::GP::Stream& stream, eOrientation orientation);
    bool writeTS(QV::GP::TaggedWriteStream& stream) const;
    bool readTS(QV::GP::TaggedReadStream& stream);

    // The per-processor inner loops; public so that each can be checked against the scalar one.
    void fillAreaUC_SCALAR(int x, int y, int w, int h, unsigned int colour);
    void copyAreaUC_SCALAR(int x, int y, int w, int h, const Picture& src, int sx, int sy);
#if defined(__SSE2__)
    void fillAreaUC_ISSE2(int x, int y, int w, int h, unsigned int colour);
    void copyAreaUC_MMX(int x, int y, int w, int h, const Picture& src, int sx, int sy);
#endif
    FillFn getFillRoutine() const
    {
        return m_fill;
    }
    CopyFn getCopyRoutine() const
    {
        return m_copy;
    }

private:
    unsigned int* pixelAt(int x, int y)
    {
        return m_pPixels + (y + m_origin.y) * m_iWidth + (x + m_origin.x);
    }
    const unsigned int* pixelAt(int x, int y) const
    {
        return m_pPixels + (y + m_origin.y) * m_iWidth + (x + m_origin.x);
    }
    QV::GP::Rect boundsForLines() const;
    void drawLineBounded(int x0, int y0, int x1, int y1, unsigned int colour, const QV::GP::Rect& bounds);
    void adoptPixels(std::unique_ptr<unsigned int[]> buffer, uint32_t bytes, int width, int height);

    FillFn m_fill = nullptr;
    CopyFn m_copy = nullptr;
    std::unique_ptr<unsigned int[]> m_buffer;
    unsigned int* m_pPixels = nullptr;
    int m_iWidth = 0;
    int m_iHeight = 0;
    uint32_t m_uAllocated = 0;
    bool m_bClipping = false;
    QV::GP::Rect m_clipRect;
    QV::GP::Point m_origin;
};

} // namespace QV::UIA
