// Per form: the GUI accessors and control handlers that bind its toolkit controls to
// application controls, both ways.
#pragma once

#include "gp/src/CriticalSection.h"
#include "mapping/ControlAccessorGUI.h"
#include "mapping/ControlHandlerKGL.h"

#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace mapping
{

// Main thread only; the lock guards the accessor map while one toolkit control's accessors run.
class ControlAccessorManagerGUI : public QV::KGL::ControlListener
{
public:
    ControlAccessorManagerGUI();
    // reset(false): the toolkit controls' listener lists are left alone.
    ~ControlAccessorManagerGUI() override;
    ControlAccessorManagerGUI(const ControlAccessorManagerGUI&) = delete;
    ControlAccessorManagerGUI& operator=(const ControlAccessorManagerGUI&) = delete;

    // Null, and nothing changes, for a toolkit control that is no switch, selector or slider.
    ControlAccessorGUI* createAccessor(Control* control, ControlAccessorBase::eAccessType type, int channel,
                                       QV::KGL::Control* toolkitControl,
                                       ControlAccessorGUI::eGUIAccessor kind);
    // Takes ownership; listens once to each toolkit control however many accessors it has.
    void addAccessor(ControlAccessorGUI* accessor, QV::KGL::Control* toolkitControl);
    // A handler for the toolkit control's class, registered as a class-2 sink of the control on
    // the channel (-1: the focused deck). Other classes get none (false).
    bool addGUIHandler(Control* control, int channel, QV::KGL::Control* toolkitControl);
    // Deletes every accessor and handler; with detach, stops listening to the toolkit controls.
    void reset(bool detach);

    bool processControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data);
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

    size_t getAccessorCount() const;
    size_t getHandlerCount() const { return m_handlers.size(); }

private:
    std::map<uint32_t, std::vector<std::unique_ptr<ControlAccessorGUI>>> m_accessors;
    std::vector<std::pair<Control*, std::unique_ptr<ControlHandlerKGL>>> m_handlers;
    mutable QV::GP::CriticalSection m_cs;
};

} // namespace mapping
