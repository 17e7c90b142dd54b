// One channel of float samples with the sample rate, mixing weight and stereo position
// the engine needs to mix it.
#pragma once

#include <cstdint>

// Called from the audio thread: no locking; allocates only when a buffer grows beyond
// its capacity (resizes within the capacity, attach and detach never allocate).
class AudioWave
{
public:
    // Extent of a block operation. The operation's suffix says how it is checked:
    // X unchecked, L clamped to both buffers, A clamped to the source with this buffer
    // resized to fit, C the whole buffer.
    struct Area
    {
        uint32_t m_uSrc = 0;
        uint32_t m_uDst = 0;
        uint32_t m_uCount = 0;
    };

    // Raw sample layouts for the conversions; integer formats are little-endian.
    enum eSampleFormat
    {
        eS8 = 0,
        eU8 = 1,
        eS16 = 2,
        eU16 = 3,
        eS24 = 4,
        eS32 = 5,
        eFloat32 = 6,
    };

    // Varispeed state of one channel: a 16.16 read position and step and the last four
    // source samples taken in (newest first). Holds no pointer and may be copied.
    struct ScaleFreqData
    {
        uint32_t m_uPhase = 0;
        uint32_t m_uStep = 0x10000;
        float m_afHistory[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        int m_iInterpolation = 2; // 2 four-point cubic, 1 linear, anything else drop-sample

        void reset();
    };

    AudioWave() = default;
    ~AudioWave();
    AudioWave(const AudioWave&) = delete;
    AudioWave& operator=(const AudioWave&) = delete;

    void attach(float* pData, uint32_t uFrames, uint32_t uSampleRate);
    void detach();
    bool setSize(uint32_t uFrames);
    bool create(uint32_t uFrames, uint32_t uSampleRate);

    uint32_t getSize() const { return m_uSize; }
    uint32_t getCapacity() const { return m_uCapacity; }
    uint32_t getSampleRate() const { return m_uSampleRate; }
    void setSampleRate(uint32_t uRate) { m_uSampleRate = uRate; }
    bool isAttached() const { return m_bAttached; }
    float* getData() { return m_pfData; }
    const float* getData() const { return m_pfData; }
    float& operator[](uint32_t u) { return m_pfData[u]; }
    float operator[](uint32_t u) const { return m_pfData[u]; }

    uint32_t copyX(const Area& area, const AudioWave& source);
    uint32_t copyL(Area& area, const AudioWave& source);
    uint32_t copyA(Area& area, const AudioWave& source);
    uint32_t copyC(const AudioWave& source);
    void silenceX(const Area& area);
    void silenceC();
    void reverseC();
    uint32_t mixX(const Area& area, const AudioWave& source);
    uint32_t scaleVolumeX(const Area& area, float fGain);
    void scaleVolumeClipX(const Area& area, float fGain);
    uint32_t scaleVolumeClipL(Area& area, float fGain);
    void scaleVolumeClipC(float fGain);
    void normalizeVolumeX(const Area& area);
    void normalizeVolumeC();
    bool normalizeLevel();

    // Conversions to and from raw samples; they never resize a buffer. The returns are
    // bytes written (0 for an unknown format).
    uint32_t outDataX(const Area& area, void* pTarget, eSampleFormat format) const;
    uint32_t outDataC(void* pTarget, eSampleFormat format) const;
    uint32_t outDataStereoX(const Area& area, const AudioWave& right, void* pTarget,
                            eSampleFormat format) const;
    uint32_t outDataStereoC(const AudioWave& right, void* pTarget, eSampleFormat format) const;
    void inDataX(const Area& area, const void* pSource, eSampleFormat format);
    void inDataC(const void* pSource, eSampleFormat format);
    void inDataStereoX(const Area& area, AudioWave& right, const void* pSource, eSampleFormat format);
    void inDataStereoC(AudioWave& right, const void* pSource, eSampleFormat format);

    // Varispeed: resample a source buffer into this one through a ScaleFreqData record.
    void setScaleFreqFactor(ScaleFreqData& state, uint32_t uSourceRate, double dFactor, bool bReset) const;
    static uint32_t getScaleFreqSize(const ScaleFreqData& state, uint32_t uSourceFrames);
    static uint32_t getScaleFreqSourceSize(const ScaleFreqData& state, uint32_t uOutputFrames);
    uint32_t scaleFreqX(Area& area, const AudioWave& source, ScaleFreqData& state);
    uint32_t scaleFreqA(Area& area, const AudioWave& source, ScaleFreqData& state);
    void scaleFreqC(const AudioWave& source, ScaleFreqData& state);
    uint32_t scaleFreqDecayX(const Area& area, ScaleFreqData& state);

    int8_t m_cPan = 0;           // -128 full left, 127 full right; read by the mixer's pipes only
    uint32_t m_uWeight = 0x8000; // mixing weight, 0x8000 is unity

private:
    void releaseStorage();

    uint32_t m_uSampleRate = 44100;
    uint32_t m_uSize = 0;
    float* m_pfData = nullptr;
    uint32_t m_uCapacity = 0;
    bool m_bAttached = false;
};
