// The decoded-audio cache of one deck: a power-of-two ring of stereo float frames holding a window
// of the track around the play position, with a coarse peak envelope for the scrolling waveform.
//
// Threads: the audio thread reads (setPlayPosition, setPlayDirection, fetchPlayData,
// aheadPlayData) and never waits: when the play lock is held by a re-initialisation it plays
// silence for the block. The refresh thread fills (lockRefresh, refreshFrame, commitRefresh,
// abortRefresh); the user-interface thread reads the preview under the preview lock, which keeps
// the cells in place, while the refresh thread stores them (each byte atomic); the owner's load
// and set-up paths call init, deInit, allocBuffer and freeBuffer, which take all three locks
// (play, preview, refresh, in that order), replaceRing for the swap alone. Window bounds, play
// position, direction, ratio, preview mode, peak and invalid mask are single values read by other
// threads without their writer's lock.
#pragma once

#include "gp/src/CriticalSection.h"

#include <atomic>
#include <cstdint>

namespace engine::deck
{

class StreamBuffer
{
public:
    StreamBuffer();
    ~StreamBuffer();
    StreamBuffer(const StreamBuffer&) = delete;
    StreamBuffer& operator=(const StreamBuffer&) = delete;

    // The frames of a ring and its preview cells, made (zeroed) and freed off the locks, so that a
    // ring is swapped in while the audio thread meets the play lock for the swap alone.
    class Ring
    {
    public:
        Ring() = default;
        // frames: a power of two of at least 512. Holds nothing when the memory cannot be had.
        explicit Ring(unsigned frames);
        ~Ring();
        Ring(const Ring&) = delete;
        Ring& operator=(const Ring&) = delete;
        bool isAllocated() const { return m_left != nullptr; }

    private:
        friend class StreamBuffer;
        void release();

        float* m_left = nullptr;
        float* m_right = nullptr;
        int8_t* m_previewFull = nullptr;
        int8_t* m_previewLow = nullptr;
        unsigned m_frames = 0;
    };

    // Takes ring's frames (ring gets the old ones, freed with it) and forgets what was cached, as
    // the new frames hold nothing yet; a refresh under way is dropped. The track's format, the
    // play position and direction stay.
    void replaceRing(Ring& ring);
    // frames: a power of two of at least 512; allocates only when the size changes. False, with
    // the old ring kept, when the memory cannot be had.
    bool allocBuffer(unsigned frames);
    void freeBuffer();
    bool init(unsigned sampleRate, unsigned blockFrames, unsigned numBlocks, float ratio);
    void deInit();
    // The clearing part of deInit, without locks and without restoring the track's format.
    void reset();
    void setSampleRate(unsigned rate);

    // Audio thread.
    void setPlayPosition(unsigned frame);
    void setPlayDirection(bool reverse) { m_reverse.store(reverse, std::memory_order_relaxed); }
    bool fetchPlayData(unsigned n, float* left, float* right, unsigned* delivered);
    bool aheadPlayData(int offset, unsigned n, float* left, float* right, unsigned* delivered);
    unsigned availablePlayData() const;
    void getCachedArea(unsigned& firstFrame, unsigned& endFrame) const;
    unsigned getPlayFrame() const;
    unsigned getPlayPos() const { return m_playPos.load(std::memory_order_relaxed); }
    bool isReverse() const { return m_reverse.load(std::memory_order_relaxed); }
    float getAutoGain() const { return 1.0f / m_peak.load(std::memory_order_relaxed); }

    // Refresh thread, in this order for one refresh.
    void lockRefresh(int* startBlock, unsigned* blockCount, int minBlocks, int maxBlocks);
    void refreshFrame(int block, const float* left, const float* right);
    void commitRefresh(int blocksDone);
    // Under the refresh lock, as a re-initialisation from another thread clears the same state.
    void abortRefresh();

    // Milliseconds of one preview cell: 512 frames at 44,100 Hz.
    static constexpr double c_previewCellMs = 11.609977;
    // User-interface thread.
    float getSamplePreview(int band, double timeMs, signed char* out, unsigned count, unsigned zoom);

    unsigned getSize() const { return m_size; }
    unsigned getSampleRate() const { return m_sampleRate.load(std::memory_order_relaxed); }
    unsigned getBlockFrames() const { return m_blockFrames; }
    unsigned getNumBlocks() const { return m_numBlocks; }
    void setRatio(float ratio) { m_ratio.store(ratio, std::memory_order_relaxed); }
    float getRatio() const { return m_ratio.load(std::memory_order_relaxed); }
    void setFullBand(bool fullBand) { m_fullBand.store(fullBand, std::memory_order_relaxed); }
    unsigned getInvalidMask() const { return m_invalidMask.load(std::memory_order_relaxed); }
    void validate(unsigned bits) { m_invalidMask.fetch_and(~bits, std::memory_order_relaxed); }

private:
    void lockAll();
    void unlockAll();
    void clearState();
    void forgetCache();
    void restoreFormat();
    unsigned copyOut(unsigned& pos, unsigned n, float* left, float* right) const;
    void invalidate() { m_invalidMask.store(0xffffffffu, std::memory_order_relaxed); }

    float* m_left = nullptr;
    float* m_right = nullptr;
    unsigned m_size = 0;
    unsigned m_mask = 0;
    int8_t* m_previewFull = nullptr;
    int8_t* m_previewLow = nullptr;
    unsigned m_previewCells = 0;
    unsigned m_previewMask = 0;
    float m_fullMax = 0.0f;
    float m_fullMin = 0.0f;
    float m_lowMax = 0.0f;
    float m_lowMin = 0.0f;
    float m_lowState = 0.0f;
    float m_lowCoef = 0.0f;
    std::atomic<bool> m_fullBand{true};
    std::atomic<unsigned> m_sampleRate{44100};
    unsigned m_blockFrames = 512;
    unsigned m_numBlocks = 0;
    // The cached blocks [first, end), one value so that a reader never pairs a bound from before
    // a refresh with one from after it. The refresh thread moves the bound it gives up before it
    // overwrites those blocks' frames, and the bound it fills after it wrote them (release); the
    // readers load it (acquire) before they copy, and again after, to drop a copy whose blocks
    // were given up meanwhile. The ring's frames are atomics (acquire and release, plain moves on
    // x86), so that a frame read from a refresh brings the window that refresh published.
    // Aligned as a word: every compiler then moves it in one instruction.
    struct alignas(8) Window
    {
        int first = 0;
        int end = 0;
    };
    std::atomic<Window> m_window{Window{}};
    std::atomic<unsigned> m_playPos{0};
    std::atomic<float> m_ratio{0.5f};
    std::atomic<bool> m_reverse{false};
    bool m_refreshReverse = false;
    int m_refreshStart = -1;
    int m_refreshCount = 0;
    std::atomic<float> m_peak{0.0001f};
    std::atomic<unsigned> m_invalidMask{0xffffffffu};
    QV::GP::CriticalSection m_playLock;
    QV::GP::CriticalSection m_previewLock;
    QV::GP::CriticalSection m_refreshLock;
};

} // namespace engine::deck
