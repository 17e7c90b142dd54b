// Sends the mixer's record output to an Icecast server as a live Ogg Vorbis stream: a storage
// recorder whose encoder writes into an Icecast source connection. The server and stream settings
// come from the application's settings (the password from the owner-only credentials file through
// them); a connection the server drops, or refuses, is tried again 3 s later while the broadcast
// switch stays on.
#pragma once

#include "app/api/IAppBase.h"
#include "media/IceCastUpstream.h"
#include "media/OggVorbisEncoderStream.h"
#include "recording/StorageAudioRecorder.h"
#include "uia/src/events/EventHook.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace recording
{

// Threads:
// - main thread: construction, setBroadcast, connect, the settings notifications, the 100 ms
//   timer that starts a due reconnect, deInit and destruction;
// - the connection's socket thread: the hook events that put the stream on air or take it off;
//   they never touch the main thread's timers, they only mark a reconnect as due;
// - recorder thread: processStoring and the track titles (setCurrTrackArtist/Title), which hold
//   the drain lock so that the socket thread cannot drop the encoder under them;
// - audio thread: record.
class BroadcastStorageAudioRecorder : public StorageAudioRecorder,
                                      public QV::UIA::EventHook,
                                      public QV::UIA::EventTarget,
                                      public IAppBaseSink
{
public:
    static constexpr uint32_t sc_reconnectIntervalMs = 3000;
    static constexpr int sc_watchIntervalMs = 100;

    explicit BroadcastStorageAudioRecorder(IAppBase* app);
    ~BroadcastStorageAudioRecorder() override;

    void init(uint32_t sampleRate) override;
    void deInit() override;

    // The "Broadcasting On" switch. On: false when the connection cannot even be started (empty
    // or malformed server settings); the switch then counts as off. Off: always true.
    bool setBroadcast(bool on);
    bool isSwitchedOn() const { return m_switchedOn.load(); }
    bool isConnecting() const { return m_connecting.load(); }

    void setIceCastSettings(const std::string& address, uint32_t port, const std::string& mountPath,
                            const std::string& password, uint32_t sampleRate, uint32_t bitrate);
    void updateBroadcastStreamSettings();
    const std::string& getServerURL() const { return m_serverURL; }
    uint32_t getServerPort() const { return m_serverPort; }

    void setStreamURL(const std::string& text);
    void setStreamName(const std::string& text);
    void setStreamDesc(const std::string& text);
    void setStreamGenre(const std::string& text);
    // Recorder thread. The encoder begins a new chained stream with the new comments.
    void setCurrTrackArtist(const std::string& text);
    void setCurrTrackTitle(const std::string& text);

    // Main thread. The password goes into the SOURCE request's authentication only.
    bool connect(const std::string& url, const std::string& password, uint32_t sampleRate, uint32_t bitrate,
                 bool reconnect);
    // Cancels a pending reconnect: the broadcast stays off the air until it is switched on again.
    void abortReconnect();
    // A dropped connection is to be tried again.
    bool isReconnectPending() const { return m_reconnectDueMs.load() != 0; }

    // Any thread: tells the user by string id (the application shows it on the main thread).
    void setMessageHandler(std::function<void(const char*)> handler) { m_showMessage = std::move(handler); }

    QV::MEDIA::IceCastUpstreamStorage& getUpstream() { return m_upstream; }

    void onSettingsChanged(IAppBase* app, const Settings& oldSettings, const Settings& newSettings) override;
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    bool onHookEvent(EventHookHandle handle, QV::UIA::HookableEventTarget* target, uint32_t id,
                     QV::UIA::EventData* data) override;

private:
    void onConnect();
    // The connection ended: off the air; a retry is due in 3 s while the switch is on.
    void onConnectionEnded(const char* why);
    void dropEncoder();
    void scheduleReconnect();
    void setTrackMetadata(const char* key, const std::string& text);

    IAppBase* m_app;
    std::string m_serverAddress;
    uint32_t m_serverPort = 0;
    std::string m_mountPath;
    std::string m_password;
    std::string m_serverURL;
    uint32_t m_sampleRate = 44100;
    uint32_t m_bitrate = 128000;
    std::atomic<bool> m_switchedOn{false};
    std::atomic<bool> m_connecting{false};
    // Written on the main thread before the request goes out, read by the socket thread after.
    std::string m_connectURL;
    std::string m_connectPassword;
    std::atomic<uint32_t> m_connectBitrate{0};
    // Milliseconds of the steady clock at which a reconnect is due; 0 for none.
    std::atomic<int64_t> m_reconnectDueMs{0};
    // The user has been told of a refusal since the switch went on.
    std::atomic<bool> m_refusalShown{false};
    QV::UIA::HEventTimer m_watchTimer = nullptr;
    std::function<void(const char*)> m_showMessage;
    std::unique_ptr<QV::MEDIA::OggVorbisEncoderStream> m_ownedEncoder;
    QV::MEDIA::IceCastUpstreamStorage m_upstream;
};

} // namespace recording
