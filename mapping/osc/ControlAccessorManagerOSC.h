// The application controls OSC peers read and write by name, global or per deck: applies
// received messages to them and sends the ones that changed.
#pragma once

#include "mapping/osc/OSCMessageSink.h"
#include "mapping/osc/OSCPacket.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>

class Control;
class IAppBase;

namespace mapping::osc
{

// Filled on the main thread before OSC starts, then only read: handleMessage and sendMessages
// run on the audio thread and neither allocates nor locks.
class ControlAccessorManagerOSC
{
public:
    explicit ControlAccessorManagerOSC(IAppBase* app) : m_pApp(app) {}

    void addGlobal(const std::string& name, Control* control, float scale);
    void addChannel(const std::string& name, Control* control, float scale);
    void addCustomGlobal(const std::string& name, OSCMessageSink* sink);
    void addCustomChannel(const std::string& name, OSCMessageSink* sink);

    // True when the name is known and the message was applied (or handed to its custom sink).
    // A number argument cut short counts as a parse error and changes nothing; values are
    // limited to the control's range before they are stored.
    bool handleMessage(const OSC::TMessage* message, const char* name, int deck);
    void sendMessages() const;
    uint64_t getParseErrors() const { return m_uParseErrors.load(std::memory_order_relaxed); }

private:
    struct Entry
    {
        OSCMessageSink* m_pSink = nullptr;
        Control* m_pControl = nullptr;
        float m_fScale = 1.0f;
    };
    using Map = std::map<std::string, Entry, std::less<>>;

    IAppBase* m_pApp;
    Map m_channelMap;
    Map m_globalMap;
    std::atomic<uint64_t> m_uParseErrors{0};
};

} // namespace mapping::osc
