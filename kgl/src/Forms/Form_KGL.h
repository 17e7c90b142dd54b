// A panel of controls built from a form resource: it owns its controls in ascending layer order,
// draws its background and controls for the regions asked, routes events to the right control and
// collects what must be redrawn. User-interface thread only; the list-changed rule and the
// delivery guard protect walks from changes made by the controls being called.
#pragma once

#include "gp/src/Point.h"
#include "gp/src/Rect.h"
#include "gp/src/Region.h"
#include "gp/src/Stream.h"
#include "kgl/src/Detail/PanelItem_KGL.h"
#include "uia/src/CursorManager.h"
#include "uia/src/events/EventTarget.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QV::UIA
{
class Picture;
struct MouseEventData;
} // namespace QV::UIA

namespace QV::KGL
{

class Control;
class FormContainer;
class ResourceManager;
class PictureManager;
class FontManager;

// Event 100003 asks for a hint: the position, and the text the control under it fills in.
struct HintRequestEventData : QV::UIA::EventData
{
    int32_t m_iX = 0;
    int32_t m_iY = 0;
    std::string m_strText;
};

class Form : public QV::UIA::EventTarget
{
public:
    // How much work the form does to avoid drawing covered areas.
    enum eORBMode : uint32_t
    {
        eORBNone = 0,
        eORBPerRequest = 1,
        eORBCached = 2,
    };
    using Factory = Form* (*)();
    static constexpr uint32_t kNoID = 0xFFFFFFFF;

    Form();
    ~Form() override;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    // Registry of form classes by name.
    static void addFormClass(const char* name, Factory factory);
    static Form* createObject(const char* name);
    static void unregisterAllFormClasses();

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    // Builds the form from its "FRM " resource. False, with an empty uninitialised form and no id,
    // when the resource is missing or damaged: a form is never half built.
    virtual bool create(uint32_t resourceID);
    virtual void resize(QV::GP::Point size);
    virtual void setVisible(bool visible);
    virtual QV::GP::Point getVisibleSize() const { return m_size; }
    virtual void setVisibleSize(QV::GP::Point size) { resize(size); }
    virtual QV::GP::Point getOptimalSize() const { return m_optimalSize; }
    virtual void setOptimalSize(QV::GP::Point size) { m_optimalSize = size; }
    virtual bool isTransparent() const { return m_bTransparent; }
    virtual bool getOpaqueRegion(QV::GP::Region& region);
    virtual void setResourceManager(ResourceManager* manager) { m_pResourceManager = manager; }
    virtual void setFormContainer(FormContainer* container) { m_pFormContainer = container; }
    virtual void init();
    virtual void deInit();
    virtual void invalidate(uint32_t aspects);
    virtual void invalidateRegion(const QV::GP::Region& region);
    virtual void invalidateRect(const QV::GP::Rect& rect);
    virtual bool getInvalidRegion(QV::GP::Region& region, uint32_t aspects);
    virtual void resetInvalidRegion();
    virtual void addControl(Control* control);
    virtual void frontControl(Control* control);
    // Takes the lowest control with the id out; the caller owns it afterwards.
    virtual Control* detachControl(uint32_t id);
    virtual void removeControl(uint32_t id);
    virtual void removeAllControls();
    virtual void onControlLayerChanged(const Control& control);
    virtual void onControlEnableChanged(const Control& control);
    virtual void onControlVisibleChanged(const Control& control);
    virtual void onControlSelected(const Control& control, bool selected);
    virtual void onControlKeyFocusChanged(const Control& control, bool focus);
    virtual void setCursor(Control& control, QV::UIA::HCursor cursor);
    virtual void resetCursor();
    virtual void onFormChanged();
    virtual bool onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region);
    // The form record (versions 0 to 5; written as 4 or 5 by the write version).
    virtual bool read(QV::GP::Stream& stream);
    virtual bool write(QV::GP::Stream& stream);
    virtual void translatePointToScreen(QV::GP::Point& point) const;
    virtual void translatePointToWindow(QV::GP::Point& point) const;
    virtual void translateRectToScreen(QV::GP::Rect& rect) const;
    virtual void translateRectToWindow(QV::GP::Rect& rect) const;
    virtual Control* getAutomationControlUnderPoint(QV::GP::Point point, int& automationID);
    virtual Control* getControlWithAutomationID(int id);
    virtual void setClientData(void*) {}
    virtual bool onMouseEvent(uint32_t id, QV::UIA::MouseEventData* data);
    virtual void onLayoutControls(QV::GP::Point oldSize);
    virtual void onDrawBackground(QV::UIA::Picture& picture, const QV::GP::Region& region);
    virtual void onDrawBackground(QV::UIA::Picture& picture, const QV::GP::Rect& background,
                                  const QV::GP::Rect& clip);

    bool readControl(QV::GP::Stream& stream, bool oldLayout);
    bool writeControl(QV::GP::Stream& stream, Control& control);

    void setID(uint32_t id) { m_uFormID = id; }
    uint32_t getID() const { return m_uFormID; }
    void forceOriginalSkin(bool on) { m_bSkinBypass = on; }
    bool getForceOriginalSkin() const { return m_bSkinBypass; }
    ResourceManager* getResourceManager() const { return m_pResourceManager; }
    FormContainer* getFormContainer() const { return m_pFormContainer; }
    PictureManager* getPictureManager() const;
    FontManager* getFontManager() const;
    bool isInitialized() const { return m_bInitialized; }
    bool isVisible() const { return m_bVisible; }
    bool isResizable() const { return m_bResizable; }
    QV::GP::Point getSize() const { return m_size; }
    QV::GP::Point getMinimumSize() const { return m_minimumSize; }
    void setResizable(bool resizable, QV::GP::Point minimum);

    Control* getControl(uint32_t id) const;
    const std::vector<Control*>& getControls() const { return m_controls; }
    void getControlPosition(uint32_t id, QV::GP::Rect& rect) const;
    void setControlPosition(uint32_t id, const QV::GP::Rect& rect);
    bool getControlEnable(uint32_t id) const;
    bool getControlVisible(uint32_t id) const;
    void setControlEnable(uint32_t id, bool enabled);
    void setControlVisible(uint32_t id, bool visible);
    void invalidateControl(uint32_t id);
    void setAllControlsEnable(bool enabled);
    void moveAllControlsBy(QV::GP::Point offset, bool flag);
    Control* pointOverControl(QV::GP::Point point, bool requireEnabled) const;
    static bool pointOverControl(const Control& control, QV::GP::Point point);
    QV::GP::Rect getControlArea() const;
    bool notifyControls(uint32_t id, QV::UIA::EventData* data, bool stopAtHandled, bool includeDisabled);

    void addTimerListener(QV::UIA::EventTarget* target, uint32_t timerID, uint32_t period);
    void removeTimerListener(QV::UIA::EventTarget* target, uint32_t timerID);
    void notifyTimerListeners(QV::UIA::EventData* data);
    void setMouseCapture(Control& control);
    void releaseMouseCapture();
    Control* getMouseCaptureControl() const { return m_pMouseCapture; }
    Control* getMouseOverControl() const { return m_pMouseOver; }

    void setBackgroundDrawMode(eDrawMode mode);
    void setBackgroundColor(uint32_t colour);
    void setBackgroundPictureID(uint32_t id);
    void setBackgroundPanelPropertiesFrom(const DETAIL::PanelItem& item);
    void setBackgroundExternalPicture(QV::UIA::Picture* picture, PictureManager* manager);
    eDrawMode getBackgroundDrawMode() const { return m_background.getDrawMode(); }
    uint32_t getBackgroundColor() const { return m_background.getColor(); }
    uint32_t getBackgroundPictureID() const { return m_background.getPictureID(); }
    QV::UIA::Picture* getBackgroundPicture() const { return m_background.getPicture(); }
    QV::GP::Rect getBackgroundRect() const;
    void drawBackgroundPanel(QV::UIA::Picture& picture, const QV::GP::Rect& rect, uint32_t frame,
                             const QV::GP::Rect& clip);
    bool setPanelItemPictureID(DETAIL::PanelItem& item, uint32_t id);

    // Opaque regions and drawing.
    void setOptDataDirty();
    void setORBMode(eORBMode mode);
    eORBMode getORBMode() const { return m_eORBMode; }
    bool calcOpaqueControlRegion(QV::GP::Region& region) const;
    void recalcOptData();
    static void setDefaultORBMode(eORBMode mode) { s_eDefaultORBMode = mode; }
    static eORBMode s_eDefaultORBMode;

protected:
    // A hidden or disabled control loses capture, mouse-over and cursor.
    void updateControlVars(const Control& control);
    // Whether the whole form waits to be redrawn (set by invalidate(0)).
    bool isWholeFormInvalid() const { return m_bInvalidateAll; }

private:
    struct TimerListener
    {
        QV::UIA::EventTarget* m_pTarget;
        uint32_t m_uTimerID;
        uint32_t m_uPeriod;
        uint32_t m_uCountdown;
    };
    struct FormClassEntry
    {
        std::string m_strName;
        Factory m_factory;
    };
    static std::vector<FormClassEntry>& registry();

    size_t indexOf(const Control* control) const;
    void insertByLayer(Control* control);
    // Takes the lowest control with the id out of the list after its farewell steps.
    Control* takeOut(uint32_t id);
    bool controlIsIn(const Control* control) const { return indexOf(control) != m_controls.size(); }
    void applyBackgroundChange(bool changed);
    // Offers the event to the controls that take part, from the top down, until one handles it
    // when asked to stop; true when any handled it.
    template <class Takes, class Call> bool walkTopDown(Takes&& takesPart, Call&& call, bool stopAtHandled);
    // Routes an event by a position to the visible, enabled controls over it.
    bool routeByPosition(uint32_t id, QV::UIA::EventData* data, QV::GP::Point point);

    bool m_bInitialized = false;
    uint32_t m_uFormID = kNoID;
    QV::GP::Point m_size{300, 200};
    QV::GP::Point m_minimumSize;
    QV::GP::Point m_optimalSize;
    DETAIL::PanelItem m_background;
    bool m_bVisible = false;
    bool m_bResizable = false;
    bool m_bTransparent = false;
    bool m_bSkinBypass = false;
    ResourceManager* m_pResourceManager = nullptr;
    FormContainer* m_pFormContainer = nullptr;
    std::vector<Control*> m_controls;
    Control* m_pMouseCapture = nullptr;
    Control* m_pMouseOver = nullptr;
    Control* m_pMouseOverCandidate = nullptr;
    Control* m_pCursorControl = nullptr;
    eORBMode m_eORBMode = s_eDefaultORBMode;
    std::array<QV::GP::Region, 7> m_coverRegions;
    bool m_bOptDataDirty = true;
    bool m_bInvalidateAll = true;
    QV::GP::Region m_invalidRegion;
    std::vector<TimerListener> m_timerListeners;
    // Changes with every change of the control list, so that a walk that calls controls notices
    // what they changed and resumes with the control it recorded, or ends when that one is gone.
    uint64_t m_uListGeneration = 0;
};

} // namespace QV::KGL
