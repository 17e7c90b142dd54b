// The panel kinds headless: what each shows of its application controls and what a click on it
// writes.
#include "PanelsFixture.h"

#include "Base/GUI/Panels/DetailFormMode.h"

using namespace panelstest;
using Base::GUI::Panels::DetailFormBase;
using Base::GUI::Panels::DetailFormMode;

namespace
{

std::string lit(DetailFormBase& panel, uint32_t first, uint32_t count)
{
    std::string text;
    for (uint32_t id = first; id < first + count; ++id)
    {
        auto* button = dynamic_cast<QV::KGL::SwitchControl*>(panel.getControl(id));
        text += button == nullptr ? '?' : char('0' + button->getIndex());
    }
    return text;
}

} // namespace

TEST_F(PanelsTest, TheModePanelShowsAndSetsTheMouseMode)
{
    app.controls.createControl(String(L"Window Deck Mode Select"), DetailFormMode::kWindowDeckModeSelect, 1, 6, 0, 2, 0);
    DetailFormBase* mode = makeDetails().addFormToPage(0, String(L"Mode"), nullptr);
    ASSERT_NE(mode, nullptr);
    EXPECT_EQ(lit(*mode, 30, 3), "100");
    // A change made elsewhere shows at the next update.
    app.controls.getControlByID(DetailFormMode::kWindowDeckModeSelect)->setValue(0, 2);
    EXPECT_EQ(lit(*mode, 30, 3), "100");
    details->update(false);
    EXPECT_EQ(lit(*mode, 30, 3), "001");
    mode->onControlEvent(31, QV::KGL::kControlEventValueChanged, nullptr);
    EXPECT_EQ(app.controls.getControlByID(DetailFormMode::kWindowDeckModeSelect)->getValue(0), 1);
    EXPECT_EQ(lit(*mode, 30, 3), "010");
}
