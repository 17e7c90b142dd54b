/*
 * Turns the HTTP client's events into stream states and tells observers of each real change.
 * Socket events lead to connecting or idle, an accepted answer to streaming once its header is
 * handled, and the end of the content to closed. A refused answer changes no state here; only its
 * status line is kept, under a lock, for other threads.
 */
#include "media/IceCastStream.h"

namespace QV::MEDIA
{

using namespace QV::UIA;

IceCastStream::IceCastStream() = default;

IceCastStream::~IceCastStream()
{
    // Detaching comes first, while the refusal text and its lock, which the event handler uses,
    // still exist.
    detachSocket();
}

std::string IceCastStream::getRefusal() const
{
    std::lock_guard<std::mutex> lock(m_refusalLock);
    return m_refusal;
}

void IceCastStream::setState(tState state)
{
    // The new state is stored before the event goes out, so an observer that asks getStreamState
    // gets the new value.
    const tState old = m_state.exchange(state);
    if (old == state)
        return;
    IceCastStateEventData data;
    data.m_pStream = this;
    data.m_eNewState = state;
    data.m_eOldState = old;
    sendEvent(kEventIceCastState, &data);
}

bool IceCastStream::onEvent(uint32_t id, EventData* data)
{
    switch (id)
    {
    case kEventHTTPSocketState:
    {
        const SocketStateEventData* socket = static_cast<HTTPSocketStateEventData*>(data)->m_pState;
        if (socket->m_eNewState == eSocketClosed)
            setState(eIceIdle);
        else if (socket->m_eNewState == eSocketConnecting)
        {
            std::lock_guard<std::mutex> lock(m_refusalLock);
            m_refusal.clear();
            setState(eIceConnecting);
        }
        return true;
    }
    case kEventHTTPHeaderReceived:
        if (isHeaderAccepted())
            onHeaderReceived();
        else
        {
            // A refused login or a busy mount: the client closes the socket next, and the
            // observers must not take the answer for a stream that is on air.
            std::lock_guard<std::mutex> lock(m_refusalLock);
            m_refusal = getStatusLine().empty() ? std::string("no valid answer") : getStatusLine();
        }
        return true;
    case kEventHTTPHeaderHandled:
        // An answer handled after the socket has closed must not turn idle back into streaming.
        if (isHeaderAccepted() && getStreamState() != eIceIdle)
            setState(eIceStreaming);
        return true;
    case kEventHTTPContent:
    {
        IceCastContentEventData content;
        content.m_pStream = this;
        sendEvent(kEventIceCastContent, &content);
        return true;
    }
    case kEventHTTPContentEnded:
        setState(eIceClosed);
        return true;
    default:
        return HTTPResponseClient::onEvent(id, data);
    }
}

} // namespace QV::MEDIA
