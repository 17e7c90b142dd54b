// The state machine the media library puts on top of the framework's HTTP response client for
// Icecast connections, source and listener alike: connecting, streaming once the server's answer
// has been read, closed by the server or idle. Each change goes to the hooks of the client's own
// target as event 2040; content that can be read as 2041.
#pragma once

#include "media/Metadata.h"
#include "uia/src/net/HTTPResponseClient.h"

#include <atomic>
#include <cstdint>
#include <string>

namespace QV::MEDIA
{

class IceCastStream;

enum : uint32_t
{
    kEventIceCastState = 2040,   // IceCastStateEventData
    kEventIceCastContent = 2041, // IceCastContentEventData
};

enum tStreamType : int32_t
{
    eStreamMP3 = 0,       // "audio/mpeg"
    eStreamOggVorbis = 1, // "application/ogg"
    eStreamOther = 2,     // any other content: nothing here plays it
};

enum tState : int32_t
{
    eIceIdle = 0,       // not connected
    eIceConnecting = 1, // the socket is being connected, no answer yet
    eIceStreaming = 2,  // the server's answer was read and accepted
    eIceClosed = 3,     // closed by the server after an accepted answer
};

struct IceCastStateEventData : QV::UIA::EventData
{
    IceCastStream* m_pStream;
    tState m_eNewState;
    tState m_eOldState;
};

struct IceCastContentEventData : QV::UIA::EventData
{
    IceCastStream* m_pStream;
};

// Events, and with them setState, run on the socket's thread; getState may be read anywhere.
// Observers install their own hook on this target and pass every event on before acting.
class IceCastStream : public QV::UIA::HTTPResponseClient, public Metadata
{
public:
    IceCastStream();
    ~IceCastStream() override;

    tState getStreamState() const { return m_state.load(); }
    tStreamType getStreamType() const { return m_streamType; }
    // The status line of the last answer the server refused ("HTTP/1.0 401 ..."); empty when the
    // last answer was accepted or none came. Set before the socket closes, so an observer that
    // sees state 0 can tell a refusal from a lost connection.
    std::string getRefusal() const;

    // The HTTP client's events turned into states: 2020 (socket closed or connecting), 2022
    // (answer read; streaming only when it was accepted), 2023 (content) and 2024 (closed by
    // the server).
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;

protected:
    // Sends 2040 when the state really changes.
    virtual void setState(tState state);
    // The listener reads the server's header here (event 2021 of an accepted answer).
    virtual void onHeaderReceived() {}

    uint32_t m_metaInterval = 0;
    uint32_t m_metaRemaining = 0;
    uint32_t m_untilMeta = 0;
    tStreamType m_streamType = eStreamMP3;

private:
    std::atomic<tState> m_state{eIceIdle};
    mutable std::mutex m_refusalLock;
    std::string m_refusal;
};

} // namespace QV::MEDIA
