// The BPM panel's TAP button in a window, clicked as the user clicks it (events through the
// window's dispatch): one click is one tap of "Deck Beat Tap", so taps a beat apart give the deck
// a tempo instead of two taps a few milliseconds apart that restart the count.
#include "PanelsFixture.h"

#include "Base/GUI/Panels/DetailFormBPMEdit.h"
#include "controls/ControlSink.h"

using namespace panelstest;
using Base::GUI::Panels::DetailFormBPMEdit;

namespace tapbuttontest
{

// Counts the taps as the application's reaction takes them: each non-zero value is one tap, and
// the control goes back to 0 silently.
class TapCounter : public ControlSink
{
public:
    void onControlValueChanged(Control* control, int channel) override
    {
        if (control->getValue(unsigned(channel)) == 0)
            return;
        ++taps;
        control->setValueSilent(unsigned(channel), 0);
    }
    int taps = 0;
};

class TapButtonTest : public PanelsInWindowTest
{
protected:
    void click(QV::KGL::Form& form, uint32_t id)
    {
        const QV::GP::Point at = centre(form, id);
        const uint32_t native = nativeId(window);
        pushMotion(native, at);
        pushButton(native, 1, true, 1, at.x, at.y);
        pump();
        pushButton(native, 1, false, 1, at.x, at.y);
        pump();
    }
};

} // namespace tapbuttontest

using tapbuttontest::TapButtonTest;

TEST_F(TapButtonTest, OneClickOnTapIsOneTap)
{
    app.controls.createControl(String(L"Deck Beat Tap"), DetailFormBPMEdit::kDeckBeatTap, 4, 2, 0, 1, 0);
    Control& tap = *app.controls.getControlByID(DetailFormBPMEdit::kDeckBeatTap);
    tapbuttontest::TapCounter counter;
    tap.addCallbackSink(&counter, 1, -1);
    Base::GUI::Panels::DetailsForm& area = makeDetails(1000);
    window.getFormManager()->addForm(&area, true);
    ASSERT_TRUE(window.create());
    pump();
    auto* panel = area.addFormToPage(0, String(L"BPM"), nullptr);
    ASSERT_NE(panel, nullptr);
    pump();
    for (int click = 1; click <= 3; ++click)
    {
        this->click(*panel, DetailFormBPMEdit::kTap);
        EXPECT_EQ(counter.taps, click) << "after click " << click;
    }
    tap.removeCallbackSink(&counter);
}
