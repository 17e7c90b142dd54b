// A sliding window of fixed-size frames around a play position: frame f lives in slot
// f mod capacity. A filler grows a pending window, writes its frames and commits it; readers only
// ever see the committed window.
//
// No lock: the filler calls the window operations, setFrames and commitUpdate under its own lock,
// while getFrame and isAvailable run on the reader's thread.
#pragma once

#include <cstdint>
#include <memory>

class FrameRingBuffer
{
public:
    // getAvailableLeft's answer when the window starts at frame 0: nothing lies left of it to load.
    static constexpr unsigned kUnlimited = 0x10000000;

    FrameRingBuffer() = default;
    virtual ~FrameRingBuffer() = default;
    FrameRingBuffer(const FrameRingBuffer&) = delete;
    FrameRingBuffer& operator=(const FrameRingBuffer&) = delete;

    // Called once; the storage is not cleared.
    void init(unsigned frameSize, unsigned capacity);

    // Both windows empty at first (after a jump far away).
    void newBorders(unsigned first);
    // Grow the pending window; each returns the first frame to fill. When the grown window would
    // not fit, the committed window gives up at once the frames whose slots will be overwritten.
    int addUpdateLeft(unsigned n);
    int addUpdateRight(unsigned n);
    void commitUpdate();
    void abortUpdate();
    bool inUpdate() const { return m_iFirst != m_iPendingFirst || m_iCount != m_iPendingCount; }

    bool isAvailable(int f) const { return f >= m_iFirst && f < m_iFirst + m_iCount; }
    bool isInProgress(int f) const { return f >= m_iPendingFirst && f < m_iPendingFirst + m_iPendingCount; }
    unsigned getAvailableRight(int f) const;
    unsigned getAvailableLeft(int f) const;
    // Negative before the committed window, 0 inside it, positive after it.
    int getDataDistance(int f) const;

    // Copies frame f to dst; a frame outside the committed window gives frame-size zero bytes and false.
    bool getFrame(int f, void* dst) const;
    // Stores n consecutive frames from src as frames first.. ; frames outside the pending window are
    // skipped.
    bool setFrames(int first, const void* src, unsigned n);

    unsigned getFrameSize() const { return m_uFrameSize; }
    unsigned getCapacity() const { return m_uCapacity; }
    int getFirst() const { return m_iFirst; }
    int getCount() const { return m_iCount; }

private:
    unsigned char* slot(int f) const;

    std::unique_ptr<unsigned char[]> m_pData;
    uint32_t m_uFrameSize = 0;
    uint32_t m_uCapacity = 0;
    int32_t m_iFirst = 0;
    int32_t m_iCount = 0;
    int32_t m_iPendingFirst = 0;
    int32_t m_iPendingCount = 0;
};
