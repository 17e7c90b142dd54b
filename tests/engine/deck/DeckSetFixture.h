// A running deck set over a routing pool of one-block pipes: a steady tone can be fed to line
// input pair 0, the master pair is read back block by block, and sox-made tracks load on the real
// load thread. Every block renders under the real-time guard.
#pragma once

#include "foundation/RealTimeScope.h"

#include "collection/ContentEntryTrack.h"
#include "engine/deck/MixerDeck.h"
#include "tests/engine/deck/DeckFixture.h"
#include "tests/engine/deck/FixedMasterBeat.h"
#include "tests/support/AppBaseDouble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace decksetfixture
{

using engine::deck::MixerDeck;
using engine::mixer::AudioMixer;
using engine::mixer::AudioPipes;

constexpr unsigned kBlock = 128;

// Counts the loads the load thread reports.
class LoadCounter : public MixerDeck::MixerDeckSink
{
public:
    void onLoad(int, SmartPtr<ContentEntry>) override { add(true); }
    void onLoadFailed(int, SmartPtr<ContentEntry>) override { add(false); }

    // False on a timeout or when a load failed.
    bool waitFor(unsigned count)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_done >= count; }) &&
               m_failed == 0;
    }

private:
    void add(bool ok)
    {
        std::lock_guard lock(m_mutex);
        ++m_done;
        m_failed += ok ? 0 : 1;
        m_cv.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    unsigned m_done = 0;
    unsigned m_failed = 0;
};

class DeckSetTest : public deckfixture::DeckTest
{
protected:
    void SetUp() override
    {
        deckfixture::DeckTest::SetUp();
        m_set.addCallbackSink(&m_loads);
        m_set.init(&m_beat, m_pipes, 4);
        m_set.pauseAutoRefresh(true);
        m_outLeft.create(kBlock, 44100), m_outLeft.setSize(kBlock);
        m_outRight.create(kBlock, 44100), m_outRight.setSize(kBlock);
        setTone(0.25f);
    }
    void TearDown() override
    {
        m_set.deinit();
        m_set.removeCallbackSink(&m_loads);
        deckfixture::DeckTest::TearDown();
    }

    // One period of a cosine per block, so that block after block the input is one steady tone
    // (and the first sample of a block, where the mixer reads the input meters, is its peak).
    void setTone(float amplitude)
    {
        m_tone.resize(kBlock);
        for (unsigned i = 0; i < kBlock; ++i)
            m_tone[i] = amplitude * static_cast<float>(std::cos(2.0 * M_PI * i / kBlock));
    }

    // Renders blocks with the tone on line input pair 0 and returns the master's left peak over
    // the last half of them.
    float masterPeak(unsigned blocks = 16)
    {
        float* lines[8] = {m_tone.data(), m_tone.data()};
        float p = 0.0f;
        for (unsigned b = 0; b < blocks; ++b)
        {
            QV::RealTimeScope guard;
            m_pipes.reset(false);
            m_set.putAudio(m_pipes, 0, lines);
            m_pipes.flushStereo(1, m_outLeft, m_outRight, 1u);
            if (b >= blocks / 2)
                for (unsigned i = 0; i < kBlock; ++i)
                    p = std::max(p, std::fabs(m_outLeft.getData()[i]));
            m_pipes.m_dDeviceTime += m_pipes.getBlockDuration();
        }
        return p;
    }

    SmartPtr<ContentEntry> track(const std::filesystem::path& path)
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeTrack);
        static_cast<ContentEntryTrack*>(entry.get())->setFileName(QV::GP::FileName(deckfixture::colon(path)));
        return entry;
    }
    static ContentEntryTrack* asTrack(const SmartPtr<ContentEntry>& e)
    {
        return static_cast<ContentEntryTrack*>(e.get());
    }

    // Loads a sox-made sine track into the deck on the load thread and returns its entry.
    SmartPtr<ContentEntry> loadTone(int deck, double seconds, const char* volume)
    {
        const auto path =
            makeWav("deck" + std::to_string(deck) + ".wav", seconds, {"sine", "440", "vol", volume});
        SmartPtr<ContentEntry> entry = track(path);
        EXPECT_TRUE(m_set.loadDeck(deck, entry, 0.0f, 0.0f, false, false));
        m_set.refreshAudio(true); // wakes the load thread, as the read-ahead thread does
        EXPECT_TRUE(m_loads.waitFor(++m_loadCount));
        return entry;
    }

    AppBaseDouble m_app;
    FixedMasterBeat m_beat;
    AudioPipes m_pipes{44100, kBlock, 4};
    MixerDeck m_set;
    LoadCounter m_loads;
    unsigned m_loadCount = 0;
    AudioWave m_outLeft, m_outRight;
    std::vector<float> m_tone;
};

} // namespace decksetfixture
