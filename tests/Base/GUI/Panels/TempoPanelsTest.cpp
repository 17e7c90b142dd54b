// The BPM and Clock panels headless: their menus, what a click or a typed value writes, and the
// clock's tempo, master switch and phase nudge.
#include "PanelsFixture.h"

#include "Base/GUI/Panels/DetailFormBPMEdit.h"
#include "Base/GUI/Panels/DetailFormClock.h"
#include "uia/src/WindowEventData.h"

using namespace panelstest;
using Base::GUI::Panels::DetailFormBase;
using Base::GUI::Panels::DetailFormBPMEdit;
using Base::GUI::Panels::DetailFormClock;

TEST(BPMPanelText, RangesAndTheirCentres)
{
    EXPECT_STREQ(static_cast<const char*>(DetailFormBPMEdit::getRangeString(0)), "50 - 75");
    EXPECT_STREQ(static_cast<const char*>(DetailFormBPMEdit::getRangeString(8)), "135 - 200");
    const float centres[] = {62.5f, 75.0f, 93.5f, 100.0f, 112.5f, 125.0f, 140.0f, 150.0f, 167.5f};
    for (int range = 0; range < 9; ++range)
        EXPECT_FLOAT_EQ(DetailFormBPMEdit::rangeCentre(range), centres[range]) << range;
}

TEST_F(PanelsTest, TheBPMPanelsMenuAndTapWriteTheirControls)
{
    for (auto [id, name] : {std::pair{DetailFormBPMEdit::kDeckBeatTap, L"Deck Beat Tap"},
                            std::pair{DetailFormBPMEdit::kTrackBPMReset, L"Track BPM Reset"}})
        app.controls.createControl(String(name), id, 4, 2, 0, 1, 0);
    auto* bpm = dynamic_cast<DetailFormBPMEdit*>(makeDetails(1200).addFormToPage(0, String(L"BPM"), nullptr));
    ASSERT_NE(bpm, nullptr);
    QV::KGL::PopupMenu& menu = bpm->getBPMMenu();
    ASSERT_EQ(menu.getEntryCount(), 13);
    EXPECT_EQ(menu.getEntry(2)->text, "Local BPM");
    EXPECT_EQ(menu.getEntry(6)->text, "75 - 112");
    // Tap fires at once, with its sinks run before the click returns.
    bpm->onControlEvent(DetailFormBPMEdit::kTap, QV::KGL::kControlEventValueChanged, nullptr);
    EXPECT_EQ(app.controls.getControlByID(DetailFormBPMEdit::kDeckBeatTap)->getValue(0), 1);
    // Without a deck the menu does nothing; a commit only lets the key filter go.
    QV::KGL::PopupMenuEventData chosen(0, nullptr, 2, &menu);
    bpm->onControlEvent(DetailFormBPMEdit::kMenuID, QV::KGL::kControlEventValueChanged, &chosen);
    EXPECT_EQ(app.controls.getControlByID(DetailFormBPMEdit::kTrackBPMReset)->getValue(0), 0);
    app.charFilter = true;
    bpm->onControlEvent(DetailFormBPMEdit::kBPM, QV::KGL::kControlEventValueChanged, nullptr);
    EXPECT_FALSE(app.charFilter);
}

TEST_F(PanelsTest, TheClockPanelShowsTheTempoAndSwitchesTheMaster)
{
    app.controls.createControl(String(L"Master Tempo"), DetailFormClock::kMasterTempo, 1, 3, 0, 67108864, 25565282);
    app.controls.createControl(String(L"Master Tempo Bend"), DetailFormClock::kMasterTempoBend, 1, 3, -128, 128, 0);
    app.controls.createControl(String(L"Master Tempo Select"), DetailFormClock::kMasterTempoSelect, 1, 3, -2, 3, -2);
    app.controls.createControl(String(L"Master Tempo Clock Send"), DetailFormClock::kMasterTempoClockSend, 1, 1, 0, 1, 0);
    DetailFormBase* clock = makeDetails(1200).addFormToPage(0, String(L"Clock"), nullptr);
    ASSERT_NE(clock, nullptr);
    auto* knob = dynamic_cast<QV::KGL::SliderControl*>(clock->getControl(DetailFormClock::kTempo));
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->getIndex(), 25565282u);
    auto* edit = dynamic_cast<QV::KGL::ValueEditControl*>(clock->getControl(DetailFormClock::kTempoEdit));
    ASSERT_NE(edit, nullptr);
    EXPECT_FLOAT_EQ(edit->getValue().getFloat(), 120.0f);

    // Master: a press while deck C leads makes the clock the master, the next gives it up.
    Control& select = *app.controls.getControlByID(DetailFormClock::kMasterTempoSelect);
    select.setValue(0, 2);
    QV::UIA::MouseButtonEventData mouse;
    QV::KGL::ControlEventData press(QV::UIA::kEventMouseButton, &mouse);
    clock->onControlEvent(DetailFormClock::kMaster, QV::KGL::kControlEventValueChanged, &press);
    EXPECT_EQ(select.getValue(0), -1);
    app.controls.processControlSinks(1, Control::eDirtySinkClass1);
    EXPECT_EQ(dynamic_cast<QV::KGL::SwitchControl*>(clock->getControl(DetailFormClock::kMaster))->getIndex(), 1u);
    clock->onControlEvent(DetailFormClock::kMaster, QV::KGL::kControlEventValueChanged, &press);
    EXPECT_EQ(select.getValue(0), -2);

    // Dragging the phase by 2.5 bends by -40; no drag passes the limits.
    Control& bend = *app.controls.getControlByID(DetailFormClock::kMasterTempoBend);
    QV::KGL::SliderControl::SliderControlEventData drag(0, nullptr, 0, 0.0f, 2.5f);
    clock->onControlEvent(DetailFormClock::kPhase, QV::KGL::SliderControl::kEventDrag, &drag);
    EXPECT_EQ(bend.getValue(0), -40);
    QV::KGL::SliderControl::SliderControlEventData far(0, nullptr, 0, 0.0f, -100.0f);
    clock->onControlEvent(DetailFormClock::kPhase, QV::KGL::SliderControl::kEventDrag, &far);
    EXPECT_EQ(bend.getValue(0), 128);

    // A typed tempo goes to the clock, held within the clock's 40 to 250 BPM.
    edit->setValue(QV::KGL::Value(128.0f), false, 0, nullptr, true);
    clock->onControlEvent(DetailFormClock::kTempoEdit, QV::KGL::kControlEventValueChanged, nullptr);
    EXPECT_FLOAT_EQ(app.masterTempo, 128.0f);
    edit->setValue(QV::KGL::Value(900.0f), false, 0, nullptr, true);
    clock->onControlEvent(DetailFormClock::kTempoEdit, QV::KGL::kControlEventValueChanged, nullptr);
    EXPECT_FLOAT_EQ(app.masterTempo, 250.0f);
}
