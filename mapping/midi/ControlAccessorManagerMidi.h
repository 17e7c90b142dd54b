// The MIDI mapping: four pages of MIDI accessors, learn callbacks, and the feedback pass that
// sends changed controls back to the controller's lamps.
#pragma once

#include "mapping/AccessorPages.h"
#include "mapping/ControlAccessorManagerInput.h"
#include "mapping/SharedSnapshot.h"
#include "mapping/midi/ControlAccessorManagerMidiCallback.h"
#include "mapping/midi/ControlAccessorMidi.h"

#include <vector>

class String;

namespace QV::AB
{
class InterfaceVSA;
}

namespace mapping::midi
{

// processMidiIn runs on the audio thread: it takes no lock and allocates nothing; the pages and
// the learn callbacks it walks are snapshots that the main thread replaces, never edits in
// place. Everything else runs on the main thread: the feedback pass at every application
// timer tick, page edits, files, links.
class ControlAccessorManagerMidi : public ControlAccessorManagerInput
{
public:
    ControlAccessorManagerMidi() : m_pages(&m_uEdits) {}
    ~ControlAccessorManagerMidi() override = default;

    int getAccessors(int page) override { return m_pages.count(page); }
    ControlAccessor* getAccessor(int page, int index) override { return m_pages.at(page, index); }
    int addAccessor(int page, Control* control, ControlAccessorBase::eAccessType type, int channel) override;
    void deleteAccessor(int page, int index) override { m_pages.remove(page, index); }
    void duplicateAccessor(int page, int index) override;

    ControlAccessorMidi* getMidiAccessor(int page, int index) { return m_pages.at(page, index); }
    ControlAccessorMidi* createAccessor(int page, Control* control, ControlAccessorBase::eAccessType type,
                                        int channel, unsigned mode, int midiChannel, int controller);

    // message: the status byte and two data bytes of one short message. Returns whether a
    // callback or an accessor took it.
    bool processMidiIn(const char* message);
    // One feedback pass.
    void processMidiOut();
    // Feedback goes to these output ports of the interface from now on; null unlinks.
    void linkVSAInterface(QV::AB::InterfaceVSA* host, const std::vector<int>& ports);

    // "-", "CC 7", "CC 7 (ch1)", "Note C-4", "Note C-4 (ch1)", "Pitch Bend", "Pitch Bend (ch1)";
    // out is left alone for a controller above 512.
    static bool getMidiControllerName(String& out, int midiChannel, int controller, bool withChannel);

    // Any thread but from inside a callback of this manager; returns once the audio thread can
    // no longer call a removed callback.
    void addCallbackSink(ControlAccessorManagerMidiCallback* callback);
    void removeCallbackSink(ControlAccessorManagerMidiCallback* callback);

protected:
    ControlAccessor* newFileAccessor(Control* control, ControlAccessorBase::eAccessType type) override;
    void replacePages(std::array<std::vector<ControlAccessor*>, kPages>& pages) override;
    void destroyFileAccessor(ControlAccessor* accessor) override;

private:
    using Callbacks = std::vector<ControlAccessorManagerMidiCallback*>;

    // Bumped by the accessors when an input changes in place (the preferences, learning).
    std::atomic<uint32_t> m_uEdits{0};
    AccessorPages<ControlAccessorMidi> m_pages;
    SharedSnapshot<Callbacks> m_callbacks;
    QV::AB::InterfaceVSA* m_pInterface = nullptr;
    std::vector<int> m_ports;
    int m_iLastFocusedDeck = -1;
};

} // namespace mapping::midi
