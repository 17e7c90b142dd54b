// The panel kinds headless: what each shows of its application controls and what a click on it
// writes.
#include "PanelsFixture.h"

#include "Base/GUI/Panels/DetailFormChannel.h"
#include "Base/GUI/Panels/DetailFormKey.h"
#include "Base/GUI/Panels/DetailFormMode.h"

using namespace panelstest;
using Base::GUI::Panels::DetailFormBase;
using Base::GUI::Panels::DetailFormMode;

// Drives single panels through the two directions they work in. One way, a test writes an
// application control, lets an update or a sink pass run, and reads the panel's buttons, knob or
// text. The other way, it hands the panel a control event as a click would and reads the value
// written to the application control. The controls have to exist before the panel is added, and
// panels that belong to a deck are pointed at one with setDeckMode, after which only that deck's
// index of each control counts.
TEST_F(PanelsTest, TheModePanelShowsAndSetsTheMouseMode)
{
    // The mode runs from 0 to 2 and starts at 0, so the first of the three buttons is lit at once.
    app.controls.createControl(String(L"Window Deck Mode Select"), DetailFormMode::kWindowDeckModeSelect, 1, 6, 0, 2, 0);
    DetailFormBase* mode = makeDetails().addFormToPage(0, String(L"Mode"), nullptr);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(buttonIndexes(*mode, 30, 3), "100");
    // A change made elsewhere shows at the next update.
    app.controls.getControlByID(DetailFormMode::kWindowDeckModeSelect)->setValue(0, 2);
    // The write alone changes nothing on the panel; its buttons still stand for mode 0.
    EXPECT_EQ(buttonIndexes(*mode, 30, 3), "100");
    details->update(false);
    EXPECT_EQ(buttonIndexes(*mode, 30, 3), "001");
    // Buttons 30 to 32 stand for modes 0 to 2, so an event from 31 writes 1. The button's own
    // index is not set first: its number alone decides the mode. The buttons follow within the
    // event, without another update.
    mode->onControlEvent(31, QV::KGL::kControlEventValueChanged, nullptr);
    EXPECT_EQ(app.controls.getControlByID(DetailFormMode::kWindowDeckModeSelect)->getValue(0), 1);
    EXPECT_EQ(buttonIndexes(*mode, 30, 3), "010");
}

TEST_F(PanelsTest, TheChannelPanelSwitchesItsDecksStripAndCrossfaderSide)
{
    using Base::GUI::Panels::DetailFormChannel;
    // These four are on/off switches with one value for each of the four decks, all starting off.
    for (auto [id, name] : {std::pair{DetailFormChannel::kDeckPunchIn, L"Deck Punch In"},
                            std::pair{DetailFormChannel::kDeckGainAuto, L"Deck Gain Auto"},
                            std::pair{DetailFormChannel::kDeckInputSelect, L"Deck Input Select"},
                            std::pair{DetailFormChannel::kDeckMicTalkOver, L"Deck Mic Talk Over"}})
        app.controls.createControl(String(name), id, 4, 1, 0, 1, 0);
    // The side is -1 for left, 0 for none and 1 for right.
    app.controls.createControl(String(L"Deck X-Fader Assign"), DetailFormChannel::kDeckXFaderAssign, 4, 3, -1, 1, 0);
    DetailFormBase* channel = makeDetails().addFormToPage(0, String(L"Channel"), nullptr);
    ASSERT_NE(channel, nullptr);
    channel->setDeckMode(3); // deck C
    Control& assign = *app.controls.getControlByID(DetailFormChannel::kDeckXFaderAssign);

    // The side buttons: pressing the unlit side moves there, pressing the lit side returns to none.
    struct Press
    {
        uint32_t button;
        int side;
        const char* lit;
    };
    // The steps build on each other. From none, right gives 1; left then moves straight to -1
    // without stopping at none; left again finds its side lit and gives 0.
    for (const Press& p : {Press{DetailFormChannel::kSideRight, 1, "01"}, Press{DetailFormChannel::kSideLeft, -1, "10"},
                           Press{DetailFormChannel::kSideLeft, 0, "00"}})
    {
        channel->onControlEvent(p.button, QV::KGL::kControlEventValueChanged, nullptr);
        // Mode 3 is deck C, which is index 2 in the control.
        EXPECT_EQ(assign.getValue(2), p.side);
        EXPECT_EQ(assign.getValue(1), 0) << "only the panel's deck";
        // The left button has the lower number, so it is the first digit: "10" is left and "01" is
        // right.
        EXPECT_EQ(buttonIndexes(*channel, DetailFormChannel::kSideLeft, 2), p.lit);
    }
    // A change made elsewhere shows after the window's sink pass for handlers.
    assign.setValue(2, 1);
    // A press shows on the buttons at once, but a write from outside the panel needs this pass.
    app.controls.processControlSinks(2, Control::eDirtySinkClass2);
    EXPECT_EQ(buttonIndexes(*channel, DetailFormChannel::kSideLeft, 2), "01");

    // Talk-over works only while the input is selected.
    Control& input = *app.controls.getControlByID(DetailFormChannel::kDeckInputSelect);
    input.setValue(2, 0);
    app.controls.processControlSinks(2, Control::eDirtySinkClass2);
    EXPECT_FALSE(channel->getControlEnable(DetailFormChannel::kTalkOver));
    // Only the input changes here, so the button's change from disabled to enabled comes from the
    // input alone.
    input.setValue(2, 1);
    app.controls.processControlSinks(2, Control::eDirtySinkClass2);
    EXPECT_TRUE(channel->getControlEnable(DetailFormChannel::kTalkOver));
    // The switch shows its control through the handler.
    EXPECT_EQ(buttonIndexes(*channel, DetailFormChannel::kInputSelect, 1), "1");
}

TEST(KeyPanelText, TheShiftReadsInSemitones)
{
    using Base::GUI::Panels::DetailFormKey;
    // The middle, 32768, is a pitch ratio of 1. The upper half runs linearly to 2 and the lower
    // half down to 0.5, and the text is 12 times the base-2 logarithm of the ratio. So 49152 is
    // 1.5 and reads +7.02, while 16384 is 0.75 and reads -4.98. A shift that rounds to zero, as
    // for 32769, carries no sign, and values outside 0 to 65536 read as dashes.
    const std::pair<int, const char*> cases[] = {{32768, "0.00"},   {65536, "+12.00"}, {0, "-12.00"},
                                                 {49152, "+7.02"},  {16384, "-4.98"},  {32769, "0.00"},
                                                 {70000, "---"},    {-1, "---"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(DetailFormKey::keyText(value), text) << value;
}

TEST_F(PanelsTest, TheKeyPanelFollowsItsDecksKeyAndLock)
{
    using Base::GUI::Panels::DetailFormKey;
    app.controls.createControl(String(L"Deck Time Stretch On"), DetailFormKey::kDeckTimeStretchOn, 4, 1, 0, 1, 0);
    // The key starts at 32768, the middle of its range, which means no shift.
    app.controls.createControl(String(L"Deck Key"), DetailFormKey::kDeckKey, 4, 3, 0, 65536, 32768);
    app.controls.createControl(String(L"Deck Time Stretch Match"), DetailFormKey::kDeckTimeStretchMatch, 4, 1, 0, 1, 0);
    DetailFormBase* key = makeDetails().addFormToPage(0, String(L"Key"), nullptr);
    ASSERT_NE(key, nullptr);
    // Following the focused deck A, unshifted: the knob stands in its middle.
    EXPECT_FLOAT_EQ(dynamic_cast<QV::KGL::SliderControl*>(key->getControl(DetailFormKey::kKeySlider))->getPosition(), 0.5f);
    key->setDeckMode(2); // deck B
    auto text = [&] { return dynamic_cast<QV::KGL::LabelControl*>(key->getControl(DetailFormKey::kKeyDisplay))->getText(); };
    EXPECT_EQ(text(), "0.00");
    auto* knob = dynamic_cast<QV::KGL::SliderControl*>(key->getControl(DetailFormKey::kKeySlider));
    ASSERT_NE(knob, nullptr);
    // The knob's value is in the control's own units, whereas its position runs from 0 to 1: 32768
    // of 65536 is position 0.5.
    EXPECT_FLOAT_EQ(knob->getValue(), 32768.0f) << knob->getSteps();
    // Deck B is index 1. Deck A gets a different key, which would read "-4.98" if the panel still
    // followed the focused deck.
    app.controls.getControlByID(DetailFormKey::kDeckKey)->setValue(1, 49152);
    app.controls.getControlByID(DetailFormKey::kDeckKey)->setValue(0, 16384); // another deck's
    app.controls.getControlByID(DetailFormKey::kDeckTimeStretchOn)->setValue(1, 1);
    app.controls.processControlSinks(2, Control::eDirtySinkClass2);
    EXPECT_EQ(text(), "+7.02");
    EXPECT_FLOAT_EQ(knob->getValue(), 49152.0f); // the knob takes the control's range
    // The lock button shows the deck's time stretch switch, which was turned on above.
    EXPECT_EQ(buttonIndexes(*key, DetailFormKey::kKeyLock, 1), "1");
}
