/*
 * Ties one deck's button bar to the deck's controls in both directions. createAndInit builds the
 * form, binds the buttons, fills the loop menu and subscribes to the two loop controls. Clicks and
 * menu choices arrive in onControlEvent and are written through m_controls; changes made elsewhere
 * arrive in onControlValueChanged, and updateLoopButton sets the loop button from the stored
 * values. onLayoutControls shares the width among the buttons a derived bar names.
 */
#include "Base/GUI/Deck/DeckControlBarFormBase.h"

#include "Base/GUI/Deck/MouseEvents.h"
#include "app/api/IAppBase.h"
#include "engine/api/EngineControlIds.h"
#include "engine/logic/ApplicationControls.h"
#include "kgl/src/Controls/SwitchControlEx_KGL.h"

#include <iterator>

namespace Base::GUI::Deck
{

// The row order is the menu's order: the index of a menu event picks the row. The middle number is
// beats times eight, so "3/2" is 12. A changed row count must also be carried into the range check
// of onControlEvent.
const DeckControlBarFormBase::LoopLength DeckControlBarFormBase::s_aLoopLengths[13] = {
    {"1/8", 1, 6},   {"1/4", 2, 8},  {"1/2", 4, 10}, {"1", 8, 12},   {"3/2", 12, 14}, {"2", 16, 16}, {"3", 24, 18},
    {"4", 32, 20},   {"6", 48, 22},  {"8", 64, 24},  {"12", 96, 26}, {"16", 128, 28}, {"32", 256, 30},
};

int DeckControlBarFormBase::loopIcon(int eighths)
{
    for (const LoopLength& row : s_aLoopLengths)
        if (row.eighths == eighths)
            return row.icon;
    return -1;
}

DeckControlBarFormBase::DeckControlBarFormBase()
{
    setORBMode(eORBPerRequest);
}

DeckControlBarFormBase::~DeckControlBarFormBase()
{
    unsubscribe();
}

void DeckControlBarFormBase::unsubscribe()
{
    if (!m_bSubscribed)
        return;
    // The same two controls that createAndInit subscribes to; the two lists have to stay alike.
    for (unsigned id : {unsigned(engine::DeckCueLoop), unsigned(engine::AppDeckLoopLength)})
        if (Control* c = m_controls.get(id))
            c->removeCallbackSink(this);
    m_bSubscribed = false;
}

bool DeckControlBarFormBase::createAndInit(uint32_t formResourceID, IAppBase* app, eDisplayMode mode, unsigned deck)
{
    m_eDisplayMode = mode;
    m_pIApp = app;
    setIAppBase(app);
    m_uDeck = deck;
    m_controls.setManager(app != nullptr ? app->getControlManager() : nullptr);
    if (!create(formResourceID))
        return false;
    // Frame -1 leaves the loop button's icon alone here: it depends on the loop length and is set
    // by updateLoopButton.
    static const std::pair<uint32_t, int> buttons[] = {{kPlay, 0},       {kCuePlay, 2}, {kCuePause, 4}, {kTimecode2, 36},
                                                       {kTimecode1, 34}, {kCueSet, 32}, {kLoop, -1}};
    for (const auto& [id, icon] : buttons)
    {
        auto* button = dynamic_cast<QV::KGL::SwitchControlEx*>(getControl(id));
        // A form need not have each of these buttons; those it lacks stay unbound.
        if (button == nullptr)
            continue;
        button->setPictureID(int(kIconStrip));
        button->setToggleMode(QV::KGL::SwitchControlEx::eToggleWhileDisabled);
        if (icon >= 0)
            button->setIconIndex(icon);
        if (id == kPlay)
        {
            Control* play = m_controls.get(engine::DeckPlayPause);
            m_GUIAccessors.createAccessor(play, mapping::ControlAccessorBase::eAccessToggle, int(deck), button,
                                          mapping::ControlAccessorGUI::eGUISwitchLeft);
            m_GUIAccessors.addGUIHandler(play, int(deck), button);
        }
        if (id == kCueSet || id == kLoop)
            button->addEventListener(this);
    }
    // A bar without a loop button needs neither menu nor subscription, and m_bSubscribed stays
    // false.
    if (getControl(kLoop) == nullptr)
        return true;
    m_loopMenu.clear();
    m_loopMenu.setID(kLoopMenu);
    for (const LoopLength& row : s_aLoopLengths)
        m_loopMenu.addEntry(row.text, nullptr, 0);
    m_loopMenu.reloadDefaults();
    m_loopMenu.addEventListener(this);
    updateLoopButton();
    for (unsigned id : {unsigned(engine::DeckCueLoop), unsigned(engine::AppDeckLoopLength)})
        if (Control* c = m_controls.get(id))
            c->addCallbackSink(this, 2, int(deck));
    m_bSubscribed = true;
    return true;
}

void DeckControlBarFormBase::updateLoopButton()
{
    auto* button = dynamic_cast<QV::KGL::SwitchControlEx*>(getControl(kLoop));
    if (button == nullptr)
        return;
    // A length outside the table, or a missing control read as 0, gives -1 and so no icon.
    button->setIconIndex(loopIcon(m_controls.read(engine::AppDeckLoopLength, m_uDeck)));
    button->setIndex(m_controls.read(engine::DeckCueLoop, m_uDeck) != 0 ? 1 : 0);
}

void DeckControlBarFormBase::onControlValueChanged(Control* control, int)
{
    if (control != nullptr &&
        (control->getID() == engine::DeckCueLoop || control->getID() == engine::AppDeckLoopLength))
        updateLoopButton();
}

// True means that the event belonged to this bar, even when nothing was done with it; ids other
// than the three handled here give false.
bool DeckControlBarFormBase::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    if (controlID != kCueSet && controlID != kLoop && controlID != kLoopMenu)
        return false;
    if (eventID != QV::KGL::kControlEventValueChanged)
        return true;
    if (controlID == kLoopMenu)
    {
        const auto* chosen = static_cast<const QV::KGL::PopupMenuEventData*>(data);
        if (chosen != nullptr && chosen->index >= 0 && chosen->index < 13)
        {
            const int eighths = s_aLoopLengths[chosen->index].eighths;
            m_controls.set(engine::AppDeckLoopLength, m_uDeck, eighths);
            // set stores the length; fire then asks for the loop even if the same length is chosen
            // again. The row "4" sends 32 to both.
            m_controls.fire(engine::DeckCueSetBeatLoop, m_uDeck, eighths);
            updateLoopButton();
        }
        return true;
    }
    const QV::UIA::MouseButtonEventData* mouse = mouseButtonOf(data);
    if (mouse == nullptr)
        return true;
    const bool release = mouse->m_uAction == QV::UIA::kMouseRelease;
    if (controlID == kCueSet)
    {
        if (!release)
            m_controls.fire(engine::DeckCueSet, m_uDeck, 1);
        return true;
    }
    if (mouse->m_uButton == QV::UIA::kMouseRight)
    {
        // The menu opens when the right button is released; the other mouse buttons act on the
        // press, below.
        if (release)
            if (QV::KGL::Control* button = getControl(kLoop))
            {
                // The deck's loop length carries the mark, as the current choice of every menu does.
                const int current = m_controls.read(engine::AppDeckLoopLength, m_uDeck);
                for (int i = 0; i < int(std::size(s_aLoopLengths)); ++i)
                    m_loopMenu.setState(i, s_aLoopLengths[i].eighths == current ? 1 : 2);
                m_loopMenu.popup(button->getRect().lt, this, true, true);
            }
        return true;
    }
    if (!release)
        m_controls.set(engine::AppDeckLoop, m_uDeck, 1);
    return true;
}

void DeckControlBarFormBase::onLayoutControls(QV::GP::Point)
{
    const unsigned n = getControlBarButtons();
    if (n == 0)
        return;
    const float step = float(getSize().x) / float(n);
    for (unsigned i = 0; i < n; ++i)
    {
        const uint32_t id = getControlBarButtonID(i);
        QV::KGL::Control* button = getControl(id);
        if (button == nullptr)
            continue;
        // Both edges come from the same products, so neighbours meet without gap or overlap: four
        // buttons over 250 pixels start at 0, 62, 125 and 187, with widths 62, 63, 62 and 63.
        const int32_t left = int32_t(step * float(i));
        const int32_t right = int32_t(step * float(i + 1));
        QV::GP::Rect r = button->getRect();
        if (r.left() != left || r.width() != right - left)
            setControlPosition(id, QV::GP::Rect(left, r.top(), right, r.bottom()));
    }
}

} // namespace Base::GUI::Deck
