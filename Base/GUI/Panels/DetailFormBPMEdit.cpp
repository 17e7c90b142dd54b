#include "Base/GUI/Panels/DetailFormBPMEdit.h"

#include "Base/GUI/Panels/DetailsForm.h"
#include "app/api/IAppBase.h"
#include "controls/Control.h"
#include "engine/deck/AudioDeckBase.h"
#include "kgl/src/Controls/ValueEditControl_KGL.h"
#include "uia/src/WindowEventData.h"

#include <cstdio>

namespace Base::GUI::Panels
{

const DetailFormBPMEdit::Range DetailFormBPMEdit::m_arrRanges[9] = {
    {50, 75}, {60, 90}, {75, 112}, {80, 120}, {90, 135}, {100, 150}, {112, 168}, {120, 180}, {135, 200},
};

namespace
{

constexpr int kBPMIcons = 164;
constexpr int kFirstRangeDatum = 3;

bool editing(const QV::KGL::ValueEditControl* edit)
{
    return edit != nullptr && edit->getEditState() != QV::KGL::ValueEditControl::eIdle;
}

} // namespace

DetailFormBase* DetailFormBPMEdit::create(IAppBase* app, DetailsForm* area)
{
    return makePanel<DetailFormBPMEdit>(app, area, kFormID);
}

DetailFormBPMEdit::DetailFormBPMEdit(IAppBase* app, DetailsForm* area) : DetailFormBase(app, area)
{
    m_timer = setEventTimer(100, 0);
}

DetailFormBPMEdit::~DetailFormBPMEdit()
{
    killEventTimer(m_timer);
}

String DetailFormBPMEdit::getRangeString(int range)
{
    char text[32];
    std::snprintf(text, sizeof text, "%1.0f - %1.0f", double(m_arrRanges[range].lowest), double(m_arrRanges[range].highest));
    return String(text);
}

float DetailFormBPMEdit::rangeCentre(int range)
{
    const Range& r = m_arrRanges[range];
    return r.lowest + (r.highest - r.lowest) * 0.5f;
}

void DetailFormBPMEdit::reloadForm()
{
    DetailFormBase::reloadForm();
    listenTo({kBPM, kQuality, kMenuButton, kTap});
    setIcon(kPlus, kBPMIcons, 28);
    setIcon(kMinus, kBPMIcons, 30);
    setIcon(kMarkerBack, kBPMIcons, 24);
    setIcon(kMarkerForward, kBPMIcons, 26);
    m_menu.clear();
    m_menu.setID(kMenuID);
    m_menu.addEntry("Restore", "", 0);
    m_menu.addEntry("Round", "", 1);
    m_menu.addEntry("Local BPM", "", 2);
    m_menu.addSeparator();
    for (int range = 0; range < 9; ++range)
        m_menu.addEntry(static_cast<const char*>(getRangeString(range)), "", range + kFirstRangeDatum);
    m_menu.addEventListener(this);
    setDataToControls();
}

void DetailFormBPMEdit::onDeckModeChange(EDeckMode, EDeckMode newMode)
{
    m_guiAccessors.reset(true);
    const int channel = newMode > 0 ? newMode - 1 : -1;
    constexpr Access none = Access::eAccessNone;
    bindSwitch(m_guiAccessors, 2258, kDouble, channel, Access::eAccessTrigger, none, false);
    bindSwitch(m_guiAccessors, 2259, kHalve, channel, Access::eAccessTrigger, none, false);
    bindSwitch(m_guiAccessors, 2243, kPlus, channel, Access::eAccessHold, none, false);
    bindSwitch(m_guiAccessors, 2241, kPlus, channel, none, Access::eAccessHold, false);
    bindSwitch(m_guiAccessors, 2244, kMinus, channel, Access::eAccessHold, none, false);
    bindSwitch(m_guiAccessors, 2242, kMinus, channel, none, Access::eAccessHold, false);
    bindSwitch(m_guiAccessors, 2251, kMarkerBack, channel, Access::eAccessHold, none, true);
    bindSwitch(m_guiAccessors, 2250, kMarkerForward, channel, Access::eAccessHold, none, true);
    bindSwitch(m_guiAccessors, 2252, kTick, channel, Access::eAccessToggle, Access::eAccessHold, true);
}

void DetailFormBPMEdit::setDataToControls()
{
    if (m_deckObject == nullptr)
        return;
    // A value the user is typing is never overwritten.
    if (auto* bpm = dynamic_cast<QV::KGL::ValueEditControl*>(getControl(kBPM)); bpm != nullptr && !editing(bpm))
        bpm->setValue(QV::KGL::Value(m_deckObject->getBPM()), false, 0, nullptr, true);
    if (auto* quality = dynamic_cast<QV::KGL::ValueEditControl*>(getControl(kQuality)); quality != nullptr && !editing(quality))
        quality->setValue(QV::KGL::Value(m_deckObject->getBPMQuality() * 100.0f), false, 0, nullptr, true);
}

void DetailFormBPMEdit::update(bool)
{
    setDataToControls();
}

void DetailFormBPMEdit::onDeckFocusChange(int, int)
{
    setDataToControls();
}

bool DetailFormBPMEdit::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    if (eventID == QV::KGL::kControlEventSelectionChanged || eventID == QV::KGL::kControlEventEditEnded)
    {
        // Typing into an edit must not fire key assignments.
        if (m_app != nullptr)
            m_app->enableKeyboardCharFilter(eventID == QV::KGL::kControlEventSelectionChanged && data != nullptr &&
                                            data->m_bSelected);
        return DetailFormBase::onControlEvent(controlID, eventID, data);
    }
    if (eventID != QV::KGL::kControlEventValueChanged)
        return DetailFormBase::onControlEvent(controlID, eventID, data);
    switch (controlID)
    {
    case kBPM:
    case kQuality:
        if (const auto* edit = dynamic_cast<QV::KGL::ValueEditControl*>(getControl(controlID)); edit != nullptr && m_deckObject != nullptr)
        {
            const float value = edit->getValue().getFloat();
            if (controlID == kBPM)
                m_deckObject->setBPM(value, 1.0f, true);
            else
                m_deckObject->setBPM(m_deckObject->getBPM(), value * 0.01f, true);
            setDataToControls();
        }
        if (m_app != nullptr)
            m_app->enableKeyboardCharFilter(false);
        return true;
    case kMenuButton:
        if (m_deckObject != nullptr)
        {
            const QV::GP::Rect& rect = getControl(kMenuButton)->getRect();
            m_menu.m_iMinWidth = rect.width();
            m_menu.popup(QV::GP::Point(rect.left(), rect.top()), this, true, true);
        }
        return true;
    case kTap:
    {
        // The button reports its press and its release: the tap is the press, a beat's moment.
        uint32_t button = 0;
        uint32_t action = 0;
        if (mouseCause(data, button, action) && action == QV::UIA::kMouseRelease)
            return DetailFormBase::onControlEvent(controlID, eventID, data);
        writeDeck(kDeckBeatTap, 1);
        // The tap counts now, not at the next window update.
        if (Control* tap = getAppControl(kDeckBeatTap); tap != nullptr && m_deck >= 0)
            tap->processSinks(1, Control::eDirtySinkClass1);
        return DetailFormBase::onControlEvent(controlID, eventID, data);
    }
    case kMenuID:
    {
        const auto* chosen = static_cast<QV::KGL::PopupMenuEventData*>(data);
        const QV::KGL::PopupMenu::Entry* entry = chosen != nullptr ? m_menu.getEntry(chosen->index) : nullptr;
        if (m_deckObject == nullptr || entry == nullptr)
            return true;
        if (entry->userData == 0)
            writeDeck(kTrackBPMRestore, 1);
        else if (entry->userData == 1)
            writeDeck(kTrackBPMRound, 1);
        else if (entry->userData == 2)
            writeDeck(kTrackBPMReset, 1);
        else
            m_deckObject->setBPMLimit(3, rangeCentre(entry->userData - kFirstRangeDatum));
        setDataToControls();
        return true;
    }
    default: return DetailFormBase::onControlEvent(controlID, eventID, data);
    }
}

} // namespace Base::GUI::Panels
