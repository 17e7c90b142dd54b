// The toolkit's knob: a position between a minimum and a maximum divided into steps, turned by
// relative dragging along one axis, by pointing at a spot of its travel or by circling around its
// centre, by the wheel in timed edits and by keys, and reset by a configurable gesture. It draws as
// one frame of an animation strip or as a handle picture moved along the control.
//
// User-interface thread only. Steps, range and values from callers are held to what the formulas
// can use (at least one step, no NaN, an empty range maps to position 0).
#pragma once

#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Detail/PanelItem_KGL.h"
#include "kgl/src/PictureManager_KGL.h"
#include "kgl/src/ResourceRef_KGL.h"
#include "mapping/GUIToolkit.h"
#include "uia/src/WindowEventData.h"

namespace QV::KGL
{

// Bound to application controls through the mapping's selector interface.
class SelectorControl : public Control, public mapping::GUISelector
{
public:
    // Tells how pointer input is turned into a position. The enumerators have explicit numbers and
    // a fixed 32-bit type, so inserting an entry in between does not renumber the others.
    enum eBehaviour : uint32_t
    {
        eBehaviourRelative = 0,
        eBehaviourClick = 1,
        eBehaviourCircle = 2,
    };
    enum eDefaultValueMode : uint32_t
    {
        eDefaultZeroInRange = 0,
        eDefaultNone = 1,
        eDefaultDoubleClick = 2,
        eDefaultCommandClick = 3,
        eDefaultRightClick = 4,
    };
    // What a listener receives with an event of this control. Index and value are copied in when
    // the event is built, so they describe that moment and do not follow the knob if a listener
    // moves it during the call.
    struct SelectorControlEventData : ControlEventData
    {
        SelectorControlEventData(uint32_t eventID, QV::UIA::EventData* data, uint32_t i, float v)
            : ControlEventData(eventID, data), index(i), value(v)
        {
        }
        uint32_t index;
        float value;
    };

    SelectorControl();
    ~SelectorControl() override = default;

    static const char* getClassID() { return "Selector"; }
    // Plain new, with no pointer kept here, so whoever receives the control is answerable for its
    // lifetime.
    static Control* createControl() { return new SelectorControl(); }
    // Registers "Selector" and the older "selector.dll".
    static void doRegister();

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    bool isTransparent() const override;
    bool getOpaqueRegion(QV::GP::Region& region) const override;
    void onInit(Form* form) override;
    void onDestroy() override;
    void onDraw(QV::UIA::Picture& picture) override;
    // Versions 7 to 12; written as 12. A newer record is refused.
    bool read(QV::GP::Stream& stream) override;
    bool write(QV::GP::Stream& stream) override;

    float getValue() const;
    uint32_t getIndex() const;
    // Returns the stored position itself, without conversion to the value range.
    float getPosition() const override { return m_fPosition; }
    void setValue(float value);
    void setIndex(uint32_t index) override;
    void setMinValue(float value) override;
    void setMaxValue(float value) override;
    void setDefaultValue(float value) override;
    void setSteps(uint32_t steps) override;
    float getMinValue() const { return m_fMin; }
    float getMaxValue() const { return m_fMax; }
    float getDefaultValue() const { return m_fDefault; }
    // Returns the count as stored, which may be 0. Code that divides by the count uses the private
    // steps() instead.
    uint32_t getSteps() const override { return m_uSteps; }

    // The inline setters of this group just store their field: no repaint and no event follows,
    // and the new setting counts from the next time it is used.
    void setBehaviour(eBehaviour behaviour) { m_eBehaviour = behaviour; }
    void setDragScale(float scale);
    void setClickOffset(uint32_t offset) { m_uClickOffset = offset; }
    void setFullCircle(bool on) { m_bFullCircle = on; }
    void setShiftFactor(float factor);
    void setDefaultValueMode(eDefaultValueMode mode) { m_eDefaultValueMode = mode; }
    void setCircleAdjustX(int32_t adjust) { m_iCircleAdjustX = adjust; }
    void setCircleAdjustY(int32_t adjust) { m_iCircleAdjustY = adjust; }
    void setKeyboard(bool on) { m_bKeyboard = on; }
    eBehaviour getBehaviour() const { return m_eBehaviour; }
    eDefaultValueMode getDefaultValueMode() const { return m_eDefaultValueMode; }
    bool isVertical() const { return m_bVertical; }
    bool isAnimation() const { return m_bAnimation; }
    bool isFullCircle() const { return m_bFullCircle; }
    int32_t getCircleAdjustX() const { return m_iCircleAdjustX; }
    int32_t getCircleAdjustY() const { return m_iCircleAdjustY; }
    uint32_t getClickOffset() const { return m_uClickOffset; }
    float getDragScale() const { return m_fDragScale; }
    float getShiftFactor() const { return m_fShiftFactor; }
    int32_t getWheelCountdown() const { return m_iWheelCountdown; }

    void setAnimation(bool on);
    void setVertical(bool on);
    void setDisabledPicture(bool on);
    void setPictureID(uint32_t id);
    uint32_t getPictureID() const { return m_picture.getID(); }

    eDrawMode getBackgroundDrawMode() const { return m_background.getDrawMode(); }
    uint32_t getBackgroundPictureID() const { return m_background.getPictureID(); }
    QV::UIA::Picture* getBackgroundPicture() const { return m_background.getPicture(); }
    uint32_t getBackgroundColor() const { return m_background.getColor(); }
    // The background item reports whether the call changed anything, and that answer goes to
    // backgroundChanged(). A new background setter has to pass its result on the same way, or the
    // control will not learn of the change.
    void setBackgroundDrawMode(eDrawMode mode) { backgroundChanged(m_background.setDrawMode(mode)); }
    void setBackgroundPictureID(uint32_t id) { backgroundChanged(setPanelItemPictureID(m_background, id)); }
    void setBackgroundColor(uint32_t colour) { backgroundChanged(m_background.setColor(colour)); }
    void setBackgroundPanelPropertiesFrom(const DETAIL::PanelItem& item)
    {
        backgroundChanged(m_background.setPanelPropertiesFrom(item));
    }
    void setBackgroundExternalPicture(QV::UIA::Picture* picture, PictureManager* manager)
    {
        // No result is taken from this call, so the next line reports a change each time, even if
        // the same picture is set again.
        m_background.setExternalPicture(picture, manager);
        backgroundChanged(true);
    }

    void getSliderPositionFromNormValue(float position, int32_t& x, int32_t& y) const;
    // Shorthand for the current position. Both results come back through the reference parameters,
    // and the control itself is left unchanged.
    void getSliderPosition(int32_t& x, int32_t& y) const { getSliderPositionFromNormValue(m_fPosition, x, y); }
    void setValueAndNotify(float value, uint32_t eventID, QV::UIA::EventData* data);

private:
    using PictureRef = DETAIL::ResourceRef<QV::UIA::Picture, PictureManager>;

    // The step count for use as a divisor: a stored 0 counts as 1, so dividing by it is defined
    // for every stored count.
    uint32_t steps() const { return m_uSteps == 0 ? 1 : m_uSteps; }
    // Zero when both ends are equal, so a formula that divides by it needs a separate branch for
    // that case.
    float range() const { return m_fMax - m_fMin; }
    float positionOf(float value) const;
    void moveTo(float position);
    void invalidateMovedSlider();
    void initDependentVars();
    void backgroundChanged(bool changed);
    void notifyValue(uint32_t uiEvent, QV::UIA::EventData* data);
    // This helper and relativeDrag() take a start flag and are not const: they can keep drag state
    // in the control between calls, so the call with start set has to come before the ones that
    // continue the drag.
    float clickPosition(int32_t x, int32_t y, bool start);
    float relativeDrag(int32_t x, int32_t y, bool start, float scale);
    // Const, unlike the two helpers above: working out a circle position changes no field, so it
    // needs no starting call.
    float circlePosition(int32_t x, int32_t y) const;
    float pointerPosition(const QV::UIA::MouseEventData& data, bool start, float factor);
    // Const as well: it just answers whether the button event is the configured reset gesture, and
    // the reset itself is left to the caller.
    bool resetGesture(const QV::UIA::MouseButtonEventData& data) const;
    bool onMouseButton(QV::UIA::MouseButtonEventData& data);
    bool onMouseMove(QV::UIA::MouseEventData& data);
    bool onMouseWheel(QV::UIA::MouseWheelEventData& data);
    bool onKey(QV::UIA::KeyEventData& data, bool base);

    DETAIL::PanelItem m_background;
    PictureRef m_picture;
    // The one field that holds the knob's setting. This class has no field for the value or the
    // index, so both have to be worked out from the position together with the range and step
    // count below, and changing those can change what the same position means.
    float m_fPosition = 0.0f;
    // A new control runs from 0 to 1 with a single step until a caller or a record says otherwise.
    float m_fMin = 0.0f;
    float m_fMax = 1.0f;
    uint32_t m_uSteps = 1;
    bool m_bAnimation = false;
    bool m_bVertical = true;
    bool m_bKeyboard = false;
    bool m_bDisabledPicture = false;
    QV::GP::Point m_lastHandleCorner;
    bool m_bWheelTimer = false;
    int32_t m_iWheelCountdown = -1;
    eBehaviour m_eBehaviour = eBehaviourRelative;
    float m_fDragScale = 1.0f;
    uint32_t m_uClickOffset = 8;
    int32_t m_iCircleAdjustX = 2;
    int32_t m_iCircleAdjustY = 2;
    bool m_bFullCircle = false;
    float m_fShiftFactor = 0.2f;
    eDefaultValueMode m_eDefaultValueMode = eDefaultZeroInRange;
    float m_fDefault = 0.0f;
    // State of the drag in progress, kept between pointer events. It has no meaning outside a
    // drag, so nothing else should rely on it.
    int32_t m_iGrabOffset = 0;
    int32_t m_iLastCoordinate = 0;
    float m_fDragOrigin = 0.0f;
};

} // namespace QV::KGL
