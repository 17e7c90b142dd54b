// The keys a first start gives a DJ who has no keyboard mapping yet: one column of the keyboard
// per deck (its digit loads, its top-row letter plays, its home-row letter cues, its bottom-row
// letter syncs), the arrows for the browser list and the crossfader, F12 for the recorder.
#pragma once

class ControlManager;

namespace mapping::keyboard
{
class ControlAccessorManagerKeyboard;
}

namespace app
{

// Adds the default keys to the first page of the mapping; a control the manager does not know is
// left out. Called only when the user has no keyboard mapping file, so it never replaces one.
void installDefaultKeyboardMapping(mapping::keyboard::ControlAccessorManagerKeyboard& keys,
                                   ControlManager& controls);

} // namespace app
