/*
 * Runs a bar of six buttons that jump a deck backwards or forwards by fixed beat fractions.
 * setMoveStepScale fills the step table and the captions from one base step, and a press sends the
 * matching entry as a jump command. reloadForm attaches the listener and sets the starting scale.
 */
#include "Base/GUI/Deck/DisplayMoveBarForm.h"

#include "Base/GUI/Deck/DeckText.h"
#include "app/api/IAppBase.h"
#include "engine/logic/ApplicationControls.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"

namespace Base::GUI::Deck
{

const uint32_t DisplayMoveBarForm::s_aSwitchIDs[6] = {1, 2, 3, 4, 5, 6};

void DisplayMoveBarForm::setData(IAppBase* app, unsigned deck)
{
    m_pIApp = app;
    setIAppBase(app);
    m_controls.setManager(app != nullptr ? app->getControlManager() : nullptr);
    m_iDeck = deck;
}

void DisplayMoveBarForm::reloadForm()
{
    for (uint32_t id : s_aSwitchIDs)
        if (QV::KGL::Control* button = getControl(id))
            button->addEventListener(this);
    // A base of 32/256 gives steps of 1/8, 1/4 and 1/2 beat in each direction.
    setMoveStepScale(32);
}

void DisplayMoveBarForm::setMoveStepScale(int s)
{
    // Each step doubles the one before, or quadruples it where doubling would pass one beat (256).
    // A base of 128 gives 256 and then 1024, that is 1/2, 1 and 4 beats.
    const int m = 2 * s > 256 ? 4 * s : 2 * s;
    const int n = 2 * m > 256 ? 4 * m : 2 * m;
    m_aiMoveSteps = {-n, -m, -s, s, m, n};
    for (size_t i = 0; i < 6; ++i)
        if (auto* button = dynamic_cast<QV::KGL::SwitchControl*>(getControl(s_aSwitchIDs[i])))
            button->setText(text::moveCaption(m_aiMoveSteps[i]));
}

void DisplayMoveBarForm::onLayoutControls(QV::GP::Point)
{
    const int32_t slot = getSize().x / 6;
    for (size_t i = 0; i < 6; ++i)
    {
        QV::KGL::Control* button = getControl(s_aSwitchIDs[i]);
        if (button == nullptr)
            continue;
        // Each button fills the middle half of its slot: in a bar 600 wide, the first starts at 25
        // and the second at 125, both 50 wide.
        const int32_t left = slot / 4 + int32_t(i) * slot;
        const QV::GP::Rect r = button->getRect();
        // A button already in place is not positioned again.
        if (r.left() != left || r.width() != slot / 2)
            setControlPosition(s_aSwitchIDs[i], QV::GP::Rect(left, r.top(), left + slot / 2, r.bottom()));
    }
}

bool DisplayMoveBarForm::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData*)
{
    // The range check also guards the table access below, where ID 1 reads entry 0.
    if (eventID != QV::KGL::kControlEventValueChanged || controlID < 1 || controlID > 6)
        return false;
    // A command: the same step pressed twice in a row jumps twice.
    m_controls.fire(engine::AppDeckJumpBeatsFine, m_iDeck, m_aiMoveSteps[controlID - 1]);
    return true;
}

} // namespace Base::GUI::Deck
