// The catalogue of controls a user may assign to keys and MIDI, by group.
#pragma once

namespace mapping
{

// Registers every assignable control with ControlAccessorManagerInput::registerControl, in the
// order the preferences list them. Main thread, once at start-up, after the settings are loaded
// and before any mapping file is read.
void registerAssignableControls();

} // namespace mapping
