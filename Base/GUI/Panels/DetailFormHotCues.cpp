/*
 * Mirrors the deck's first cue points on six buttons and turns mouse presses into deck control
 * writes. cueCount is the common limit: the labels, the enabled state and the press handler all
 * depend on it, so a button without a cue point cannot trigger a jump.
 */
#include "Base/GUI/Panels/DetailFormHotCues.h"

#include "Base/GUI/Panels/DetailsForm.h"
#include "engine/deck/AudioDeckBase.h"
#include "kgl/src/Controls/SwitchControlEx_KGL.h"
#include "uia/src/WindowEventData.h"

#include <algorithm>

namespace Base::GUI::Panels
{

DetailFormBase* DetailFormHotCues::create(IAppBase* app, DetailsForm* area)
{
    return makePanel<DetailFormHotCues>(app, area, kFormID);
}

void DetailFormHotCues::reloadForm()
{
    DetailFormBase::reloadForm();
    for (uint32_t k = 0; k < kCues; ++k)
    {
        // A disabled "n/a" is drawn in the selected style.
        if (auto* button = dynamic_cast<QV::KGL::SwitchControlEx*>(getControl(kFirstCue + k)))
            button->setToggleMode(QV::KGL::SwitchControlEx::eToggleWhileDisabled);
        listenTo({kFirstCue + k});
    }
    updateButtons();
}

int DetailFormHotCues::cueCount() const
{
    // Ten stored points give 6, and an absent deck gives 0, which also keeps callers from using a
    // null deck object.
    return m_deckObject != nullptr ? std::clamp(m_deckObject->getCuePoints(), 0, kCues) : 0;
}

void DetailFormHotCues::updateButtons()
{
    const int count = cueCount();
    for (int k = 0; k < kCues; ++k)
    {
        const uint32_t id = kFirstCue + uint32_t(k);
        // Labels are cut to five characters: "Chorus" shows as "Choru".
        setLabelText(id, k < count ? std::string(m_deckObject->getCuePoint(k).getLabel()).substr(0, 5) : "n/a");
        setControlEnable(id, k < count);
    }
}

void DetailFormHotCues::update(bool)
{
    updateButtons();
}

void DetailFormHotCues::onDeckFocusChange(int, int)
{
    updateButtons();
}

bool DetailFormHotCues::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    if (eventID != QV::KGL::kControlEventValueChanged || controlID < kFirstCue || controlID >= kFirstCue + kCues)
        return DetailFormBase::onControlEvent(controlID, eventID, data);
    const int k = int(controlID - kFirstCue);
    if (k >= cueCount())
        return true;
    // These defaults make an event for which mouseCause sets nothing count as a left press.
    uint32_t button = QV::UIA::kMouseLeft, action = QV::UIA::kMousePress;
    mouseCause(data, button, action);
    const bool release = action == QV::UIA::kMouseRelease;
    if (button == QV::UIA::kMouseRight)
    {
        // Plays from the cue point while held, back to it on release.
        writeDeck(kFirstJumpCue + unsigned(k), 1);
        // Written after the jump in both cases, so playing starts from this cue point and, on
        // release, stops with the deck back at it.
        writeDeck(kDeckCuePlay, release ? 0 : 1);
    }
    else if (!release)
        writeDeck(kFirstJumpCue + unsigned(k), 1);
    return true;
}

} // namespace Base::GUI::Panels
