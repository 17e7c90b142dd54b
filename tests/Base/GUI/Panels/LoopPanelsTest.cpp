// The loop panels headless: their labels as tables, and what the step buttons and the length
// menu write.
#include "PanelsFixture.h"

#include "Base/GUI/Panels/DetailFormLoopPresets.h"
#include "Base/GUI/Panels/DetailFormLoopStep.h"
#include "uia/src/WindowEventData.h"

using namespace panelstest;
using Base::GUI::Panels::DetailFormBase;
using Base::GUI::Panels::DetailFormLoopManager;
using Base::GUI::Panels::DetailFormLoopPresets;
using Base::GUI::Panels::DetailFormLoopStep;

namespace
{

// Hands the panel the event a button reports after a mouse action: a value change whose cause is
// the raw mouse event. The button itself is bypassed, so its own state is not touched, and a full
// click takes two calls, a press and then a release. Both event objects live on this stack frame
// and are gone once the call returns.
void clickWith(DetailFormBase& panel, uint32_t id, uint32_t button, uint32_t action)
{
    QV::UIA::MouseButtonEventData mouse;
    mouse.m_uButton = button;
    mouse.m_uAction = action;
    QV::KGL::ControlEventData cause(QV::UIA::kEventMouseButton, &mouse);
    panel.onControlEvent(id, QV::KGL::kControlEventValueChanged, &cause);
}

// A missing control, or one that is not a switch, yields "?", so a wrong id shows up as a failed
// text comparison instead of a null dereference.
std::string buttonText(DetailFormBase& panel, uint32_t id)
{
    auto* button = dynamic_cast<QV::KGL::SwitchControl*>(panel.getControl(id));
    return button == nullptr ? "?" : button->getText();
}

} // namespace

TEST(LoopPanelTexts, LengthsLoopLabelsAndModeNames)
{
    // Lengths count eighths: 12 is 12/8 = 3/2 and 256 is 256/8 = 32. 20 would be 5/2, which has no
    // label of its own, so it reads "free" just as 0 does.
    const std::pair<unsigned, const char*> lengths[] = {{1, "1/8"}, {12, "3/2"}, {256, "32"}, {20, "free"}, {0, "free"}};
    for (const auto& [length, label] : lengths)
    {
        std::string text;
        DetailFormLoopPresets::getLoopLengthString(length, text);
        EXPECT_EQ(text, label) << length;
    }
    EXPECT_EQ(DetailFormLoopManager::loopLabel(-1, 5000.0), "---");
    // The index counts from 0 and the label from 1. The position is in milliseconds: 754321 is 754
    // whole seconds, 12 * 60 + 34, with the rest dropped.
    EXPECT_EQ(DetailFormLoopManager::loopLabel(0, 754321.0), "#1: 12:34");
    EXPECT_EQ(DetailFormLoopManager::loopLabel(9, -1.0), "#10: 00:00") << "an empty loop starts at 0";

    PanelsApp app;
    const Base::GUI::Panels::DetailFormLoopMove move(&app, nullptr);
    const Base::GUI::Panels::DetailFormLoopStart start(&app, nullptr);
    const Base::GUI::Panels::DetailFormLoopEnd end(&app, nullptr);
    struct Row
    {
        const DetailFormLoopStep* panel;
        int code;
        const char* forward;
        const char* backward;
    };
    for (const Row& row : {Row{&move, 0, "fine", "fine"}, Row{&move, 9, "LP/2", "LP/2"}, Row{&move, 10, "LP/3", "LP/3"},
                           Row{&move, 11, "???", "???"}, Row{&move, 12, "Loop", "Loop"}, Row{&move, 4, "1", "1"},
                           Row{&start, 0, "cont", "cont"}, Row{&start, 9, "LP/2", "LP*2"}, Row{&start, 11, "LP/3", "LP*3"},
                           Row{&start, 10, "???", "???"}, Row{&end, 9, "LP*2", "LP/2"}, Row{&end, 11, "LP*3", "LP/3"},
                           Row{&end, 12, "???", "???"}, Row{&end, 14, "???", "???"}})
    {
        EXPECT_EQ(row.panel->getModeName(true, row.code), row.forward) << row.code;
        EXPECT_EQ(row.panel->getModeName(false, row.code), row.backward) << row.code;
    }
}

TEST_F(PanelsTest, TheLoopMoveButtonsHoldTheirStepAndTheMenuChoosesIt)
{
    const int defaults[] = {0, 3, 12};
    // Slots 1 to 3 keep their step codes in controls 2075 to 2077, starting as 0 "fine", 3 and 12
    // "Loop".
    for (unsigned slot = 0; slot < 3; ++slot)
        app.controls.createControl(String((L"Loop Setup Move #" + std::to_wstring(slot + 1)).c_str()), 2075 + slot, 1, 3, 0, 14,
                                   defaults[slot]);
    for (unsigned id = 2206; id < 2212; ++id)
        app.controls.createControl(String((L"Loop Move " + std::to_wstring(id)).c_str()), id, 4, 1, 0, 1, 0);
    auto* move = dynamic_cast<DetailFormLoopStep*>(makeDetails(1200).addFormToPage(0, String(L"Loop Move"), nullptr));
    ASSERT_NE(move, nullptr);
    // Mode 1 pins the panel to deck index 0, the index that value() below reads.
    move->setDeckMode(1); // deck A
    // Buttons 30 to 32 step backward and 33 to 35 forward, one per slot, so 30 and 33 share slot
    // 1's label.
    EXPECT_EQ(buttonText(*move, 30) + " " + buttonText(*move, 33) + " " + buttonText(*move, 35), "fine fine Loop");
    auto value = [&](unsigned id) { return app.controls.getControlByID(id)->getValue(0); };
    // Left holds backward 2 while down; right on backward 2 holds forward 2.
    clickWith(*move, 31, QV::UIA::kMouseLeft, QV::UIA::kMousePress);
    EXPECT_EQ(value(2209), 1);
    clickWith(*move, 31, QV::UIA::kMouseLeft, QV::UIA::kMouseRelease);
    EXPECT_EQ(value(2209), 0);
    clickWith(*move, 31, QV::UIA::kMouseRight, QV::UIA::kMousePress);
    EXPECT_EQ(value(2208), 1);
    // The right button must drive the forward control alone; the backward one stays at rest.
    EXPECT_EQ(value(2209), 0);
    clickWith(*move, 31, QV::UIA::kMouseRight, QV::UIA::kMouseRelease);
    EXPECT_EQ(value(2208), 0);
    // A right click on forward 2 opens the menu for slot 2; its tenth entry "Loop 1/3" stores 10.
    clickWith(*move, 34, QV::UIA::kMouseRight, QV::UIA::kMousePress);
    clickWith(*move, 34, QV::UIA::kMouseRight, QV::UIA::kMouseRelease);
    QV::KGL::PopupMenu& menu = move->getModeMenu();
    // The opened menu is closed first, and the choice is then delivered by hand as the event
    // below.
    menu.close(true);
    ASSERT_EQ(menu.getEntryCount(), 12);
    QV::KGL::PopupMenuEventData chosen(0, nullptr, 9, &menu);
    move->onControlEvent(DetailFormLoopStep::kMenuID, QV::KGL::kControlEventValueChanged, &chosen);
    // Entry index 9 stores code 10, so a position in the menu is not the code itself. Slot 2's
    // code lives in 2075 + 1.
    EXPECT_EQ(value(2076), 10);
    EXPECT_EQ(buttonText(*move, 34), "LP/3");
}

TEST_F(PanelsTest, TheLoopSetPanelShowsItsLengthsAndTheSelectedSlot)
{
    const int defaults[] = {8, 32, 64, 256};
    for (unsigned slot = 0; slot < 4; ++slot)
        app.controls.createControl(String((L"Loop Setup Length #" + std::to_wstring(slot + 1)).c_str()),
                                   DetailFormLoopPresets::kFirstSetupLength + slot, 1, 3, 0, 256, defaults[slot]);
    // The selection ranges from -1, no slot, to 3 and starts at -1.
    app.controls.createControl(String(L"Loop Length Select"), DetailFormLoopPresets::kLoopLengthSelect, 4, 3, -1, 3, -1);
    app.controls.createControl(String(L"Loop Length #1"), DetailFormLoopPresets::kFirstLoopLength, 4, 2, 0, 1, 0);
    DetailFormBase* set = makeDetails(1200).addFormToPage(0, String(L"Loop Set"), nullptr);
    ASSERT_NE(set, nullptr);
    // The defaults in eighths: 8/8 = 1, 32/8 = 4, 64/8 = 8 and 256/8 = 32.
    EXPECT_EQ(buttonText(*set, 31) + " " + buttonText(*set, 32) + " " + buttonText(*set, 34) + " " + buttonText(*set, 36), "1 4 8 32");
    app.controls.getControlByID(DetailFormLoopPresets::kFirstSetupLength + 1)->setValue(0, 20);
    app.controls.getControlByID(DetailFormLoopPresets::kLoopLengthSelect)->setValue(0, 2);
    // The sinks are run by hand here, before the changed length and selection are looked for on
    // the buttons.
    app.controls.processControlSinks(2, Control::eDirtySinkClass2);
    EXPECT_EQ(buttonText(*set, 32), "free");
    std::string lit;
    // One digit per slot button, its switch index, so a single comparison covers the lit button
    // and the dark ones.
    for (uint32_t id : DetailFormLoopPresets::kSlotButtons)
        lit += char('0' + dynamic_cast<QV::KGL::SwitchControl*>(set->getControl(id))->getIndex());
    // Selection 2 counts from 0 and lights the third button.
    EXPECT_EQ(lit, "0010");
    // A left press fires the slot's length; the release and other causes do nothing.
    clickWith(*set, 31, QV::UIA::kMouseLeft, QV::UIA::kMousePress);
    EXPECT_EQ(app.controls.getControlByID(DetailFormLoopPresets::kFirstLoopLength)->getValue(0), 1);
}
