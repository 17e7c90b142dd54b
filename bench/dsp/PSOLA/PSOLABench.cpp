// PSOLA key lock on one deck: output blocks of 256 stereo frames per second at a
// stretch of 1.1, analysis included.
#include "dsp/PSOLA/PSOLAAnalysis.h"
#include "dsp/PSOLA/PSOLASynthesis.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// Analysis and synthesis share one pitch-mark object and move through the same signal with
// separate cursors: uAhead for what has been analysed, uPlay for what has been played. Before each
// output block the synthesis is asked how many source frames it needs. A negative answer sends the
// loop back to analyse another 1024 frames; any other answer is the count it then consumes.
static void keyLock(benchmark::State& state)
{
    CPitchMarksIf* pMarks = nullptr;
    CPSOLAAnalysisIf* pAnalysis = nullptr;
    CPSOLASynthesisIf* pSynthesis = nullptr;
    CPitchMarksIf::CreateInstance(pMarks);
    pMarks->GenerateInitialBuffers(4096);
    CPSOLAAnalysisIf::CreateInstance(pAnalysis, pMarks, 44100.0f, 1024, 2);
    CPSOLASynthesisIf::CreateInstance(pSynthesis, pMarks, 256, 2);
    float fStretch = 1.1f;
    pSynthesis->SetStretchFactor(fStretch);
    // Ten seconds of a tone with an overtone; the chain restarts when it runs out.
    std::vector<float> signal(441000);
    for (size_t i = 0; i < signal.size(); ++i)
    {
        const double dPhase = 2 * M_PI * 220.0 * static_cast<double>(i) / 44100.0;
        signal[i] = static_cast<float>(0.5 * std::sin(dPhase) + 0.2 * std::sin(3.1 * dPhase));
    }
    std::vector<float> outL(256), outR(256);
    float* out[2] = {outL.data(), outR.data()};
    size_t uAhead = 0, uPlay = 0;
    for (auto _ : state)
    {
        // Leaves room for four analysis steps of 1024, since the inner loop does not check for the
        // end. The shared marks and both cursors have to restart together to stay in agreement.
        if (uAhead + 4096 > signal.size())
        {
            pMarks->Reset();
            pAnalysis->Reset();
            pSynthesis->Reset();
            uAhead = uPlay = 0;
        }
        int k = pSynthesis->GetSamplesNeeded(256);
        while (k < 0)
        {
            float* in[2] = {signal.data() + uAhead, signal.data() + uAhead};
            pAnalysis->ProcessData(in, 1024);
            uAhead += 1024;
            k = pSynthesis->GetSamplesNeeded(256);
        }
        float* in[2] = {signal.data() + uPlay, signal.data() + uPlay};
        pSynthesis->ProcessData(in, k, out);
        uPlay += static_cast<size_t>(k);
        benchmark::DoNotOptimize(outL.data());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 256);
    // The marks go last because the other two objects were created with a pointer to them.
    CPSOLASynthesisIf::DestroyInstance(pSynthesis);
    CPSOLAAnalysisIf::DestroyInstance(pAnalysis);
    CPitchMarksIf::DestroyInstance(pMarks);
}
BENCHMARK(keyLock);
