/*
 * Turns a level and a peak into frames of one picture strip, whose first frames show the level and
 * whose last ones show the peak. A changed value goes through updateCurPictures, which recomputes
 * both frames, and the control is repainted only if one of them moved. The frame counts come from
 * the loaded picture, so onInit loads it, counts, picks the frames and then takes the picture's
 * size.
 */
#include "kgl/src/Controls/LevelMonitorControl_KGL.h"

#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/RecordIO_KGL.h"
#include "uia/src/draw/Picture.h"

#include <algorithm>

namespace QV::KGL
{

void LevelMonitorControl::doRegister()
{
    addControlClass(&LevelMonitorControl::getClassID, &LevelMonitorControl::createControl);
    addControlClass("levelMonitor.dll", &LevelMonitorControl::createControl);
}

// Scales value to a frame and holds it at the last one. With 10 frames and a range of 255, a value
// of 128 gives 1280 / 255 = 5, while 255 gives 10 and is cut to 9, as is a value beyond the range.
uint32_t LevelMonitorControl::frameOf(uint32_t value, uint32_t frames, uint32_t range)
{
    if (frames == 0)
        return 0;
    const uint32_t frame = value * frames / std::max(range, 1u);
    return std::min(frame, frames - 1);
}

bool LevelMonitorControl::updateCurPictures()
{
    const uint32_t level = frameOf(m_uLevel, m_uLevelFrames, m_uRange);
    const uint32_t peak = frameOf(m_uPeak, m_uPeakFrames, m_uRange);
    const bool changed = level != m_uLevelFrame || peak != m_uPeakFrame;
    m_uLevelFrame = level;
    m_uPeakFrame = peak;
    return changed;
}

void LevelMonitorControl::setLevel(uint32_t level)
{
    if (level == m_uLevel)
        return;
    m_uLevel = level;
    // Many changes stay within one frame: with 10 frames over 255, going from 128 to 130 keeps
    // frame 5 and costs no repaint.
    if (updateCurPictures())
        invalidate(0);
}

void LevelMonitorControl::setPeak(uint32_t peak)
{
    if (peak == m_uPeak)
        return;
    m_uPeak = peak;
    if (updateCurPictures())
        invalidate(0);
}

void LevelMonitorControl::setRange(uint32_t range)
{
    // Raised before the comparison, so that setting 0 on a range of 1 counts as no change.
    range = std::max(range, 1u);
    if (range == m_uRange)
        return;
    m_uRange = range;
    if (updateCurPictures())
        invalidate(0);
}

void LevelMonitorControl::setPictureID(uint32_t id)
{
    PictureManager* manager = getForm() != nullptr ? getForm()->getPictureManager() : nullptr;
    // The old picture goes back to the manager before the id is replaced. Without a form or
    // manager only the id is kept, and onInit loads the picture later.
    if (id != m_picture.getID())
    {
        if (manager != nullptr)
            m_picture.release(*manager);
        m_picture.setID(id);
    }
    if (manager != nullptr && !m_picture.isLoaded() && id != 0)
    {
        m_picture.load(*manager, getForm()->getForceOriginalSkin());
        invalidate(0);
    }
}

void LevelMonitorControl::countFrames()
{
    const QV::UIA::Picture* picture = m_picture.get();
    if (picture == nullptr)
    {
        m_uLevelFrames = 0;
        m_uPeakFrames = 0;
        return;
    }
    const uint32_t frames = picture->getNumAnimations();
    // The peak part is cut to the strip and the level gets the rest: 12 frames with 4 for the peak
    // leave 8, and a peak count of 20 becomes 12 and leaves none.
    m_uPeakFrames = std::min(m_uPeakFrames, frames);
    m_uLevelFrames = m_uPeakFrames < frames ? frames - m_uPeakFrames : 0;
}

void LevelMonitorControl::setNumPeakPictures(uint32_t count)
{
    if (count == m_uPeakFrames)
        return;
    m_uPeakFrames = count;
    // Without a picture countFrames would zero the count just set, so it is kept for onInit.
    if (m_picture.get() != nullptr)
        countFrames();
}

void LevelMonitorControl::adjustSize()
{
    const QV::UIA::Picture* picture = m_picture.get();
    if (picture == nullptr)
        return;
    const QV::GP::Rect& r = getRect();
    const int32_t w = picture->getAnimationWidth();
    const int32_t h = picture->getAnimationHeight();
    // The top left corner stays where it is; only the size follows the picture.
    if (r.width() != w || r.height() != h)
        setPosition(QV::GP::Rect(r.left(), r.top(), r.left() + w, r.top() + h));
}

bool LevelMonitorControl::isTransparent() const
{
    // Without a picture nothing is drawn, so whatever lies behind has to show.
    return m_picture.get() == nullptr || m_picture.get()->hasAlphaChannel();
}

void LevelMonitorControl::onInit(Form* form)
{
    Control::onInit(form);
    if (form != nullptr && form->getPictureManager() != nullptr && !m_picture.isLoaded())
        m_picture.load(*form->getPictureManager(), form->getForceOriginalSkin());
    countFrames();
    updateCurPictures();
    adjustSize();
}

void LevelMonitorControl::onDestroy()
{
    // Released before the base call, after which getForm returns null.
    if (getForm() != nullptr && getForm()->getPictureManager() != nullptr)
        m_picture.release(*getForm()->getPictureManager());
    Control::onDestroy();
}

void LevelMonitorControl::onDraw(QV::UIA::Picture& picture)
{
    const QV::UIA::Picture* strip = m_picture.get();
    if (strip == nullptr)
        return;
    const QV::GP::Rect& r = getRect();
    if (m_uLevelFrames > 0)
        picture.putPicture(r.left(), r.top(), *strip, m_uLevelFrame, nullptr);
    // Peak frames start after the level's: with 8 level frames, peak frame 2 is frame 10 of the
    // strip.
    if (m_uPeakFrames > 0)
        picture.putPicture(r.left(), r.top(), *strip, m_uLevelFrames + m_uPeakFrame, nullptr);
}

bool LevelMonitorControl::read(QV::GP::Stream& stream)
{
    if (!Control::read(stream))
        return false;
    const uint32_t version = stream.readU32();
    if (version > 3 && DETAIL::isStreamGood(stream))
        return DETAIL::rejectRecordVersion("kgl/src/Controls/LevelMonitorControl_KGL",
                                           "Invalid LevelMonitor control resource version!", version);
    if (version < 2)
        return false;
    if (version == 3)
    {
        if (!m_picture.read(stream))
            return false;
        m_uRange = std::max(stream.readU32(), 1u);
        m_uPeakFrames = stream.readU32();
    }
    else
    {
        // Version 2 has a fixed order of fields; those not used here are still read, to keep the
        // stream in step.
        stream.readU32();
        const uint32_t id = stream.readU32();
        for (int i = 0; i < 3; ++i)
            stream.readU32();
        m_uPeakFrames = stream.readU32();
        m_uRange = std::max(stream.readU32(), 1u);
        stream.readU32();
        setPictureID(id);
    }
    updateCurPictures();
    return DETAIL::isStreamGood(stream);
}

bool LevelMonitorControl::write(QV::GP::Stream& stream)
{
    if (!Control::write(stream))
        return false;
    // Level and peak are not stored; the owner supplies them again after a read.
    stream.writeU32(3);
    m_picture.write(stream);
    stream.writeU32(m_uRange);
    stream.writeU32(m_uPeakFrames);
    return DETAIL::isStreamGood(stream);
}

} // namespace QV::KGL
