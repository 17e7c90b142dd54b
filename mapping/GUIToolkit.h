// What the GUI accessors and the control handlers use of the toolkit's stock controls: the
// switch, the selector (knob), the slider (fader), the level meter and the clip meter. The
// toolkit's controls implement these interfaces beside QV::KGL::Control and are told apart by
// their class id; the accessors reach them through the QV::KGL::Control they are given. The
// header stands alone so that the toolkit's controls can implement it.
#pragma once

#include <cstdint>
#include <string>

namespace mapping
{

// Slider events beyond the toolkit's common ones. A wheel event (100106) carries the toolkit's
// slider event data, whose delta is already negated for an inverted slider; above 0 means up.
enum : uint32_t
{
    kSliderEventReset = 100103,      // double click on the handle
    kSliderEventIncrement = 100104,  // increment button
    kSliderEventDecrement = 100105,  // decrement button
    kSliderEventWheel = 100106,      // the mouse wheel
    kSliderEventResolution = 100107, // the slider's resolution index changed
};

class GUISwitch
{
public:
    // Non-zero means on; the value the switch reports with event 100001.
    virtual unsigned getIndex() const = 0;
    virtual void setIndex(unsigned index) = 0;

protected:
    ~GUISwitch() = default;
};

class GUISelector
{
public:
    virtual unsigned getSteps() const = 0;
    // Normalised 0..1.
    virtual float getPosition() const = 0;
    virtual void setSteps(unsigned steps) = 0;
    virtual void setMinValue(float value) = 0;
    virtual void setMaxValue(float value) = 0;
    virtual void setDefaultValue(float value) = 0;
    // Position index / steps, clamped to 0..1; no change within 0.0001.
    virtual void setIndex(unsigned index) = 0;

protected:
    ~GUISelector() = default;
};

class GUISlider : public GUISelector
{
public:
    // The actions a slider leaves to its listeners when asked to (events 100103 to 100106).
    enum eDelegation
    {
        eDelegateReset,
        eDelegateIncrement,
        eDelegateDecrement,
        eDelegateWheel,
    };
    // The text shown for a moment after a change in place of the caption.
    virtual void setValueText(const char* text) = 0;
    // 0 finest to 4; a new index is reported to the listeners as event 100107.
    virtual unsigned getResolution() const = 0;
    virtual void setResolution(unsigned index) = 0;
    virtual void setDelegation(eDelegation action, bool delegated) = 0;

protected:
    ~GUISlider() = default;
};

class GUILevel
{
public:
    virtual void setRange(uint32_t range) = 0;
    virtual void setLevel(uint32_t level) = 0;

protected:
    ~GUILevel() = default;
};

class GUILevelClip : public GUILevel
{
public:
    // The lit part grows from the bottom.
    virtual void setVertical(bool vertical) = 0;
    // The lit length is rounded down to an even number of pixels.
    virtual void setEvenPixels(bool even) = 0;

protected:
    ~GUILevelClip() = default;
};

// The families by the class ids the toolkit creates controls under.
bool isSwitchClass(const std::string& classID);
bool isSelectorClass(const std::string& classID);
bool isSliderClass(const std::string& classID);

} // namespace mapping
