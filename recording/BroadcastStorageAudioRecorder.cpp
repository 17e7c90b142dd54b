/*
 * Runs a live broadcast as a small state machine spread over two threads. Settings are parsed into
 * one server URL, setBroadcast starts an attempt through connect, and the outcome comes back later
 * as state events in onHookEvent. A streaming event makes onConnect build an encoder and start the
 * inherited recorder; an ended connection makes onConnectionEnded stop it and note a due time,
 * which the timer in onEvent picks up to connect again. m_switchedOn ties this together: it must
 * be true before an attempt goes out and false before a deliberate disconnect, or the events would
 * be taken for the opposite case.
 */
#include "recording/BroadcastStorageAudioRecorder.h"

#include "controls/Settings.h"
#include "foundation/Log.h"
#include "recording/MonotonicClock.h"

#include <chrono>
#include <cstdlib>

namespace recording
{

namespace
{
// Gives an empty string both for a missing entry and for one that holds no text, so a caller that
// must tell these apart has to ask hasEntry first.
std::string settingText(const Settings& settings, const wchar_t* key)
{
    Value value;
    if (!settings.getEntry(String(key), value) || !value.holdsText())
        return std::string();
    return std::string(static_cast<const char*>(value.getString()));
}

// Missing, textual, zero and negative entries all give 0. Without the sign test, -1 would turn
// into 4294967295 in the unsigned cast.
uint32_t settingNumber(const Settings& settings, const wchar_t* key)
{
    Value value;
    if (!settings.getEntry(String(key), value) || value.holdsText())
        return 0;
    return value.getInt() > 0 ? static_cast<uint32_t>(value.getInt()) : 0;
}
} // namespace

BroadcastStorageAudioRecorder::BroadcastStorageAudioRecorder(IAppBase* app) : m_app(app)
{
    // From here on, state changes of the connection arrive in onHookEvent.
    m_upstream.installHook(this);
    // These texts stay in force until the settings hold an entry of their own, since
    // updateBroadcastStreamSettings skips keys that don't exist.
    setStreamURL("Unknown URL");
    setStreamName("Disqora DJ Studio LiveStream");
    setStreamDesc("Disqora DJ Studio LiveStream");
    setStreamGenre("Unknown Genre");
    if (m_app != nullptr)
        m_app->addCallbackSink(this);
}

BroadcastStorageAudioRecorder::~BroadcastStorageAudioRecorder()
{
    if (m_app != nullptr)
        m_app->removeCallbackSink(this);
    deInit();
    // No socket event may reach this object once its members are going.
    m_upstream.deinstallHook(this);
    m_upstream.terminateConnection();
}

void BroadcastStorageAudioRecorder::init(uint32_t sampleRate)
{
    StorageAudioRecorder::init(sampleRate);
}

void BroadcastStorageAudioRecorder::deInit()
{
    // Cleared before the connection is ended: onConnectionEnded would otherwise see the switch on
    // and schedule a retry.
    m_switchedOn = false;
    stop();
    m_upstream.terminateConnection();
    // Comes after the termination so that it also wipes a due time the socket thread may have set
    // just before the switch was cleared.
    abortReconnect();
    killEventTimer(m_watchTimer);
    m_watchTimer = nullptr;
    m_connecting = false;
    dropEncoder();
    StorageAudioRecorder::deInit();
}

void BroadcastStorageAudioRecorder::onSettingsChanged(IAppBase* app, const Settings&, const Settings&)
{
    Settings* settings = app != nullptr ? app->getSettings() : nullptr;
    if (settings == nullptr)
        return;
    // Affects the next switching on only. A running stream and its reconnects keep the URL,
    // password and bit rate that connect saved.
    setIceCastSettings(settingText(*settings, L"Broadcast.IcecastServer.Address"),
                       settingNumber(*settings, L"Broadcast.IcecastServer.Port"),
                       settingText(*settings, L"Broadcast.IcecastServer.MountPath"),
                       settingText(*settings, Settings::kIcecastPasswordKey),
                       settingNumber(*settings, L"Broadcast.IcecastServer.Samplerate"),
                       settingNumber(*settings, L"Broadcast.IcecastServer.Bitrate"));
    updateBroadcastStreamSettings();
}

// Reduces differently written settings to one host:port/mount form. Address "host:8000/live/" with
// port 9000 and mount "/main": the mount becomes "main", the path "live" is put before it to give
// "live/main", the address shrinks to "host:8000", its port replaces 9000, and the URL ends as
// "host:8000/live/main".
void BroadcastStorageAudioRecorder::setIceCastSettings(const std::string& address, uint32_t port,
                                                       const std::string& mountPath,
                                                       const std::string& password, uint32_t sampleRate,
                                                       uint32_t bitrate)
{
    m_sampleRate = sampleRate;
    m_bitrate = bitrate;
    m_serverAddress = address;
    m_serverPort = port;
    m_mountPath = mountPath;
    m_password = password;
    if (!m_mountPath.empty() && m_mountPath[0] == '/')
        m_mountPath.erase(0, 1);
    // Must go before the search for a slash, which would otherwise stop at the slashes of the
    // scheme.
    const size_t scheme = m_serverAddress.find("http://");
    if (scheme != std::string::npos)
        m_serverAddress.erase(scheme, 7);
    const size_t slash = m_serverAddress.find('/');
    if (slash != std::string::npos)
    {
        std::string path = m_serverAddress.substr(slash + 1);
        if (!path.empty())
        {
            if (path.back() == '/')
                path.pop_back();
            m_mountPath = path + "/" + m_mountPath;
        }
        // Also runs when nothing follows the slash, so "host/" becomes "host".
        m_serverAddress.erase(slash);
    }
    // An address that names its port keeps it, and the port follows it: appending the port
    // setting as well would give a URL no server answers.
    const size_t colon = m_serverAddress.rfind(':');
    if (colon != std::string::npos)
    {
        const std::string digits = m_serverAddress.substr(colon + 1);
        // Five digits are enough for the highest port, 65535. A bracketed IPv6 address without a
        // port ends in a bracket, fails the digit test and keeps its last colon.
        if (!digits.empty() && digits.size() <= 5 &&
            digits.find_first_not_of("0123456789") == std::string::npos)
        {
            m_serverPort = static_cast<uint32_t>(std::strtoul(digits.c_str(), nullptr, 10));
            m_serverAddress.erase(colon);
        }
    }
    m_serverURL = m_serverAddress + ":" + std::to_string(m_serverPort) + "/" + m_mountPath;
}

void BroadcastStorageAudioRecorder::updateBroadcastStreamSettings()
{
    Settings* settings = m_app != nullptr ? m_app->getSettings() : nullptr;
    if (settings == nullptr)
        return;
    const struct
    {
        const wchar_t* key;
        void (BroadcastStorageAudioRecorder::*set)(const std::string&);
    } rows[] = {
        {L"Broadcast.IcecastMetadata.URL", &BroadcastStorageAudioRecorder::setStreamURL},
        {L"Broadcast.IcecastMetadata.Name", &BroadcastStorageAudioRecorder::setStreamName},
        {L"Broadcast.IcecastMetadata.Description", &BroadcastStorageAudioRecorder::setStreamDesc},
        {L"Broadcast.IcecastMetadata.Genre", &BroadcastStorageAudioRecorder::setStreamGenre},
    };
    // Without the hasEntry test a missing key would replace the default with an empty string; an
    // entry that exists but is empty does clear the text.
    for (const auto& row : rows)
        if (settings->hasEntry(String(row.key)))
            (this->*row.set)(settingText(*settings, row.key));
}

void BroadcastStorageAudioRecorder::setStreamURL(const std::string& text)
{
    m_upstream.addMetadata("QV-StreamURL", text.c_str());
}

void BroadcastStorageAudioRecorder::setStreamName(const std::string& text)
{
    m_upstream.addMetadata("QV-StreamName", text.c_str());
}

void BroadcastStorageAudioRecorder::setStreamDesc(const std::string& text)
{
    m_upstream.addMetadata("QV-StreamDescription", text.c_str());
}

void BroadcastStorageAudioRecorder::setStreamGenre(const std::string& text)
{
    m_upstream.addMetadata("QV-StreamGenre", text.c_str());
}

// The text is stored twice on purpose: the copy in m_upstream outlives the encoder and is handed
// to the next one by onConnect, while a running encoder gets it at once.
void BroadcastStorageAudioRecorder::setTrackMetadata(const char* key, const std::string& text)
{
    m_upstream.addMetadata(key, text.c_str());
    // The socket thread drops the encoder only under this lock.
    std::lock_guard<std::recursive_mutex> lock(StorageAudioRecorder::m_lock);
    if (m_encoder != nullptr)
        m_encoder->addMetadata(key, text.c_str());
}

void BroadcastStorageAudioRecorder::setCurrTrackArtist(const std::string& text)
{
    setTrackMetadata("QV-TrackArtist", text);
}

void BroadcastStorageAudioRecorder::setCurrTrackTitle(const std::string& text)
{
    setTrackMetadata("QV-TrackName", text);
}

bool BroadcastStorageAudioRecorder::setBroadcast(bool on)
{
    if (on)
    {
        // An existing timer is kept, so switching on twice doesn't leave a second one running.
        if (m_watchTimer == nullptr)
            m_watchTimer = setEventTimer(sc_watchIntervalMs, 0);
        // Switched on already: a stream is on air, an attempt runs, or its retry is due. A refused
        // attempt may end on the socket thread at any moment, so the attempt's own state cannot
        // tell a second switch from a first one.
        if (isActive() || m_connecting || m_switchedOn)
            return true;
        // Set before connect because the server may answer on the socket thread at once, and
        // onConnect hangs up when it finds the switch off.
        m_switchedOn = true;
        m_refusalShown = false;
        updateBroadcastStreamSettings();
        if (connect(m_serverURL, m_password, m_sampleRate, m_bitrate, false))
            return true;
        // An attempt that can't even start is not retried here, unlike one made by the timer in
        // onEvent.
        m_switchedOn = false;
        killEventTimer(m_watchTimer);
        m_watchTimer = nullptr;
        return false;
    }
    m_switchedOn = false;
    // Has to precede dropEncoder, which relies on no drain using the encoder any more.
    stop();
    // The encoder ends its Ogg stream before the connection goes, so listeners get a stream
    // that ends rather than one cut off.
    dropEncoder();
    m_upstream.terminateConnection();
    abortReconnect();
    killEventTimer(m_watchTimer);
    m_watchTimer = nullptr;
    m_connecting = false;
    return true;
}

bool BroadcastStorageAudioRecorder::connect(const std::string& url, const std::string& password,
                                            uint32_t sampleRate, uint32_t bitrate, bool reconnect)
{
    // Uses up the due time; otherwise each later timer tick would start another attempt.
    abortReconnect();
    // Set before the request goes out: an event may clear it before pushStream returns, and
    // setting it afterwards would undo that.
    m_connecting = true;
    // On a reconnect the arguments refer to these same members, so they are assigned to
    // themselves, which std::string permits.
    m_connectURL = url;
    m_connectPassword = password;
    m_connectBitrate = bitrate;
    if (sampleRate != getOutputSampleRate())
        setOutputSampleRate(sampleRate);
    // The password stays out of the log.
    Log::logf(Log::eTrace,
              String(reconnect ? "Re-Connecting to icecast-server %s." : "Connecting to icecast-server %s."),
              url.c_str());
    // True means only that the attempt is under way; whether the server accepts it is learned from
    // the hook events. The two channels match the encoder set up in onConnect.
    const bool ok = m_upstream.pushStream(url, password, QV::MEDIA::eStreamOggVorbis, 2, sampleRate);
    Log::log(Log::eTrace, String(ok ? "" : "failed"));
    if (!ok)
        m_connecting = false;
    return ok;
}

bool BroadcastStorageAudioRecorder::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    if (id == QV::UIA::kEventTimer && static_cast<QV::UIA::TimerEventData*>(data)->m_hTimer == m_watchTimer)
    {
        // Read once, so that the zero test and the comparison see the same value even if the
        // socket thread writes meanwhile.
        const int64_t due = m_reconnectDueMs.load();
        // A retry that can't be started is scheduled again, so attempts go on for as long as the
        // switch is on.
        if (due != 0 && monotonicMs() >= due && m_switchedOn)
        {
            // A reconnect uses the URL, password and bit rate of the attempt that was dropped.
            if (!connect(m_connectURL, m_connectPassword, getOutputSampleRate(), m_connectBitrate, true))
                scheduleReconnect();
        }
        return true;
    }
    return EventTarget::onEvent(id, data);
}

bool BroadcastStorageAudioRecorder::onHookEvent(EventHookHandle handle, QV::UIA::HookableEventTarget* target,
                                                uint32_t id, QV::UIA::EventData* data)
{
    // The rest of the hook chain runs first and its result is returned unchanged; this hook only
    // observes.
    const bool result = callNextHook(handle, target, id, data);
    if (id != QV::MEDIA::kEventIceCastState)
        return result;
    switch (static_cast<QV::MEDIA::IceCastStateEventData*>(data)->m_eNewState)
    {
    case QV::MEDIA::eIceStreaming:
        onConnect();
        break;
    case QV::MEDIA::eIceClosed:
        Log::logf(Log::eTrace, String("Remotely disconnected from icecast-server %s."), m_connectURL.c_str());
        onConnectionEnded("closed by the server");
        break;
    // Carries no reason, so onConnectionEnded logs something only if the server refused the
    // stream.
    case QV::MEDIA::eIceIdle:
        onConnectionEnded(nullptr);
        break;
    default:
        break;
    }
    return result;
}

void BroadcastStorageAudioRecorder::onConnect()
{
    if (!m_switchedOn)
    {
        // Switched off while the server was answering.
        m_upstream.terminateConnection();
        return;
    }
    // Prepared as a local and published only after init succeeds, so other threads never find a
    // half-built encoder in m_encoder.
    auto encoder = std::make_unique<QV::MEDIA::OggVorbisEncoderStream>();
    QV::MEDIA::AudioStream::Info info;
    info.valid = true;
    info.sampleRate = getOutputSampleRate();
    info.channels = 2;
    info.bitsPerSample = 16;
    info.bitRate = m_connectBitrate;
    info.samplesPerBlock = 1024;
    encoder->setInfo(info);
    std::string text;
    // Titles that arrived while off the air were kept by m_upstream; the new encoder starts with
    // them.
    for (const char* key : {"QV-TrackArtist", "QV-TrackName"})
        if (m_upstream.getMetadata(key, text))
            encoder->addMetadata(key, text.c_str());
    if (!encoder->init(&m_upstream, false, false))
    {
        Log::warnf("Broadcast: the encoder for %s cannot start", m_connectURL.c_str());
        m_upstream.terminateConnection();
        return;
    }
    {
        // dropEncoder takes the same lock again, which works because the mutex is recursive.
        std::lock_guard<std::recursive_mutex> lock(StorageAudioRecorder::m_lock);
        dropEncoder();
        m_ownedEncoder = std::move(encoder);
        m_encoder = m_ownedEncoder.get();
    }
    // Only after m_encoder is set, so that the recorder has an encoder to write to from its first
    // block.
    start();
    m_connecting = false;
    // Once a stream has been on air, a refusal after a later drop is shown to the user again.
    m_refusalShown = false;
}

void BroadcastStorageAudioRecorder::onConnectionEnded(const char* why)
{
    stop();
    m_connecting = false;
    dropEncoder();
    const std::string refusal = m_upstream.getRefusal();
    if (!refusal.empty())
    {
        Log::warnf("Broadcast: %s refused the stream: %s", m_connectURL.c_str(), refusal.c_str());
        // Once per switching on: a retry every 3 s must not pile up messages.
        if (!m_refusalShown.exchange(true) && m_showMessage)
            m_showMessage("IDS_MSG_ERROR_BROADCAST_REFUSED");
    }
    else if (why != nullptr)
        Log::logf(Log::eTrace, String("Broadcast: connection to %s %s."), m_connectURL.c_str(), why);
    // A retry already pending keeps its time. If the connection ends at 10000 ms the retry is due
    // at 13000, and a second event at 10200 doesn't move it to 13200.
    if (m_switchedOn && m_reconnectDueMs.load() == 0)
        scheduleReconnect();
}

void BroadcastStorageAudioRecorder::dropEncoder()
{
    // stop has run: no drain uses the encoder, and the lock keeps a title update off it.
    std::lock_guard<std::recursive_mutex> lock(StorageAudioRecorder::m_lock);
    // Cleared before the encoder is destroyed, so setTrackMetadata finds either a live encoder or
    // none. Calling this with no encoder does nothing more.
    m_encoder = nullptr;
    if (m_ownedEncoder)
    {
        m_ownedEncoder->deInit();
        m_ownedEncoder.reset();
    }
}

// Only stores a time, so the socket thread can call it too; the connection itself is made on the
// main thread's next timer tick after that time.
void BroadcastStorageAudioRecorder::scheduleReconnect()
{
    m_reconnectDueMs = monotonicMs() + sc_reconnectIntervalMs;
}

void BroadcastStorageAudioRecorder::abortReconnect()
{
    m_reconnectDueMs = 0;
}

} // namespace recording
