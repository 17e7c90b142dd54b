// One fader resolution per application control: when the user changes it on one fader, every
// other fader of that control follows; kept across sessions in the GUI mapping file.
#pragma once

#include "mapping/ControlAccessorSink.h"

#include <cstddef>
#include <map>
#include <set>

class String;

namespace QV::GP
{
class FileName;
}

namespace mapping
{

class ControlAccessorGUI;

// Main thread only.
class ControlAccessorGUISerialize : public ControlAccessorSink
{
public:
    static constexpr int kFileVersion = 6;

    ControlAccessorGUISerialize() = default;
    ~ControlAccessorGUISerialize() override;

    // Slider kinds only, once each; false otherwise. A fader bound to a control whose resolution
    // the store knows (from the file or another fader) takes it.
    bool addControlAccessorManagerGUI(ControlAccessorGUI* accessor);
    bool removeControlAccessorManagerGUI(ControlAccessorGUI* accessor);
    void onSetResolution(ControlAccessor* accessor, int resolution) override;

    // Applies the file's resolutions to the faders registered now and keeps them for faders
    // bound later (the forms are made after the start-up reads the file). A file that cannot be
    // read, is not well-formed or is not a "QKS_GUI" file of a version above 5 is refused with a
    // log line and nothing changes; an entry holding a value that is no decimal integer, a
    // negative id or a resolution outside 0..4 is left out with a log line, and one without "ID"
    // or "RESOLUTION" silently.
    bool readConfig(const QV::GP::FileName& file);
    // Every control that has a fader now, at that fader's resolution, and every other control
    // whose resolution the store knows: a session without forms writes back what it read.
    // Atomically: a failed write leaves the old file whole (and logs).
    bool writeConfig(const QV::GP::FileName& file, const String& program);

    // Accessors registered under the control id.
    size_t getRegistered(unsigned controlID) const;

private:
    // Sets the fader's resolution index without passing the change on.
    void applyResolution(ControlAccessorGUI* accessor, unsigned index);

    std::map<unsigned, std::set<ControlAccessorGUI*>> m_registry;
    // Control id to resolution index, as last read or chosen.
    std::map<unsigned, unsigned> m_resolutions;
    bool m_bBusy = false;
};

} // namespace mapping
