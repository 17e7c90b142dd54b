// A deck's input from an MP3 stream fetched over HTTP: an Icecast or ICY Internet radio station,
// or an MP3 file on a web server. A pooled listener connection receives the bytes into a buffer
// whose end moves, and the media library's MP3 decoder reads it. The stream says it is ready once
// it can start some seconds behind the newest data (the lead grows with the time connected, up
// to 120 s, and is never more than the audio that has arrived), so the deck plays with received
// audio ahead of it and can seek in all of it. The
// received bytes can be copied to a file.
#pragma once

#include "audiofiles/AudioStream.h"
#include "gp/src/FileName.h"
#include "media/IceCastDownstream.h"
#include "media/MP3DecoderStream.h"
#include "recording/ReceiveBuffer.h"
#include "uia/src/events/EventHook.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace recording
{

// Threads: the connection's socket thread appends what arrives, scans it for frames (at most every
// 100 ms, and to the end once the connection is gone) and handles the connection's states; the
// deck's threads open, poll, fetch, seek and close. m_lock serialises them; the socket is never
// closed with it held (the close waits for the socket thread, which may be waiting for the lock).
class RadioStream : public ::AudioStream, public QV::UIA::EventHook
{
public:
    static constexpr uint64_t sc_defaultReceiveLimit = 256ull << 20;
    static constexpr int64_t sc_headerTimeoutMs = 20000;
    static constexpr int64_t sc_stallTimeoutMs = 30000;

    enum eStreamState
    {
        eReceiving = 0,
        eDisconnected = 1,
        eComplete = 2,
    };

    // The application's start-up and shutdown: the connection pool, and the deck's radio reader.
    static void init();
    // After the decks are unloaded: deletes every pooled connection.
    static void deInit();
    // The most bytes one stream keeps ("Broadcast.Radio.ReceiveBufferMB", in MiB, applied by the
    // application); reaching it ends reception.
    static void setReceiveLimit(uint64_t bytes) { s_receiveLimit = bytes; }
    static uint64_t getReceiveLimit() { return s_receiveLimit.load(); }
    // How long a station may take to answer, and to send more, before the deck gives up on it.
    static void setTimeouts(int64_t headerMs, int64_t stallMs)
    {
        s_headerTimeoutMs = headerMs;
        s_stallTimeoutMs = stallMs;
    }
    static std::unique_ptr<::AudioStream> make(const QV::GP::FileName& recordFile);

    // recordFile: where a copy of the received bytes goes; empty for none. A name that does not
    // stay inside its own folder (a link in its place, "." or "..") is refused with a log line.
    explicit RadioStream(const QV::GP::FileName& recordFile);
    ~RadioStream() override;

    const char* getTitel() override { return nullptr; }
    int getSampleRate() override;
    int getBitRate() override;
    bool isReady() override;
    float getAvialableData() const override;
    bool isDRMProtected() override { return false; }
    bool open(const char* url) override;
    void close() override;
    int getFrameSize() override { return m_frameSize; }
    int getMaxFrames() override;
    int seekToFrame(int frame) override;
    int getCurrentFrame() override { return m_currentFrame; }
    float getMSPerFrame() override;
    int fetchData(float* left, float* right) override;

    bool onHookEvent(EventHookHandle handle, QV::UIA::HookableEventTarget* target, uint32_t id,
                     QV::UIA::EventData* data) override;

    int getStreamState() const { return m_streamState.load(); }
    uint64_t getReceivedBytes() const;
    QV::MEDIA::IceCastDownstreamStorage* getDownstream() const { return m_downstream; }
    bool isRecording() const;

    // One pooled connection and whether a stream uses it; connections live until deInit.
    struct PoolEntry;

private:
    static PoolEntry* getUnusedDownstream();

    bool connect();
    void disconnect();
    void onConnect();
    void onDisconnect();
    void releaseStream();
    void append();
    // The rest run with m_lock held.
    bool probeInfo();
    void updateScan();
    // The length as far as the scan knows it.
    int knownMaxFrames() const;
    void openRecordFile();
    void closeRecordFile();
    // True (and logged) when the server gave no answer, or no data, for too long.
    bool timedOut();
    // Seeks the decoder to the block and makes it the current one; false when the data end first.
    bool startAt(uint32_t block);

    mutable std::recursive_mutex m_lock;
    PoolEntry* m_poolEntry = nullptr;
    QV::MEDIA::IceCastDownstreamStorage* m_downstream = nullptr;
    uint64_t m_contentLength = 0;
    uint64_t m_receivedBytes = 0;
    std::unique_ptr<QV::MEDIA::MP3DecoderStream> m_decoder;
    ReceiveBuffer m_buffer;
    std::string m_recordPath;
    int m_recordFd = -1;
    std::string m_url;
    int m_currentFrame = 0;
    int m_frameSize = 0;
    std::atomic<int> m_streamState{eReceiving};
    // What getSampleRate answered last.
    std::atomic<int> m_sampleRate{44100};
    // What getMaxFrames answered last.
    std::atomic<int> m_maxFrames{1};
    // What getBitRate and getAvialableData answered last.
    std::atomic<int> m_bitRate{-1};
    mutable std::atomic<float> m_available{0.0f};
    int64_t m_openTimeMs = 0;
    int64_t m_connectTimeMs = 0;
    int64_t m_lastDataMs = 0;
    int64_t m_lastScanMs = 0;
    bool m_connected = false;

    static inline std::atomic<uint64_t> s_receiveLimit{sc_defaultReceiveLimit};
    static inline std::atomic<int64_t> s_headerTimeoutMs{sc_headerTimeoutMs};
    static inline std::atomic<int64_t> s_stallTimeoutMs{sc_stallTimeoutMs};
};

} // namespace recording
