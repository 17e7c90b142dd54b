#include "app/DefaultKeyboardMapping.h"

#include "controls/ControlManager.h"
#include "engine/api/EngineControlIds.h"
#include "engine/logic/ApplicationControls.h"
#include "mapping/keyboard/ControlAccessorManagerKeyboard.h"

namespace app
{

namespace
{

using Access = mapping::ControlAccessorBase;

// The framework's codes of the keys used below.
constexpr int kKeyUp = 129, kKeyDown = 130, kKeyLeft = 131, kKeyRight = 132;
constexpr int kKeyPageUp = 24, kKeyPageDown = 25, kKeyF12 = 172;
// The browser's list moves, whose sign gives the direction.
constexpr unsigned kListSelectUpDown = 3200, kListSelectPage = 3201;

struct Key
{
    int code;
    unsigned control;
    Access::eAccessType type;
    int channel;
    // Held keys step again at the repeat clock's pace.
    bool repeat;
    // The mapping's step for an increment (the finest of the crossfader's 256 steps per 1/64).
    int resolution;
};

// Per deck A to D: load the selected track, play/pause, cue (back to the cue point and paused,
// playing while held), tempo sync.
constexpr char kLoadKeys[] = "1234";
constexpr char kPlayKeys[] = "QWER";
constexpr char kCueKeys[] = "ASDF";
constexpr char kSyncKeys[] = "ZXCV";

const Key kGlobalKeys[] = {
    {kKeyUp, kListSelectUpDown, Access::eAccessDecrement, 0, true, 0},
    {kKeyDown, kListSelectUpDown, Access::eAccessIncrement, 0, true, 0},
    {kKeyPageUp, kListSelectPage, Access::eAccessDecrement, 0, true, 0},
    {kKeyPageDown, kListSelectPage, Access::eAccessIncrement, 0, true, 0},
    {kKeyLeft, engine::XFader, Access::eAccessDecrement, 0, true, -64},
    {kKeyRight, engine::XFader, Access::eAccessIncrement, 0, true, -64},
    {kKeyF12, engine::AppAudioRecorderOn, Access::eAccessToggle, 0, false, 0},
};

} // namespace

void installDefaultKeyboardMapping(mapping::keyboard::ControlAccessorManagerKeyboard& keys, ControlManager& controls)
{
    auto add = [&](const Key& key)
    {
        Control* control = controls.getControlByID(key.control);
        if (control == nullptr)
            return;
        mapping::keyboard::ControlAccessorKeyboard* accessor =
            keys.createAccessor(0, control, key.type, key.channel, key.code, 0);
        if (accessor == nullptr)
            return;
        accessor->setResolution(key.resolution);
        if (key.repeat)
            accessor->setRepeat(true);
    };
    for (int deck = 0; deck < 4; ++deck)
    {
        add({kLoadKeys[deck], engine::AppDeckLoadSelected, Access::eAccessTrigger, deck, false, 0});
        add({kPlayKeys[deck], engine::DeckPlayPause, Access::eAccessToggle, deck, false, 0});
        add({kCueKeys[deck], engine::AppDeckCuePause, Access::eAccessHold, deck, false, 0});
        add({kSyncKeys[deck], engine::DeckTempoSync, Access::eAccessToggle, deck, false, 0});
    }
    for (const Key& key : kGlobalKeys)
        add(key);
}

} // namespace app
