#include "engine/deck/StreamBuffer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace engine::deck
{

namespace
{
constexpr float c_twoPi = 6.2831855f;
constexpr unsigned c_cellFrames = 512;

// One preview cell as (maximum, minimum) bytes. The refresh thread stores the cells while the
// user-interface thread reads them under another lock: each byte is a value of its own, stored
// and read whole (relaxed), and a picture that mixes two refreshes is redrawn with the next.
void storeCell(int8_t* cell, float maxValue, float minValue)
{
    std::atomic_ref<int8_t>(cell[0]).store(static_cast<int8_t>(std::min(127, static_cast<int>(maxValue * 127.0f))),
                                           std::memory_order_relaxed);
    std::atomic_ref<int8_t>(cell[1]).store(static_cast<int8_t>(std::max(-128, static_cast<int>(minValue * 128.0f))),
                                           std::memory_order_relaxed);
}

int loadCellByte(int8_t& byte)
{
    return std::atomic_ref<int8_t>(byte).load(std::memory_order_relaxed);
}
} // namespace

StreamBuffer::StreamBuffer()
{
    m_playLock.init();
    m_previewLock.init();
    m_refreshLock.init();
    m_lowCoef = c_twoPi * 400.0f / 44100.0f;
}

StreamBuffer::~StreamBuffer()
{
    deInit();
    freeBuffer();
    m_refreshLock.deInit();
    m_previewLock.deInit();
    m_playLock.deInit();
}

void StreamBuffer::lockAll()
{
    m_playLock.enter();
    m_previewLock.enter();
    m_refreshLock.enter();
}

void StreamBuffer::unlockAll()
{
    m_refreshLock.leave();
    m_previewLock.leave();
    m_playLock.leave();
}

StreamBuffer::Ring::Ring(unsigned frames)
{
    if (frames == 0)
        return;
    const unsigned cells = frames / c_cellFrames;
    // calloc hands out fresh zero pages of the kernel's without touching them: a ring of minutes
    // costs nothing until the read-ahead fills it.
    m_left = static_cast<float*>(std::calloc(frames, sizeof(float)));
    m_right = static_cast<float*>(std::calloc(frames, sizeof(float)));
    m_previewFull = static_cast<int8_t*>(std::calloc(size_t(cells) * 2, 1));
    m_previewLow = static_cast<int8_t*>(std::calloc(size_t(cells) * 2, 1));
    if (m_left && m_right && m_previewFull && m_previewLow)
        m_frames = frames;
    else
        release();
}

StreamBuffer::Ring::~Ring()
{
    release();
}

void StreamBuffer::Ring::release()
{
    std::free(m_left);
    std::free(m_right);
    std::free(m_previewFull);
    std::free(m_previewLow);
    m_left = m_right = nullptr;
    m_previewFull = m_previewLow = nullptr;
}

void StreamBuffer::replaceRing(Ring& ring)
{
    lockAll();
    std::swap(m_left, ring.m_left);
    std::swap(m_right, ring.m_right);
    std::swap(m_previewFull, ring.m_previewFull);
    std::swap(m_previewLow, ring.m_previewLow);
    const unsigned frames = ring.m_frames;
    ring.m_frames = m_size;
    const unsigned cells = frames / c_cellFrames;
    m_size = frames;
    m_mask = frames ? frames - 1 : 0;
    m_previewCells = cells;
    m_previewMask = cells ? cells - 1 : 0;
    forgetCache();
    unlockAll();
}

bool StreamBuffer::allocBuffer(unsigned frames)
{
    if (frames == m_size)
        return true;
    Ring ring(frames);
    if (!ring.isAllocated())
        return false;
    replaceRing(ring);
    return true;
}

void StreamBuffer::freeBuffer()
{
    Ring none;
    replaceRing(none);
}

bool StreamBuffer::init(unsigned sampleRate, unsigned blockFrames, unsigned numBlocks, float ratio)
{
    lockAll();
    deInit();
    setSampleRate(sampleRate);
    m_blockFrames = blockFrames;
    m_numBlocks = numBlocks;
    m_playPos.store(0, std::memory_order_relaxed);
    m_window.store(Window{}, std::memory_order_relaxed);
    m_ratio.store(ratio, std::memory_order_relaxed);
    m_reverse.store(false, std::memory_order_relaxed);
    m_refreshStart = -1;
    m_refreshCount = 0;
    m_peak.store(0.0001f, std::memory_order_relaxed);
    unlockAll();
    return true;
}

void StreamBuffer::restoreFormat()
{
    m_blockFrames = 512;
    m_numBlocks = 0;
    setSampleRate(44100);
    m_ratio.store(0.5f, std::memory_order_relaxed);
}

void StreamBuffer::deInit()
{
    lockAll();
    restoreFormat();
    clearState();
    unlockAll();
}

void StreamBuffer::reset()
{
    clearState();
}

void StreamBuffer::forgetCache()
{
    m_window.store(Window{}, std::memory_order_relaxed);
    m_refreshReverse = false;
    m_refreshStart = -1;
    m_refreshCount = 0;
    invalidate();
    m_fullMax = m_fullMin = m_lowMax = m_lowMin = 0.0f;
    m_lowState = 0.0f;
}

void StreamBuffer::clearState()
{
    forgetCache();
    m_playPos.store(0, std::memory_order_relaxed);
    m_reverse.store(false, std::memory_order_relaxed);
    if (m_size)
    {
        std::memset(m_left, 0, sizeof(float) * m_size);
        std::memset(m_right, 0, sizeof(float) * m_size);
    }
    if (m_previewCells)
    {
        std::memset(m_previewFull, 0, m_previewCells * 2);
        std::memset(m_previewLow, 0, m_previewCells * 2);
    }
}

void StreamBuffer::setSampleRate(unsigned rate)
{
    m_sampleRate.store(rate, std::memory_order_relaxed);
    m_lowCoef = c_twoPi * 400.0f / static_cast<float>(rate);
    m_lowState = 0.0f;
}

void StreamBuffer::setPlayPosition(unsigned frame)
{
    // Only a re-initialisation holds the play lock against the audio thread, and it sets the
    // position itself; a request that meets one is dropped instead of waited for.
    if (!m_playLock.tryEnter())
        return;
    m_playPos.store(frame, std::memory_order_relaxed);
    invalidate();
    m_playLock.leave();
}

// Copies up to n cached frames from pos in the play direction, moving pos, then silence for the
// rest while pos moves on within the track. Returns the frames taken from the cache.
unsigned StreamBuffer::copyOut(unsigned& pos, unsigned n, float* left, float* right) const
{
    // The window is read before the frames: a block inside it was written before it joined.
    const int64_t b = m_blockFrames;
    const Window window = m_window.load(std::memory_order_acquire);
    const int64_t first = static_cast<int64_t>(window.first) * b;
    const int64_t end = static_cast<int64_t>(window.end) * b;
    const int64_t total = static_cast<int64_t>(m_numBlocks) * b;
    const bool reverse = m_reverse.load(std::memory_order_relaxed);
    int64_t p = pos;
    int64_t available = 0;
    if (!reverse)
        available = p >= first ? std::max<int64_t>(0, end - p) : 0;
    else
        available = p < end ? std::max<int64_t>(0, p - first) : 0;
    unsigned k = static_cast<unsigned>(std::min<int64_t>(available, n));
    if (!m_size)
    {
        // Without a ring nothing is cached whatever the window says.
        std::fill_n(left, n, 0.0f);
        std::fill_n(right, n, 0.0f);
        pos = static_cast<unsigned>(reverse ? std::max<int64_t>(0, p - n) : std::min<int64_t>(total, p + n));
        return 0;
    }
    const int64_t step = reverse ? -1 : 1;
    const int64_t from = p;
    for (unsigned i = 0; i < k; ++i, p += step)
    {
        const unsigned at = static_cast<unsigned>(p) & m_mask;
        left[i] = std::atomic_ref<float>(m_left[at]).load(std::memory_order_acquire);
        right[i] = std::atomic_ref<float>(m_right[at]).load(std::memory_order_acquire);
    }
    if (k > 0)
    {
        // A refresh gives up the oldest blocks before it overwrites their frames. When the copied
        // frames left the window meanwhile (a jump into its oldest part as a refresh gave that
        // up), some may be another block's: the copy counts as not cached. A frame read from a
        // refresh (acquire, against its release) brings that refresh's window with it.
        const Window now = m_window.load(std::memory_order_relaxed);
        const int64_t low = reverse ? p + 1 : from;
        const int64_t high = reverse ? from + 1 : p;
        if (low < static_cast<int64_t>(now.first) * b || high > static_cast<int64_t>(now.end) * b)
            k = 0;
    }
    std::fill(left + k, left + n, 0.0f);
    std::fill(right + k, right + n, 0.0f);
    const int64_t rest = n - k;
    if (!reverse)
        p = p < total ? std::min(total, p + rest) : p;
    else
        p = std::max<int64_t>(0, p - rest);
    pos = static_cast<unsigned>(p);
    return k;
}

bool StreamBuffer::fetchPlayData(unsigned n, float* left, float* right, unsigned* delivered)
{
    if (!m_playLock.tryEnter())
    {
        // The ring is being re-initialised: silence for this block, never a wait.
        std::fill_n(left, n, 0.0f);
        std::fill_n(right, n, 0.0f);
        if (delivered)
            *delivered = 0;
        return false;
    }
    unsigned pos = m_playPos.load(std::memory_order_relaxed);
    const unsigned k = copyOut(pos, n, left, right);
    // Published after the frames were read: the read-ahead overwrites the frames behind it only
    // once it has seen it.
    m_playPos.store(pos, std::memory_order_release);
    if (delivered)
        *delivered = k;
    if (k > 0)
        invalidate();
    const bool atEnd = pos >= m_numBlocks * m_blockFrames;
    m_playLock.leave();
    return atEnd;
}

bool StreamBuffer::aheadPlayData(int offset, unsigned n, float* left, float* right, unsigned* delivered)
{
    if (!m_playLock.tryEnter())
    {
        std::fill_n(left, n, 0.0f);
        std::fill_n(right, n, 0.0f);
        if (delivered)
            *delivered = 0;
        return false;
    }
    const int64_t r = static_cast<int64_t>(m_playPos.load(std::memory_order_relaxed)) + offset;
    unsigned pos = static_cast<unsigned>(std::max<int64_t>(0, r));
    const unsigned k = copyOut(pos, n, left, right);
    if (delivered)
        *delivered = k;
    const bool atEnd = pos >= m_numBlocks * m_blockFrames;
    m_playLock.leave();
    return atEnd;
}

unsigned StreamBuffer::availablePlayData() const
{
    const int64_t b = m_blockFrames;
    const Window window = m_window.load(std::memory_order_acquire);
    const int64_t first = static_cast<int64_t>(window.first) * b;
    const int64_t end = static_cast<int64_t>(window.end) * b;
    const int64_t p = m_playPos.load(std::memory_order_relaxed);
    if (!m_reverse.load(std::memory_order_relaxed))
        return p >= first ? static_cast<unsigned>(std::max<int64_t>(0, end - p)) : 0;
    return p <= end ? static_cast<unsigned>(std::max<int64_t>(0, p - first)) : 0;
}

void StreamBuffer::getCachedArea(unsigned& firstFrame, unsigned& endFrame) const
{
    const Window window = m_window.load(std::memory_order_relaxed);
    firstFrame = static_cast<unsigned>(window.first) * m_blockFrames;
    endFrame = static_cast<unsigned>(window.end) * m_blockFrames;
}

unsigned StreamBuffer::getPlayFrame() const
{
    if (m_blockFrames == 0)
        return 0;
    return std::min(m_playPos.load(std::memory_order_relaxed) / m_blockFrames, m_numBlocks);
}

void StreamBuffer::lockRefresh(int* startBlock, unsigned* blockCount, int minBlocks, int maxBlocks)
{
    m_refreshLock.enter();
    const int b = static_cast<int>(m_blockFrames);
    const int playBlock = b ? static_cast<int>(m_playPos.load(std::memory_order_acquire) / m_blockFrames) : 0;
    const int maxB = std::max(maxBlocks, minBlocks);
    const int capacity = b ? static_cast<int>(m_size / m_blockFrames) : 0;
    const int ahead = static_cast<int>(static_cast<float>(capacity) * m_ratio.load(std::memory_order_relaxed));
    const int numBlocks = static_cast<int>(m_numBlocks);
    const Window window = m_window.load(std::memory_order_relaxed);
    int first = window.first;
    int end = window.end;
    m_refreshCount = 0;
    m_refreshReverse = m_reverse.load(std::memory_order_relaxed);
    const bool outside = playBlock < first || playBlock > end;
    if (!m_refreshReverse)
    {
        m_refreshStart = end;
        if (outside && playBlock < numBlocks)
        {
            const int s = std::max(0, playBlock - maxB / 4);
            first = end = m_refreshStart = s;
            m_refreshCount = ahead;
        }
        else if (!outside && end - playBlock < ahead)
            m_refreshCount = ahead - (end - playBlock);
    }
    else
    {
        m_refreshStart = first;
        if (outside && playBlock < numBlocks)
        {
            first = end = m_refreshStart = playBlock + maxB / 4;
            m_refreshCount = ahead;
        }
        else if (!outside && playBlock - first < ahead)
            m_refreshCount = ahead - (playBlock - first);
    }
    m_refreshCount = std::min(m_refreshCount, maxB);
    if (m_refreshCount < minBlocks)
        m_refreshCount = 0;
    if (m_refreshReverse)
    {
        if (m_refreshCount > m_refreshStart)
        {
            m_refreshCount = m_refreshStart;
            m_refreshStart = 0;
        }
        else
            m_refreshStart -= m_refreshCount;
    }
    if (static_cast<unsigned>(m_refreshStart + m_refreshCount) > m_numBlocks)
        m_refreshCount = numBlocks - m_refreshStart;
    if (m_refreshCount <= 0)
    {
        m_refreshCount = 0;
        m_refreshStart = -1;
    }
    else if (!m_refreshReverse)
        first = std::max(first, m_refreshStart + m_refreshCount - capacity);
    else
        end = std::min(end, m_refreshStart + capacity);
    // The blocks whose ring frames this refresh overwrites leave the window before they are
    // written; readers get silence from a restarted (empty) window until the commit.
    m_window.store(Window{first, end}, std::memory_order_release);
    *startBlock = m_refreshStart;
    *blockCount = static_cast<unsigned>(m_refreshCount);
    m_refreshLock.leave();
}

void StreamBuffer::refreshFrame(int block, const float* left, const float* right)
{
    m_refreshLock.enter();
    if (!m_size)
    {
        m_refreshLock.leave();
        return;
    }
    const bool fullBand = m_fullBand.load(std::memory_order_relaxed);
    float peak = m_peak.load(std::memory_order_relaxed);
    const unsigned base = static_cast<unsigned>(block) * m_blockFrames;
    for (unsigned i = 0; i < m_blockFrames; ++i)
    {
        const unsigned f = base + i;
        // Atomic, as a reader may be copying a frame of a block the refresh gave up; a reader
        // that reads this frame sees the window that gave that block up.
        std::atomic_ref<float>(m_left[f & m_mask]).store(left[i], std::memory_order_release);
        std::atomic_ref<float>(m_right[f & m_mask]).store(right[i], std::memory_order_release);
        peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
        const float m = (left[i] + right[i]) * 0.5f;
        m_lowState += (m - m_lowState) * m_lowCoef;
        const float x = fullBand ? m : m - m_lowState;
        m_fullMax = std::max(m_fullMax, x);
        m_fullMin = std::min(m_fullMin, x);
        m_lowMax = std::max(m_lowMax, m_lowState);
        m_lowMin = std::min(m_lowMin, m_lowState);
        if (f % c_cellFrames == 0 && m_previewCells)
        {
            const unsigned c = (f / c_cellFrames) & m_previewMask;
            storeCell(m_previewFull + 2 * c, m_fullMax, m_fullMin);
            const float decay = fullBand ? 0.9f : 0.5f;
            m_fullMax *= decay;
            m_fullMin *= decay;
            storeCell(m_previewLow + 2 * c, m_lowMax, m_lowMin);
            m_lowMax *= 0.5f;
            m_lowMin *= 0.5f;
        }
    }
    m_peak.store(peak, std::memory_order_relaxed);
    m_refreshLock.leave();
}

void StreamBuffer::abortRefresh()
{
    m_refreshLock.enter();
    m_refreshStart = -1;
    m_refreshLock.leave();
}

void StreamBuffer::commitRefresh(int blocksDone)
{
    m_refreshLock.enter();
    if (m_refreshStart != -1)
    {
        invalidate();
        const int capacity = m_blockFrames ? static_cast<int>(m_size / m_blockFrames) : 0;
        // The written blocks join the window after their frames (release): a reader that sees
        // them in it sees their frames.
        Window window = m_window.load(std::memory_order_relaxed);
        if (m_refreshReverse)
        {
            window.first = m_refreshStart;
            window.end = std::min(window.end, m_refreshStart + capacity);
        }
        else
        {
            window.end = m_refreshStart + blocksDone;
            window.first = std::max(window.first, window.end - capacity);
        }
        m_window.store(window, std::memory_order_release);
        m_refreshStart = -1;
    }
    m_refreshLock.leave();
}

float StreamBuffer::getSamplePreview(int band, double timeMs, signed char* out, unsigned count, unsigned zoom)
{
    if (count == 0 || zoom == 0)
        return 0.0f;
    const float span = static_cast<float>(count * zoom * c_previewCellMs);
    if (timeMs < 0.0)
    {
        // The columns before the track's start are left as they are; its first cell follows them.
        const double before = std::floor(-timeMs / (zoom * c_previewCellMs));
        if (before >= count)
            return span;
        const unsigned skip = static_cast<unsigned>(before);
        getSamplePreview(band, std::max(0.0, timeMs + skip * zoom * c_previewCellMs), out + 2 * static_cast<size_t>(skip),
                         count - skip, zoom);
        return span;
    }
    m_previewLock.enter();
    int8_t* cells = band == 1 ? m_previewLow : m_previewFull;
    const float step = static_cast<float>(m_sampleRate.load(std::memory_order_relaxed)) * (1.0f / 44100.0f);
    const int r = static_cast<int>(timeMs * 44.1 + 0.5);
    const unsigned c0 = zoom * static_cast<unsigned>(static_cast<int>(r * step / (512.0f * zoom)));
    unsigned firstFrame = 0, endFrame = 0;
    getCachedArea(firstFrame, endFrame);
    const unsigned firstCell = firstFrame >> 9;
    const unsigned endCell = endFrame >> 9;
    float position = static_cast<float>(c0);
    for (unsigned k = 0; k < count && cells; ++k)
    {
        int maxValue = 0, minValue = 0;
        bool lastCached = false;
        for (unsigned z = 0; z < zoom; ++z, position += step)
        {
            const unsigned c = static_cast<unsigned>(position);
            lastCached = c >= firstCell && c < endCell;
            if (lastCached)
            {
                int8_t* cell = cells + 2 * (c & m_previewMask);
                maxValue = std::max(maxValue, loadCellByte(cell[0]));
                minValue = std::min(minValue, loadCellByte(cell[1]));
            }
        }
        if (lastCached)
        {
            out[2 * k] = static_cast<signed char>(minValue);
            out[2 * k + 1] = static_cast<signed char>(maxValue);
        }
    }
    m_previewLock.leave();
    return span;
}

} // namespace engine::deck
