// The application's side of OSC: it owns the port manager, decides which controls and read-only
// values peers reach and under which names ("/Disqora.<name>", "/Disqora.Deck<0-3>.<name>"),
// loads tracks on a peer's request and sends control changes to one chosen peer or to all.
// The application object embeds one and forwards getOSC and sendOscControl to it.
#pragma once

#include "mapping/osc/ControlAccessorManagerOSC.h"
#include "mapping/osc/MonitorManagerOSC.h"
#include "mapping/osc/OSCMessageSink.h"
#include "mapping/osc/OSCPortManager.h"

#include <atomic>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

class IAppBase;

namespace mapping::osc
{

class AppOSCDispatch : public OSCMessageSink
{
public:
    static constexpr size_t kMaxLoadPath = 1024;

    // Builds the name tables and monitors over the application's controls.
    explicit AppOSCDispatch(IAppBase* app);
    ~AppOSCDispatch() override;
    AppOSCDispatch(const AppOSCDispatch&) = delete;
    AppOSCDispatch& operator=(const AppOSCDispatch&) = delete;

    // --- main thread
    void registerOSCAccessors();
    void registerGlobalOSCAccessor(const std::string& name, unsigned controlId, float scale);
    void registerChannelOSCAccessor(const std::string& name, unsigned controlId, float scale);
    void registerGlobalCustomOSCAccessor(const std::string& name, OSCMessageSink* sink);
    void registerChannelCustomOSCAccessor(const std::string& name, OSCMessageSink* sink);
    // The folders a peer's "Load" may name files in (the collection and music folders); any
    // path inside them after links are followed. Before init.
    void setLoadFolders(const std::vector<std::string>& folders);
    // The folders as real paths ending in '/', those that do not exist left out.
    static std::vector<std::string> realFolders(const std::vector<std::string>& folders);
    // The real path of path (POSIX or the application's colon form) when it is an existing
    // regular file inside one of the real folders, else empty. Links are followed first.
    static std::string resolveInside(const char* path, const std::vector<std::string>& realRoots);
    // Start-up: identity, initialise, start when on, enable, listen; starts the loader thread.
    void init(bool oscOn);
    void setOscOn(bool on);
    void setSendControls(bool on) { m_bSendControls = on; }
    void setReceiveControls(bool on) { m_bReceiveControls = on; }
    void setSendTarget(const std::string& identity);
    // Shutdown: stops listening, stops and releases the port manager, ends the loader thread.
    void deinit();

    // --- audio thread
    // After each engine block: sends changed controls (and every 40 ms the monitors), then
    // dispatches the packets due within the coming block.
    void updateEnginePost(float blockMs);
    bool handleOSCMessage(const OSC::TMessage* message);
    static const char* parseOscMsg(const OSC::TMessage* message, int& deck);
    static bool OSCMessageListener(void* user, const OSC::TMessage* message);
    void onCustomOSCMessage(int deck, const std::string& name, OSC::TArgStream& args) override;
    void sendOscControl(const std::string& name, int channel, float value);
    void resolveOSCPort();

    TOSCPortManager& getOSC() { return m_osc; }
    MonitorManagerOSC& getMonitors() { return m_monitors; }
    uint64_t getParseErrors() const { return m_uParseErrors.load() + m_controls.getParseErrors(); }
    // Load requests dropped because the loader had no room.
    uint64_t getDroppedLoads() const { return m_uDroppedLoads.load(); }

private:
    struct LoadRequest
    {
        int m_iDeck = 0;
        char m_acPath[kMaxLoadPath] = {};
    };
    void runLoader();
    void load(const LoadRequest& request);

    IAppBase* m_pApp;
    TOSCPortManager m_osc;
    ControlAccessorManagerOSC m_controls;
    MonitorManagerOSC m_monitors;
    std::atomic<bool> m_bOscOn{false};
    std::atomic<bool> m_bSendControls{false};
    std::atomic<bool> m_bReceiveControls{false};
    // The send target, handed to the audio thread through a sequence count.
    std::atomic<uint32_t> m_uTargetSeq{0};
    char m_acTarget[256] = {};
    uint32_t m_uResolvedSeq = 0;
    TOSCPort* m_pTargetPeer = nullptr;
    float m_fMonitorClock = 0;
    bool m_bListening = false;
    std::atomic<uint64_t> m_uParseErrors{0};
    std::atomic<uint64_t> m_uDroppedLoads{0};
    // Loads run on their own thread: the audio thread only queues the request.
    std::vector<std::string> m_loadFolders;
    TRingBuffer<LoadRequest> m_loads;
    std::counting_semaphore<> m_loadSignal{0};
    std::atomic<bool> m_bLoaderStop{false};
    std::thread m_loader;
};

} // namespace mapping::osc
