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

    // Slider kinds only, once each; false otherwise.
    bool addControlAccessorManagerGUI(ControlAccessorGUI* accessor);
    bool removeControlAccessorManagerGUI(ControlAccessorGUI* accessor);
    void onSetResolution(ControlAccessor* accessor, int resolution) override;

    // Applies the file's resolutions to the faders registered now. A file that cannot be read,
    // is not well-formed, is not a "QKS_GUI" file of a version above 5, or holds a value that is
    // no decimal integer, is refused with a log line and nothing changes; an entry without "ID"
    // or "RESOLUTION", or with a resolution outside 0..4, is skipped.
    bool readConfig(const QV::GP::FileName& file);
    // Atomically: a failed write leaves the old file whole (and logs).
    bool writeConfig(const QV::GP::FileName& file, const String& program);

    // Accessors registered under the control id.
    size_t getRegistered(unsigned controlID) const;

private:
    std::map<unsigned, std::set<ControlAccessorGUI*>> m_registry;
    bool m_bBusy = false;
};

} // namespace mapping
