#include "mapping/osc/OSCSender.h"

#include "mapping/osc/UDPSocket.h"

#include <cstring>

namespace mapping::osc
{

TOSCSender::TOSCSender(unsigned slots, unsigned bufferSize) : m_ring(slots, TBuffer(bufferSize)), m_uBufferSize(bufferSize)
{
}

uint8_t* TOSCSender::openBuffer(const TUDPAddress& address)
{
    if (!address.isUsable() || m_ring.getFree() == 0)
        return nullptr;
    TBuffer& slot = m_ring.getWriteSlot();
    slot.m_address = address;
    return slot.m_pData.get();
}

void TOSCSender::closeBuffer(unsigned length)
{
    if (length == 0)
        return;
    m_ring.getWriteSlot().m_uLength = length;
    m_ring.publish();
}

int TOSCSender::sendData(TUDPSocket* socket)
{
    int result = 0;
    for (uint32_t count = m_ring.getOccupied(); count > 0; --count)
    {
        TBuffer& slot = m_ring.getReadSlot();
        result = socket->send(slot.m_pData.get(), slot.m_uLength, &slot.m_address);
        if (result < 0)
        {
            m_uFailedSends.fetch_add(1, std::memory_order_relaxed);
            // A full socket buffer passes; it is tried again next block, a few times. A refusal
            // (a broadcast the network does not allow, an unreachable host) will not pass: the
            // buffer is dropped so that it never holds its level back for good.
            if (result == UDP::eWouldBlock && ++m_uHeadAttempts < kMaxAttempts)
                break;
            m_uHeadAttempts = 0;
            m_ring.release();
            if (result == UDP::eWouldBlock)
                break;
            continue;
        }
        m_uHeadAttempts = 0;
        m_ring.release();
    }
    return result;
}

void TOSCSender::flush()
{
    while (m_ring.getOccupied() > 0)
        m_ring.release();
}

void TOSCLabel::setLabel(const std::string& text)
{
    const size_t length = text.size() < 126 ? text.size() : 126;
    std::memcpy(m_acLabel + 1, text.data(), length);
    m_acLabel[1 + length] = 0;
}

} // namespace mapping::osc
