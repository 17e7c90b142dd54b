// The channel, EQ, effect and mixer forms in the main window, headless: what a change of their
// application controls shows at the next window update, and what their toolkit controls' events
// write.
#include "Base/GUI/Deck/DeckForm.h"
#include "Base/GUI/Deck/DisplayPhaseTempoBarForm.h"
#include "Base/GUI/Mixer/ChannelEQForm.h"
#include "Base/GUI/Mixer/ChannelFXForm.h"
#include "Base/GUI/Mixer/ChannelForm.h"
#include "Base/GUI/Mixer/MixerMainForm.h"
#include "kgl/src/Controls/ValueEditControl_KGL.h"
#include "kgl/src/Fonts/Font_KGL.h"
#include "tests/Base/GUI/MainWindow/MainWindowFixture.h"
#include "tests/support/LogEnvironment.h"
#include "tests/support/LogLines.h"
#include "uia/src/WindowEventData.h"

using namespace Base::GUI::Mixer;
using Base::GUI::Controls::LevelMeterClipControl;

namespace
{

// The log runs, so the forms' refusals reach the test's listener.
const auto* const s_logEnvironment = ::testing::AddGlobalTestEnvironment(new LogEnvironment);

class MixerFormsTest : public mainwindowtest::MainWindowTest
{
protected:
    ChannelForm& channel(int style, int deck) { return dynamic_cast<ChannelForm&>(*window->getChannelForm(style, deck)); }
    ChannelEQForm& eq(int style, int deck) { return dynamic_cast<ChannelEQForm&>(*window->getEQForm(style, deck)); }
    ChannelFXForm& fx(int style, int deck) { return dynamic_cast<ChannelFXForm&>(*window->getEffectForm(style, deck)); }
    MixerMainForm& mixer(int style, int pair) { return dynamic_cast<MixerMainForm&>(*window->getMixerForm(style, pair)); }
    template <class T> T& get(QV::KGL::Form& form, uint32_t id)
    {
        T* control = dynamic_cast<T*>(form.getControl(id));
        EXPECT_NE(control, nullptr) << "control " << id << " of form " << form.getID();
        return *control;
    }
    void write(unsigned id, unsigned channel, int value)
    {
        control(id).setValue(channel, value);
        window->update(false);
    }
    // A mouse button on a toolkit control, as the control reports it to its listeners.
    static bool click(QV::KGL::ControlListener& form, uint32_t id, uint32_t action, uint32_t button = QV::UIA::kMouseLeft)
    {
        QV::UIA::MouseButtonEventData mouse;
        mouse.m_uAction = action;
        mouse.m_uButton = button;
        QV::KGL::ControlEventData data(QV::UIA::kEventMouseButton, &mouse);
        return form.onControlEvent(id, QV::KGL::kControlEventValueChanged, &data);
    }
    // Opens the form's menu from its button, then chooses the entry (below 0: closed without a
    // choice).
    static void choose(QV::KGL::ControlListener& form, uint32_t button, QV::KGL::PopupMenu& menu, int index)
    {
        form.onControlEvent(button, QV::KGL::kControlEventValueChanged, nullptr);
        menu.close(true);
        QV::KGL::PopupMenuEventData chosen(QV::KGL::kControlEventValueChanged, nullptr, index, &menu);
        form.onControlEvent(5555, QV::KGL::kControlEventValueChanged, &chosen);
    }
};

TEST_F(MixerFormsTest, TheChannelStripShowsGainFaderCueAndThePFLSignal)
{
    write(117, 0, 255);
    auto& gain = get<QV::KGL::SliderControl>(channel(0, 0), ChannelForm::kGainKnob);
    EXPECT_EQ(gain.m_strValueText, "+12.0 dB");
    EXPECT_EQ(gain.getIndex(), 255u);
    write(117, 0, 128);
    EXPECT_EQ(gain.m_strValueText, "0.0 dB");

    // Cue off: both bars show the fader in both styles; cue on: the monitor mix.
    write(102, 0, 64);
    for (int style = 0; style < 2; ++style)
        for (uint32_t bar : {7u, 6u})
            EXPECT_EQ(get<LevelMeterClipControl>(channel(style, 0), bar).getLevel(), 64.0f) << style;
    control(2692).setValue(0, 200);
    control(2693).setValue(0, 100);
    write(119, 0, 1);
    EXPECT_EQ(get<LevelMeterClipControl>(channel(0, 0), 7).getLevel(), 200.0f);
    EXPECT_EQ(get<LevelMeterClipControl>(channel(0, 0), 6).getLevel(), 100.0f);
    EXPECT_EQ(get<LevelMeterClipControl>(channel(0, 1), 7).getLevel(), 255.0f) << "deck B is not cued";
    EXPECT_EQ(get<LevelMeterClipControl>(channel(0, 0), 7).getBarRect().height() % 2, 0) << "even steps";

    // The deck's own signal on its PFL meters.
    control(2688).setValue(1, 77);
    write(2689, 1, 99);
    EXPECT_EQ(get<QV::KGL::LevelMonitorControl>(channel(0, 1), ChannelForm::kPFLLeft).getLevel(), 77u);
    EXPECT_EQ(get<QV::KGL::LevelMonitorControl>(channel(1, 1), ChannelForm::kPFLRight).getLevel(), 99u);

    // Turning the gain by hand ends automatic gain on that deck only.
    control(118).setValue(0, 1);
    control(118).setValue(1, 1);
    channel(0, 1).onControlEvent(ChannelForm::kGainKnob, QV::KGL::kControlEventValueChanged, nullptr);
    EXPECT_EQ(control(118).getValue(1), 0);
    EXPECT_EQ(control(118).getValue(0), 1);

    choose(channel(0, 2), ChannelForm::kInputButton, channel(0, 2).getInputMenu(), 1);
    EXPECT_EQ(control(129).getValue(2), 1);
    window->update(false);
    EXPECT_STREQ(get<QV::KGL::LabelControl>(channel(0, 2), ChannelForm::kInputLabel).getText().c_str(), "External");
}

TEST_F(MixerFormsTest, TheEQModelMenuSwitchesEveryEQFormsPage)
{
    choose(eq(0, 0), ChannelEQForm::kModelButton, eq(0, 0).getModelMenu(), 3);
    EXPECT_EQ(control(31).getValue(0), 3);
    window->update(false);
    for (int style = 0; style < 2; ++style)
        for (int deck = 0; deck < 4; ++deck)
        {
            EXPECT_EQ(eq(style, deck).getActivePage(), &eq(style, deck).getFourBandPage()) << style << deck;
            EXPECT_EQ(get<QV::KGL::LabelControl>(eq(style, deck), ChannelEQForm::kModelLabel).getText(), "Xone:92");
        }
    choose(eq(0, 1), ChannelEQForm::kModelButton, eq(0, 1).getModelMenu(), -1);
    EXPECT_EQ(control(31).getValue(0), 3) << "a menu closed without a choice changes nothing";
    choose(eq(0, 1), ChannelEQForm::kModelButton, eq(0, 1).getModelMenu(), 2);
    window->update(false);
    EXPECT_EQ(eq(1, 3).getActivePage(), &eq(1, 3).getThreeBandPage());
    EXPECT_EQ(get<QV::KGL::LabelControl>(eq(1, 3), ChannelEQForm::kModelLabel).getText(), "NUO4");

    // The reset button: a double click resets that deck's bands, a single click nothing.
    for (unsigned id : {301u, 302u, 303u, 316u, 317u})
        for (unsigned deck : {0u, 1u})
            control(id).setValue(deck, 10);
    click(eq(0, 1), ChannelEQForm::kResetButton, QV::UIA::kMousePress);
    EXPECT_EQ(control(302).getValue(1), 10);
    click(eq(0, 1), ChannelEQForm::kResetButton, QV::UIA::kMouseDoublePress);
    for (unsigned id : {301u, 302u, 303u, 316u, 317u})
    {
        EXPECT_EQ(control(id).getValue(1), 128) << id;
        EXPECT_EQ(control(id).getValue(0), 10) << id;
    }
    // Every EQ knob reads in percent.
    String text;
    control(301).getValueString(0, text);
    EXPECT_STREQ(static_cast<const char*>(text), "-92%");
}

TEST_F(MixerFormsTest, TheMasterSectionShowsVolumesCurveAndFades)
{
    MixerMainEffectForm& master = mixer(0, 0).getMasterSection();
    const std::pair<int, const char*> volumes[] = {{191, "0.0 dB"}, {255, "+10.0 dB"}, {0, "-00 dB"}};
    for (const auto& [value, text] : volumes)
    {
        write(6, 0, value);
        EXPECT_EQ(get<QV::KGL::SliderControl>(master, MixerMainEffectForm::kMasterKnob).m_strValueText, text);
        write(8, 0, value);
        EXPECT_EQ(get<QV::KGL::SliderControl>(mixer(1, 0).getMasterSection(), MixerMainEffectForm::kMonitorVolumeKnob)
                      .m_strValueText,
                  text);
    }
    const std::tuple<int, unsigned, unsigned> curves[] = {{0, 255, 0}, {128, 255, 255}, {255, 1, 255}};
    for (const auto& [value, left, right] : curves)
    {
        write(5, 0, value);
        EXPECT_EQ(get<QV::KGL::LevelMonitorControl>(master, MixerMainEffectForm::kCurveLeft).getLevel(), left);
        EXPECT_EQ(get<QV::KGL::LevelMonitorControl>(master, MixerMainEffectForm::kCurveRight).getLevel(), right);
    }

    // Fades: the state shows on the buttons; the crossfader's touch stops a fade; the right button
    // fades while held, a left click on a running fade stops it.
    write(2112, 0, 2);
    EXPECT_EQ(get<QV::KGL::SwitchControl>(master, MixerMainEffectForm::kFadeLeftButton).getIndex(), 0u);
    EXPECT_EQ(get<QV::KGL::SwitchControl>(master, MixerMainEffectForm::kFadeRightButton).getIndex(), 1u);
    click(master, MixerMainEffectForm::kCrossfader, QV::UIA::kMousePress);
    EXPECT_EQ(control(2112).getValue(0), 0);
    click(master, MixerMainEffectForm::kFadeRightButton, QV::UIA::kMousePress, QV::UIA::kMouseRight);
    EXPECT_EQ(control(2112).getValue(0), 2);
    click(master, MixerMainEffectForm::kFadeRightButton, QV::UIA::kMouseRelease, QV::UIA::kMouseRight);
    EXPECT_EQ(control(2112).getValue(0), 0);
    click(master, MixerMainEffectForm::kFadeLeftButton, QV::UIA::kMousePress);
    EXPECT_EQ(control(2112).getValue(0), 1);
    click(master, MixerMainEffectForm::kFadeRightButton, QV::UIA::kMousePress);
    EXPECT_EQ(control(2112).getValue(0), 0);

    // Decks A and B show the master section, C and D the clock section.
    EXPECT_EQ(mixer(0, 0).getShownSection(), &mixer(0, 0).getMasterSection());
    EXPECT_EQ(mixer(1, 1).getShownSection(), &mixer(1, 1).getClockSection());
    mixer(1, 1).setView(2);
    EXPECT_EQ(mixer(1, 1).getShownSection(), &mixer(1, 1).getClockSection());
}

TEST_F(MixerFormsTest, TheClockSectionSetsTempoBendSyncAndMaster)
{
    MixerMainClockForm& clock = mixer(0, 1).getClockSection();
    auto& bpm = get<QV::KGL::ValueEditControl>(clock, MixerMainClockForm::kBPMField);
    auto type = [&](float value)
    {
        bpm.setValue(QV::KGL::Value(value), false, 0, nullptr, true);
        clock.onControlEvent(MixerMainClockForm::kBPMField, QV::KGL::kControlEventValueChanged, nullptr);
    };
    type(128.5f);
    EXPECT_FLOAT_EQ(app.masterTempo, 128.5f);
    write(64, 0, 1234);
    EXPECT_EQ(bpm.getText(), "128.50");
    // A tempo outside the master clock's range is refused: the tempo stays and the field shows it.
    for (const float typed : {300.0f, 12.0f, 1e9f, -5.0f, 250.5f})
    {
        type(typed);
        EXPECT_FLOAT_EQ(app.masterTempo, 128.5f) << typed;
        EXPECT_FLOAT_EQ(bpm.getValue().getFloat(), 128.5f) << typed;
    }
    type(250.0f);
    EXPECT_FLOAT_EQ(app.masterTempo, 250.0f) << "the range's ends are taken";

    QV::KGL::SliderControl::SliderControlEventData drag(QV::KGL::SliderControl::kEventDrag, nullptr, 0, 0.0f, 2.0f);
    EXPECT_TRUE(clock.onControlEvent(MixerMainClockForm::kPhaseDisplay, QV::KGL::SliderControl::kEventDrag, &drag));
    EXPECT_EQ(control(65).getValue(0), -32);
    for (int i = 0; i < 4; ++i)
        clock.onControlEvent(MixerMainClockForm::kPhaseDisplay, QV::KGL::SliderControl::kEventDrag, &drag);
    EXPECT_EQ(control(65).getValue(0), -128);
    clock.onControlEvent(MixerMainClockForm::kPhaseDisplay, QV::KGL::SliderControl::kEventDefaultReset, nullptr);
    EXPECT_EQ(control(66).getValue(0), 1);

    EXPECT_EQ(control(69).getValue(0), -2);
    click(clock, MixerMainClockForm::kTempoMasterButton, QV::UIA::kMousePress);
    EXPECT_EQ(control(69).getValue(0), -1);
    click(clock, MixerMainClockForm::kTempoMasterButton, QV::UIA::kMousePress);
    EXPECT_EQ(control(69).getValue(0), -2);
    control(69).setValue(0, 2);
    click(clock, MixerMainClockForm::kTempoMasterButton, QV::UIA::kMousePress);
    EXPECT_EQ(control(69).getValue(0), -1);
    window->update(false);
    EXPECT_EQ(get<QV::KGL::SwitchControl>(clock, MixerMainClockForm::kTempoMasterButton).getIndex(), 1u);
}

// The mouse as the window delivers it to the buttons the right button works: held, it acts
// until its release; on LOOP its release opens the loop-length menu. A left click on CUE toggles.
TEST_F(MixerFormsTest, TheRightButtonReachesEveryButtonThatAnswersIt)
{
    Base::GUI::MainWindow::ScreenSet set = window->getCurrentSet();
    set.showDecksCD = true;
    window->setScreenSet(set);
    window->update(false);
    const uint32_t id = nativeId(*window);
    auto centre = [](QV::KGL::Form& form, uint32_t button)
    {
        QV::GP::Rect r;
        form.getControlPosition(button, r);
        EXPECT_FALSE(r.isEmpty()) << "form " << form.getID() << " button " << button;
        QV::GP::Point at((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2);
        form.translatePointToWindow(at);
        return at;
    };
    auto mouse = [&](QV::KGL::Form& form, uint32_t button, uint8_t which, bool down)
    {
        const QV::GP::Point at = centre(form, button);
        pushMotion(id, at);
        pushButton(id, which, down, 1, at.x, at.y);
        pump();
        window->update(false);
    };
    Base::GUI::Deck::DisplayPhaseTempoBarForm& bar = *window->getDeckForm(0, 1)->getPhaseTempoBar();
    struct Row
    {
        QV::KGL::Form* form;
        uint32_t button;
        unsigned control, channel;
        int held, released;
    };
    const Row rows[] = {
        {&channel(0, 1), 300, 119, 1, 1, 0},                // CUE
        {&channel(0, 1), 301, 126, 1, 1, 0},                // CUE FX
        {&eq(0, 1).getThreeBandPage(), 103, 304, 1, 1, 0},  // KILL
        {&mixer(0, 0).getMasterSection(), 301, 48, 0, 1, 0}, // the master's CUE FX
        {&mixer(1, 1).getClockSection(), 30, 70, 0, 1, 0},  // SLAVE
        {&mixer(1, 1).getClockSection(), 32, 2052, 0, 1, 0}, // TICK
        {&bar, 823, 122, 1, 1, 0},                          // sync slave
        {&bar, 805, 110, 1, 132, 128},                      // fine bend up
        {&bar, 804, 110, 1, 124, 128},                      // fine bend down
        {&bar, 822, 405, 1, 1, 1},                          // time-stretch match, a toggle
    };
    for (const Row& r : rows)
    {
        const std::string where = "form " + std::to_string(r.form->getID()) + " button " + std::to_string(r.button);
        mouse(*r.form, r.button, plat::eButtonRight, true);
        EXPECT_EQ(control(r.control).getValue(r.channel), r.held) << where << " held";
        mouse(*r.form, r.button, plat::eButtonRight, false);
        EXPECT_EQ(control(r.control).getValue(r.channel), r.released) << where << " released";
    }

    // A left click on CUE keeps it on, and the button shows it.
    mouse(channel(0, 1), 300, plat::eButtonLeft, true);
    mouse(channel(0, 1), 300, plat::eButtonLeft, false);
    EXPECT_EQ(control(119).getValue(1), 1);
    EXPECT_EQ(get<QV::KGL::SwitchControl>(channel(0, 1), 300).getIndex(), 1u);

    // LOOP: the right button's release opens the menu and sets no loop.
    auto& loopBar = window->getDeckForm(0, 1)->getControlBar();
    mouse(loopBar, 304, plat::eButtonRight, true);
    EXPECT_FALSE(loopBar.getLoopMenu().isOpen());
    mouse(loopBar, 304, plat::eButtonRight, false);
    EXPECT_TRUE(loopBar.getLoopMenu().isOpen());
    EXPECT_EQ(control(2195).getValue(1), 0);
    loopBar.getLoopMenu().close(true);
}

// The BPM field as the user types into it through the window: a click or a double click selects
// its text, the digits and Return set the master tempo; a tempo outside 40 to 250 is refused
// under the number typed, not the field's clamped one.
TEST_F(MixerFormsTest, TheBPMFieldTakesATypedTempo)
{
    Base::GUI::MainWindow::ScreenSet set = window->getCurrentSet();
    set.showDecksCD = true;
    window->setScreenSet(set);
    window->update(false);
    MixerMainClockForm& clock = mixer(1, 1).getClockSection();
    const uint32_t id = nativeId(*window);
    QV::GP::Rect r;
    clock.getControlPosition(MixerMainClockForm::kBPMField, r);
    ASSERT_FALSE(r.isEmpty());
    QV::GP::Point at((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2);
    clock.translatePointToWindow(at);
    auto type = [&](const char* text, uint8_t clickCount)
    {
        pushMotion(id, at);
        for (uint8_t clicks = 1; clicks <= clickCount; ++clicks)
        {
            pushButton(id, plat::eButtonLeft, true, clicks, at.x, at.y);
            pushButton(id, plat::eButtonLeft, false, clicks, at.x, at.y);
        }
        pump();
        EXPECT_TRUE(app.charFilter) << "the typed digits would fire the key assignments";
        // Each digit as a keyboard gives it: its key, then its text.
        for (const char* c = text; *c != 0; ++c)
        {
            const char one[2] = {*c, 0};
            pushKey(id, *c == '0' ? plat::scan::eDigit0 : plat::scan::eDigit1 + (*c - '1'), 0);
            pushText(id, one);
            pump();
        }
        pushKey(id, plat::scan::eReturn, 0, true, false, plat::NamedKey::Return);
        pump();
        window->update(false);
    };
    auto& field = get<QV::KGL::ValueEditControl>(clock, MixerMainClockForm::kBPMField);
    type("128", 1);
    EXPECT_FLOAT_EQ(app.masterTempo, 128.0f);
    EXPECT_EQ(field.getText(), "128");
    EXPECT_EQ(app.charFilter, false) << "the keys are the shortcuts' again once the field is left";
    const int before = app.tempoSettings;
    LogLines log;
    type("3000", 2);
    EXPECT_EQ(app.tempoSettings, before) << "3000 BPM reached the application";
    EXPECT_FLOAT_EQ(app.masterTempo, 128.0f);
    EXPECT_EQ(field.getText(), "128");
    EXPECT_TRUE(std::any_of(log.m_lines.begin(), log.m_lines.end(),
                            [](const std::string& line) { return line.find("of 3000 BPM is outside 40 to 250") != std::string::npos; }));
}

TEST_F(MixerFormsTest, TheEffectPanelsFollowTheSelectedEffect)
{
    choose(fx(0, 1), 3, fx(0, 1).getFXMenu(), 2);
    EXPECT_EQ(control(256).getValue(1), 2);
    window->update(false);
    ChannelFXForm& panel = fx(0, 1);
    EXPECT_EQ(get<QV::KGL::LabelControl>(panel, 2).getText(), "Delay");
    EXPECT_FALSE(get<QV::KGL::SliderControl>(panel, 101).isVisible());
    const std::pair<uint32_t, const char*> knobs[] = {{100, "Width"}, {120, "Mid"}, {130, "Amt"}};
    for (const auto& [id, label] : knobs)
    {
        EXPECT_TRUE(get<QV::KGL::SliderControl>(panel, id).isVisible()) << id;
        EXPECT_EQ(get<QV::KGL::SliderControl>(panel, id).getLabelText(), label);
    }
    EXPECT_STREQ(get<QV::KGL::SwitchControl>(panel, 301).getText(), "Tap");
    EXPECT_STREQ(get<QV::KGL::SwitchControl>(panel, 300).getText(), "On");

    // Choosing the effect already selected leaves the control untouched.
    control(256).testAndClearDirty(1, 0xFFFFFFFF);
    choose(fx(1, 1), 3, fx(1, 1).getFXMenu(), 2);
    EXPECT_EQ(control(256).getDirtyMask(1), 0u);

    // "Filter X6": knob 1 shows, and its "Mode" button turns knob 3 into "Width".
    write(256, 0, 0);
    EXPECT_TRUE(get<QV::KGL::SliderControl>(fx(0, 0), 101).isVisible());
    EXPECT_EQ(get<QV::KGL::SliderControl>(fx(0, 0), 120).getLabelText(), "High");
    write(266, 0, 1);
    EXPECT_EQ(get<QV::KGL::SliderControl>(fx(0, 0), 120).getLabelText(), "Width");
    write(266, 0, 0);
    EXPECT_EQ(get<QV::KGL::SliderControl>(fx(0, 0), 120).getLabelText(), "High");

    // The master panel: no button 2 with "Filter X6".
    write(32, 0, 0);
    MixerMainEffectForm& master = mixer(0, 0).getMasterSection();
    EXPECT_FALSE(get<QV::KGL::SwitchControl>(master, 302).isVisible());
    EXPECT_TRUE(get<QV::KGL::SliderControl>(master, 100).isVisible());
    write(32, 0, 3);
    EXPECT_EQ(get<QV::KGL::LabelControl>(master, 2).getText(), "Reverb");
    EXPECT_STREQ(get<QV::KGL::SwitchControl>(master, 302).getText(), "Put");
}

TEST_F(MixerFormsTest, FormsLeaveTheirControlsWhenTheyGoAndRefuseIncompleteResources)
{
    const size_t before = control(102).getSinkCount();
    {
        ChannelForm strip;
        strip.setResourceManager(&app.resources);
        ASSERT_TRUE(strip.createAndInit(28, &app, FormListener::eDisplayBig, 0));
        EXPECT_GT(control(102).getSinkCount(), before);
    }
    EXPECT_EQ(control(102).getSinkCount(), before);
    window->update(false);

    // A master section without its crossfader and a mixer without its section control: each is
    // refused with a line that names what is missing.
    LogLines log;
    MixerMainEffectForm master;
    master.setResourceManager(&app.resources);
    EXPECT_FALSE(master.createAndInit(72, &app, FormListener::eDisplayBig));
    MixerMainForm frame;
    frame.setResourceManager(&app.resources);
    EXPECT_FALSE(frame.createAndInit(28, &app, FormListener::eDisplayBig, 0));
    auto logged = [&](const std::string& text)
    { return std::any_of(log.m_lines.begin(), log.m_lines.end(), [&](const std::string& line) { return line.find(text) != std::string::npos; }); };
    EXPECT_TRUE(logged("form 72 lacks its crossfader (control 6)"));
    EXPECT_TRUE(logged("form 28 lacks its section control"));
}

// Every knob and fader takes its style's slider look (the look's offset) in a rectangle of the
// look's size; no two controls of a mixer form overlap (the BPM field sits in its frame), none
// leaves its form and all stand on the grid; a small knob's label ends before its knob.
TEST_F(MixerFormsTest, KnobsAndFadersTakeTheirLooksAndNoControlsOverlap)
{
    using QV::GP::Point;
    // Offset of a look, and the sizes its sliders are laid out in.
    const std::pair<Point, std::vector<Point>> looks[] = {
        {{10, 11}, {{48, 44}}},           // big knobs
        {{25, 0}, {{48, 20}}},            // small knobs, the label left of the knob
        {{28, 0}, {{48, 20}}},            // small EQ knobs, at their rectangle's right edge
        {{40, 0}, {{60, 20}}},            // the small master knob, in a wider rectangle
        {{15, 5}, {{58, 153}, {58, 105}}}, // channel faders, their step buttons beside the strip
        {{0, 0}, {{176, 40}}},            // big crossfader, its step buttons below it
        {{0, 1}, {{160, 24}}},            // small crossfader
    };
    for (int style = 0; style < 2; ++style)
    {
        QV::KGL::Form* forms[] = {&channel(style, 0), &eq(style, 0), &eq(style, 0).getThreeBandPage(),
                                  &eq(style, 0).getFourBandPage(), &fx(style, 0), &mixer(style, 0).getMasterSection(),
                                  &mixer(style, 1).getClockSection()};
        for (QV::KGL::Form* form : forms)
        {
            const QV::GP::Rect whole(0, 0, form->getSize().x, form->getSize().y);
            const std::vector<QV::KGL::Control*>& controls = form->getControls();
            for (size_t i = 0; i < controls.size(); ++i)
            {
                const QV::GP::Rect& r = controls[i]->getRect();
                const std::string where = "form " + std::to_string(form->getID()) + " control " +
                                          std::to_string(controls[i]->getID());
                EXPECT_TRUE(whole.encloses(r)) << where;
                // On the skin's 4-pixel grid, but for the meters and level bars, whose pictures
                // give their sizes and which stand beside the fader's strip, and the channel fader,
                // centred on its strip.
                if (dynamic_cast<QV::KGL::LevelMonitorControl*>(controls[i]) == nullptr &&
                    dynamic_cast<LevelMeterClipControl*>(controls[i]) == nullptr &&
                    controls[i]->getID() != ChannelForm::kVolumeFader)
                {
                    EXPECT_TRUE(r.left() % 4 == 0 && r.top() % 4 == 0 && r.width() % 4 == 0 && r.height() % 4 == 0)
                        << where << " is off the grid at " << r.left() << "," << r.top() << " " << r.width() << "x"
                        << r.height();
                }
                for (size_t j = i + 1; j < controls.size(); ++j)
                {
                    const uint32_t a = controls[i]->getID(), b = controls[j]->getID();
                    if (!((a == 91 && b == 5) || (a == 5 && b == 91)))
                    {
                        EXPECT_FALSE(r.overlaps(controls[j]->getRect())) << where << " and " << b;
                    }
                }
                // The phase display is the one slider drawn by the toolkit itself.
                auto* slider = dynamic_cast<QV::KGL::SliderControl*>(controls[i]);
                if (slider == nullptr || controls[i]->getID() == MixerMainClockForm::kPhaseDisplay)
                    continue;
                EXPECT_TRUE(slider->m_bResolutionMenuEnabled) << where << " has no look";
                bool fits = false;
                for (const auto& [offset, sizes] : looks)
                    if (slider->getAnimationOffset() == offset)
                        for (const Point& size : sizes)
                            fits = fits || (r.width() == size.x && r.height() == size.y);
                EXPECT_TRUE(fits) << where << " is " << r.width() << "x" << r.height();
                // A label left of a small knob ends, its letters' side bearings included, where the
                // knob's picture starts at the latest (the knob's ring starts a pixel inside it).
                const std::string& label = slider->getLabelText();
                if (slider->getLabelHorzAlignment() == QV::KGL::eAlignLeft && !label.empty())
                {
                    ASSERT_NE(slider->getLabelFont(), nullptr) << where;
                    const int32_t width = slider->getLabelFont()->getStringWidth(label.c_str(), int32_t(label.size()));
                    EXPECT_GT(width, 0) << where;
                    EXPECT_LE(slider->getLabelTextBorderLeft() + width, slider->getAnimationOffset().x)
                        << where << " \"" << label << "\" is " << width << " wide";
                }
            }
        }
    }
    // The level bars and PFL meters run the length of the fader's strip.
    for (int style = 0; style < 2; ++style)
    {
        auto& fader = get<QV::KGL::SliderControl>(channel(style, 0), ChannelForm::kVolumeFader);
        const QV::GP::Rect& strip = fader.getRect();
        for (uint32_t id : {6u, 7u, 8u, 9u})
        {
            const QV::GP::Rect& bar = channel(style, 0).getControl(id)->getRect();
            EXPECT_EQ(bar.top(), strip.top() + fader.getAnimationOffset().y) << style << " " << id;
            EXPECT_EQ(bar.bottom(), strip.bottom()) << style << " " << id;
        }
    }
    EXPECT_EQ(get<QV::KGL::SliderControl>(channel(0, 0), ChannelForm::kGainKnob).getAnimationOffset(), Point(10, 11));
    EXPECT_EQ(get<QV::KGL::SliderControl>(eq(1, 0).getThreeBandPage(), 101).getAnimationOffset(), Point(28, 0));
    EXPECT_EQ(get<QV::KGL::SliderControl>(mixer(1, 0).getMasterSection(), MixerMainEffectForm::kMasterKnob)
                  .getAnimationOffset(),
              Point(40, 0));
}

// A sink ahead of an effect panel on its selector closes the panel during a window update, as a
// window that closes a panel from its own reaction does: the pass goes on without calling the
// panel (under AddressSanitizer a call would be a use after free), and the next pass too.
TEST_F(MixerFormsTest, AnEffectPanelClosedDuringANotificationPassIsNotCalledAgain)
{
    struct Closer : ControlSink
    {
        std::unique_ptr<ChannelFXForm> panel;
        int calls = 0;
        void onControlValueChanged(Control*, int) override
        {
            ++calls;
            panel.reset();
        }
    };
    Closer closer;
    control(256).addCallbackSink(&closer, 2, 0);
    closer.panel = std::make_unique<ChannelFXForm>();
    closer.panel->setResourceManager(&app.resources);
    ASSERT_TRUE(closer.panel->createAndInit(27, &app, FormListener::eDisplayBig, 0));
    const size_t withPanel = control(256).getSinkCount();
    write(256, 0, 2);
    EXPECT_EQ(closer.panel, nullptr);
    EXPECT_EQ(control(256).getSinkCount(), withPanel - 1);
    write(256, 0, 3);
    EXPECT_EQ(closer.calls, 2);
    EXPECT_EQ(get<QV::KGL::LabelControl>(fx(0, 0), 2).getText(), "Reverb") << "the window's own panel still follows";
    control(256).removeCallbackSink(&closer);
}

} // namespace

namespace
{

// An effect picked from a panel's menu with the mouse, then its On button clicked, through the
// window: the click reaches On and leaves the menu shut. The master panel sits in a form inside
// the mixer's form, so the menu's capture must be taken from its selector two forms down.
TEST_F(MixerFormsTest, TheOnButtonTakesTheClickAfterAnEffectIsPicked)
{
    window->update(false);
    const uint32_t id = nativeId(*window);
    auto centre = [&](QV::KGL::Form& form, uint32_t control)
    {
        QV::GP::Rect r;
        form.getControlPosition(control, r);
        QV::GP::Point at((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2);
        form.translatePointToWindow(at);
        return at;
    };
    auto clickAt = [&](QV::GP::Point at)
    {
        pushMotion(id, at);
        pushButton(id, plat::eButtonLeft, true, 1, at.x, at.y);
        pushButton(id, plat::eButtonLeft, false, 1, at.x, at.y);
        pump();
        window->update(false);
    };
    struct Case
    {
        const char* name;
        QV::KGL::Form* panel;
        QV::KGL::PopupMenu* menu;
        uint32_t selector;
        unsigned select;
        unsigned on;
    };
    MixerMainEffectForm& master = mixer(0, 0).getMasterSection();
    const Case cases[] = {{"the master", &master, &master.getFXMenu(), 4, 32, 40},
                          {"deck A", &fx(0, 0), &fx(0, 0).getFXMenu(), 3, 256, 267}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const QV::GP::Point selector = centre(*c.panel, c.selector);
        clickAt(selector);
        ASSERT_TRUE(c.menu->isOpen());
        // The menu opens under its button; its second entry, "Filter:92", lies 15 pixels below the first.
        clickAt(QV::GP::Point(selector.x, selector.y + 19 + 15));
        EXPECT_FALSE(c.menu->isOpen());
        EXPECT_EQ(control(c.select).getValue(0), 1);
        clickAt(centre(*c.panel, 300));
        EXPECT_FALSE(c.menu->isOpen()) << "the click on On opened the menu again";
        EXPECT_EQ(control(c.on).getValue(0), 1) << "On is not on";
        EXPECT_EQ(control(c.select).getValue(0), 1);
    }
}

} // namespace
