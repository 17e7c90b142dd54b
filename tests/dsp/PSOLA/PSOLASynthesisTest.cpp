/*
 * Drives the pitch-synchronous time stretcher block by block and judges the sound that comes out:
 * its waveform, its pitch and its duration. An analysis writes pitch marks into a shared store,
 * and the synthesis reads them to choose which periods to repeat or skip. For each block
 * GetSamplesNeeded() must come first, because it plans how much input the following ProcessData()
 * call has to be given. The later tests place marks by hand instead, to control spacing,
 * transients and shortages exactly.
 */
#include "dsp/PSOLA/PSOLASynthesis.h"
#include "dsp/PSOLA/PSOLAAnalysis.h"
#include "tests/analysis/DrumTrack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

const int c_iBlock = 256;

// The deck's key-lock loop: the analysis runs ahead of the play position until the
// synthesis has marks enough, then the synthesis takes what it needs from the play
// position and delivers one block.
class KeyLock
{
public:
    explicit KeyLock(bool bSimple = false) : m_bSimple(bSimple)
    {
        // The mark store comes first because analysis and synthesis both keep working on it; the
        // destructor takes the three down in reverse order.
        CPitchMarksIf::CreateInstance(m_pMarks);
        m_pMarks->GenerateInitialBuffers(4096);
        CPSOLAAnalysisIf::CreateInstance(m_pAnalysis, m_pMarks, 44100.0f, 1024, 2);
        CPSOLASynthesisIf::CreateInstance(m_pSynthesis, m_pMarks, c_iBlock, 2);
        float f = 1.0f;
        m_pSynthesis->SetStretchFactor(f);
        m_pSynthesis->SetPitchFactor(1.0f);
    }
    ~KeyLock()
    {
        CPSOLASynthesisIf::DestroyInstance(m_pSynthesis);
        CPSOLAAnalysisIf::DestroyInstance(m_pAnalysis);
        CPitchMarksIf::DestroyInstance(m_pMarks);
    }

    // Renders iBlocks blocks of the input (same signal on both channels, right at half level).
    std::vector<float> run(const std::vector<float>& input, float fStretch, int iBlocks)
    {
        std::vector<float> out;
        std::vector<float> inL, inR, outL(c_iBlock), outR(c_iBlock);
        for (int b = 0; b < iBlocks; ++b)
        {
            float s = fStretch;
            m_pSynthesis->SetStretchFactor(s);
            int k = m_pSynthesis->GetSamplesNeeded(c_iBlock);
            // A negative answer means that there are too few marks to plan the block. Each pass
            // lets the analysis add some and asks again, so the loop ends only if the analysis
            // keeps producing marks.
            while (k < 0)
            {
                if (m_bSimple)
                    m_pAnalysis->ProcessDataSimple();
                else
                {
                    slice(input, m_iAhead, 1024, inL, inR);
                    float* in[2] = {inL.data(), inR.data()};
                    m_pAnalysis->ProcessData(in, 1024);
                    m_iAhead += 1024;
                }
                k = m_pSynthesis->GetSamplesNeeded(c_iBlock);
            }
            // k may be 0 when grains already written cover the block. The play position advances
            // by exactly k, since the synthesis expects its input to continue without gaps or
            // overlap.
            slice(input, m_iPlay, k, inL, inR);
            m_iPlay += k;
            float* in[2] = {inL.data(), inR.data()};
            float* o[2] = {outL.data(), outR.data()};
            EXPECT_EQ(0, m_pSynthesis->ProcessData(in, k, o));
            bool bSameShape = true;
            // The right input is half the left, so the right output must be too. A difference
            // would mean that the channels were cut at different places.
            for (int i = 0; i < c_iBlock; ++i)
                bSameShape = bSameShape && std::fabs(0.5f * outL[i] - outR[i]) <= 1e-6f;
            EXPECT_TRUE(bSameShape) << "block " << b;
            out.insert(out.end(), outL.begin(), outL.end());
        }
        return out;
    }

    size_t consumed() const { return m_iPlay; }
    CPSOLASynthesisIf* synthesis() const { return m_pSynthesis; }

private:
    static void slice(const std::vector<float>& input, size_t uFrom, int n, std::vector<float>& l,
                      std::vector<float>& r)
    {
        // Beyond the end of the input the slice stays zero, which lets the analysis run ahead of
        // the play position even near the end.
        l.assign(static_cast<size_t>(n), 0.0f);
        for (int i = 0; i < n && uFrom + i < input.size(); ++i)
            l[i] = input[uFrom + i];
        r = l;
        for (float& x : r)
            x *= 0.5f;
    }

    bool m_bSimple;
    CPitchMarksIf* m_pMarks = nullptr;
    CPSOLAAnalysisIf* m_pAnalysis = nullptr;
    CPSOLASynthesisIf* m_pSynthesis = nullptr;
    // Two separate read positions in the same input: one for the analysis, in steps of 1024, and
    // one for the synthesis, in steps of whatever it asked for.
    size_t m_iAhead = 0;
    size_t m_iPlay = 0;
};

std::vector<float> tone(double dHz, size_t n, double dSecondHz = 0.0)
{
    std::vector<float> x(n);
    for (size_t i = 0; i < n; ++i)
    {
        const double t = static_cast<double>(i) / 44100.0;
        x[i] = static_cast<float>(0.5 * std::sin(2 * M_PI * dHz * t) +
                                  (dSecondHz > 0 ? 0.25 * std::sin(2 * M_PI * dSecondHz * t) : 0.0));
    }
    return x;
}

// Frequency from upward zero crossings, interpolated between samples.
double dominantFrequency(const std::vector<float>& x, size_t uFrom)
{
    double dFirst = -1, dLast = -1;
    int iCrossings = 0;
    for (size_t i = uFrom + 1; i < x.size(); ++i)
    {
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            // A straight line between the two samples gives the fraction: from -0.25 to 0.75 the
            // crossing lies 0.25 of a sample after i - 1.
            const double t = static_cast<double>(i - 1) + x[i - 1] / (x[i - 1] - x[i]);
            // The first crossing only marks the start, so iCrossings counts whole periods between
            // dFirst and dLast. The signal needs at least two crossings for the result to mean
            // anything.
            if (dFirst < 0)
                dFirst = t;
            else
                ++iCrossings;
            dLast = t;
        }
    }
    return iCrossings * 44100.0 / (dLast - dFirst);
}

} // namespace

TEST(PSOLASynthesis, UnitStretchReproducesTheInput)
{
    std::vector<float> input = tone(220.0, 44100, 331.0);
    for (size_t i = 0; i < input.size(); i += 7)
        input[i] += 0.05f * static_cast<float>((i * 7919) % 13) / 13.0f; // some roughness
    KeyLock keyLock;
    const std::vector<float> out = keyLock.run(input, 1.0f, 150);
    ASSERT_EQ(150u * c_iBlock, out.size());
    // Samples are compared at the same index, so the test also demands that unit stretch adds no
    // delay. The 150 blocks take 38400 samples, which fits in the 44100 available.
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(input[i], out[i], 1e-5f) << i;
    EXPECT_EQ(0u, keyLock.synthesis()->GetContractViolations());
}

TEST(PSOLASynthesis, StretchKeepsThePitch)
{
    for (float fStretch : {0.5f, 2.0f})
    {
        const std::vector<float> input = tone(440.0, 5 * 44100);
        KeyLock keyLock;
        const int iBlocks = 300;
        const std::vector<float> out = keyLock.run(input, fStretch, iBlocks);
        // Measuring starts at sample 2048 to leave out the beginning. Plain resampling by 0.5 or 2
        // would move the tone by an octave, far outside the 1 % allowed.
        EXPECT_NEAR(440.0, dominantFrequency(out, 2048), 440.0 * 0.01) << fStretch;
        // Duration: output over input is the stretch factor.
        EXPECT_NEAR(fStretch, static_cast<double>(out.size()) / static_cast<double>(keyLock.consumed()), 0.03)
            << fStretch;
        EXPECT_EQ(0u, keyLock.synthesis()->GetContractViolations());
    }
}

TEST(PSOLASynthesis, PlannedBlocksNeverRunOutOfMarks)
{
    // Drums over a tone: irregular mark spacing, where a plan that drifts from the real
    // read position lets a block run out of marks halfway.
    drumtrack::Track track = drumtrack::make(128.0, 8.0);
    for (size_t i = 0; i < track.left.size(); ++i)
        track.left[i] +=
            0.3f * static_cast<float>(std::sin(2 * M_PI * 330.0 * static_cast<double>(i) / 44100.0));
    for (float fStretch : {0.8f, 1.25f})
    {
        KeyLock keyLock;
        keyLock.run(track.left, fStretch, 1000); // each block expects ProcessData to succeed
        EXPECT_EQ(0u, keyLock.synthesis()->GetContractViolations()) << fStretch;
    }
}

TEST(PSOLASynthesis, SimpleAnalysisAlsoStretches)
{
    const std::vector<float> input = tone(300.0, 3 * 44100);
    // In simple mode the analysis gets no audio, so its marks cannot follow the signal; only the
    // duration is checked, not the pitch.
    KeyLock keyLock(true);
    const std::vector<float> out = keyLock.run(input, 1.5f, 200);
    EXPECT_NEAR(1.5, static_cast<double>(out.size()) / static_cast<double>(keyLock.consumed()), 0.05);
}

TEST(PSOLASynthesis, NeedsMarksBeforeItCanPlan)
{
    CPitchMarks marks;
    CPSOLASynthesisIf* p = nullptr;
    ASSERT_EQ(0, CPSOLASynthesisIf::CreateInstance(p, &marks, 256, 2));
    EXPECT_EQ(-1, p->GetSamplesNeeded(256));
    // Grains of 1000 samples: some blocks are already covered by the grains written.
    for (int pos = 0; pos <= 20000; pos += 1000)
        marks.AddPitchMark(pos, 0, 0, 0, 0);
    std::vector<float> in(20000, 0.25f), out(256);
    float* pout[2] = {out.data(), out.data()};
    int iCovered = 0, iTaken = 0;
    for (int b = 0; b < 20; ++b)
    {
        const int k = p->GetSamplesNeeded(256);
        ASSERT_GE(k, 0);
        if (k == 0)
            ++iCovered;
        // The same input is used for both channels, and it starts where the previous block stopped
        // taking samples.
        float* pin[2] = {in.data() + iTaken, in.data() + iTaken};
        ASSERT_EQ(0, p->ProcessData(pin, k, pout));
        iTaken += k;
    }
    EXPECT_GT(iCovered, 0);
    // The current pitch is a period in samples, here the distance of 1000 between marks.
    EXPECT_EQ(1000, p->GetCurrentPitch());
    EXPECT_EQ(0u, p->GetContractViolations());
    CPSOLASynthesisIf::DestroyInstance(p);
}

TEST(PSOLASynthesis, TransientsAreCopiedWholeAtUnchangedSpeed)
{
    CPitchMarks marks;
    // Only the mark at 2000 carries a transient value, so any long unbroken copy has to come from
    // there.
    for (int pos = 0; pos <= 30000; pos += 100)
        marks.AddPitchMark(pos, 0, 0, pos == 2000 ? 0.9f : 0.0f, 0);
    CPSOLASynthesis synthesis(&marks, 256, 1);
    synthesis.EnableTransientCopy(1);
    synthesis.SetTransientSize(1024);
    float s = 2.0f;
    synthesis.SetStretchFactor(s);
    std::vector<float> ramp(30000);
    // Each sample holds its own index, so an output value tells which input sample it came from.
    // Consecutive input rises by 1 per sample, and a jump between periods breaks that.
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = static_cast<float>(i);
    std::vector<float> out, block(256);
    float* pout[1] = {block.data()};
    int iTaken = 0;
    for (int b = 0; b < 60; ++b)
    {
        const int k = synthesis.GetSamplesNeeded(256);
        ASSERT_GE(k, 0);
        float* pin[1] = {ramp.data() + iTaken};
        ASSERT_EQ(0, synthesis.ProcessData(pin, k, pout));
        iTaken += k;
        out.insert(out.end(), block.begin(), block.end());
    }
    // The transient at 2000 runs on unbroken, sample by sample, to the first mark more
    // than 1024 samples later (3100), while elsewhere periods repeat.
    size_t uRun = 0, uLongest = 0;
    for (size_t i = 1; i < out.size(); ++i)
    {
        // Counts unit steps in a row and starts again at any jump. Only values between 2000 and
        // 3100 can raise the longest run, which keeps other parts of the ramp out of the result.
        uRun = out[i] == out[i - 1] + 1.0f ? uRun + 1 : 0;
        if (uRun > uLongest && out[i] > 2000.0f && out[i] < 3100.0f)
            uLongest = uRun;
    }
    EXPECT_GE(uLongest, 1000u);
    EXPECT_EQ(0u, synthesis.GetContractViolations());
}

TEST(PSOLASynthesis, BrokenContractsGiveSilenceNotACrash)
{
    CPitchMarks marks;
    CPSOLASynthesisIf* p = nullptr;
    CPSOLASynthesisIf::CreateInstance(p, &marks, 256, 2);
    for (int pos = 0; pos <= 2000; pos += 100)
        marks.AddPitchMark(pos, 0, 0, 0, 0);
    // The output starts at 9.0 so that stale samples can be told apart from silence that was
    // really written.
    std::vector<float> in(40000, 0.5f), out(256, 9.0f);
    float* pin[2] = {in.data(), in.data()};
    float* pout[2] = {out.data(), out.data()};
    // Oversized input still returns 0, so the return value alone does not reveal it; the silent
    // block and the violation count do.
    EXPECT_EQ(0, p->ProcessData(pin, 40000, pout)); // more than the input buffer holds
    EXPECT_EQ(0.0f, out[0]);
    EXPECT_EQ(0.0f, out[255]);
    EXPECT_EQ(1u, p->GetContractViolations());
    EXPECT_EQ(1u, p->ReportContractViolations()); // reported once, from this thread
    EXPECT_EQ(0u, p->ReportContractViolations());

    // Out of marks halfway through a block: -1, and the block is silent, not stale.
    CPitchMarks few;
    // Two marks 100 samples apart describe a single period, too little to fill a block of 256.
    few.AddPitchMark(0, 0, 0, 0, 0);
    few.AddPitchMark(100, 0, 0, 0, 0);
    CPSOLASynthesis starved(&few, 256, 2);
    std::fill(out.begin(), out.end(), 9.0f);
    EXPECT_EQ(-1, starved.ProcessData(pin, 300, pout));
    EXPECT_EQ(0.0f, out[255]);

    CPSOLASynthesisIf* none = nullptr;
    // Without a mark store creation fails and leaves the caller's pointer null, so there is
    // nothing to destroy.
    EXPECT_NE(0, CPSOLASynthesisIf::CreateInstance(none, nullptr, 256, 2));
    EXPECT_EQ(nullptr, none);
    EXPECT_NE(0, CPSOLASynthesisIf::DestroyInstance(nullptr));
    CPSOLASynthesisIf::DestroyInstance(p);
}
