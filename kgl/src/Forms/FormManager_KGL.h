// The root form container of one window. Its forms fill the window's client area; it owns the
// window's off-screen picture and redraws the invalid parts of its forms into it on every frame
// tick, lays the forms out and keeps the window's and the picture's size in step with them, holds
// the one selected and the one key-focus control of the window, passes capture and cursors on to
// the platform window, shows one overlay control (a popup menu) above all forms and times the hint
// of the control under the mouse.
//
// User-interface thread only; no locks. Re-entry is stopped by the in-layout flag, the redraw
// guard, the frame-timer guard and the clearing of auto-size window during a window resize. The
// selected and key-focus controls are checked to be still in a form of this window before they
// are called, so a control removed by the event it was handling is never reached afterwards.
#pragma once

#include "gp/src/Region.h"
#include "kgl/src/Forms/FormContainer_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"

#include <memory>
#include <string>

namespace QV::UIA
{
class Picture;
class WindowBase;
class DeviceContext;
} // namespace QV::UIA

namespace QV::KGL
{

class FormManager : public FormContainer
{
public:
    // The drawing target: the picture drawn into and the window whose areas are invalidated.
    struct tDrawRgn
    {
        QV::UIA::Picture* m_pPicture = nullptr;
        QV::UIA::WindowBase* m_pWindow = nullptr;
    };

    static int32_t s_iHintShowTimeoutReset;
    static int32_t s_iHintUpdateTimeoutReset;
    static QV::GP::Point s_ptHintCtrlOfs;

    FormManager();
    ~FormManager() override;

    bool sendEvent(uint32_t id, QV::UIA::EventData* data) override;
    void doLayout(Form* form) override;
    void onControlEnableChanged(const Control& control) override;
    void onControlVisibleChanged(const Control& control) override;
    void onControlSelected(Form& form, const Control& control, bool selected) override;
    void onControlKeyFocusChanged(const Control& control, bool focus) override;
    bool setMouseCapture(Form& form) override;
    bool releaseMouseCapture() override;
    void setCursor(Form& form, QV::UIA::HCursor cursor) override;
    void resetCursor() override;
    void resetKeyFocusControl() override;
    void onFormChanged(Form& form) override { FormContainer::onFormChanged(form); }
    void onLayout(Form* form) override;
    void onFrameTimer(QV::UIA::EventData* data) override;
    void translateRectFormToScreen(const Form& form, QV::GP::Rect& rect) override;
    void translateRectFormToWindow(const Form& form, QV::GP::Rect& rect) override;
    void translatePointFormToScreen(const Form& form, QV::GP::Point& point) override;
    void translatePointFormToWindow(const Form& form, QV::GP::Point& point) override;
    ManagerContainer* getManagerContainer() override { return m_pManagerContainer; }
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;

    virtual void postOnDraw(QV::UIA::DeviceContext&) {}
    virtual bool showOverlayControl(Control& control);
    virtual bool hideOverlayControl();
    // The space in which a popup of the size may open at the position; unchanged here.
    virtual void calcPopupSpace(QV::GP::Point&, const QV::GP::Point&, const QV::GP::Point&) {}
    virtual void onWindowSizeChanged(QV::GP::Point size, bool programmatic);
    virtual void showHint(QV::GP::Point, const std::string&, bool) {}
    virtual void hideHint() {}
    virtual bool isHintVisible() const { return false; }

    void setManagerContainer(ManagerContainer* container) { m_pManagerContainer = container; }
    QV::UIA::WindowBase* getWindowBase() const;
    // The picture the forms are drawn into, at the forms' size (a resize deferred by a layout
    // under a caller's redraw guard is made here).
    QV::UIA::Picture& getDrawPicture();
    bool setAvoidPictureShrink(bool avoid, const QV::GP::Point* size);
    void setHintsEnabled(bool enabled);
    bool getHintsEnabled() const { return m_bHintsEnabled; }
    void setAutoSizeWindow(bool on) { m_bAutoSizeWindow = on; }
    bool getAutoSizeWindow() const { return m_bAutoSizeWindow; }

    void setSelectedControl(Control* control, Form* form);
    void resetSelectedControl() { clearSelection(); }
    void updateSelectedControl(const Control& control);
    Control* getSelectedControl() const { return m_pSelectedControl; }
    Form* getSelectedForm() const { return m_pSelectedForm; }
    Control* getKeyFocusControl() const { return m_pKeyFocusControl; }

    // Draws the invalid regions (or everything) into the picture, or into the draw picture, with
    // the manager container's window as the target. False while the redraw guard is raised.
    bool onDraw(QV::UIA::Picture& picture, bool onlyInvalid);
    bool onInvalidate(bool onlyInvalid);

    Form& getOverlayForm() { return m_overlayForm; }
    uint32_t getOverlayControlID() const { return m_uOverlayControlID; }
    int32_t getHintShowCountdown() const { return m_iHintShowCountdown; }
    int32_t getHintUpdateCountdown() const { return m_iHintUpdateCountdown; }
    QV::GP::Point getHintPoint() const { return m_hintPoint; }

private:
    bool onDrawImpl(const tDrawRgn& target, bool onlyInvalid);
    void applyPictureSize();
    void clearSelection();
    // Whether the control is still in one of this window's forms (or the overlay form).
    bool isLive(const Control* control) const;
    // Asks the forms for the hint text at the mouse point; empty when none answers.
    std::string queryHint();
    void stopHint();

    bool m_bAutoSizeWindow = true;
    bool m_bAvoidPictureShrink = false;
    uint32_t m_uMaxDrawRects = 200;
    ManagerContainer* m_pManagerContainer = nullptr;
    std::unique_ptr<QV::UIA::Picture> m_pDrawPicture;
    // A layout made while a caller held the redraw guard (a window adding its forms one by one)
    // leaves the picture's resize to the first draw: the picture is sized once, not per form.
    bool m_bPictureSizeDue = false;
    bool m_bInLayout = false;
    Form* m_pSelectedForm = nullptr;
    Control* m_pSelectedControl = nullptr;
    Control* m_pKeyFocusControl = nullptr;
    Form m_overlayForm;
    uint32_t m_uOverlayControlID = 0;
    bool m_bHintsEnabled = false;
    QV::GP::Point m_mousePoint;
    QV::GP::Point m_hintPoint;
    int32_t m_iHintShowCountdown = -1;
    int32_t m_iHintUpdateCountdown = -1;
};

} // namespace QV::KGL
