// The base of every control: a rectangle in its form, a layer, invalid aspects that tell the form
// what to redraw, listeners that receive what the user did, and the helpers through which a
// control reaches the pictures and fonts of its form. Controls are created by class id through a
// process-wide registry. User-interface thread only; nothing is locked.
#pragma once

#include "gp/src/Rect.h"
#include "gp/src/Region.h"
#include "gp/src/Stream.h"
#include "uia/src/CursorManager.h"
#include "uia/src/events/EventTarget.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace QV::UIA
{
class Picture;
}

namespace QV::KGL
{

class Form;
class FormContainer;

namespace DETAIL
{
class PanelItem;
class TextItem;
class TextPanelItem;
class SelectableTextPanelItem;
} // namespace DETAIL

// Control event ids that listeners receive.
enum : uint32_t
{
    kControlEventValueChanged = 100001,
    kControlEventSelectionChanged = 100002,
    kControlEventUIEvent = 100003,
    kControlEventEditStarted = 100004,
    kControlEventEditEnded = 100005,
};

// User-interface events the toolkit itself sends to controls and forms.
enum : uint32_t
{
    kEventMouseEnter = 1003,
    kEventMouseLeave = 1004,
    kEventDragDropRequest = 1300,
    kEventDragDrop = 1301,
    kEventCaptureLost = 100001,     // the mouse capture was taken away
    kEventReleaseKeyFocus = 100002, // give up the key focus
    kEventHintRequest = 100003,
    kEventSelectionBroadcast = 100004, // data: SelectionEventData
};

struct ControlEventData
{
    ControlEventData() = default;
    ControlEventData(uint32_t eventID, QV::UIA::EventData* data) : m_uEventID(eventID), m_pEventData(data) {}
    virtual ~ControlEventData() = default;

    uint32_t m_uEventID = 0;
    QV::UIA::EventData* m_pEventData = nullptr;
    bool m_bSelected = false; // event 100002 only
};

class Control;

// The newly selected control of a selection broadcast, or none.
struct SelectionEventData : QV::UIA::EventData
{
    const Control* m_pSelected = nullptr;
};

class ControlListener
{
public:
    virtual ~ControlListener() = default;
    // True when the listener handled the event.
    virtual bool onControlEvent(uint32_t controlID, uint32_t eventID, ControlEventData* data) = 0;
};

class Control : public QV::UIA::EventTarget
{
public:
    enum eAutomationState : int32_t
    {
        eAutomationNone = 0,
    };
    using Factory = Control* (*)();
    using ClassIDFunction = const char* (*)();
    using AutomationDrawCallback = void (*)(QV::UIA::Picture& picture, Control& control);

    Control() = default;
    // Tells nobody: the form takes a control out before it is deleted.
    ~Control() override = default;
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    // Registry.
    static void addControlClass(const char* classID, Factory factory);
    static void addControlClass(ClassIDFunction classID, Factory factory);
    // The first entry registered under exactly that id (case matters); null when none.
    static Control* createObject(const char* classID);
    static void unregisterAllControlClasses();

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    virtual void setID(uint32_t id) { m_uID = id; }
    // Values of 8 and above become 6.
    virtual void setFormLayer(uint32_t layer);
    virtual void frontOfLayer();
    virtual void setPosition(const QV::GP::Rect& rect);
    virtual bool isTransparent() const { return m_bTransparent; }
    virtual bool getOpaqueRegion(QV::GP::Region& region) const;
    virtual void setEnable(bool enabled);
    virtual void setVisible(bool visible);
    virtual bool getAutomatable() const { return getAutomationID(0u) >= 0; }
    virtual int getAutomationID(QV::GP::Point) const { return getAutomationID(0u); }
    virtual int getAutomationID(uint32_t index) const { return index == 0 ? m_iAutomationID : -1; }
    virtual bool getSupportsAutomationID(int id) const
    {
        return getAutomationID(0u) >= 0 && getAutomationID(0u) == id;
    }
    virtual void setAutomationID(int id) { m_iAutomationID = id; }
    virtual void setAutomationState(int index, eAutomationState state);
    virtual eAutomationState getAutomationState(int) const { return m_eAutomationState; }
    // Aspects 0 stands for the class-wide default.
    virtual void invalidate(uint32_t aspects);
    virtual bool getInvalidRegion(QV::GP::Region& region, uint32_t aspects) const;
    virtual void resetInvalidAspects() { m_uInvalidAspects = 0; }
    virtual void onInit(Form* form) { m_pForm = form; }
    virtual void onDestroy() { m_pForm = nullptr; }
    virtual void onFormChanged() {}
    // Draws each rectangle of the region under a clip, then the automation state.
    virtual bool onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region);
    virtual void onDraw(QV::UIA::Picture&) {}
    virtual void onReleaseKeyFocus() {}
    virtual void addEventListener(ControlListener* listener) { m_listeners.push_back(listener); }
    virtual void removeEventListener(ControlListener* listener);
    // The base control record (versions 0 to 6; written as 6).
    virtual bool read(QV::GP::Stream& stream);
    virtual bool write(QV::GP::Stream& stream);
    virtual void setClientData(void*) {}
    virtual FormContainer* castToFormContainer() { return nullptr; }
    virtual bool notifyListeners(uint32_t eventID, ControlEventData* data, bool stopAtHandled);
    virtual bool reflectEvent(uint32_t eventID, QV::UIA::EventData* data);
    virtual void onDrawAutomationState(QV::UIA::Picture& picture, const QV::GP::Region& region);

    uint32_t getID() const { return m_uID; }
    const std::string& getObjectClassID() const { return m_strClassID; }
    const std::string& getCustomClassName() const { return m_strCustomClassName; }
    void setCustomClassName(const std::string& name) { m_strCustomClassName = name; }
    const QV::GP::Rect& getRect() const { return m_rect; }
    uint32_t getFormLayer() const { return m_uLayer; }
    uint32_t getAnchors() const { return m_uAnchors; }
    void setAnchors(uint32_t anchors) { m_uAnchors = anchors; }
    void setTransparent(bool transparent) { m_bTransparent = transparent; }
    bool isEnabled() const { return m_bEnabled; }
    bool isVisible() const { return m_bVisible; }
    bool isSelectable() const { return m_bSelectable; }
    bool isSelected() const { return m_bSelected; }
    Form* getForm() const { return m_pForm; }
    uint32_t getInvalidAspects() const { return m_uInvalidAspects; }
    uint32_t getAndClearInvalidAspects();
    uint32_t getEditDepth() const { return m_uEditDepth; }

    void startEdit(uint32_t eventID, QV::UIA::EventData* data);
    void endEdit(uint32_t eventID, QV::UIA::EventData* data);
    void cancelEdit(uint32_t eventID, QV::UIA::EventData* data);
    void setSelected(bool selected);

    void setKeyFocus();
    void releaseKeyFocus();
    void setMouseCapture();
    bool hasMouseCapture() const;
    void releaseMouseCapture();
    void setCursor(QV::UIA::HCursor cursor);
    void resetCursor();
    // The control then receives event 2 every period + 1 frame ticks.
    void setTimer(uint32_t timerID, uint32_t period);
    void deleteTimer(uint32_t timerID);
    void translatePointToScreen(QV::GP::Point& point) const;
    void translatePointToWindow(QV::GP::Point& point) const;
    void translateRectToScreen(QV::GP::Rect& rect) const;
    void translateRectToWindow(QV::GP::Rect& rect) const;

    QV::UIA::Picture* allocPicture(uint32_t id);
    void releasePicture(uint32_t id);
    bool initPanelItem(DETAIL::PanelItem& item);
    bool initTextItem(DETAIL::TextItem& item);
    bool initTextPanelItem(DETAIL::TextPanelItem& item);
    bool initSelectableTextPanelItem(DETAIL::SelectableTextPanelItem& item);
    void deInitPanelItem(DETAIL::PanelItem& item);
    void deInitTextItem(DETAIL::TextItem& item);
    void deInitTextPanelItem(DETAIL::TextPanelItem& item);
    void deInitSelectableTextPanelItem(DETAIL::SelectableTextPanelItem& item);
    bool setPanelItemPictureID(DETAIL::PanelItem& item, uint32_t id);
    bool setTextItemFontID(DETAIL::TextItem& item, uint32_t id);

    static void setDefaultInvalidAspects(uint32_t aspects) { s_uDefaultInvalidAspects = aspects; }
    static void setAutomationDrawCallback(AutomationDrawCallback callback)
    {
        m_pAutomationDrawCallback = callback;
    }
    static void useDefaultAutomationDrawCallback(bool use);
    static void defaultAutomationDrawCallback(QV::UIA::Picture& picture, Control& control);
    static void drawAutomationState(QV::UIA::Picture& picture, eAutomationState state,
                                    const QV::GP::Rect& rect);

protected:
    void setSelectable(bool selectable) { m_bSelectable = selectable; }
    // A control a program makes itself, not through the registry, still names its class.
    void setObjectClassID(const char* classID) { m_strClassID = classID; }
    // Draws under each rectangle of the region in turn, clipped to it and the picture's clip.
    template <class Fn>
    static void forEachClip(QV::UIA::Picture& picture, const QV::GP::Region& region, Fn&& fn);

private:
    struct ControlClassEntry
    {
        std::string m_strClassID;
        Factory m_factory;
    };
    static std::vector<ControlClassEntry>& registry();

    std::string m_strClassID;
    std::string m_strCustomClassName;
    QV::GP::Rect m_rect;
    uint32_t m_uID = 0;
    uint32_t m_uLayer = 3;
    bool m_bTransparent = true;
    uint32_t m_uAnchors = 0;
    bool m_bSelectable = false;
    bool m_bSelected = false;
    uint32_t m_uInvalidAspects = 0;
    bool m_bEnabled = false;
    bool m_bVisible = false;
    int32_t m_iAutomationID = -1;
    eAutomationState m_eAutomationState = eAutomationNone;
    uint32_t m_uEditDepth = 0;
    Form* m_pForm = nullptr;
    std::vector<ControlListener*> m_listeners;

    static uint32_t s_uDefaultInvalidAspects;
    static AutomationDrawCallback m_pAutomationDrawCallback;
};

} // namespace QV::KGL
