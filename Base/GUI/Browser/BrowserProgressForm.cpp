/*
 * Keeps a label, a range and a progress value written by background work and copies them to the
 * strip's controls in update. The three setters just store under m_csProgress, so no control is
 * touched from a worker thread. reloadForm has to run before update can show anything, as it looks
 * up the controls; it also wires the context menu, whose choice comes back through onControlEvent
 * and removes analysis jobs from the scheduler.
 */
#include "Base/GUI/Browser/BrowserProgressForm.h"

#include "Base/GUI/Controls/LevelMeterClipControl.h"
#include "app/api/IAppBase.h"
#include "collection/Scheduler.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "uia/src/WindowEventData.h"

namespace Base::GUI::Browser
{

namespace
{

const char* const kReady = "Ready...";
const char* const kRemoveAnalyzeJobsText = "Remove analyze-jobs...";

// Takes either kind of text control and ignores null, since both casts then fail. Unchanged text
// is not set again, because update calls this every time, whether or not anything happened.
void setControlText(QV::KGL::Control* control, const std::string& text)
{
    if (auto* edit = dynamic_cast<QV::KGL::TextEditControl*>(control))
    {
        if (edit->getText() != text)
            edit->setText(text);
    }
    else if (auto* label = dynamic_cast<QV::KGL::LabelControl*>(control))
    {
        if (label->getText() != text)
            label->setText(text);
    }
}

} // namespace

BrowserProgressForm::BrowserProgressForm() = default;

BrowserProgressForm::~BrowserProgressForm()
{
    m_menu.removeEventListener(this);
}

void BrowserProgressForm::setData(IAppBase* app, BrowserFormBase* owner)
{
    m_pApp = app;
    m_pOwner = owner;
}

void BrowserProgressForm::reloadForm()
{
    m_pTextControl = getControl(kText);
    m_pMeterControl = dynamic_cast<Controls::LevelMeterClipControl*>(getControl(kMeter));
    if (m_pMeterControl != nullptr)
        m_pMeterControl->setVertical(false);
    // Shows the idle text again after a reload; range and progress keep their values.
    setProgressLabel(String());
    // onControlEvent recognises the menu's choice by this ID.
    m_menu.setID(0);
    // Removing before adding leaves one registration however often the form is reloaded.
    m_menu.removeEventListener(this);
    m_menu.addEventListener(this);
    // The form may be reloaded many times (a skin reload): the menu keeps its one entry.
    if (m_menu.findIdxFromUserData(kRemoveAnalyzeJobs) < 0)
        m_menu.addEntry(kRemoveAnalyzeJobsText, "", kRemoveAnalyzeJobs);
    if (QV::KGL::Control* area = getControl(kClickArea))
    {
        area->removeEventListener(this);
        area->addEventListener(this);
    }
}

void BrowserProgressForm::update(bool)
{
    // Held while the controls are written, so nothing called from here may use the setters: the
    // mutex is not recursive. Label, range and progress are stored separately, so one update can
    // show a new label with the old range.
    std::lock_guard<std::mutex> lock(m_csProgress);
    setControlText(m_pTextControl, m_sLabel.isEmpty() ? std::string(kReady)
                                                      : std::string(static_cast<const char*>(m_sLabel)));
    if (m_pMeterControl != nullptr)
    {
        m_pMeterControl->setRange(float(m_nRange));
        m_pMeterControl->setLevel(float(m_nProgress));
    }
}

void BrowserProgressForm::setProgressLabel(const String& label)
{
    std::lock_guard<std::mutex> lock(m_csProgress);
    m_sLabel = label;
}

void BrowserProgressForm::setProgressRange(int range)
{
    std::lock_guard<std::mutex> lock(m_csProgress);
    m_nRange = range;
}

void BrowserProgressForm::setProgress(int progress)
{
    std::lock_guard<std::mutex> lock(m_csProgress);
    m_nProgress = progress;
}

bool BrowserProgressForm::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    if (controlID == kClickArea && data != nullptr && data->m_uEventID == QV::UIA::kEventMouseButton &&
        data->m_pEventData != nullptr)
    {
        // The click area wraps the mouse event in its own event data; the checks on the event ID
        // and pointer above make this cast valid.
        const auto* mouse = static_cast<const QV::UIA::MouseButtonEventData*>(data->m_pEventData);
        if (mouse->m_uButton == QV::UIA::kMouseRight && mouse->m_uAction != QV::UIA::kMouseRelease)
            m_menu.popup(QV::GP::Point(mouse->m_iX, mouse->m_iY), this, true, true);
        return false;
    }
    if (controlID == 0 && eventID == QV::KGL::kControlEventValueChanged)
    {
        const auto* chosen = dynamic_cast<const QV::KGL::PopupMenuEventData*>(data);
        const QV::KGL::PopupMenu::Entry* entry =
            chosen != nullptr && chosen->menu != nullptr ? chosen->menu->getEntry(chosen->index) : nullptr;
        // Matched by user data instead of position, so further menu entries would not disturb it.
        if (entry != nullptr && entry->userData == kRemoveAnalyzeJobs && m_pApp != nullptr)
            if (Scheduler* scheduler = m_pApp->getScheduler())
                scheduler->removeJobs(eJobTypeAnalyzing, false);
    }
    return false;
}

} // namespace Base::GUI::Browser
