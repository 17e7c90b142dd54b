// The page-select controls: holding "Select Hotkey Page #n" or "Select Midi Page #n" makes page n
// current for that mapping; releasing it returns to page 1 (unless another page was selected
// meanwhile).
#pragma once

#include "controls/ControlSink.h"

class ControlManager;

namespace mapping
{

class ControlAccessorManagerInput;

// Main thread: a class-1 sink, so the change is applied in the main window's next sink pass.
class PageSelect : public ControlSink
{
public:
    static constexpr unsigned kFirstHotkeyPage = 2560; // "Select Hotkey Page #1" to "#4"
    static constexpr unsigned kFirstMidiPage = 2576;   // "Select Midi Page #1" to "#4"

    PageSelect() = default;
    ~PageSelect();
    PageSelect(const PageSelect&) = delete;
    PageSelect& operator=(const PageSelect&) = delete;

    // Listens to the eight controls that exist in controls; either manager may be null.
    void init(ControlManager* controls, ControlAccessorManagerInput* keyboard,
              ControlAccessorManagerInput* midi);
    void deInit();

    void onControlValueChanged(Control* control, int channel) override;
    void onControlDestroyed(Control* control) override;

private:
    ControlManager* m_pControls = nullptr;
    ControlAccessorManagerInput* m_pKeyboard = nullptr;
    ControlAccessorManagerInput* m_pMidi = nullptr;
};

} // namespace mapping
