// The deck set end to end: tracks made by sox load on the real load thread, the read-ahead fills
// the caches, and the blocks rendered through the decks, the mixer and the routing pool are
// flushed per output pair, written to WAV and measured.
#include "foundation/RealTimeScope.h"

#include "tests/engine/deck/FixedMasterBeat.h"
#include "tests/support/AppBaseDouble.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentListAccessorBase.h"
#include "collection/ContentListManager.h"
#include "engine/deck/MixerDeck.h"
#include "foundation/Log.h"
#include "tests/engine/deck/DeckFixture.h"
#include "tests/support/SlowFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <pthread.h>
#include <sched.h>
#include <thread>
#include <vector>

namespace mixerdecktest
{

using engine::deck::AudioDeckBase;
using engine::deck::MixerDeck;
using engine::mixer::AudioMixer;
using engine::mixer::AudioPipes;

// Records the load results the load thread reports.
class MixerDeckResults : public MixerDeck::MixerDeckSink
{
public:
    void onLoad(int deck, SmartPtr<ContentEntry> entry) override { add(deck, entry, true); }
    void onLoadFailed(int deck, SmartPtr<ContentEntry> entry) override { add(deck, entry, false); }

    struct Result
    {
        int deck;
        SmartPtr<ContentEntry> entry;
        bool ok;
    };

    // The count is the total of results since the fixture was made, not of new ones, so a test's
    // second load waits for 2. Results that came before the call count at once. After ten seconds
    // without enough of them it gives false instead of hanging the test.
    bool waitFor(size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_results.size() >= count; });
    }
    // Gives a copy made under the lock, so a test can walk the results while the load thread adds
    // more.
    std::vector<Result> results()
    {
        std::lock_guard lock(m_mutex);
        return m_results;
    }

private:
    // Both callbacks end here on the reporting thread. The result is stored and announced under
    // the mutex that waitFor() tests its condition with, so a wake-up cannot slip between that
    // test and the wait.
    void add(int deck, SmartPtr<ContentEntry> entry, bool ok)
    {
        std::lock_guard lock(m_mutex);
        m_results.push_back({deck, entry, ok});
        m_cv.notify_all();
    }
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::vector<Result> m_results;
};

// Searches the whole history the log holds, so a hit tells that such a line was written at some
// time, not that the latest call wrote it.
bool logHas(const char* text)
{
    for (const LogEntry& e : Log::getHistory())
        if (e.getLine().find(String(text)) >= 0)
            return true;
    return false;
}

// Power of one frequency (Goertzel): A^2 / 4 for a sine of amplitude A.
double toneEnergy(const std::vector<float>& x, size_t from, double hz)
{
    // The tone's step in radians per sample at 44100 Hz, about 0.0627 for 440 Hz. Audio of another
    // rate would be measured at the wrong frequency.
    const double w = 2.0 * M_PI * hz / 44100.0;
    const double k = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = from; i < x.size(); ++i)
    {
        const double s = x[i] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    // Dividing by n squared makes the result independent of the length: a tone of amplitude 0.2
    // gives 0.01, whether one second or three are measured. x must be longer than from. At equal
    // lengths n is 0 and the result is NaN, and a smaller x makes the unsigned difference wrap.
    const double n = static_cast<double>(x.size() - from);
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / (n * n);
}

// The largest absolute sample from the given index on, or 0 when there is none, so a silence check
// should also be sure that something was rendered.
float peak(const std::vector<float>& x, size_t from = 0)
{
    float p = 0.0f;
    for (size_t i = from; i < x.size(); ++i)
        p = std::max(p, std::fabs(x[i]));
    return p;
}

constexpr unsigned kBlock = 128;
// One device buffer is 4 * 128 = 512 frames, about 11.6 ms at 44100 Hz. The buffer counts in the
// tests translate through this: 100 buffers are 51200 frames or 1.16 s.
constexpr unsigned kBlocksPerBuffer = 4;
// Pair k is flushed with the mask 1 << k, so the six pairs use the masks 1 to 32.
constexpr uint32_t kPairs = 6;

class MixerDeckTest : public deckfixture::DeckTest
{
protected:
    void SetUp() override
    {
        deckfixture::DeckTest::SetUp();
        // The sink is in place before init(), so no load result can be reported before there is
        // someone to record it.
        m_set.addCallbackSink(&m_results);
        m_set.init(&m_beat, m_pipes, 4);
        // The tests drive the read-ahead themselves where timing matters.
        m_set.pauseAutoRefresh(true);
        // Each wave holds a whole device buffer of 512 samples, because deviceBuffer() flushes all
        // four blocks into it at once and then copies that many out.
        for (auto& w : m_outLeft)
            w.create(kBlock * kBlocksPerBuffer, 44100), w.setSize(kBlock * kBlocksPerBuffer);
        for (auto& w : m_outRight)
            w.create(kBlock * kBlocksPerBuffer, 44100), w.setSize(kBlock * kBlocksPerBuffer);
    }
    void TearDown() override
    {
        // The set is shut down while its sink is still registered. m_results is declared after
        // m_set and so is destroyed before it, which is why the set must not keep the pointer past
        // this point.
        m_set.deinit();
        m_set.removeCallbackSink(&m_results);
        deckfixture::DeckTest::TearDown();
    }

    // Only names the file and does not look at it, so a test can make an entry for a file that is
    // missing or does not answer.
    SmartPtr<ContentEntry> track(const std::filesystem::path& path)
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeTrack);
        static_cast<ContentEntryTrack*>(entry.get())->setFileName(QV::GP::FileName(deckfixture::colon(path)));
        return entry;
    }
    // The cast is unchecked: it holds for entries made by track(), which asks for the track type.
    static ContentEntryTrack* asTrack(const SmartPtr<ContentEntry>& e)
    {
        return static_cast<ContentEntryTrack*>(e.get());
    }

    // One device buffer of four engine blocks; every output pair is appended to m_pair.
    void deviceBuffer(float** lineInputs = nullptr)
    {
        {
            QV::RealTimeScope guard;
            m_pipes.reset(false);
        }
        for (unsigned j = 0; j < kBlocksPerBuffer; ++j)
        {
            // The refresh stands before the guard, since the read-ahead and the waking of the load
            // thread are not the audio thread's work. The guard then covers putAudio() alone and
            // ends with each round.
            m_set.refreshAudio(true);
            QV::RealTimeScope guard;
            m_set.putAudio(m_pipes, j, lineInputs);
        }
        for (uint32_t k = 0; k < kPairs; ++k)
        {
            {
                QV::RealTimeScope guard;
                m_pipes.flushStereo(kBlocksPerBuffer, m_outLeft[k], m_outRight[k], 1u << k);
            }
            // Appending may grow the vectors and so allocate, which the real-time guard would
            // abort on. The guard's scope therefore closes right after the flush.
            m_pair[k].left.insert(m_pair[k].left.end(), m_outLeft[k].getData(),
                                  m_outLeft[k].getData() + kBlock * kBlocksPerBuffer);
            m_pair[k].right.insert(m_pair[k].right.end(), m_outRight[k].getData(),
                                   m_outRight[k].getData() + kBlock * kBlocksPerBuffer);
        }
    }
    void renderBuffers(unsigned count, float** lineInputs = nullptr)
    {
        for (unsigned i = 0; i < count; ++i)
            deviceBuffer(lineInputs);
    }
    // Drops what was rendered so far, so that a later measurement cannot find a tone from before
    // the change under test.
    void clearPairs()
    {
        for (auto& p : m_pair)
            p.left.clear(), p.right.clear();
    }

    // Expects to be the first load of a test, as it waits for a total of four results. The
    // amplitude of 0.2 keeps the sum of all four decks at 0.8 or less, below full scale. A failed
    // ASSERT here leaves only this helper, and the calling test goes on.
    void loadFour(const double hz[4])
    {
        for (int d = 0; d < 4; ++d)
        {
            const auto path = makeWav("deck" + std::to_string(d) + ".wav", 4.0,
                                      {"sine", std::to_string(hz[d]), "vol", "0.2"});
            ASSERT_TRUE(m_set.loadDeck(d, track(path), 120.0f, 0.5f, false, false));
        }
        m_set.refreshAudio(true); // wakes the load thread, as the read-ahead thread does
        ASSERT_TRUE(m_results.waitFor(4));
        for (const auto& r : m_results.results())
            EXPECT_TRUE(r.ok) << "deck " << r.deck;
    }

    void openMixer()
    {
        for (int d = 0; d < 4; ++d)
            m_set.getMixer().setControl(AudioMixer::DeckVolume, d, 1.0f);
    }

    // The order of the members matters: m_set is given the beat and the pipes in init(), and being
    // declared after them it is destroyed before them.
    AppBaseDouble m_app;
    FixedMasterBeat m_beat;
    AudioPipes m_pipes{44100, kBlock, 128};
    MixerDeck m_set;
    MixerDeckResults m_results;
    AudioWave m_outLeft[kPairs], m_outRight[kPairs];
    deckfixture::Rendered m_pair[kPairs];
};

TEST_F(MixerDeckTest, FourTracksLoadOnTheLoadThreadAndMixIntoTheOutputPairs)
{
    // These are 2, 3, 5 and 7 times 110 Hz. None is a multiple of another, so a harmonic of one
    // deck's tone cannot pass for another deck.
    const double hz[4] = {220.0, 330.0, 550.0, 770.0};
    loadFour(hz);
    for (int d = 0; d < 4; ++d)
    {
        EXPECT_FALSE(m_set.isLoading(d));
        EXPECT_TRUE(m_set.getDeck(d)->isLoaded());
        // Each deck has its own bit in an entry's play state: 0x10, 0x20, 0x40 and 0x80 for decks
        // 0 to 3.
        EXPECT_TRUE(asTrack(m_set.getCurrentEntry(d))->hasPlayState(0x10 << d));
        m_set.getDeck(d)->start();
    }
    openMixer();
    m_set.getMixer().setControl(AudioMixer::DeckCue, 2, 1.0f); // deck C to the monitor
    m_set.getMixer().setControl(AudioMixer::MonitorVolume, 0, 0.7f);
    // With the mix at 0 the monitor carries the cued deck without the master, which the check for
    // deck 0's tone below relies on.
    m_set.getMixer().setControl(AudioMixer::MonitorMix, 0, 0.0f);
    renderBuffers(200);                                        // 2.3 s

    // The first half second, 22050 of the 102400 frames, is left out, so the start of the decks
    // does not weigh on the measurement.
    const size_t from = 44100 / 2;
    const auto master = writeWav("master.wav", m_pair[0], 44100);
    const auto monitor = writeWav("monitor.wav", m_pair[1], 44100);
    EXPECT_EQ(soxi("-s", master), std::to_string(m_pair[0].size()) + "\n");
    // The limit of 1e-4 stands for an amplitude of 0.02, a tenth of the tone in the file, so
    // moderate gain changes in the mixer do not fail the test. The limit of 1e-6 for an absent
    // deck stands for 0.002.
    for (int d = 0; d < 4; ++d)
        EXPECT_GT(toneEnergy(m_pair[0].left, from, hz[d]), 1e-4) << "deck " << d << " missing in the master";
    EXPECT_GT(toneEnergy(m_pair[1].left, from, hz[2]), 1e-4) << "the monitor misses the cued deck";
    EXPECT_LT(toneEnergy(m_pair[1].left, from, hz[0]), 1e-6) << "an uncued deck reaches the monitor";
    // The booth output reaches pair 2, the record output pair 3 and the layer of mask 32;
    // nothing reaches pair 4.
    const auto booth = writeWav("booth.wav", m_pair[2], 44100);
    const auto record = writeWav("record.wav", m_pair[3], 44100);
    EXPECT_EQ(soxi("-s", booth), std::to_string(m_pair[2].size()) + "\n");
    EXPECT_EQ(soxi("-s", record), std::to_string(m_pair[3].size()) + "\n");
    for (int d = 0; d < 4; ++d)
    {
        EXPECT_GT(toneEnergy(m_pair[2].left, from, hz[d]), 1e-4) << "deck " << d << " missing in the booth";
        EXPECT_GT(toneEnergy(m_pair[3].left, from, hz[d]), 1e-4) << "deck " << d << " missing in the record";
    }
    // Pair 5 is the one flushed with mask 32. The right side is taken here, as the checks above
    // look at the left one.
    EXPECT_GT(toneEnergy(m_pair[5].right, from, hz[3]), 1e-4);
    // Exactly zero and not merely quiet: a pair without a route must not get even a trace of
    // another output.
    EXPECT_EQ(peak(m_pair[4].left), 0.0f);
    EXPECT_EQ(peak(m_pair[4].right), 0.0f);
    auto stat = testsupport::runCommand({"sox", master.string(), "-n", "stat"});
    EXPECT_NE(stat.output.find("Maximum amplitude"), std::string::npos) << stat.output;
    (void)monitor;
}

TEST_F(MixerDeckTest, InExternalMixerModeEveryDeckHasItsOwnPairAndTheMonitorTheCues)
{
    const double hz[4] = {220.0, 330.0, 550.0, 770.0};
    loadFour(hz);
    for (int d = 0; d < 4; ++d)
        m_set.getDeck(d)->start();
    openMixer();
    m_set.setExternalMixer(true);
    m_set.setDeckCue(3, true);
    m_set.setMonitorVolume(255);
    m_set.setMonitorMix(0);
    renderBuffers(100);

    const size_t from = 44100 / 4;
    const char* names[5] = {"deckA.wav", "deckB.wav", "deckC.wav", "deckD.wav", "monitor.wav"};
    for (uint32_t k = 0; k < 5; ++k)
    {
        const auto wav = writeWav(names[k], m_pair[k], 44100);
        EXPECT_EQ(soxi("-s", wav), std::to_string(m_pair[k].size()) + "\n") << names[k];
        // Pairs 0 to 3 belong to the deck of the same number. Pair 4 is the monitor, where only
        // the cued deck 3 may be heard.
        const int own = k < 4 ? static_cast<int>(k) : 3;
        for (int d = 0; d < 4; ++d)
        {
            const double energy = toneEnergy(m_pair[k].left, from, hz[d]);
            if (d == own)
                EXPECT_GT(energy, 1e-4) << names[k] << " misses deck " << d;
            else
                EXPECT_LT(energy, 1e-6) << names[k] << " carries deck " << d;
        }
        EXPECT_GT(toneEnergy(m_pair[k].right, from, hz[own]), 1e-4) << names[k] << " right";
    }
    // Each deck's pair carries it at its own level: no master gain, limiter or crossfader.
    auto stat = testsupport::runCommand({"sox", (m_dir / "deckB.wav").string(), "-n", "stat"});
    const auto at = stat.output.find("Maximum amplitude:");
    ASSERT_NE(at, std::string::npos) << stat.output;
    // The label "Maximum amplitude:" is 18 characters long, and stod skips the blanks after it.
    // The peak must be the file's own 0.2, so any gain on the way would show.
    EXPECT_NEAR(std::stod(stat.output.substr(at + 18)), 0.2, 0.02);
}

TEST_F(MixerDeckTest, BadRequestsAreRefusedWithALogLineAndChangeNothing)
{
    const auto good = makeWav("good.wav", 1.0, {"sine", "440"});
    SmartPtr<ContentEntry> held = track(good);
    ASSERT_TRUE(m_set.loadDeck(1, held, 120.0f, 0.5f, false, false));
    m_set.refreshAudio(true);
    ASSERT_TRUE(m_results.waitFor(1));

    struct Case
    {
        int deck;
        bool withEntry;
        const char* log;
    };
    // The last case names a deck that exists and is in use, so it fails for the empty entry alone.
    // Deck 1 must keep its track through all three.
    const Case cases[] = {{-1, true, "no such deck"}, {5, true, "no such deck"}, {1, false, "no entry"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.deck);
        SmartPtr<ContentEntry> entry = c.withEntry ? track(good) : SmartPtr<ContentEntry>();
        EXPECT_FALSE(m_set.loadDeck(c.deck, entry, 120.0f, 0.5f, false, false));
        EXPECT_TRUE(logHas(c.log));
        EXPECT_FALSE(m_set.hasLoadRequest());
        for (int d = 0; d < MixerDeck::c_iDecks; ++d)
            EXPECT_FALSE(m_set.isLoading(d)) << "deck " << d;
        EXPECT_EQ(m_set.getCurrentEntry(1), held);
        EXPECT_TRUE(asTrack(held)->hasPlayState(0x20));
        if (entry)
        {
            // The mask 0xf4 takes in the four deck bits 0x10 to 0x80 and the bit 0x04: a refused
            // entry must carry none of them.
            EXPECT_EQ(asTrack(entry)->getPlayState() & 0xf4, 0);
        }
    }
    EXPECT_FALSE(m_set.streamDeck(7, "http://127.0.0.1:1/", QV::GP::FileName(), nullptr));
    EXPECT_FALSE(m_set.hasLoadRequest());
    EXPECT_FALSE(m_set.unloadDeck(9));
    EXPECT_TRUE(m_set.getDeck(1)->isLoaded());

    // A missing file is taken, fails on the load thread and leaves the deck empty.
    SmartPtr<ContentEntry> missing = track(m_dir / "missing.wav");
    ASSERT_TRUE(m_set.loadDeck(1, missing, 120.0f, 0.5f, false, false));
    // The old track loses its deck bit as soon as the new request is taken, before the load thread
    // has tried the file. The failure later does not bring the old track back.
    EXPECT_FALSE(asTrack(held)->hasPlayState(0x20));
    m_set.refreshAudio(true);
    // Two in total: the good track at the start was the first result.
    ASSERT_TRUE(m_results.waitFor(2));
    const auto r = m_results.results().back();
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.deck, 1);
    EXPECT_EQ(r.entry, missing);
    EXPECT_TRUE(logHas("could not load"));
    EXPECT_FALSE(m_set.getCurrentEntry(1));
    EXPECT_FALSE(m_set.getDeck(1)->isLoaded());
    EXPECT_FALSE(m_set.isLoading(1));
    EXPECT_FALSE(asTrack(missing)->hasPlayState(0x20));
}

TEST_F(MixerDeckTest, AnUnloadGivesUpALoadStillOpeningItsFileInsteadOfWaitingForIt)
{
    // The load thread opens a file that does not answer, as on a network folder that hangs.
    testsupport::SlowFile slow(m_dir / "slow.wav");
    ASSERT_TRUE(slow.made());
    SmartPtr<ContentEntry> stuck = track(slow.path());
    ASSERT_TRUE(m_set.loadDeck(0, stuck, 120.0f, 0.5f, false, false));
    m_set.refreshAudio(true);
    // Polls in steps of 10 ms, for about kPatienceMs at the most. The loop also ends when the time
    // is up, so the check is repeated after it.
    for (int i = 0; i < testsupport::kPatienceMs / 10 && !testsupport::SlowFile::someThreadWaitsInOpen(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(testsupport::SlowFile::someThreadWaitsInOpen());

    // The next track of the deck: its unload and its request return while the open still waits.
    const auto tone = makeWav("next.wav", 2.0, {"sine", "440", "vol", "0.2"});
    SmartPtr<ContentEntry> next = track(tone);
    // Runs on another thread so that a blocked unload shows as a timeout and does not hang the
    // test. The load is asked for only if the unload succeeded, so a true result stands for both.
    auto asked = std::async(std::launch::async, [&] {
        return m_set.unloadDeck(0) && m_set.loadDeck(0, next, 120.0f, 0.5f, false, false);
    });
    const bool returned = asked.wait_for(std::chrono::milliseconds(testsupport::kPatienceMs)) == std::future_status::ready;
    // Sampled before the release: it proves that the calls came back while the open was really
    // still blocked, not because it had ended.
    const bool stillWaiting = testsupport::SlowFile::someThreadWaitsInOpen();
    // Comes before the ASSERT. The future of std::async waits in its destructor, so leaving the
    // test with a blocked unload and the file still silent would hang.
    slow.release();
    ASSERT_TRUE(returned) << "the unload waited for the reader";
    EXPECT_TRUE(asked.get());
    EXPECT_TRUE(stillWaiting);
    EXPECT_TRUE(m_set.isLoading(0));
    EXPECT_FALSE(asTrack(stuck)->hasPlayState(0x10));

    // The pipe answers at last: the given-up load ends without a word to the sinks, the file is
    // not marked unreadable, and the next track loads.
    m_set.refreshAudio(true);
    ASSERT_TRUE(m_results.waitFor(1));
    for (int i = 0; i < testsupport::kPatienceMs / 10 && m_set.isLoading(0); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto results = m_results.results();
    // Exactly one result: a report of the given-up load, good or bad, would make it two.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].ok);
    EXPECT_EQ(results[0].entry, next);
    EXPECT_FALSE(m_set.isLoading(0));
    EXPECT_TRUE(m_set.getDeck(0)->isLoaded());
    EXPECT_EQ(m_set.getCurrentEntry(0), next);
    // The path is part of the searched text, so a failure line about another file does not count.
    EXPECT_FALSE(logHas(("could not load " + deckfixture::colon(slow.path())).c_str()));
}

TEST_F(MixerDeckTest, AnEjectDuringASlowOpenLeavesTheDeckEmpty)
{
    testsupport::SlowFile slow(m_dir / "slow.wav");
    ASSERT_TRUE(slow.made());
    ASSERT_TRUE(m_set.loadDeck(2, track(slow.path()), 120.0f, 0.5f, false, false));
    m_set.refreshAudio(true);
    for (int i = 0; i < testsupport::kPatienceMs / 10 && !testsupport::SlowFile::someThreadWaitsInOpen(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(testsupport::SlowFile::someThreadWaitsInOpen());
    auto ejected = std::async(std::launch::async, [&] { return m_set.unloadDeck(2); });
    const bool returned = ejected.wait_for(std::chrono::milliseconds(testsupport::kPatienceMs)) == std::future_status::ready;
    // A pipe that answers with a whole track: it opens, and is dropped all the same. The writer
    // meets the reader's close as an error, not as a signal that ends the test program.
    const auto tone = makeWav("tone.wav", 1.0, {"sine", "440"});
    struct sigaction ignore{}, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    // Opening a pipe for writing waits for a reader, and the load thread is already waiting in its
    // open, so the two meet. On a thread of its own the writer can feed the whole file while the
    // reader takes it.
    std::thread writer([&] {
        std::ifstream in(tone, std::ios::binary);
        std::ofstream out(slow.path(), std::ios::binary);
        out << in.rdbuf();
    });
    // The signal setting holds for the whole process, so it is put back only after the writer has
    // ended. The ASSERT follows the join because leaving the test with a joinable std::thread
    // would terminate the program.
    writer.join();
    sigaction(SIGPIPE, &previous, nullptr);
    ASSERT_TRUE(returned) << "the unload waited for the reader";
    for (int i = 0; i < testsupport::kPatienceMs / 10 && m_set.isLoading(2); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(m_set.isLoading(2));
    EXPECT_FALSE(m_set.getDeck(2)->isLoaded());
    EXPECT_FALSE(m_set.getCurrentEntry(2));
    // An ejected load is neither a success nor a failure to the sinks, although the file did open.
    EXPECT_TRUE(m_results.results().empty());
}

TEST_F(MixerDeckTest, AStreamWaitingToStartHoldsBackOnlyItsOwnDeck)
{
    // No radio reader is installed here, so this stream never becomes ready.
    ASSERT_TRUE(m_set.streamDeck(1, "http://127.0.0.1:1/radio", QV::GP::FileName(), nullptr));
    EXPECT_TRUE(m_set.isLoading(1));
    const auto path = makeWav("a.wav", 3.0, {"sine", "440", "vol", "0.2"});
    ASSERT_TRUE(m_set.loadDeck(0, track(path), 120.0f, 0.5f, false, false));
    m_set.refreshAudio(true);
    ASSERT_TRUE(m_results.waitFor(1)) << "the waiting stream kept the load thread from deck A";
    EXPECT_EQ(m_results.results()[0].deck, 0);
    // The request still pending is the stream's. It was made first, so a load thread that took
    // requests strictly in turn would never have reached deck 0.
    EXPECT_TRUE(m_set.hasLoadRequest());
    EXPECT_TRUE(m_set.isLoading(1));
    EXPECT_FALSE(m_set.isLoading(0));

    m_set.getDeck(0)->start();
    openMixer();
    renderBuffers(100);
    EXPECT_GT(toneEnergy(m_pair[0].left, 44100 / 4, 440.0), 1e-4) << "deck A was not read ahead";
    double start = 0.0;
    EXPECT_GT(m_set.getDeck(0)->getCacheStatus(start), 0.0f);
}

TEST_F(MixerDeckTest, LineInputsThatStopComingReadAsSilence)
{
    for (int d = 0; d < 4; ++d)
        m_set.getMixer().m_bInputSelect[d] = d == 1;
    openMixer();
    std::vector<float> line(kBlock);
    // 1378.125 Hz is 44100 / 32, so a period is 32 samples and the block of 128 holds four. The
    // same block is played again and again, and whole periods let it join without a step.
    for (unsigned i = 0; i < kBlock; ++i)
        line[i] = 0.25f * static_cast<float>(std::sin(2.0 * M_PI * 1378.125 * i / 44100.0)); // whole periods
    // Left and right of pair k are at 2k and 2k + 1. Here only index 2 is set, and the right side
    // of pair 1 stays null.
    float* inputs[8] = {};
    inputs[2] = line.data(); // pair 1, left only: a mono pair
    renderBuffers(50, inputs);
    EXPECT_GT(toneEnergy(m_pair[0].left, 4410, 1378.125), 1e-4);
    EXPECT_GT(toneEnergy(m_pair[0].right, 4410, 1378.125), 1e-4) << "a mono pair plays on both sides";

    clearPairs();
    std::fill(line.begin(), line.end(), 0.9f); // the caller's old buffer, no longer meant to play
    renderBuffers(50, nullptr);
    // The first 4410 frames, 0.1 s, may still hold the end of the tone. After that even a faint
    // trace of the old buffer's 0.9 would exceed the limit.
    EXPECT_LT(peak(m_pair[0].left, 4410), 1e-3f);
    EXPECT_LT(peak(m_pair[0].right, 4410), 1e-3f);
}

TEST_F(MixerDeckTest, ACacheChangeOnAPlayingDeckNeverStallsTheAudioThread)
{
    // Long enough that the deck, which plays on while the rings are made, stays inside the track.
    const auto path = makeWav("long.wav", 60.0, {"sine", "440", "vol", "0.2"});
    ASSERT_TRUE(m_set.loadDeck(0, track(path), 120.0f, 0.5f, false, false));
    m_set.refreshAudio(true);
    ASSERT_TRUE(m_results.waitFor(1));
    m_set.getDeck(0)->start();
    openMixer();
    renderBuffers(100);

    // Every render runs under the real-time guard, which aborts on a lock wait or allocation.
    std::atomic<bool> done{false};
    std::thread changer(
        [&]
        {
            // The modes run 1, 0, 1, 0, 1, 0. The last one is mode 0, which gives the size of 1 <<
            // 20 expected after the join.
            for (int i = 0; i < 6; ++i)
                m_set.setDeckCacheMode(0, i % 2 ? 0 : 1);
            done = true;
        });
    // The position the other threads read never leaves the place the deck plays at.
    double lowest = m_set.getDeck(0)->getPlayPosition(false, 0, false);
    const double start = lowest;
    // Renders without a pause for as long as the changes go on, so that audio blocks fall into
    // every stage of a ring swap.
    while (!done)
    {
        deviceBuffer();
        lowest = std::min(lowest, m_set.getDeck(0)->getPlayPosition(false, 0, false));
    }
    changer.join();
    EXPECT_EQ(m_set.getBufferSize(0), 1u << 20);
    EXPECT_GT(lowest, start - 50.0) << "the deck was heard near the track's start during a change";
    // Positions are in milliseconds. Staying below 50 s of the 60 s track leaves enough for the
    // renders that follow.
    ASSERT_LT(m_set.getDeck(0)->getPlayPosition(false, 0, false), 50000.0);

    const double before = m_set.getDeck(0)->getPlayPosition(false, 0, false);
    m_set.setDeckCacheMode(0, 2);
    EXPECT_EQ(m_set.getStreamBuffer(0).getSize(), 1u << 24);
    // Nothing is rendered between the two readings, so the deck must stand where it was, to within
    // 1 ms.
    EXPECT_NEAR(m_set.getDeck(0)->getPlayPosition(false, 0, false), before, 1.0);
    clearPairs();
    renderBuffers(100);
    EXPECT_GT(toneEnergy(m_pair[0].left, 44100 / 4, 440.0), 1e-4) << "the ring was not refilled";

    // Unknown modes and a deck whose ring is not allocated only remember the size.
    m_set.setDeckCacheMode(0, 5);
    EXPECT_EQ(m_set.getBufferSize(0), 1u << 24);
    // With two decks the ring of deck 3 is given up. Mode 1 set meanwhile allocates nothing, but
    // its size of 1 << 22 is used once the deck count is back at four.
    m_set.setDeckCount(2, true);
    EXPECT_EQ(m_set.getStreamBuffer(3).getSize(), 0u);
    m_set.setDeckCacheMode(3, 1);
    EXPECT_EQ(m_set.getStreamBuffer(3).getSize(), 0u);
    m_set.setDeckCount(4, true);
    EXPECT_EQ(m_set.getStreamBuffer(3).getSize(), 1u << 22);
}

// A cache change keeps a deck that plays backwards going backwards, and its sound comes back.
TEST_F(MixerDeckTest, ACacheChangeKeepsAReversedDeckGoingBackwards)
{
    const auto path = makeWav("long.wav", 8.0, {"sine", "440", "vol", "0.2"});
    ASSERT_TRUE(m_set.loadDeck(0, track(path), 120.0f, 0.5f, false, false));
    m_set.refreshAudio(true);
    ASSERT_TRUE(m_results.waitFor(1));
    AudioDeckBase* deck = m_set.getDeck(0);
    deck->start();
    openMixer();
    // 150 buffers are about 1.74 s forwards and the 20 after the reversal about 0.23 s back. That
    // leaves some 1.5 s of track, enough for the later 40 buffers, so the deck does not run into
    // the start.
    renderBuffers(150);
    deck->setReverse(true);
    renderBuffers(20);

    const double before = deck->getPlayPosition(false, 0, false);
    m_set.setDeckCacheMode(0, 1);
    clearPairs();
    renderBuffers(40);
    const double after = deck->getPlayPosition(false, 0, false);
    // 40 buffers are about 464 ms at normal speed. Asking for 200 ms leaves room for a short gap
    // around the change, while a deck that stood still or turned forwards fails.
    EXPECT_LT(after, before - 200.0) << "from " << before << " ms the deck went on to " << after << " ms";
    EXPECT_GT(toneEnergy(m_pair[0].left, 44100 / 4, 440.0), 1e-4) << "the ring was not refilled backwards";
}

TEST_F(MixerDeckTest, TheReadAheadThreadRunsWithoutRealTimeRights)
{
    const auto path = makeWav("a.wav", 3.0, {"sine", "440"});
    ASSERT_TRUE(m_set.loadDeck(2, track(path), 120.0f, 0.5f, false, false));
    m_set.pauseAutoRefresh(false); // the thread alone wakes the load thread and fills the cache
    ASSERT_TRUE(m_results.waitFor(1));
    double start = 0.0;
    // Waits up to two seconds, as the result only tells that the track is open; the cache is
    // filled by the read-ahead thread in its own time.
    for (int i = 0; i < 200 && m_set.getDeck(2)->getCacheStatus(start) <= 0.0f; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(m_set.getDeck(2)->getCacheStatus(start), 0.0f);
}

// Where the process may use the real-time policy, the read-ahead thread raises itself to round
// robin 50; the load thread, like every other worker, stays time-sharing.
TEST_F(MixerDeckTest, TheReadAheadThreadAloneOfTheDeckSetRunsRealTime)
{
    bool mayRealTime = false;
    // The policy is tried on a thread of its own, because the setting belongs to the calling
    // thread. It ends before the scan below, so neither it nor the test's thread is counted there.
    std::thread probe(
        [&]
        {
            sched_param param{};
            param.sched_priority = 1;
            mayRealTime = pthread_setschedparam(pthread_self(), SCHED_RR, &param) == 0;
        });
    probe.join();
    if (!mayRealTime)
        GTEST_SKIP() << "the real-time policy is refused here";

    // The threads of the process by policy and priority, from the kernel's view of each task.
    auto realTimeThreads = []
    {
        std::vector<std::pair<int, int>> found;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        {
            const pid_t tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
            const int policy = sched_getscheduler(tid);
            sched_param param{};
            // A negative policy means that the thread ended between the listing and the call, and
            // it is passed over.
            if (policy >= 0 && policy != SCHED_OTHER && sched_getparam(tid, &param) == 0)
                found.emplace_back(policy, param.sched_priority);
        }
        return found;
    };
    // The thread sets its policy first thing when it starts.
    std::vector<std::pair<int, int>> found;
    // Takes a new snapshot every 5 ms until a real-time thread shows, for about a second at the
    // most.
    for (int i = 0; i < 200 && (found = realTimeThreads()).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Exactly one, so a load thread that had taken on the real-time policy too would fail here.
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], std::make_pair(int(SCHED_RR), 50));
}

} // namespace mixerdecktest
