// Owns the application's controls, finds them by id and runs the bulk sink passes.
#pragma once

#include "controls/Control.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// Controls are created on the main thread during start-up, before anything else uses them;
// afterwards the manager is only read, from any thread, without a lock.
class ControlManager
{
public:
    // Ids below this are found by one table read; larger ones through a map.
    static constexpr unsigned kTableSize = 0x3000;

    ControlManager();
    // Destroys the controls from the last created to the first.
    ~ControlManager();
    ControlManager(const ControlManager&) = delete;
    ControlManager& operator=(const ControlManager&) = delete;

    // Returns the new control's position in creation order. A second control with an id below
    // kTableSize takes the id over; with a larger id the first one keeps it.
    unsigned createControl(const String& name, unsigned id, unsigned channels, unsigned kind, int minimum,
                           int maximum, int defaultValue);

    // Audio thread: no lock, no allocation for ids below kTableSize. Null when no control has the id.
    Control* getControlByID(unsigned id) const;
    int getControls() const { return static_cast<int>(m_vecControls.size()); }
    Control* getControlIndex(unsigned position) const { return m_vecControls[position].get(); }

    // GUI thread: every control in creation order.
    void processControlSinks(uint32_t classes, uint32_t dirtyBits);
    void processControlSinksFocusChange();
    void removeCallbackSinks(ControlSink* sink);

private:
    std::vector<std::unique_ptr<Control>> m_vecControls;
    std::map<int32_t, int32_t> m_mapLargeIDs;
    std::vector<int32_t> m_aiTable;
};
