// The attributes that travel with a picture resource: alpha, animation strip and stretch borders.
#pragma once

#include <cstdint>

namespace QV::GP
{
class Stream;
}

namespace QV::UIA
{

class PictureProperties
{
public:
    enum eOrientation : int32_t
    {
        eVertical = 1,  // frames stacked top to bottom
        eHorizontal = 2 // frames side by side
    };
    enum eResizeFlags : uint32_t
    {
        eVertResizable = 1u << 0,
        eHorzResizable = 1u << 1
    };

    virtual void setAlphaChannel(bool on);
    virtual void setHorizontalAnimation(bool on);
    virtual void setAnimationOrientation(eOrientation orientation);
    virtual void setNumAnimations(unsigned int count);
    virtual void setVertResizable(bool on);
    virtual void setHorzResizable(bool on);
    virtual void setFixedTop(int pixels);
    virtual void setFixedBottom(int pixels);
    virtual void setFixedLeft(int pixels);
    virtual void setFixedRight(int pixels);
    virtual bool read(QV::GP::Stream& stream);
    virtual bool write(QV::GP::Stream& stream);
    // Called after every change; a subclass hooks it to learn of changes.
    virtual void propertiesChanged() {}

    bool hasAlphaChannel() const { return m_bAlphaChannel; }
    eOrientation getAnimationOrientation() const { return m_eOrientation; }
    unsigned int getNumAnimations() const { return m_uNumAnimations; }
    uint32_t getResizeFlags() const { return m_uResizeFlags; }
    bool isVertResizable() const { return (m_uResizeFlags & eVertResizable) != 0; }
    bool isHorzResizable() const { return (m_uResizeFlags & eHorzResizable) != 0; }
    int getFixedTop() const { return m_iFixedTop; }
    int getFixedBottom() const { return m_iFixedBottom; }
    int getFixedLeft() const { return m_iFixedLeft; }
    int getFixedRight() const { return m_iFixedRight; }

    // Borders beyond this, or negative ones, are refused: no picture is larger (TGA sizes are 16-bit).
    static constexpr int kMaxBorder = 65535;
    static bool isValidBorder(int pixels) { return pixels >= 0 && pixels <= kMaxBorder; }

    PictureProperties() = default;
    // Not virtual: pictures are never deleted through their properties.
    ~PictureProperties() = default;
    PictureProperties(const PictureProperties&) = default;
    PictureProperties& operator=(const PictureProperties&) = default;

protected:
    bool m_bAlphaChannel = false;
    eOrientation m_eOrientation = eVertical;
    unsigned int m_uNumAnimations = 0;
    uint32_t m_uResizeFlags = 0;
    int m_iFixedTop = 0;
    int m_iFixedBottom = 0;
    int m_iFixedLeft = 0;
    int m_iFixedRight = 0;
};

} // namespace QV::UIA
