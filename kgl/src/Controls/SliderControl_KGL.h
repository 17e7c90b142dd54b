// The toolkit's fader: a position between a minimum and a maximum divided into steps, with a
// default to reset to. It draws as an animation strip, a handle picture or a filled bar, with spin
// buttons, a ghost pointer, a resolution indicator and menu, an indicator picture and a label that
// shows the caption or, for a moment after each change, the value text the owner supplies.
// Dragging is relative: the pointer is hidden and put back to where the drag started after every
// move, and the direction of the movement chooses full or one tenth speed.
//
// User-interface thread only; the class-wide data is not locked. Steps, range and values given by
// callers are held to what the formulas can use (at least one step, no NaN, an empty range maps to
// position 0), and the pointer is shown again however a drag ends.
#pragma once

#include "kgl/src/Controls/SteppedControl_KGL.h"
#include "kgl/src/Detail/TextItem_KGL.h"
#include "kgl/src/Menus/PopupMenu_KGL.h"
#include "uia/src/WindowEventData.h"

#include <array>
#include <set>
#include <string>

namespace QV::KGL
{

// Bound to application controls through the mapping's slider interface.
class SliderControl : public SteppedControl<mapping::GUISlider>, public ControlListener
{
public:
    enum eState : uint32_t
    {
        eStateIdle = 0,
        eStateHover = 1,
        eStateDragValue = 2,
        eStateDragGhost = 3,
        eStateOverIncrement = 4,
        eStateIncrementHeld = 5,
        eStateOverDecrement = 6,
        eStateDecrementHeld = 7,
    };
    enum eBehaviour : uint32_t
    {
        eBehaviourDefault = 0,
    };
    enum eDefaultValueMode : uint32_t
    {
        eDefaultZeroInRange = 0,
        eDefaultNone = 1,
        eDefaultValue = 2,
    };
    enum : uint32_t
    {
        kEventDrag = 100101,
        kEventDefaultReset = 100103,
        kEventIncrement = 100104,
        kEventDecrement = 100105,
        kEventWheel = 100106,
        kEventResolution = 100107,
    };

    struct SliderControlEventData : ControlEventData
    {
        SliderControlEventData(uint32_t eventID, QV::UIA::EventData* data, uint32_t i, float v, float d)
            : ControlEventData(eventID, data), index(i), value(v), delta(d)
        {
        }
        uint32_t index;
        float value;
        float delta;
    };

    static bool s_bAllowValueDisplay;
    static bool s_bAlwaysDisplayValue;

    SliderControl();
    ~SliderControl() override;

    static const char* getClassID() { return "Slider"; }
    static Control* createControl() { return new SliderControl(); }
    static void doRegister();
    static void setAlwaysDisplayValue(bool on);
    static bool getAlwaysDisplayValue() { return s_bAlwaysDisplayValue; }
    // Ends at once the value text every slider shows after a change of its value (the text of a
    // slider under the pointer stays): for values that are a window's starting positions.
    static void endValueDisplays();

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    void onInit(Form* form) override;
    void onDestroy() override;
    void onDraw(QV::UIA::Picture& picture) override;
    // Versions 12 and 13; written as 13. A newer record is refused.
    bool read(QV::GP::Stream& stream) override;
    bool write(QV::GP::Stream& stream) override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, ControlEventData* data) override;

    void setValue(float value);
    void setIndex(uint32_t index) override;
    void setNormValue(float position);
    void setValueFromSliderNormPosition(float displayPosition);
    float getSliderNormPosition(float position) const;
    float getDefaultValueNorm() const;
    float processSpin(bool up) const;
    float getResolutionStep() const;
    void setResolution(uint32_t resolution) override;
    uint32_t getResolution() const override { return m_uResolution; }
    // The value text, which shows for a moment after each change.
    void setValueText(const char* text) override;
    // Whether the reset, increment, decrement or wheel action is offered to the listeners first.
    void setDelegation(eDelegation action, bool delegated) override;

    void enableDefaultAsCenter(bool on) { m_bDefaultAsCenter = on; }
    bool isDefaultAsCenter() const { return m_bDefaultAsCenter; }
    bool isVertical() const { return m_bVertical; }
    void setDefaultValueMode(eDefaultValueMode mode) { m_eDefaultValueMode = mode; }
    void setBehaviour(eBehaviour behaviour) { m_eBehaviour = behaviour; }
    void setClickOffset(uint32_t offset) { m_uClickOffset = offset; }

    void setAnimation(bool on);
    void setVertical(bool on);
    void setDisabledPicture(bool on);
    void setHandleBorder(uint32_t border);
    void setAnimationOffset(const QV::GP::Point& offset);
    void setHandleOffset(const QV::GP::Point& offset);
    void setIndicatorRect(const QV::GP::Rect& rect);
    QV::GP::Point getAnimationOffset() const { return m_animationOffset; }
    QV::GP::Point getHandleOffset() const { return m_handleOffset; }
    uint32_t getHandleBorder() const { return m_uHandleBorder; }
    const QV::GP::Rect& getIndicatorRect() const { return m_indicatorRect; }
    void setPictureID(uint32_t id) { setPicture(m_picture, id); }
    void setPictureIncID(uint32_t id) { setPicture(m_incPicture, id); }
    void setPictureDecID(uint32_t id) { setPicture(m_decPicture, id); }
    void setPictureGhostPointerID(uint32_t id) { setPicture(m_ghostPicture, id); }
    void setPictureResolutionID(uint32_t id) { setPicture(m_resolutionPicture, id); }
    void setPictureIndicatorID(uint32_t id) { setPicture(m_indicatorPicture, id); }

    void setLabelFontID(uint32_t id);
    void setLabelHorzAlignment(eAlignment alignment);
    void setLabelVertAlignment(eAlignment alignment);
    void setLabelText(const char* text);
    void setLabelText(const std::string& text) { setLabelText(text.c_str()); }
    const std::string& getLabelText() const { return m_label.getText(); }
    void setLabelTextPropertiesFrom(const DETAIL::TextItem& item);
    uint32_t getLabelFontID() const { return m_label.getFontID(); }
    Font* getLabelFont() const { return m_label.getFont(); }
    eAlignment getLabelHorzAlignment() const { return m_label.getHorzAlignment(); }
    eAlignment getLabelVertAlignment() const { return m_label.getVertAlignment(); }
    int32_t getLabelTextBorderLeft() const { return m_iLabelBorderLeft; }
    int32_t getLabelTextBorderRight() const { return m_iLabelBorderRight; }
    int32_t getLabelTextBorderTop() const { return m_iLabelBorderTop; }
    int32_t getLabelTextBorderBottom() const { return m_iLabelBorderBottom; }
    void setLabelTextBorderLeft(int32_t v) { m_iLabelBorderLeft = v; }
    void setLabelTextBorderRight(int32_t v) { m_iLabelBorderRight = v; }
    void setLabelTextBorderTop(int32_t v) { m_iLabelBorderTop = v; }
    void setLabelTextBorderBottom(int32_t v) { m_iLabelBorderBottom = v; }

    void getSliderPosition(int32_t& x, int32_t& y) const override;
    // The background as the fader draws it for its state (frame 0 idle, 2 dragging, else 1).
    void drawBackground(QV::UIA::Picture& picture) const;
    void drawSlider(QV::UIA::Picture& picture);
    void drawAnimation(QV::UIA::Picture& picture);
    void invalidateMovedSlider() { invalidate(0); }

    eState getState() const { return m_eState; }
    float getGhost() const { return m_fGhost; }
    bool isValueDisplayed() const;
    QV::UIA::HEventTimer getSpinTimer() const { return m_hSpinTimer; }
    QV::UIA::HEventTimer getDisplayTimer() const { return m_hDisplayTimer; }
    PopupMenu& getResolutionMenu() { return m_resolutionMenu; }

    // Public: the owner assigns these directly.
    bool m_bInverted = false;
    bool m_bValueDisplay = true;
    std::string m_strValueText;
    bool m_bReflectMouseButtons = false;
    bool m_bNotifyDrag = false;
    bool m_bNotifyDefaultReset = false;
    bool m_bNotifyIncrement = false;
    bool m_bNotifyDecrement = false;
    bool m_bNotifyWheel = false;
    bool m_bResolutionMenuEnabled = true;

    static constexpr std::array<float, 5> s_resolutionTable{0.0f, 0.015625f, 0.0625f, 0.125f, 0.5f};

private:
    float display(float position) const { return m_bInverted ? 1.0f - position : position; }
    void setPicture(PictureRef& ref, uint32_t id);
    void showValue();
    void setState(eState state);
    bool notify(uint32_t eventID, uint32_t uiEvent, QV::UIA::EventData* data, float delta = 0.0f);
    float calculateMouseDragPos(QV::GP::Point point, bool start, float scale, float position, float* delta);
    bool onMouseButton(QV::UIA::MouseButtonEventData& data);
    bool onMouseMove(QV::UIA::MouseEventData& data);
    bool onMouseWheel(QV::UIA::MouseWheelEventData& data);
    bool onKey(QV::UIA::KeyEventData& data, bool base);
    void onTimer(QV::UIA::EventData* data);
    void swapGhostAndValue();
    void hoverTest(QV::GP::Point point);
    void killTimer(QV::UIA::HEventTimer& timer);

    PictureRef m_incPicture;
    PictureRef m_decPicture;
    PictureRef m_ghostPicture;
    PictureRef m_resolutionPicture;
    PictureRef m_indicatorPicture;
    PopupMenu m_resolutionMenu;
    bool m_bMenuBuilt = false;
    eState m_eState = eStateIdle;
    float m_fDragRemainder = 0.0f;
    QV::GP::Point m_animationOffset;
    QV::GP::Point m_handleOffset;
    uint32_t m_uHandleBorder = 0;
    bool m_bVertical = true;
    bool m_bKeyboard = false;
    bool m_bDisabledPicture = false;
    QV::GP::Rect m_indicatorRect;
    uint32_t m_uResolution = 2;
    eBehaviour m_eBehaviour = eBehaviourDefault;
    uint32_t m_uClickOffset = 8;
    eDefaultValueMode m_eDefaultValueMode = eDefaultZeroInRange;
    bool m_bDefaultAsCenter = false;
    float m_fGhost = -1.0f;
    bool m_bLeftButtonDown = false;
    bool m_bRightButtonDown = false;
    QV::GP::Point m_dragAnchor;
    int32_t m_iSpinDelay = 0;
    DETAIL::TextItem m_label;
    int32_t m_iLabelBorderLeft = 1;
    int32_t m_iLabelBorderRight = 1;
    int32_t m_iLabelBorderTop = 1;
    int32_t m_iLabelBorderBottom = 1;
    bool m_bMouseOver = false;
    int32_t m_iValueDisplayCountdown = 0;
    QV::UIA::HEventTimer m_hSpinTimer = nullptr;
    QV::UIA::HEventTimer m_hDisplayTimer = nullptr;

    static std::set<SliderControl*>& instances();
};

} // namespace QV::KGL
