// The toolkit's bar meter: a level between 0 and a range shown as one frame of a picture strip,
// and optionally a peak shown as a frame of the strip's peak part drawn over it. The owner supplies
// level and peak; the meter keeps no hold or fall-back. User-interface thread only.
#pragma once

#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/PictureManager_KGL.h"
#include "kgl/src/ResourceRef_KGL.h"
#include "mapping/GUIToolkit.h"

namespace QV::KGL
{

// Bound to application controls through the mapping's level interface.
class LevelMonitorControl : public Control, public mapping::GUILevel
{
public:
    LevelMonitorControl() = default;
    ~LevelMonitorControl() override = default;

    static const char* getClassID() { return "LevelMonitor"; }
    static Control* createControl() { return new LevelMonitorControl(); }
    // Registers "LevelMonitor" and the older "levelMonitor.dll".
    static void doRegister();

    bool isTransparent() const override;
    void onInit(Form* form) override;
    void onDestroy() override;
    void onDraw(QV::UIA::Picture& picture) override;
    // Versions 2 and 3; written as 3. A newer record is refused.
    bool read(QV::GP::Stream& stream) override;
    bool write(QV::GP::Stream& stream) override;

    void setLevel(uint32_t level) override;
    void setPeak(uint32_t peak);
    // A range of 0 is taken as 1: the frames are a fraction of it.
    void setRange(uint32_t range) override;
    void setPictureID(uint32_t id);
    void setNumPeakPictures(uint32_t count);
    bool updateCurPictures();
    void adjustSize();

    uint32_t getLevel() const { return m_uLevel; }
    uint32_t getPeak() const { return m_uPeak; }
    uint32_t getRange() const { return m_uRange; }
    uint32_t getLevelFrames() const { return m_uLevelFrames; }
    uint32_t getPeakFrames() const { return m_uPeakFrames; }
    uint32_t getLevelFrame() const { return m_uLevelFrame; }
    uint32_t getPeakFrame() const { return m_uPeakFrame; }

private:
    void countFrames();
    static uint32_t frameOf(uint32_t value, uint32_t frames, uint32_t range);

    DETAIL::ResourceRef<QV::UIA::Picture, PictureManager> m_picture;
    uint32_t m_uLevelFrames = 0;
    uint32_t m_uPeakFrames = 0;
    uint32_t m_uRange = 255;
    uint32_t m_uLevel = 0;
    uint32_t m_uPeak = 0;
    uint32_t m_uLevelFrame = 0;
    uint32_t m_uPeakFrame = 0;
};

} // namespace QV::KGL
