// The global panels headless: master and booth volume texts, the system information's refresh.
#include "PanelsFixture.h"

#include "Base/GUI/Panels/DetailFormMaster.h"
#include "Base/GUI/Panels/DetailFormSysInfo.h"

using namespace panelstest;
using Base::GUI::Panels::DetailFormBase;

// Builds panels in the details area and compares what their widgets show with the application
// controls behind them. The controls are created first, then the area, then the panels, which are
// added to page 0 by name. From there a test writes control values and runs a sink pass before it
// reads the widgets again. The load check stands apart: it needs no form or fixture, because the
// held value goes in and comes back as plain numbers.
TEST_F(PanelsTest, TheMasterAndBoothVolumeKnobsFollowTheirControls)
{
    using Base::GUI::Panels::DetailFormBooth;
    using Base::GUI::Panels::DetailFormMaster;
    // The last three numbers are the lowest, highest and starting value, so the knob has to read
    // 191 before anything is written.
    app.controls.createControl(String(L"Master Volume"), DetailFormMaster::kMasterVolume, 1, 3, 0, 255, 191);
    app.controls.createControl(String(L"Master Balance"), DetailFormMaster::kMasterBalance, 1, 3, 0, 255, 128);
    app.controls.createControl(String(L"Master Limiter"), DetailFormMaster::kMasterLimiter, 1, 1, 0, 1, 1);
    app.controls.createControl(String(L"Booth Volume"), DetailFormBooth::kBoothVolume, 1, 3, 0, 255, 191);
    app.controls.createControl(String(L"Booth Mute"), DetailFormBooth::kBoothMute, 1, 1, 0, 1, 0);
    Base::GUI::Panels::DetailsForm& area = makeDetails(1200);
    DetailFormBase* master = area.addFormToPage(0, String(L"Master"), nullptr);
    DetailFormBase* booth = area.addFormToPage(0, String(L"Booth"), nullptr);
    ASSERT_NE(master, nullptr);
    ASSERT_NE(booth, nullptr);
    // Both panels number their volume knob 130, so one lookup serves master and booth.
    auto knob = [](DetailFormBase* panel) { return dynamic_cast<QV::KGL::SliderControl*>(panel->getControl(130)); };
    EXPECT_FLOAT_EQ(knob(master)->getValue(), 191.0f);
    app.controls.getControlByID(DetailFormMaster::kMasterVolume)->setValue(0, 64);
    app.controls.getControlByID(DetailFormBooth::kBoothVolume)->setValue(0, 0);
    // The writes reach the knobs through this pass, so it stands between them and the reads.
    app.controls.processControlSinks(2, Control::eDirtySinkClass2);
    EXPECT_FLOAT_EQ(knob(master)->getValue(), 64.0f);
    EXPECT_FLOAT_EQ(knob(booth)->getValue(), 0.0f);
    // The lamps show their switches; the balance reads in percent everywhere.
    app.controls.processControlSinks(2, Control::eDirtySinkClass2);
    EXPECT_EQ(dynamic_cast<QV::KGL::SwitchControl*>(master->getControl(DetailFormMaster::kLimiter))->getIndex(), 1u);
    // The format prints a sign, no decimals and a literal percent sign, so 25 reads "+25%". The
    // test gives the control no format of its own when it creates it.
    EXPECT_STREQ(static_cast<const char*>(app.controls.getControlByID(DetailFormMaster::kMasterBalance)->getDisplayFormat()), "%+3.0f%%");
}

TEST(SystemInfoPanel, TheLoadJumpsUpAndFallsSlowly)
{
    using Base::GUI::Panels::DetailFormSysInfo;
    // A rise is taken over whole in one call.
    float load = DetailFormSysInfo::heldLoad(0.0f, 0.8f);
    EXPECT_FLOAT_EQ(load, 0.8f);
    for (int i = 0; i < 32; ++i)
        load = DetailFormSysInfo::heldLoad(load, 0.0f);
    // From 0.8, 32 calls without load take off about 0.12, which is less than 0.004 a call on
    // average.
    EXPECT_NEAR(load, 0.68f, 0.005f);
    // A load above full scale is held at 1.0.
    EXPECT_FLOAT_EQ(DetailFormSysInfo::heldLoad(0.2f, 1.7f), 1.0f);
}

TEST_F(PanelsTest, TheEffectPanelsNameTheirEffectForTheirDeckOrTheMaster)
{
    app.controls.createControl(String(L"Deck FX Select"), 256, 4, 3, 0, 6, 6);
    app.controls.createControl(String(L"Master FX Select"), 32, 1, 3, 0, 6, 6);
    Control& deckSelect = *app.controls.getControlByID(256);
    // Index 0 is deck A and index 1 is deck B. Different choices, 2 for Delay and 3 for Reverb,
    // let the name tell which deck the panel follows.
    deckSelect.setValue(0, 2);
    deckSelect.setValue(1, 3);
    app.controls.getControlByID(32)->setValue(0, 4);
    Base::GUI::Panels::DetailsForm& area = makeDetails(1200);
    DetailFormBase* channel = area.addFormToPage(0, String(L"Channel Effect"), nullptr);
    DetailFormBase* master = area.addFormToPage(0, String(L"Master Effect"), nullptr);
    ASSERT_NE(channel, nullptr);
    ASSERT_NE(master, nullptr);
    auto name = [](DetailFormBase* panel) { return dynamic_cast<QV::KGL::LabelControl*>(panel->getControl(5))->getText(); };
    // A new panel follows the focused deck A; choosing deck B rebinds it, and so does a change there.
    EXPECT_EQ(name(channel), "Channel Delay");
    // Deck modes count one above the control's index, so mode 2 reads index 1.
    channel->setDeckMode(2);
    EXPECT_EQ(name(channel), "Channel Reverb");
    deckSelect.setValue(1, 0);
    // Both sink classes are run, so the names are read after either kind of sink has been served.
    app.controls.processControlSinks(1, Control::eDirtySinkClass1);
    app.controls.processControlSinks(2, Control::eDirtySinkClass2);
    EXPECT_EQ(name(channel), "Channel Filter X6");
    EXPECT_EQ(name(master), "Master Flanger");
}
