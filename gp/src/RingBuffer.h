// A ring buffer of one or more channels that share their read and write positions.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace QV::GP
{

// Belongs to one thread at a time: the reader resets the write position when the buffer runs
// empty, so producer and consumer on two threads share it under a lock.
//
// An empty buffer has both positions at 0; equal non-zero positions mean full. Regions are
// contiguous: a caller reads or writes what one region offers, then moves on with didRead or
// didWrite, and asks again for the part that wrapped.
template <typename T> class RingBuffer
{
public:
    RingBuffer(int size, int channels) : m_size(size), m_channels(channels)
    {
        m_ppBuffers = new T*[static_cast<size_t>(channels)];
        for (int channel = 0; channel < channels; ++channel)
            m_ppBuffers[channel] = new T[static_cast<size_t>(size)];
    }
    virtual ~RingBuffer()
    {
        for (int channel = 0; channel < m_channels; ++channel)
            delete[] m_ppBuffers[channel];
        delete[] m_ppBuffers;
        m_read = m_write = 0;
        m_size = 0;
    }
    RingBuffer(const RingBuffer&) = delete;
    RingBuffer& operator=(const RingBuffer&) = delete;

    int getSize() const { return m_size; }
    int getChannelCount() const { return m_channels; }
    bool isEmpty() const { return m_read == 0 && m_write == 0; }

    // Contiguous elements readable at the read position.
    uint32_t getReadableSize() const
    {
        if (m_read < m_write)
            return m_write - m_read;
        if (m_read == 0 && m_write == 0)
            return 0;
        return static_cast<uint32_t>(m_size) - m_read;
    }
    T* getReadPointer(int channel) const { return m_ppBuffers[channel] + m_read; }
    void didRead(uint32_t count)
    {
        m_read += count;
        if (m_read == m_write)
            m_read = m_write = 0;
        else if (m_read == static_cast<uint32_t>(m_size))
            m_read = 0;
    }

    // Contiguous elements writable at getWritePointer.
    uint32_t getWritableSize() const
    {
        if (m_write < m_read)
            return m_read - m_write;
        if (m_write == m_read)
            return m_write == 0 ? static_cast<uint32_t>(m_size) : 0;
        return static_cast<uint32_t>(m_size) - m_write;
    }
    T* getWritePointer(int channel) const
    {
        return m_ppBuffers[channel] + (m_write == static_cast<uint32_t>(m_size) ? 0 : m_write);
    }
    void didWrite(uint32_t count)
    {
        m_write += count;
        if (m_write == static_cast<uint32_t>(m_size) && m_read != 0)
            m_write = 0;
    }

    // Copies up to count elements of every channel in, across the wrap; returns how many went in.
    uint32_t write(const T* const* sources, uint32_t count)
    {
        uint32_t done = 0;
        while (done < count)
        {
            const uint32_t chunk = std::min(getWritableSize(), count - done);
            if (chunk == 0)
                break;
            for (int channel = 0; channel < m_channels; ++channel)
                std::copy_n(sources[channel] + done, chunk, getWritePointer(channel));
            didWrite(chunk);
            done += chunk;
        }
        return done;
    }

    // Copies up to count elements of every channel out; returns how many came out.
    uint32_t read(T* const* targets, uint32_t count)
    {
        uint32_t done = 0;
        while (done < count)
        {
            const uint32_t chunk = std::min(getReadableSize(), count - done);
            if (chunk == 0)
                break;
            for (int channel = 0; channel < m_channels; ++channel)
                std::copy_n(getReadPointer(channel), chunk, targets[channel] + done);
            didRead(chunk);
            done += chunk;
        }
        return done;
    }

private:
    uint32_t m_read = 0;
    uint32_t m_write = 0;
    int m_size;
    int m_channels;
    T** m_ppBuffers = nullptr;
};

} // namespace QV::GP
