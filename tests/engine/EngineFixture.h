// The engine over real decks: tracks made by sox load on the deck set's load thread, the test
// runs the read-ahead before every block, renders one engine block per device buffer under the
// real-time guard and keeps the master output pair, which it can write to WAV and measure.
#pragma once

#include "engine/DisqoraEngine.h"

#include "collection/ContentEntryTrack.h"
#include "foundation/RealTimeScope.h"
#include "tests/engine/deck/DeckFixture.h"
#include "tests/support/AppBaseDouble.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace enginefixture
{

// The application's part of the engine: an output clock counting the frames rendered, and a
// record of what the engine asked of it.
class TestEngine : public engine::DisqoraEngine
{
public:
    void onAudioRunStop(Control*) override { ++m_runStopCalls; }
    unsigned getOutputPosition(bool) override { return static_cast<unsigned>(m_outputFrames * 0.022675738); }
    float getOutputBufferAdjust() override { return 0.0f; }
    bool processLoadDeck(unsigned deck, SmartPtr<ContentEntry> entry) override
    {
        m_loads.push_back({deck, entry});
        return true;
    }
    bool processUnloadDeck(unsigned, bool) override { return true; }

    struct Load
    {
        unsigned deck;
        SmartPtr<ContentEntry> entry;
    };
    std::vector<Load> m_loads;
    int m_runStopCalls = 0;
    uint64_t m_outputFrames = 0;
};

class Loads : public engine::deck::MixerDeck::MixerDeckSink
{
public:
    void onLoad(int, SmartPtr<ContentEntry>) override { add(true); }
    void onLoadFailed(int, SmartPtr<ContentEntry>) override { add(false); }
    bool waitFor(size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_results.size() >= count; });
    }
    std::vector<bool> results()
    {
        std::lock_guard lock(m_mutex);
        return m_results;
    }

private:
    void add(bool ok)
    {
        std::lock_guard lock(m_mutex);
        m_results.push_back(ok);
        m_cv.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<bool> m_results;
};

// The fixture over any engine with the application's part of TestEngine (an output clock in
// m_outputFrames).
template <class Engine, class App = AppBaseDouble>
class EngineTestOf : public deckfixture::DeckTest
{
protected:
    void SetUp() override
    {
        deckfixture::DeckTest::SetUp();
        m_engine.getDeckSet().addCallbackSink(&m_loads);
        unsigned frames = 0;
        ASSERT_TRUE(m_engine.initEngine(m_rate, frames, true, &m_app));
        m_frames = frames;
        m_engine.getDeckSet().pauseAutoRefresh(true);
        m_outLeft.create(frames, m_rate);
        m_outRight.create(frames, m_rate);
        m_outLeft.setSize(frames);
        m_outRight.setSize(frames);
    }
    void TearDown() override
    {
        m_engine.deinitEngine();
        m_engine.getDeckSet().removeCallbackSink(&m_loads);
        deckfixture::DeckTest::TearDown();
    }

    Control* ctl(unsigned id) { return m_engine.getControls().getControlByID(id); }
    engine::deck::AudioDeckBase* deck(int d) { return m_engine.getDeckSet().getDeck(d); }
    float blockMs() const { return m_frames * 1000.0f / static_cast<float>(m_rate); }

    // Loads a track into a deck with a tempo and a beat marker at its start, and waits for it.
    void loadTrack(int d, const std::filesystem::path& path, float bpm, float quality = 1.0f)
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeTrack);
        static_cast<ContentEntryTrack*>(entry.get())->setFileName(QV::GP::FileName(deckfixture::colon(path)));
        const size_t before = m_loads.results().size();
        ASSERT_TRUE(m_engine.getDeckSet().loadDeck(d, entry, bpm, quality, false, false));
        m_engine.getDeckSet().refreshAudio(true);
        ASSERT_TRUE(m_loads.waitFor(before + 1));
        ASSERT_TRUE(m_loads.results().back()) << path;
        engine::deck::AudioDeckBase::CuePoint marker;
        marker.m_type = 4;
        marker.m_pos = 0.0;
        deck(d)->addCuePoint(marker);
    }
    std::filesystem::path sine(const std::string& name, double seconds, double hz)
    {
        return makeWav(name, seconds, {"sine", std::to_string(hz), "vol", "0.5"});
    }

    // One device buffer of one engine block; the master pair is appended to m_master.
    void block()
    {
        m_engine.getDeckSet().refreshAudio(true);
        engine::mixer::AudioPipes& pipes = m_engine.getPipes();
        {
            QV::RealTimeScope guard;
            pipes.reset(false);
            m_engine.putAudio(pipes, 0, 1, nullptr);
            pipes.flushStereo(1, m_outLeft, m_outRight, 1);
        }
        m_engine.m_outputFrames += m_frames;
        m_master.left.insert(m_master.left.end(), m_outLeft.getData(), m_outLeft.getData() + m_frames);
        m_master.right.insert(m_master.right.end(), m_outRight.getData(), m_outRight.getData() + m_frames);
    }
    void blocks(size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            block();
    }
    size_t blocksFor(double ms) const { return static_cast<size_t>(ms / blockMs() + 0.5); }

    // Strongest frequency of the last `seconds` of the master's left channel.
    double lastFrequency(double seconds)
    {
        const size_t n = std::min(m_master.size(), static_cast<size_t>(seconds * m_rate));
        return deckfixture::peakFrequency(m_master.left.data() + m_master.size() - n, n, double(m_rate));
    }
    // Pitch of a steady tone over the last `seconds` of the master's left channel, by its median
    // period: the measure for a tone under key lock (see medianPeriodFrequency).
    double lastPitch(double seconds)
    {
        const size_t n = std::min(m_master.size(), static_cast<size_t>(seconds * m_rate));
        return deckfixture::medianPeriodFrequency(m_master.left.data() + m_master.size() - n, n, double(m_rate));
    }

    // The output rate the engine runs at: 44.1 kHz from SetUp, until a test initialises it again.
    unsigned m_rate = 44100;
    App m_app;
    Engine m_engine;
    Loads m_loads;
    unsigned m_frames = 0;
    AudioWave m_outLeft, m_outRight;
    deckfixture::Rendered m_master;
};

using EngineTest = EngineTestOf<TestEngine>;

} // namespace enginefixture
