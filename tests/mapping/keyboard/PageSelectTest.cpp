// Holding a page-select control makes its page current for its own mapping only, through the
// main window's sink pass; releasing it returns to page 1.
#include "mapping/PageSelect.h"
#include "controls/ControlManager.h"
#include "mapping/keyboard/ControlAccessorManagerKeyboard.h"
#include "mapping/midi/ControlAccessorManagerMidi.h"

#include <gtest/gtest.h>

namespace
{

// Drives page selection through real controls: hold controls are made for four pages of each
// mapping, PageSelect is bound to them and to both managers, and the managers' current pages are
// read back. A value set on a control changes no page until the class 1 sink pass runs, so pass()
// has to come between a setValue and the check of its effect. deInit() comes before the last
// release to show that later changes no longer reach the managers.
TEST(PageSelect, HoldingASelectControlMakesItsPageCurrentForItsMappingOnly)
{
    ControlManager controls;
    // Index n is the zero-based page: 2560 + n selects it for the keyboard and 2576 + n for MIDI,
    // so 2578 stands for MIDI page index 2.
    for (unsigned n = 0; n < 4; ++n)
    {
        controls.createControl("Select Hotkey Page", 2560 + n, 1, Control::eKindHold, 0, 1, 0);
        controls.createControl("Select Midi Page", 2576 + n, 1, Control::eKindHold, 0, 1, 0);
    }
    mapping::keyboard::ControlAccessorManagerKeyboard keys;
    mapping::midi::ControlAccessorManagerMidi midi;
    mapping::PageSelect pages;
    pages.init(&controls, &keys, &midi);
    auto pass = [&] { controls.processControlSinks(1, Control::eDirtySinkClass1); };

    controls.getControlByID(2578)->setValue(0, 1); // "Select Midi Page #3" held
    EXPECT_EQ(midi.getCurrentPage(), 0) << "applied in the next sink pass";
    pass();
    EXPECT_EQ(midi.getCurrentPage(), 2);
    EXPECT_EQ(keys.getCurrentPage(), 0);
    controls.getControlByID(2578)->setValue(0, 0);
    pass();
    EXPECT_EQ(midi.getCurrentPage(), 0);

    controls.getControlByID(2563)->setValue(0, 1);
    pass();
    EXPECT_EQ(keys.getCurrentPage(), 3);
    EXPECT_EQ(midi.getCurrentPage(), 0);
    // Index 1 is pressed while index 3 is still held, and the release of index 3 falls in the same
    // pass.
    controls.getControlByID(2561)->setValue(0, 1);
    controls.getControlByID(2563)->setValue(0, 0);
    pass();
    EXPECT_EQ(keys.getCurrentPage(), 1) << "releasing page 4 does not cancel the held page 2";
    pages.deInit();
    controls.getControlByID(2561)->setValue(0, 0);
    pass();
    EXPECT_EQ(keys.getCurrentPage(), 1) << "no longer listening";
}

} // namespace
