// The time-tag ordered queue of received packets, filled and drained on the audio thread.
#pragma once

#include "mapping/osc/OSCPacket.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace mapping::osc::OSC
{

// A min-heap of (key, value) over storage reserved at construction: insertion below capacity
// never allocates.
template <typename K, typename V> class TPriorityQueue
{
public:
    struct tCmp
    {
        bool operator()(const std::pair<K, V>& a, const std::pair<K, V>& b) const { return a.first > b.first; }
    };

    TPriorityQueue(size_t capacity, K emptyKey) : m_capacity(capacity), m_emptyKey(emptyKey)
    {
        m_heap.reserve(capacity);
    }

    size_t size() const { return m_heap.size(); }
    size_t capacity() const { return m_capacity; }
    bool isFull() const { return m_heap.size() >= m_capacity; }
    K topKey() const { return m_heap.empty() ? m_emptyKey : m_heap.front().first; }
    // Only below capacity.
    void push(K key, V value)
    {
        m_heap.emplace_back(key, value);
        std::push_heap(m_heap.begin(), m_heap.end(), tCmp());
    }
    V pop()
    {
        std::pop_heap(m_heap.begin(), m_heap.end(), tCmp());
        V value = m_heap.back().second;
        m_heap.pop_back();
        return value;
    }

private:
    std::vector<std::pair<K, V>> m_heap;
    size_t m_capacity;
    K m_emptyKey;
};

// Owns every packet it holds; a packet it gives up goes back through the packet's release.
// No lock: the audio thread alone fills and drains it.
class TServer
{
public:
    explicit TServer(size_t capacity) : m_queue(capacity, kNoTimeTag) {}
    ~TServer() { flush(); }
    TServer(const TServer&) = delete;
    TServer& operator=(const TServer&) = delete;

    // A full queue releases the packet at once.
    void putPacket(TPacket* packet)
    {
        if (m_queue.isFull())
        {
            packet->release();
            return;
        }
        m_queue.push(packet->getTimeTag(), packet);
    }
    // The earliest packet when its time tag is not after now; the caller owns it.
    TPacket* getPacket(uint64_t now)
    {
        if (m_queue.size() == 0 || m_queue.topKey() > now)
            return nullptr;
        return m_queue.pop();
    }
    void flush()
    {
        while (TPacket* packet = getPacket(kNoTimeTag))
            packet->release();
    }
    size_t size() const { return m_queue.size(); }

private:
    TPriorityQueue<uint64_t, TPacket*> m_queue;
};

} // namespace mapping::osc::OSC
