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
    // The buffers queued now leave in batches of one system call each.
    constexpr unsigned kBatch = 64;
    TUDPSocket::tDatagram batch[kBatch];
    int result = 0;
    uint32_t left = m_ring.getOccupied();
    while (left > 0)
    {
        const unsigned count = left < kBatch ? left : kBatch;
        for (unsigned i = 0; i < count; ++i)
        {
            TBuffer& slot = m_ring.getReadSlot(i);
            batch[i] = {slot.m_pData.get(), slot.m_uLength, &slot.m_address};
        }
        result = socket->sendMany(batch, count);
        if (result > 0)
        {
            for (int i = 0; i < result; ++i)
                m_ring.release();
            left -= static_cast<uint32_t>(result);
            m_uHeadAttempts = 0;
            continue;
        }
        m_uFailedSends.fetch_add(1, std::memory_order_relaxed);
        // A full socket buffer passes; the head is tried again next block, a few times. A refusal
        // (a broadcast the network does not allow, an unreachable host) will not pass: the buffer
        // is dropped so that it never holds its level back for good.
        if (result == UDP::eWouldBlock && ++m_uHeadAttempts < kMaxAttempts)
            break;
        m_uHeadAttempts = 0;
        m_ring.release();
        --left;
        if (result == UDP::eWouldBlock)
            break;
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
