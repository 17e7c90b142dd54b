/*
 * Connects one deck's bar of phase meter, tempo slider and buttons to the engine controls of that
 * deck. setData must run before reloadForm, which looks the engine controls up through the manager
 * set there; until reloadForm succeeds, update does nothing. Tempo and tempo-master changes arrive
 * through onControlValueChanged, while the bend lights, the sync button and its enabled state are
 * polled by update. Gestures on the meter and on the bend, sync and master buttons pass through
 * onControlEvent; the tempo slider, key lock and slave button act through accessors. Layout
 * depends on width, style and whether a tempo knob is wanted, and may change the slider's look.
 */
#include "Base/GUI/Deck/DisplayPhaseTempoBarForm.h"

#include "Base/GUI/Deck/DeckText.h"
#include "Base/GUI/Deck/DisqoraSlider.h"
#include "Base/GUI/Deck/MouseEvents.h"
#include "app/api/IAppBase.h"
#include "engine/api/EngineControlIds.h"
#include "engine/deck/AudioDeckBase.h"
#include "engine/logic/ApplicationControls.h"
#include "foundation/Log.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/Controls/SwitchControlEx_KGL.h"

#include <algorithm>
#include "uia/src/CursorManager.h"

#include <algorithm>
#include <cmath>

namespace Base::GUI::Deck
{

using Access = mapping::ControlAccessorBase;
using GUI = mapping::ControlAccessorGUI;

void bindTempoSlider(mapping::ControlAccessorManagerGUI& accessors, Control* tempo, unsigned deck,
                     QV::KGL::SliderControl* slider)
{
    const int ch = int(deck);
    accessors.createAccessor(tempo, Access::eAccessDirect, ch, slider, GUI::eGUISlider);
    accessors.createAccessor(tempo, Access::eAccessReset, ch, slider, GUI::eGUISliderReset);
    accessors.createAccessor(tempo, Access::eAccessIncrement, ch, slider, GUI::eGUISliderIncrement);
    accessors.createAccessor(tempo, Access::eAccessDecrement, ch, slider, GUI::eGUISliderDecrement);
    // The wheel needs two accessors, one for each direction; the slider's own increment and
    // decrement steps are bound separately above.
    accessors.createAccessor(tempo, Access::eAccessIncrement, ch, slider, GUI::eGUISliderWheel);
    accessors.createAccessor(tempo, Access::eAccessDecrement, ch, slider, GUI::eGUISliderWheel);
}

DisplayPhaseTempoBarForm::~DisplayPhaseTempoBarForm()
{
    // The engine controls hold this object as a callback sink, so it has to be taken out before it
    // is gone.
    unsubscribe();
}

void DisplayPhaseTempoBarForm::unsubscribe()
{
    if (!m_bSubscribed)
        return;
    // Each control is looked up again and may be absent, so this also works when reloadForm found
    // only one of the two.
    for (unsigned id : {unsigned(engine::DeckTempo), unsigned(engine::MasterTempoSelect)})
        if (Control* c = m_controls.get(id))
            c->removeCallbackSink(this);
    m_bSubscribed = false;
}

void DisplayPhaseTempoBarForm::setData(IAppBase* app, unsigned deck, eDisplayMode mode)
{
    // Only stores the data: looks and bindings follow the new deck and mode once reloadForm runs.
    // A null app leaves the control lookup without a manager.
    m_pIApp = app;
    setIAppBase(app);
    m_controls.setManager(app != nullptr ? app->getControlManager() : nullptr);
    m_iDeck = deck;
    m_eDisplayMode = mode;
}

void DisplayPhaseTempoBarForm::onLayoutControls(QV::GP::Point)
{
    struct Row
    {
        // Pixels. A gap follows each control that is counted in the span, and a tempo of 0 means
        // that the row has no place for the slider.
        int bend, gap, tempo, buttons[4];
    };
    // Widths of the designs (their 464-pixel resources) and of their narrow variants, by style.
    static constexpr Row kWide{28, 4, 124, {40, 36, 40, 40}}, kNarrow{24, 2, 0, {36, 28, 28, 28}};
    static constexpr Row kSmallWide{20, 4, 92, {40, 36, 36, 32}}, kSmallNarrow{20, 2, 0, {32, 28, 28, 28}};
    static constexpr int kMinimumPhase = 60;
    const bool small = m_eDisplayMode != eDisplayModeBig;
    const Row& wide = small ? kSmallWide : kWide;
    static constexpr uint32_t kButtons[4] = {kSync, kSyncSlave, kMaster, kKeyLock};
    auto span = [](const Row& row)
    {
        // Everything but the phase meter. For kWide this is 2 * (28 + 4) + (124 + 4) + (156 + 4 *
        // 4) = 364, for kNarrow 52 + 0 + 128 = 180.
        int width = 2 * (row.bend + row.gap) + (row.tempo > 0 ? row.tempo + row.gap : 0);
        for (int button : row.buttons)
            width += button + row.gap;
        return width;
    };
    const int width = getSize().x;
    // The wide row stays as long as the meter keeps its 60 pixels: the big style needs 364 + 60 =
    // 424, the small one 304 + 60 = 364. At 464 the big bar leaves the meter 100 pixels.
    const Row& row = width - span(wide) >= kMinimumPhase ? wide : small ? kSmallNarrow : kNarrow;
    // Moves a control sideways only; top and bottom stay as the form resource set them. A width
    // that came out negative becomes 0, so a very narrow bar gives no inverted rectangle, and a
    // control the form lacks is skipped.
    auto place = [this](uint32_t id, int left, int w)
    {
        if (QV::KGL::Control* control = getControl(id))
        {
            const QV::GP::Rect& r = control->getRect();
            control->setPosition(QV::GP::Rect(left, r.top(), left + std::max(w, 0), r.bottom()));
        }
    };
    place(kBendDown, 0, row.bend);
    place(kBendUp, row.bend + row.gap, row.bend);
    // The buttons are packed from the right edge, key lock outermost, and "right" ends up as the
    // limit for what stands to their left. At 464 pixels in the wide big row they start at 424,
    // 380, 340 and 296, and "right" ends at 292.
    int right = width;
    for (int i = 3; i >= 0; --i)
    {
        right -= row.buttons[i];
        place(kButtons[i], right, row.buttons[i]);
        right -= row.gap;
    }
    if (QV::KGL::Control* tempo = getControl(kTempoSlider))
    {
        // A deck without its pitch fader keeps a tempo knob in the narrow bar too, a shorter one
        // that leaves the phase meter its least width where it can. The small style's knob is its
        // label beside a scale of fixed width: it keeps its whole width.
        const int shortestTempo = small ? wide.tempo : 48;
        // In a narrow row the width is 0 unless showTempoKnob asked for the knob. Then, for a big
        // bar of 300 pixels, 300 - 180 - 2 - 60 = 58 goes to the knob and the meter keeps exactly
        // 60. Below 290 pixels the knob stays at 48 and the meter shrinks instead. In the small
        // style both clamp limits are 92, so the width is fixed.
        int tempoWidth = row.tempo;
        if (tempoWidth == 0 && m_bTempoKnobNeeded)
            tempoWidth = std::clamp(width - span(row) - row.gap - kMinimumPhase, shortestTempo, wide.tempo);
        // Hidden and disabled go together, and "right" is then not moved, so the meter takes the
        // slider's room.
        const bool shown = m_bTempoKnob && tempoWidth > 0;
        tempo->setVisible(shown);
        tempo->setEnable(shown);
        // The design's scale is a picture of its full width: narrower, it would be cut off.
        if (!small && m_bBound)
            setTempoLook(shown && tempoWidth < wide.tempo);
        if (shown)
        {
            right -= tempoWidth;
            place(kTempoSlider, right, tempoWidth);
            right -= row.gap;
        }
    }
    const int phaseLeft = 2 * (row.bend + row.gap);
    // The meter is placed last because it gets whatever lies between the bend buttons and the
    // final value of "right".
    place(kPhaseMeter, phaseLeft, right - phaseLeft);
}

// Does nothing if the look already fits, so it can be called on each layout. The presets only set
// what they name, therefore the way back from the knob must undo by hand what the slider's preset
// leaves alone.
void DisplayPhaseTempoBarForm::setTempoLook(bool knob)
{
    auto* tempo = dynamic_cast<QV::KGL::SliderControl*>(getControl(kTempoSlider));
    if (tempo == nullptr || knob == m_bTempoAsKnob)
        return;
    m_bTempoAsKnob = knob;
    if (knob)
    {
        // This preset sets font 28 and a left-aligned label; the font is put back to kFont below,
        // for both looks.
        DisqoraSlider::init(tempo, DisqoraSlider::eMixerKnobSmall);
        tempo->setLabelText(std::string());
    }
    else
    {
        // The knob's look turned the value off and put the label at the left.
        tempo->m_bValueDisplay = true;
        // The eTempoBarSlider preset has no label placement of its own, so these come from the
        // copy that reloadForm took.
        tempo->setLabelHorzAlignment(m_designLabel.horz);
        tempo->setLabelVertAlignment(m_designLabel.vert);
        tempo->setLabelTextBorderLeft(m_designLabel.borderLeft);
        DisqoraSlider::init(tempo, DisqoraSlider::eTempoBarSlider);
        // The knob had its label emptied. The value text is the same string that updateTempoSlider
        // hands to the label in this look.
        tempo->setLabelText(tempo->m_strValueText);
    }
    tempo->setLabelFontID(kFont);
    tempo->invalidate(0);
}

void DisplayPhaseTempoBarForm::showTempoKnob(bool show)
{
    // Both flags must match. They start as true and false, so the first call with true still goes
    // through and makes the knob stay in the narrow bar as well.
    if (m_bTempoKnob == show && m_bTempoKnobNeeded == show)
        return;
    m_bTempoKnob = show;
    m_bTempoKnobNeeded = show;
    onLayoutControls(getSize());
    invalidate(0);
}

bool DisplayPhaseTempoBarForm::reloadForm()
{
    // Undoes an earlier binding first, since a second call would otherwise add this sink and the
    // accessors again. The bar counts as unbound until the end, so an early return leaves update
    // inactive.
    unsubscribe();
    m_GUIAccessors.reset(true);
    m_bBound = false;
    auto* meter = dynamic_cast<QV::KGL::SliderControl*>(getControl(kPhaseMeter));
    auto* tempo = dynamic_cast<QV::KGL::SliderControl*>(getControl(kTempoSlider));
    auto* down = dynamic_cast<QV::KGL::SwitchControlEx*>(getControl(kBendDown));
    auto* up = dynamic_cast<QV::KGL::SwitchControlEx*>(getControl(kBendUp));
    QV::KGL::Control* keyLock = getControl(kKeyLock);
    QV::KGL::Control* slave = getControl(kSyncSlave);
    // Sync and tempo-master are not in this test: they are optional and checked where they are
    // used.
    if (meter == nullptr || tempo == nullptr || down == nullptr || up == nullptr || keyLock == nullptr ||
        slave == nullptr)
    {
        Log::log(Log::eError, String(L"Deck form: the phase/tempo bar lacks one of its controls 3000, 3001, "
                                     L"804, 805, 822 and 823; the bar stays unbound."));
        return false;
    }
    const int ch = int(m_iDeck);
    // Phase meter: reports its drags, clicks and wheel turns instead of moving.
    meter->setLabelFontID(kFont);
    meter->enableDefaultAsCenter(true);
    meter->setCursor(QV::UIA::CursorManager::s_hStdCursors[QV::UIA::CursorManager::eSC_SIZE_WE]);
    Control* phase = m_controls.get(engine::DeckPhaseMonitor);
    if (phase != nullptr)
        phase->initDisplayValue(-50.0f, 50.0f, 0.1f, String(L""));
    meter->m_bNotifyDrag = meter->m_bNotifyDefaultReset = meter->m_bNotifyIncrement = meter->m_bNotifyDecrement =
        meter->m_bNotifyWheel = true;
    meter->addEventListener(this);
    m_GUIAccessors.addGUIHandler(phase, ch, meter);

    DisqoraSlider::init(tempo, m_eDisplayMode == eDisplayModeBig ? DisqoraSlider::eTempoBarSlider
                                                                  : DisqoraSlider::eTempoBarSliderSmall);
    tempo->setLabelFontID(kFont);
    tempo->setLabelText(m_eDisplayMode == eDisplayModeBig ? "Tempo" : "Tmp");
    tempo->enableDefaultAsCenter(true);
    Control* tempoControl = m_controls.get(engine::DeckTempo);
    if (tempoControl != nullptr)
        tempoControl->initDisplayValue(-50.0f, 50.0f, 0.01f, String(L"%+6.2f%%"));
    // Bound after the preset and the display range are set. The accessors carry the user's changes
    // to the control; the way back is the callback registered next, because the text must be
    // formatted along with the position.
    bindTempoSlider(m_GUIAccessors, tempoControl, m_iDeck, tempo);
    if (tempoControl != nullptr)
        tempoControl->addCallbackSink(this, 1, ch);

    if (QV::KGL::Control* master = getControl(kMaster))
    {
        // Tempo-master is one value for all decks, kept in channel 0, unlike the controls here
        // that use the deck as their channel.
        if (Control* c = m_controls.get(engine::MasterTempoSelect))
            c->addCallbackSink(this, 1, 0);
        master->addEventListener(this);
    }
    // Set even if an engine control was missing, because unsubscribe skips absent ones.
    m_bSubscribed = true;
    Control* slaveControl = m_controls.get(engine::DeckTempoSyncSlave);
    // A left click switches slave mode over, a right press holds it; the handler makes the button
    // follow the control's value.
    m_GUIAccessors.createAccessor(slaveControl, Access::eAccessToggle, ch, slave, GUI::eGUISwitchLeft);
    m_GUIAccessors.createAccessor(slaveControl, Access::eAccessHold, ch, slave, GUI::eGUISwitchRight);
    m_GUIAccessors.addGUIHandler(slaveControl, ch, slave);
    // These two buttons have no function in this bar, so they are switched off where the form has
    // them.
    for (uint32_t id : {824u, 825u})
        if (QV::KGL::Control* c = getControl(id))
        {
            c->setEnable(false);
            c->setVisible(false);
        }
    if (QV::KGL::Control* sync = getControl(kSync))
        sync->addEventListener(this);
    for (auto [button, icon] : {std::pair{up, 2}, std::pair{down, 0}})
    {
        button->setPictureID(int(kBendIcons));
        button->setToggleMode(QV::KGL::SwitchControlEx::eToggleWhileOn);
        button->setIconIndex(icon);
        button->addEventListener(this);
    }
    // One button serves two controls: the left button toggles time stretch, which is also the
    // state shown, and the right button toggles the match control.
    Control* stretch = m_controls.get(engine::DeckTimeStretchOn);
    m_GUIAccessors.createAccessor(stretch, Access::eAccessToggle, ch, keyLock, GUI::eGUISwitchLeft);
    m_GUIAccessors.addGUIHandler(stretch, ch, keyLock);
    m_GUIAccessors.createAccessor(m_controls.get(engine::DeckTimeStretchMatch), Access::eAccessToggle, ch, keyLock,
                                  GUI::eGUISwitchRight);
    // Must be true before the layout below, which changes the tempo look only on a bound bar.
    m_bBound = true;
    // The slider has its design's look again: the layout below picks the knob where it must.
    m_bTempoAsKnob = false;
    // Read before the layout can choose the knob, whose preset overwrites the label's placement;
    // setTempoLook restores these values.
    m_designLabel = {tempo->getLabelHorzAlignment(), tempo->getLabelVertAlignment(), tempo->getLabelTextBorderLeft()};
    // Shows the present tempo at once instead of waiting for the next change. It reads
    // m_bTempoAsKnob, hence its place after the reset above.
    if (tempoControl != nullptr)
        updateTempoSlider(tempoControl->getValue(m_iDeck));
    // The style is known from here on: the bar takes that style's widths.
    onLayoutControls(getSize());
    return true;
}

// Meant to be called repeatedly: it touches the bend lights and the sync picture only on a change,
// or in any case with force.
void DisplayPhaseTempoBarForm::update(bool force)
{
    if (!m_bBound)
        return;
    // Each control rests at 128, so the sum is 256 without a bend. Only one is moved at a time, by
    // key lock, and the sum covers both: a coarse bend up gives 144 + 128 = 272 and lights the up
    // button.
    const int bend = m_controls.read(engine::DeckTempoBend, m_iDeck) + m_controls.read(engine::DeckPitchBend, m_iDeck);
    if (force || bend != m_iLastBend)
    {
        m_iLastBend = bend;
        auto light = [this](uint32_t id, bool on)
        {
            if (auto* button = dynamic_cast<QV::KGL::SwitchControl*>(getControl(id)))
                button->setIndex(on ? 1 : 0);
        };
        light(kBendDown, bend < 256);
        light(kBendUp, bend > 256);
    }
    auto* sync = dynamic_cast<QV::KGL::SwitchControl*>(getControl(kSync));
    // Both flags are taken before the test. Called inside it, the second would be skipped by the
    // || whenever the first was set.
    const bool syncDirty = m_controls.takeGUIDirty(engine::DeckTempoSync, m_iDeck);
    const bool startDirty = m_controls.takeGUIDirty(engine::AppDeckTempoSyncStart, m_iDeck);
    if (sync != nullptr && (force || syncDirty || startDirty))
    {
        const bool on = m_controls.read(engine::DeckTempoSync, m_iDeck) != 0;
        const bool armed = m_controls.read(engine::AppDeckTempoSyncStart, m_iDeck) != 0;
        // The picture index is 2 for running sync plus 1 for an armed start, so 0 to 3.
        sync->setIndex(on ? (armed ? 3 : 2) : (armed ? 1 : 0));
    }
    if (sync != nullptr)
    {
        // Sync is offered only while the deck's BPM is good enough. This has no dirty flag, so it
        // is compared on each call; without an app or a deck the button is disabled.
        engine::deck::AudioDeckBase* deck = m_pIApp != nullptr ? m_pIApp->getDeck(m_iDeck) : nullptr;
        const bool known = deck != nullptr && deck->isBPMQualityOK();
        if (sync->isEnabled() != known)
            sync->setEnable(known);
    }
}

void DisplayPhaseTempoBarForm::updateTempoSlider(int value)
{
    auto* slider = dynamic_cast<QV::KGL::SliderControl*>(getControl(kTempoSlider));
    if (slider == nullptr)
        return;
    // The index is unsigned: a negative value would turn into a huge one, so it is cut at 0.
    slider->setIndex(uint32_t(std::max(value, 0)));
    engine::deck::AudioDeckBase* deck = m_pIApp != nullptr ? m_pIApp->getDeck(m_iDeck) : nullptr;
    // The range turns the raw value into the tempo text; it is 0 when there is no deck to ask.
    const float range = deck != nullptr ? deck->getPitchUpDown() : 0.0f;
    const std::string shown = m_eDisplayMode == eDisplayModeBig ? text::tempoSlider(range, value) : std::string();
    slider->setValueText(shown.c_str());
    // The small knob has no room for the tempo beside it: it shows it as a knob shows its value.
    slider->setLabelText(m_bTempoAsKnob ? std::string() : shown);
}

void DisplayPhaseTempoBarForm::onControlValueChanged(Control* control, int channel)
{
    if (control == nullptr)
        return;
    if (control->getID() == engine::MasterTempoSelect)
    {
        // The value is compared with this deck, so when another deck becomes master this button
        // goes dark through the same callback.
        if (auto* master = dynamic_cast<QV::KGL::SwitchControl*>(getControl(kMaster)))
            master->setIndex(control->getValue(0) == int(m_iDeck) ? 1 : 0);
    }
    else if (control->getID() == engine::DeckTempo)
        updateTempoSlider(control->getValue(m_iDeck));
    (void)channel;
}

bool DisplayPhaseTempoBarForm::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    const unsigned d = m_iDeck;
    if (controlID == kPhaseMeter)
    {
        // Relies on the drag and wheel identifiers being the ends of the range. What lies between
        // and has no action below is still reported as handled.
        if (eventID < QV::KGL::SliderControl::kEventDrag || eventID > QV::KGL::SliderControl::kEventWheel)
            return false;
        const auto* slider = static_cast<const QV::KGL::SliderControl::SliderControlEventData*>(data);
        if (eventID == QV::KGL::SliderControl::kEventDrag || eventID == QV::KGL::SliderControl::kEventWheel)
        {
            const float v = slider != nullptr ? slider->value : 0.0f;
            // Adding 0.9 before cutting makes a small movement count: 0.01 gives 1.22 and so 1
            // step, while 0.003 gives 0.996 and so none. Negative values mirror this, and missing
            // event data gives 0.
            int step = int(v >= 0.0f ? std::trunc(32.0f * v + 0.9f) : std::trunc(32.0f * v - 0.9f));
            if (eventID == QV::KGL::SliderControl::kEventWheel)
                step = int(std::trunc(float(step) / float(16 * QV::UIA::MouseWheelEventData::getDeltaUnit())));
            // The step is subtracted from the control's current value, so a movement to the
            // positive side lowers it.
            m_controls.fire(engine::AppDeckJumpBeatsFine, d, m_controls.read(engine::AppDeckJumpBeatsFine, d) - step);
        }
        else if (eventID == QV::KGL::SliderControl::kEventDefaultReset)
            m_controls.fire(engine::DeckSyncTrigger, d, 1);
        return true;
    }
    if (controlID != kBendDown && controlID != kBendUp && controlID != kSync && controlID != kMaster)
        return false;
    // Only a value change that carries a mouse record goes on, since the code below needs the
    // button, the modifiers and whether it was a press or a release.
    const QV::UIA::MouseButtonEventData* mouse =
        eventID == QV::KGL::kControlEventValueChanged ? mouseButtonOf(data) : nullptr;
    if (mouse == nullptr)
        return false;
    const bool release = mouse->m_uAction == QV::UIA::kMouseRelease;
    if (controlID == kBendDown || controlID == kBendUp)
    {
        if (release)
        {
            // Key lock may have been switched while the button was held: the bend went to the
            // other control, so both return to the centre.
            m_controls.set(engine::DeckTempoBend, d, 128);
            m_controls.set(engine::DeckPitchBend, d, 128);
            return true;
        }
        const bool keyLock = m_controls.read(engine::DeckTimeStretchOn, d) != 0;
        // The right button, or Shift with another button, asks for the fine bend.
        const bool fine = mouse->m_uButton == QV::UIA::kMouseRight || (mouse->m_uModifiers & QV::UIA::kModShift) != 0;
        // Indexed by direction, key lock and fine, as values around the centre of 128. Without key
        // lock the bend is 16 or 4 away from it, with key lock 4 or 1. A fine bend up with key
        // lock takes kBend[1][1][1] = 129 and goes to DeckTempoBend.
        static constexpr int kBend[2][2][2] = {{{112, 124}, {124, 127}}, {{144, 132}, {132, 129}}};
        const int value = kBend[controlID == kBendUp ? 1 : 0][keyLock ? 1 : 0][fine ? 1 : 0];
        m_controls.set(keyLock ? engine::DeckTempoBend : engine::DeckPitchBend, d, value);
        return true;
    }
    if (controlID == kSync)
    {
        // On a playing deck sync lasts as long as the button is held, left for tempo and any other
        // for phase. On a stopped deck a press only toggles the armed start, which the release
        // leaves as it is. The release clears both sync controls, so it need not know which one
        // the press had set.
        if (release)
        {
            m_controls.set(engine::DeckTempoSync, d, 0);
            m_controls.set(engine::DeckPhaseSync, d, 0);
        }
        else if (m_controls.read(engine::DeckPlayPause, d) != 0)
            m_controls.set(mouse->m_uButton == QV::UIA::kMouseLeft ? engine::DeckTempoSync : engine::DeckPhaseSync, d, 1);
        else
            m_controls.set(engine::AppDeckTempoSyncStart, d,
                           m_controls.read(engine::AppDeckTempoSyncStart, d) == 0 ? 1 : 0);
        return true;
    }
    // Acts on the press only, or the release would undo it. Pressing the button of the deck that
    // is already master writes -2, which matches no deck, so no master button stays lit.
    if (!release)
        m_controls.set(engine::MasterTempoSelect, 0,
                       m_controls.read(engine::MasterTempoSelect, 0) == int(d) ? -2 : int(d));
    return true;
}

} // namespace Base::GUI::Deck
