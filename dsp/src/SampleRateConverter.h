// Block-by-block sample-rate conversion of a multichannel stream: pass-through for equal
// rates, Kaiser-windowed sinc paths for integer ratios and a polynomial (Farrow)
// interpolator for any other ratio. Filter state carries across calls, so consecutive
// blocks join without a seam.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace QV::DSP
{

// Called from the audio host's processing thread; init and deInit are serialised with
// the per-block calls by the caller. Nothing is allocated after init except by the tail
// conversion.
class SampleRateConverter
{
public:
    enum eQuality
    {
        eQualityLow = 0,
        eQualityMedium = 1,
        eQualityHigh = 2,
    };

    enum eMode
    {
        eModeIdle = 0,
        eModeGeneral = 1,
        eModePassThrough = 2,
        eModeUp = 3,
        eModeDown = 4,
        eModeDouble = 5,
        eModeHalf = 6,
    };

    // A symmetric piecewise-polynomial interpolation kernel of the general path; exists
    // only while init builds the per-tap polynomials.
    class InterpolCoefficients
    {
    public:
        explicit InterpolCoefficients(eQuality quality);

        unsigned getPoints() const { return m_uPoints; }
        unsigned getOrder() const { return m_uOrder; }
        float getCoefficient(unsigned uRow, unsigned uPower) const { return m_rows[uRow][uPower]; }
        // Coefficient of d^w in P_v(a + b d).
        float getPolyCoefficient(unsigned uRow, unsigned w, float a, float b) const;
        static unsigned bino(unsigned n, unsigned k);

    private:
        void initArray();

        unsigned m_uPoints = 0;
        unsigned m_uOrder = 0;
        std::vector<std::vector<float>> m_rows;
    };

    SampleRateConverter();
    ~SampleRateConverter();
    SampleRateConverter(const SampleRateConverter&) = delete;
    SampleRateConverter& operator=(const SampleRateConverter&) = delete;

    void init(float fSrcRate, float fDstRate, unsigned uChannels, eQuality quality);
    void deInit();

    // Converts one block of every channel of a block array pair. The source frame count
    // is the source array's, the target frame count the target array's; the caller sizes
    // the target by getTargetFrames. The block types are the audio host's block arrays
    // (blocks with m_uNumChannels, m_ppChannels, m_uChannelOffMask, m_bSilent,
    // m_uNumFrames and copySourceTargetMapStretched).
    template <class SrcArray, class DstArray> void convert(const SrcArray& source, DstArray& target);
    // The same for a single block pair.
    template <class SrcBlock, class DstBlock> void convertBlock(const SrcBlock& source, DstBlock& target);
    // The last conversion of a stream: the source is extended with silence to what the
    // whole target block needs, converted, and every channel is reset. Allocates.
    template <class SrcArray, class DstArray> void convertTail(const SrcArray& source, DstArray& target);

    // Advances the position as a conversion of sourceFrames into targetFrames would,
    // without touching audio.
    void advance(unsigned sourceFrames, unsigned targetFrames);
    void resetChannel(unsigned uChannel);
    void resetAllChannels();

    // Target frames that uSrcFrames source frames make from the current position.
    unsigned getTargetFrames(unsigned uSrcFrames) const;

    eMode getMode() const { return static_cast<eMode>(m_eMode); }
    unsigned getFactor() const { return m_uFactor; }
    unsigned getWhole() const { return m_uWhole; }
    float getRemainder() const { return m_fRemainder; }
    float getDenominator() const { return m_fDenominator; }
    int getPending() const { return m_iPending; }
    float getPhase() const { return m_fPhase; }
    float getRatio() const { return m_fRatio; }
    unsigned getTaps() const { return m_uTaps; }

    // Per-tap weights of the general path at a fractional position mu in [0, 1), in
    // history order (oldest first); for inspection.
    void getGeneralWeights(float fMu, float* pfWeights) const;

    static float kaisersinc(float x, unsigned uN, float fBeta);

private:
    struct DelayLine
    {
        std::vector<float> m_buffer; // twice the length: the window is always contiguous
        unsigned m_uLength = 0;
        unsigned m_uPos = 0;

        void init(unsigned uLength);
        void clear();
        void push(float x)
        {
            m_uPos = m_uPos + 1 == m_uLength ? 0 : m_uPos + 1;
            m_buffer[m_uPos] = x;
            m_buffer[m_uPos + m_uLength] = x;
        }
        // The last m_uLength samples, oldest first.
        const float* window() const { return m_buffer.data() + m_uPos + 1; }
    };

    // Advances the position by the counts of the current block.
    void updateStatus();
    // Source frames a target block of uDstFrames frames reads from the current position.
    unsigned getTailSourceFrames(unsigned uDstFrames) const;

    void beginGather();
    void addChannel(unsigned uChannel, const float* pfSrc, float* pfDst);
    void runGathered();

    void initGeneral(eQuality quality);
    void initIntRatio();
    void processGeneral();
    void processUp();
    void processDown();
    void passThroughChannel(const float* pfSrc, float* pfDst, unsigned uFrames);

    static unsigned s_uInstances;
    static float* s_pfZeroBuffer;
    static constexpr unsigned c_uZeroFrames = 8192;

    int m_eMode = eModeIdle;
    unsigned m_uChannels = 0;
    float m_fSrcRate = 0.0f;
    float m_fDstRate = 0.0f;
    float m_fRatio = 0.0f;
    unsigned m_uWhole = 0;
    float m_fRemainder = 0.0f;
    float m_fDenominator = 0.0f;
    unsigned m_uActive = 0;
    std::vector<const float*> m_ppfSrc;
    std::vector<float*> m_ppfDst;
    std::vector<unsigned> m_auChannel; // per processed channel, its converter channel
    std::vector<DelayLine> m_aState;
    int m_iPending = 1;
    float m_fPhase = 0.0f;
    unsigned m_uSrcFrames = 0; // of the current block
    unsigned m_uDstFrames = 0;

    // General path.
    unsigned m_uTaps = 0;
    unsigned m_uStateGroups = 0;
    unsigned m_uOrder = 0;
    float m_fInvDenominator = 0.0f;
    std::vector<float> m_pfBreak; // per tap, in history order
    std::vector<float> m_pfPoly;  // per tap: first piece then second piece, order+1 each
    std::vector<float> m_pfCoef;  // weights of the current target frame (general) or filter taps

    // Integer-ratio paths.
    std::vector<float> m_pfHeld;
    float m_fOutScale = 1.0f;
    unsigned m_uFactor = 0;
};

template <class SrcArray, class DstArray>
void SampleRateConverter::convert(const SrcArray& source, DstArray& target)
{
    if (m_eMode == eModeIdle)
        return;
    const unsigned uBlocks = source.m_uNumBlocks;
    if (m_eMode == eModePassThrough)
    {
        for (unsigned b = 0; b < uBlocks; ++b)
            convertBlock(*source.m_ppBlocks[b], *target.m_ppBlocks[b]);
        return;
    }
    m_uSrcFrames = source.m_uNumFrames;
    m_uDstFrames = target.m_uNumFrames;
    beginGather();
    unsigned uChannel = 0;
    for (unsigned b = 0; b < uBlocks; ++b)
    {
        const auto& src = *source.m_ppBlocks[b];
        auto& dst = *target.m_ppBlocks[b];
        for (unsigned c = 0; c < src.m_uNumChannels; ++c, ++uChannel)
        {
            const bool bOff =
                src.m_bSilent || !src.m_ppChannels || (c < 16 && ((src.m_uChannelOffMask >> c) & 1));
            if (bOff || uChannel >= m_uChannels)
            {
                if (uChannel < m_uChannels)
                    resetChannel(uChannel);
                continue;
            }
            const float* pfSrc = src.m_ppChannels[c];
            if (!pfSrc && src.m_uNumFrames != 0)
                pfSrc = s_pfZeroBuffer;
            addChannel(uChannel, pfSrc, dst.m_ppChannels[c]);
        }
    }
    const bool bProcessed = m_uActive != 0;
    runGathered();
    if (!bProcessed)
        return;
    for (unsigned b = 0; b < uBlocks; ++b)
    {
        auto& dst = *target.m_ppBlocks[b];
        dst.copySourceTargetMapStretched(*source.m_ppBlocks[b], m_fRatio, m_fRatio, 0, 0, dst.m_uNumFrames);
    }
}

template <class SrcBlock, class DstBlock>
void SampleRateConverter::convertBlock(const SrcBlock& src, DstBlock& dst)
{
    if (m_eMode == eModeIdle)
        return;
    if (m_eMode == eModePassThrough)
    {
        if (src.m_bSilent || !src.m_ppChannels)
        {
            dst.m_bSilent = true;
            return;
        }
        dst.m_bSilent = false;
        dst.m_uChannelOffMask = src.m_uChannelOffMask;
        for (unsigned c = 0; c < src.m_uNumChannels; ++c)
        {
            if (c < 16 && ((src.m_uChannelOffMask >> c) & 1))
                continue;
            const float* pfSrc = src.m_ppChannels[c] ? src.m_ppChannels[c] : s_pfZeroBuffer;
            passThroughChannel(pfSrc, dst.m_ppChannels[c], src.m_uNumFrames);
        }
        if (dst.m_uNumFrames < src.m_uNumFrames)
            dst.m_uNumFrames = src.m_uNumFrames;
        dst.copySourceTargetMapStretched(src, 1.0f, 1.0f, 0, 0, dst.m_uNumFrames);
        return;
    }
    struct
    {
        const SrcBlock* pBlock;
        const SrcBlock* const* m_ppBlocks;
        unsigned m_uNumBlocks;
        unsigned m_uNumFrames;
    } source{&src, nullptr, 1, src.m_uNumFrames};
    source.m_ppBlocks = &source.pBlock;
    struct
    {
        DstBlock* pBlock;
        DstBlock* const* m_ppBlocks;
        unsigned m_uNumBlocks;
        unsigned m_uNumFrames;
    } target{&dst, nullptr, 1, dst.m_uNumFrames};
    target.m_ppBlocks = &target.pBlock;
    convert(source, target);
}

template <class SrcArray, class DstArray>
void SampleRateConverter::convertTail(const SrcArray& source, DstArray& target)
{
    if (m_eMode == eModeIdle)
        return;
    if (m_eMode == eModePassThrough)
    {
        convert(source, target);
        resetAllChannels();
        return;
    }
    // Stand-ins carrying the silence-extended source and the target's channel pointers;
    // the events go straight from the real source to the real target afterwards.
    struct TailBlock
    {
        unsigned m_uNumChannels = 0;
        float** m_ppChannels = nullptr;
        uint16_t m_uChannelOffMask = 0;
        bool m_bSilent = false;
        unsigned m_uNumFrames = 0;
        void copySourceTargetMapStretched(const TailBlock&, float, float, unsigned, unsigned, unsigned) {}
    };
    struct TailArray
    {
        std::vector<TailBlock*> blocks;
        TailBlock** m_ppBlocks = nullptr;
        unsigned m_uNumBlocks = 0;
        unsigned m_uNumFrames = 0;
    };
    const unsigned uBlocks = source.m_uNumBlocks;
    const unsigned uTail = getTailSourceFrames(target.m_uNumFrames);
    const unsigned uReal = std::min(uTail, static_cast<unsigned>(source.m_uNumFrames));
    std::vector<TailBlock> srcBlocks(uBlocks), dstBlocks(uBlocks);
    std::vector<std::vector<float>> samples;
    std::vector<std::vector<float*>> srcTables(uBlocks);
    TailArray srcArray, dstArray;
    for (unsigned b = 0; b < uBlocks; ++b)
    {
        const auto& src = *source.m_ppBlocks[b];
        auto& dst = *target.m_ppBlocks[b];
        TailBlock& s = srcBlocks[b];
        s.m_uNumChannels = src.m_uNumChannels;
        s.m_uChannelOffMask = src.m_uChannelOffMask;
        s.m_bSilent = src.m_bSilent || !src.m_ppChannels;
        s.m_uNumFrames = uTail;
        if (!s.m_bSilent)
        {
            for (unsigned c = 0; c < src.m_uNumChannels; ++c)
            {
                samples.emplace_back(uTail, 0.0f);
                if (src.m_ppChannels[c])
                    std::copy_n(src.m_ppChannels[c], uReal, samples.back().begin());
                srcTables[b].push_back(samples.back().data());
            }
            s.m_ppChannels = srcTables[b].data();
        }
        TailBlock& d = dstBlocks[b];
        d.m_uNumChannels = dst.m_uNumChannels;
        d.m_ppChannels = dst.m_ppChannels;
        d.m_uNumFrames = dst.m_uNumFrames;
        srcArray.blocks.push_back(&s);
        dstArray.blocks.push_back(&d);
    }
    srcArray.m_ppBlocks = srcArray.blocks.data();
    srcArray.m_uNumBlocks = uBlocks;
    srcArray.m_uNumFrames = uTail;
    dstArray.m_ppBlocks = dstArray.blocks.data();
    dstArray.m_uNumBlocks = uBlocks;
    dstArray.m_uNumFrames = target.m_uNumFrames;
    convert(srcArray, dstArray);
    if (m_uActive != 0)
    {
        for (unsigned b = 0; b < uBlocks; ++b)
        {
            auto& dst = *target.m_ppBlocks[b];
            dst.copySourceTargetMapStretched(*source.m_ppBlocks[b], m_fRatio, m_fRatio, 0, 0,
                                             dst.m_uNumFrames);
        }
    }
    resetAllChannels();
}

} // namespace QV::DSP
