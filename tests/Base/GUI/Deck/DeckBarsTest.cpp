// The bars of a deck: the control bar's buttons, loop menu and layout, the phase/tempo bar's bend,
// sync, master and phase nudges, the move bar, and a form resource without its required controls.
#include "DeckFixture.h"

#include "Base/GUI/Deck/DisplayMoveBarForm.h"
#include "Base/GUI/Deck/DisplayPhaseTempoBarForm.h"
#include "kgl/src/Menus/PopupMenu_KGL.h"
#include "tests/support/LogLines.h"

using namespace decktest;
using Base::GUI::Deck::DeckControlBarFormBase;
using Base::GUI::Deck::DisplayPhaseTempoBarForm;
using QV::UIA::kMouseLeft;
using QV::UIA::kMousePress;
using QV::UIA::kMouseRelease;
using QV::UIA::kMouseRight;

namespace
{

// A press or release on a switch as the switch reports it.
bool pressOn(QV::KGL::ControlListener& form, uint32_t id, uint32_t which, uint32_t action, uint32_t modifiers = 0)
{
    QV::UIA::MouseButtonEventData mouse;
    mouse.m_uButton = which;
    mouse.m_uAction = action;
    mouse.m_uModifiers = modifiers;
    QV::KGL::ControlEventData event(QV::UIA::kEventMouseButton, &mouse);
    return form.onControlEvent(id, QV::KGL::kControlEventValueChanged, &event);
}

} // namespace

TEST_F(DeckFormTest, TheControlBarFillsItsWidthAndChoosesLoopLengths)
{
    DeckForm& form = makeForm();
    auto& bar = form.getControlBar();
    ASSERT_TRUE(bar.isInitialized());
    bar.resize(QV::GP::Point(301, bar.getSize().y));
    std::vector<int> edges;
    for (unsigned i = 0; i < 5; ++i)
        edges.push_back(bar.getControl(bar.getControlBarButtonID(i))->getRect().left());
    edges.push_back(bar.getControl(bar.getControlBarButtonID(4))->getRect().right());
    EXPECT_EQ(edges, (std::vector<int>{0, 60, 120, 180, 240, 301}));

    auto* loop = dynamic_cast<QV::KGL::SwitchControlEx*>(bar.getControl(DeckControlBarFormBase::kLoop));
    ASSERT_NE(loop, nullptr);
    EXPECT_EQ(loop->getIconIndex(), 20) << "the default loop of 4 beats";
    control(engine::AppDeckLoopLength).setValue(0, 5);
    bar.updateLoopButton();
    EXPECT_EQ(loop->getIconIndex(), -1);
    struct Row
    {
        int index;
        const char* text;
        int eighths, icon;
    };
    for (const Row& r : {Row{0, "1/8", 1, 6}, Row{4, "3/2", 12, 14}, Row{12, "32", 256, 30}})
    {
        EXPECT_STREQ(bar.getLoopMenu().getEntry(r.index)->text.c_str(), r.text);
        QV::KGL::PopupMenuEventData chosen(QV::KGL::kControlEventValueChanged, nullptr, r.index, &bar.getLoopMenu());
        EXPECT_TRUE(bar.onControlEvent(DeckControlBarFormBase::kLoopMenu, QV::KGL::kControlEventValueChanged, &chosen));
        EXPECT_EQ(value(engine::AppDeckLoopLength), r.eighths);
        EXPECT_EQ(value(engine::DeckCueSetBeatLoop), r.eighths);
        EXPECT_EQ(loop->getIconIndex(), r.icon);
    }
    // Left press triggers the loop; the right button opens the menu on release, never the loop.
    pressOn(bar, DeckControlBarFormBase::kLoop, kMouseRight, kMousePress);
    pressOn(bar, DeckControlBarFormBase::kLoop, kMouseRight, kMouseRelease);
    EXPECT_EQ(value(engine::AppDeckLoop), 0);
    // The open menu marks the deck's length, "32" as last chosen, and no other.
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(bar.getLoopMenu().getState(i), i == 12 ? 1 : 2) << i;
    bar.getLoopMenu().close(true);
    pressOn(bar, DeckControlBarFormBase::kLoop, kMouseLeft, kMousePress);
    EXPECT_EQ(value(engine::AppDeckLoop), 1);
    pressOn(bar, DeckControlBarFormBase::kCueSet, kMouseLeft, kMousePress);
    EXPECT_EQ(value(engine::DeckCueSet), 1);
}

TEST_F(DeckFormTest, BendButtonsFollowTheTableAndAReleaseCentresBoth)
{
    DeckForm& form = makeForm();
    DisplayPhaseTempoBarForm* bar = form.getPhaseTempoBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isBound());
    struct Case
    {
        uint32_t id;
        bool keyLock, right, shift;
        unsigned control;
        int value;
    };
    const unsigned tempoBend = engine::DeckTempoBend, pitchBend = engine::DeckPitchBend;
    const Case cases[] = {
        {804, true, false, false, tempoBend, 124}, {804, true, true, false, tempoBend, 127},
        {804, false, false, false, pitchBend, 112}, {804, false, false, true, pitchBend, 124},
        {805, true, false, false, tempoBend, 132},  {805, true, false, true, tempoBend, 129},
        {805, false, false, false, pitchBend, 144}, {805, false, true, false, pitchBend, 132},
    };
    for (const Case& c : cases)
    {
        control(engine::DeckTimeStretchOn).setValue(0, c.keyLock ? 1 : 0);
        pressOn(*bar, c.id, c.right ? kMouseRight : kMouseLeft, kMousePress, c.shift ? QV::UIA::kModShift : 0);
        EXPECT_EQ(value(c.control), c.value) << c.id << c.keyLock << c.right << c.shift;
        pressOn(*bar, c.id, c.right ? kMouseRight : kMouseLeft, kMouseRelease);
        EXPECT_EQ(value(c.control), 128);
    }
    // Key lock switched on while bend down is held: the release still centres the pitch bend.
    control(engine::DeckTimeStretchOn).setValue(0, 0);
    pressOn(*bar, 804, kMouseLeft, kMousePress);
    control(engine::DeckTimeStretchOn).setValue(0, 1);
    pressOn(*bar, 804, kMouseLeft, kMouseRelease);
    EXPECT_EQ(value(pitchBend), 128);
    EXPECT_EQ(value(tempoBend), 128);
    // The buttons light by the sum of both bends.
    control(pitchBend).setValue(0, 112);
    bar->update(false);
    EXPECT_EQ(dynamic_cast<QV::KGL::SwitchControl*>(bar->getControl(804))->getIndex(), 1u);
    EXPECT_EQ(dynamic_cast<QV::KGL::SwitchControl*>(bar->getControl(805))->getIndex(), 0u);
}

TEST_F(DeckFormTest, SyncMasterAndPhaseNudges)
{
    DeckForm& form = makeForm();
    DisplayPhaseTempoBarForm* bar = form.getPhaseTempoBar();
    ASSERT_NE(bar, nullptr);
    auto* sync = dynamic_cast<QV::KGL::SwitchControl*>(bar->getControl(806));
    // A stopped deck arms and disarms the sync start.
    pressOn(*bar, 806, kMouseLeft, kMousePress);
    bar->update(false);
    EXPECT_EQ(value(engine::AppDeckTempoSyncStart), 1);
    EXPECT_EQ(sync->getIndex(), 1u);
    pressOn(*bar, 806, kMouseLeft, kMouseRelease);
    pressOn(*bar, 806, kMouseLeft, kMousePress);
    bar->update(false);
    EXPECT_EQ(sync->getIndex(), 0u);
    pressOn(*bar, 806, kMouseLeft, kMouseRelease);
    // A playing deck holds tempo sync only while pressed.
    control(engine::DeckPlayPause).setValue(0, 1);
    pressOn(*bar, 806, kMouseLeft, kMousePress);
    EXPECT_EQ(value(engine::DeckTempoSync), 1);
    pressOn(*bar, 806, kMouseLeft, kMouseRelease);
    EXPECT_EQ(value(engine::DeckTempoSync), 0);
    // The sync button needs a known tempo.
    app.deckA.quality = 0.0f;
    bar->update(false);
    EXPECT_FALSE(sync->isEnabled());

    pressOn(*bar, 821, kMouseLeft, kMousePress);
    EXPECT_EQ(value(engine::MasterTempoSelect), 0);
    pressOn(*bar, 821, kMouseLeft, kMousePress);
    EXPECT_EQ(value(engine::MasterTempoSelect), -2);

    QV::KGL::SliderControl::SliderControlEventData drag(QV::KGL::SliderControl::kEventDrag, nullptr, 0, 0.5f, 0.0f);
    EXPECT_TRUE(bar->onControlEvent(3001, QV::KGL::SliderControl::kEventDrag, &drag));
    EXPECT_EQ(value(engine::AppDeckJumpBeatsFine), -16);
    QV::KGL::SliderControl::SliderControlEventData back(QV::KGL::SliderControl::kEventDrag, nullptr, 0, -0.5f, 0.0f);
    bar->onControlEvent(3001, QV::KGL::SliderControl::kEventDrag, &back);
    EXPECT_EQ(value(engine::AppDeckJumpBeatsFine), 0);
    QV::KGL::SliderControl::SliderControlEventData reset(QV::KGL::SliderControl::kEventDefaultReset, nullptr, 0, 0, 0);
    EXPECT_TRUE(bar->onControlEvent(3001, QV::KGL::SliderControl::kEventDefaultReset, &reset));
    EXPECT_EQ(value(engine::DeckSyncTrigger), 1);

    // The tempo slider's text in the big style.
    control(engine::DeckTempo).setValue(0, 65536);
    bar->onControlValueChanged(&control(engine::DeckTempo), 0);
    EXPECT_EQ(dynamic_cast<QV::KGL::SliderControl*>(bar->getControl(3000))->getLabelText(), " +8.00%");
}

TEST_F(DeckFormTest, MoveBarStepsAndRepeatedPresses)
{
    Base::GUI::Deck::DisplayMoveBarForm bar;
    bar.setData(&app, 0);
    struct Case
    {
        int scale;
        std::array<int, 6> steps;
    };
    for (const Case& c : {Case{32, {-128, -64, -32, 32, 64, 128}}, Case{128, {-1024, -256, -128, 128, 256, 1024}}})
    {
        bar.setMoveStepScale(c.scale);
        EXPECT_EQ(bar.getMoveSteps(), c.steps) << c.scale;
    }
    for (int press = 0; press < 2; ++press)
    {
        control(engine::AppDeckJumpBeatsFine).testAndClearDirty(0, Control::eDirtyAll);
        QV::KGL::ControlEventData event;
        EXPECT_TRUE(bar.onControlEvent(6, QV::KGL::kControlEventValueChanged, &event));
        EXPECT_EQ(value(engine::AppDeckJumpBeatsFine), 1024);
        EXPECT_TRUE(control(engine::AppDeckJumpBeatsFine).isDirty(0, Control::eDirtyEngine)) << press;
    }
}

TEST_F(DeckFormTest, AFormWithoutItsRequiredControlsIsRefusedWithALogLine)
{
    // The small form lacks the big style's second title (9).
    DeckForm form;
    form.setResourceManager(&app.resources);
    ASSERT_TRUE(form.createAndInit(&app, 32, Base::GUI::Deck::eDisplayModeBig, 0));
    LogLines log;
    EXPECT_FALSE(form.reloadForm());
    ASSERT_EQ(log.m_lines.size(), 1u);
    EXPECT_NE(log.m_lines[0].find("lacks its control 9"), std::string::npos) << log.m_lines[0];
    EXPECT_FALSE(form.isBound());
    form.update(true);
    form.onWaveDisplayMouseButton(button(10, kMouseLeft, kMousePress));
}

// The deck goes from its skin width down to what a 1280-pixel window leaves it and back: the bar
// keeps the deck's width less its margins, and every button stays whole inside it.
TEST_F(DeckFormTest, ThePhaseTempoBarFitsEveryDeckWidth)
{
    DeckForm& form = makeForm();
    // As the main window's rows hold it: any width down to one pixel.
    form.setResizable(true, QV::GP::Point(1, form.getSize().y));
    DisplayPhaseTempoBarForm* bar = form.getPhaseTempoBar();
    ASSERT_NE(bar, nullptr);
    const uint32_t order[] = {DisplayPhaseTempoBarForm::kBendDown, DisplayPhaseTempoBarForm::kBendUp,
                              DisplayPhaseTempoBarForm::kPhaseMeter, DisplayPhaseTempoBarForm::kTempoSlider,
                              DisplayPhaseTempoBarForm::kSync, DisplayPhaseTempoBarForm::kSyncSlave,
                              DisplayPhaseTempoBarForm::kMaster, DisplayPhaseTempoBarForm::kKeyLock};
    // Through a width the bar cannot take (below its minimum) on the way, as a window shown
    // small first does.
    for (int width : {480, 120, 302, 420, 480, 296})
    {
        SCOPED_TRACE(width);
        form.resize(QV::GP::Point(width, form.getSize().y));
        const int deckWidth = form.getSize().x;
        EXPECT_EQ(bar->getSize().x, std::max(deckWidth - 16, 240));
        const bool wide = deckWidth >= 480;
        EXPECT_EQ(bar->getControl(DisplayPhaseTempoBarForm::kTempoSlider)->isVisible(), wide);
        int right = 0;
        for (uint32_t id : order)
        {
            const QV::KGL::Control* c = bar->getControl(id);
            if (!c->isVisible())
                continue;
            const QV::GP::Rect& r = c->getRect();
            EXPECT_GE(r.left(), right) << id << " overlaps its neighbour";
            EXPECT_GE(r.width(), id == DisplayPhaseTempoBarForm::kPhaseMeter ? 40 : 24) << id;
            right = r.right();
        }
        EXPECT_LE(right, bar->getSize().x);
    }
    // At the skin's width the bar is the skin's design.
    form.resize(QV::GP::Point(480, form.getSize().y));
    EXPECT_EQ(bar->getControl(DisplayPhaseTempoBarForm::kPhaseMeter)->getRect(), QV::GP::Rect(64, 8, 164, 24));
    EXPECT_EQ(bar->getControl(DisplayPhaseTempoBarForm::kKeyLock)->getRect(), QV::GP::Rect(424, 4, 464, 28));
}

// The title never gets narrower as the deck gets wider (the pitch fader hidden widens it): the
// first info column shows only where the title keeps room for a name beside it.
TEST_F(DeckFormTest, AWiderDeckNeverNarrowsItsTitle)
{
    DeckForm& form = makeForm();
    form.setResizable(true, QV::GP::Point(1, form.getSize().y));
    int last = 0;
    for (int width : {296, 300, 322, 360, 420, 480})
    {
        SCOPED_TRACE(width);
        form.resize(QV::GP::Point(width, form.getSize().y));
        const int title = form.getControl(DeckForm::kTitle1)->getRect().width();
        EXPECT_GE(title, std::min(last, 180)) << "the title got narrower";
        EXPECT_GE(title, 100);
        last = title;
    }
    EXPECT_TRUE(form.getControl(DeckForm::kInfoFirst)->isVisible()) << "the skin's width shows every column";
}

// A deck whose pitch fader the layout hides keeps a whole tempo knob in its bar, big or small, at
// every width its row gives it; with the pitch fader back the knob gives way to the phase meter.
TEST_F(DeckFormTest, ADeckWithoutItsPitchFaderKeepsAWholeTempoKnob)
{
    using Base::GUI::Deck::eDisplayModeBig;
    using Base::GUI::Deck::eDisplayModeSmall;
    struct Case
    {
        Base::GUI::Deck::eDisplayMode mode;
        int leastKnob;
        std::vector<int> widths;
    };
    const Case cases[] = {{eDisplayModeBig, 48, {480, 420, 302, 296}},
                          {eDisplayModeSmall, 92, {480, 400, 320}}};
    const uint32_t order[] = {DisplayPhaseTempoBarForm::kBendDown,   DisplayPhaseTempoBarForm::kBendUp,
                              DisplayPhaseTempoBarForm::kPhaseMeter, DisplayPhaseTempoBarForm::kTempoSlider,
                              DisplayPhaseTempoBarForm::kSync,       DisplayPhaseTempoBarForm::kSyncSlave,
                              DisplayPhaseTempoBarForm::kMaster,     DisplayPhaseTempoBarForm::kKeyLock};
    for (const Case& c : cases)
    {
        DeckForm& form = makeForm(c.mode);
        form.setResizable(true, QV::GP::Point(1, form.getSize().y));
        DisplayPhaseTempoBarForm* bar = form.getPhaseTempoBar();
        ASSERT_NE(bar, nullptr) << "style " << c.mode;
        ASSERT_TRUE(bar->isBound());
        const QV::KGL::Control* knob = bar->getControl(DisplayPhaseTempoBarForm::kTempoSlider);
        const QV::KGL::Control* phase = bar->getControl(DisplayPhaseTempoBarForm::kPhaseMeter);
        for (int width : c.widths)
        {
            SCOPED_TRACE(testing::Message() << "style " << c.mode << ", width " << width);
            form.resize(QV::GP::Point(width, form.getSize().y));
            form.showTempoKnob(true);
            EXPECT_TRUE(knob->isVisible() && knob->isEnabled());
            EXPECT_GE(knob->getRect().width(), c.leastKnob);
            if (c.mode == eDisplayModeBig)
            {
                // The design's 96-pixel scale needs its 124 pixels; a narrower knob is the small
                // rotary knob, whole inside it, without the tempo written over it.
                const auto* slider = static_cast<const QV::KGL::SliderControl*>(knob);
                const bool narrowed = knob->getRect().width() < 124;
                EXPECT_TRUE(slider->getAnimationOffset() == (narrowed ? QV::GP::Point(25, 0) : QV::GP::Point(14, 15)));
                EXPECT_EQ(slider->getLabelText().empty(), narrowed);
            }
            int right = 0;
            for (uint32_t id : order)
            {
                const QV::GP::Rect& r = bar->getControl(id)->getRect();
                EXPECT_GE(r.left(), right) << id << " overlaps its neighbour";
                EXPECT_GE(r.width(), id == DisplayPhaseTempoBarForm::kPhaseMeter ? 40 : 20) << id;
                right = r.right();
            }
            EXPECT_LE(right, bar->getSize().x);
            const int phaseWithKnob = phase->getRect().width();
            form.showTempoKnob(false);
            EXPECT_FALSE(knob->isVisible() || knob->isEnabled());
            EXPECT_GT(phase->getRect().width(), phaseWithKnob);
        }
    }
}
