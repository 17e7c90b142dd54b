// A counted sequence that the application hands out when it lists devices, rates or latencies.
#pragma once

#include "foundation/RefCount.h"

#include <cstddef>
#include <vector>

// The producer appends, then the consumer reads every element once, first appended first.
// Not locked: one thread fills it, then one thread reads it.
template <class T> class Iterator : public RefCount
{
public:
    void add(const T& element)
    {
        m_vecElements.push_back(element);
        m_bStarted = false;
        m_bEnd = m_vecElements.empty();
    }

    // Back to the first element.
    void reset()
    {
        m_nCursor = 0;
        m_bStarted = false;
        m_bEnd = m_vecElements.empty();
    }

    bool isEnd() const { return m_bEnd; }

    // The next element into out; false when every element has been read.
    bool next(T& out)
    {
        if (!m_bStarted)
        {
            m_bStarted = true;
            m_nCursor = 0;
        }
        if (m_nCursor >= m_vecElements.size())
        {
            m_bEnd = true;
            return false;
        }
        out = m_vecElements[m_nCursor++];
        m_bEnd = m_nCursor >= m_vecElements.size();
        return true;
    }

    size_t size() const { return m_vecElements.size(); }

private:
    std::vector<T> m_vecElements;
    size_t m_nCursor = 0;
    bool m_bStarted = false;
    bool m_bEnd = true;
};
