/*
 * Keeps a picture's attributes and moves them to and from a stream as a fixed record. A setter
 * stores its value first and then calls propertiesChanged, so a subclass's hook sees the new
 * state; a refused border causes no call. Reading goes through locals and announces the whole
 * record once.
 */
#include "uia/src/draw/PictureProperties.h"

#include "gp/src/Stream.h"

namespace QV::UIA
{

namespace
{
constexpr uint32_t kRecordVersion = 1;
}

void PictureProperties::setAlphaChannel(bool on)
{
    // The old value is not compared, so setting the same value again also calls the hook.
    m_bAlphaChannel = on;
    propertiesChanged();
}

void PictureProperties::setHorizontalAnimation(bool on)
{
    m_eOrientation = on ? eHorizontal : eVertical;
    propertiesChanged();
}

void PictureProperties::setAnimationOrientation(eOrientation orientation)
{
    m_eOrientation = orientation;
    propertiesChanged();
}

void PictureProperties::setNumAnimations(unsigned int count)
{
    m_uNumAnimations = count;
    propertiesChanged();
}

void PictureProperties::setVertResizable(bool on)
{
    // Changes only its own bit: flags of 3 become 2 when vertical resizing is switched off.
    m_uResizeFlags = on ? (m_uResizeFlags | eVertResizable) : (m_uResizeFlags & ~eVertResizable);
    propertiesChanged();
}

void PictureProperties::setHorzResizable(bool on)
{
    m_uResizeFlags = on ? (m_uResizeFlags | eHorzResizable) : (m_uResizeFlags & ~eHorzResizable);
    propertiesChanged();
}

// Borders out of range would make stretched drawing copy outside its pictures: they are ignored.
void PictureProperties::setFixedTop(int pixels)
{
    if (!isValidBorder(pixels))
        return;
    m_iFixedTop = pixels;
    propertiesChanged();
}

void PictureProperties::setFixedBottom(int pixels)
{
    if (!isValidBorder(pixels))
        return;
    m_iFixedBottom = pixels;
    propertiesChanged();
}

void PictureProperties::setFixedLeft(int pixels)
{
    if (!isValidBorder(pixels))
        return;
    m_iFixedLeft = pixels;
    propertiesChanged();
}

void PictureProperties::setFixedRight(int pixels)
{
    if (!isValidBorder(pixels))
        return;
    m_iFixedRight = pixels;
    propertiesChanged();
}

// A bad border returns false with the fields as they were, though the stream has already moved
// past the record.
bool PictureProperties::read(QV::GP::Stream& stream)
{
    stream.readU32(); // any version is read like version 1
    const bool alpha = stream.readBoolean();
    const uint32_t orientation = stream.readU32();
    const uint32_t animations = stream.readU32();
    const uint32_t resize = stream.readU32();
    const int top = stream.readS32();
    const int bottom = stream.readS32();
    const int left = stream.readS32();
    const int right = stream.readS32();
    if (!isValidBorder(top) || !isValidBorder(bottom) || !isValidBorder(left) || !isValidBorder(right))
        return false;
    // Assigned directly, since the setters would call the hook while the record is half applied.
    m_bAlphaChannel = alpha;
    m_eOrientation = static_cast<eOrientation>(orientation);
    m_uNumAnimations = animations;
    m_uResizeFlags = resize;
    m_iFixedTop = top;
    m_iFixedBottom = bottom;
    m_iFixedLeft = left;
    m_iFixedRight = right;
    propertiesChanged();
    return true;
}

// The order must match read: top, bottom, left, right here, unlike the tagged chunk of a picture,
// which starts with left.
bool PictureProperties::write(QV::GP::Stream& stream)
{
    stream.writeU32(kRecordVersion);
    stream.writeBoolean(m_bAlphaChannel);
    stream.writeU32(static_cast<uint32_t>(m_eOrientation));
    stream.writeU32(m_uNumAnimations);
    stream.writeU32(m_uResizeFlags);
    stream.writeS32(m_iFixedTop);
    stream.writeS32(m_iFixedBottom);
    stream.writeS32(m_iFixedLeft);
    stream.writeS32(m_iFixedRight);
    return true;
}

} // namespace QV::UIA
