// Deck duplication and the preview deck through the application's deck logic on real decks: the
// duplicate plays the source's track in step with it, and the preview deck is heard on the
// monitor output.
#include "tests/engine/logic/DeckLogicFixture.h"

#include "collection/ContentEntryTrackAnalyzer.h"
#include "collection/Scheduler.h"
#include "tests/support/SlowFile.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <fstream>
#include <thread>

namespace
{

using namespace engine;

namespace duplicatepreviewlogictest
{

// An analyser that reads the whole file, as the real one does; it ends with the file.
class ReadingAnalyzer : public ContentEntryTrackAnalyzer
{
public:
    // Opens and reads the file to its end on the calling thread, so a file that does not answer
    // holds it in the open. The abort flag is looked at after the read, which means an abort
    // cannot shorten the wait but does turn the result into false. The result parameters are left
    // as they came.
    bool analyseFile(const QV::GP::FileName& file, QV::GP::ResizableArray<char>&, TrackID&, float&, float&, int&,
                     float&, float&, int&, const std::atomic<bool>* abort) override
    {
        std::ifstream in(file.getSystemPath(false), std::ios::binary);
        std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ++m_ended;
        return !(abort && abort->load());
    }
    bool determineTime(const QV::GP::FileName&, float&, int&) override { return false; }
    void addCallbackSink(ContentEntryTrackAnalyzerSink*) override {}
    void removeCallbackSink(ContentEntryTrackAnalyzerSink*) override {}

    // Atomic because the scheduler's worker counts it up while the test thread reads it.
    std::atomic<int> m_ended{0};
};

} // namespace duplicatepreviewlogictest

// Exercises deck duplication and the preview deck, deck 4, from request to sound. Requests are
// made through controls or engine calls, the load finishes in the background, and later passes
// apply what was asked for; tests therefore wait for the load and then run further blocks.
// Duplication is checked by comparing the two decks, the preview by the frequency found in the
// rendered samples. The streaming tests at the end cover where a preview may be written, and that
// a new one does not wait for a running analysis.
class DuplicatePreviewLogicTest : public decklogicfixture::DeckLogicTest
{
protected:
    int value(unsigned id, int d) { return ctl(id)->getValue(d); }
    // One block whose monitor pair (mask 2) is kept in m_monitor.
    void monitorBlock()
    {
        // Refreshing the decks and growing m_monitor stand outside the real-time scope, since the
        // vector allocates. Just the rendering runs inside it.
        m_engine.getDeckSet().refreshAudio(true);
        engine::mixer::AudioPipes& pipes = m_engine.getPipes();
        {
            QV::RealTimeScope guard;
            pipes.reset(false);
            m_engine.putAudio(pipes, 0, 1, nullptr);
            pipes.flushStereo(1, m_outLeft, m_outRight, 2);
        }
        // This block renders by calling putAudio itself, so the count of output frames is moved on
        // by hand.
        m_engine.m_outputFrames += m_frames;
        m_monitor.insert(m_monitor.end(), m_outLeft.getData(), m_outLeft.getData() + m_frames);
    }
    std::vector<float> m_monitor;
};

TEST_F(DuplicatePreviewLogicTest, DuplicateCopiesPositionTempoKeyLoopAndCuesAfterTheLoad)
{
    loadTrack(0, sine("a.wav", 240.0, 440.0), 120.0f);
    ctl(DeckTempo)->setValue(0, 0x9000);
    ctl(DeckTimeStretchOn)->setValue(0, 1);
    ctl(DeckKey)->setValue(0, 0x8800);
    // 200 ms into the loop from 63000 to 65000, so the copied position and the copied loop belong
    // together.
    deck(0)->setPlayPosition(63200.0);
    engine::deck::AudioDeckBase::CueLoop loop;
    loop.m_start = 63000.0;
    loop.m_end = 65000.0;
    deck(0)->setActiveCueLoop(loop);
    ctl(DeckCueLoop)->setValue(0, 1);
    ctl(DeckPlayPause)->setValue(0, 1);
    // On for deck 1 and not touched for deck 0, so the 0 found after the duplication shows that
    // the setting was taken over.
    ctl(AppLoopSnapBeat)->setValue(1, 1);
    steps(5);

    // The control's deck, 1, is the target; the source, deck A, is in the control's name.
    ctl(AppDeckDuplicateDeckA)->setValue(1, 1);
    steps(2);
    // The request is used up before the load is done; the copied state is checked after the load.
    EXPECT_EQ(value(AppDeckDuplicate, 1), -1) << "the request was served";
    ASSERT_TRUE(waitLoaded());
    EXPECT_EQ(m_engine.getDeckSet().getCurrentEntry(1).get(), m_engine.getDeckSet().getCurrentEntry(0).get());
    // One pass after the load, in which the source's state reaches the new track. Deck 0 has
    // played on meanwhile, so the position has to match where it is now, not where it was at the
    // request.
    step();
    EXPECT_NEAR(deck(1)->getPlayPosition(false, 0, true), deck(0)->getPlayPosition(false, 0, true), 5.0);
    EXPECT_EQ(value(DeckPlayPause, 1), 1);
    EXPECT_EQ(value(DeckTempo, 1), 0x9000);
    EXPECT_EQ(value(DeckTimeStretchOn, 1), value(DeckTimeStretchOn, 0));
    EXPECT_EQ(value(DeckKey, 1), 0x8800);
    EXPECT_EQ(value(DeckCueLoop, 1), 1);
    EXPECT_EQ(value(AppLoopSnapBeat, 1), 0);
    EXPECT_DOUBLE_EQ(deck(1)->getActiveCueLoop().m_start, deck(0)->getActiveCueLoop().m_start);
    EXPECT_DOUBLE_EQ(deck(1)->getActiveCueLoop().m_end, deck(0)->getActiveCueLoop().m_end);
    EXPECT_DOUBLE_EQ(deck(1)->getActiveCuePoint().m_pos, deck(0)->getActiveCuePoint().m_pos);
    // Equal positions right after the copy could hide a different tempo or loop; half a second of
    // play would let the decks drift apart.
    steps(blocksFor(500.0));
    EXPECT_NEAR(deck(1)->getPlayPosition(false, 0, true), deck(0)->getPlayPosition(false, 0, true), 5.0)
        << "both decks run in step";
}

TEST_F(DuplicatePreviewLogicTest, DuplicateOntoItselfOrFromAnEmptyDeckDoesNothing)
{
    EXPECT_FALSE(m_engine.duplicateDeck(1, 1));
    // True means that the request was taken, not that something was loaded: an empty source leaves
    // deck 1 empty.
    EXPECT_TRUE(m_engine.duplicateDeck(1, 0));
    steps(3);
    EXPECT_EQ(m_engine.getDeckSet().getCurrentEntry(1).get(), nullptr);
    ctl(AppDeckDuplicateDeckB)->setValue(1, 1);
    steps(2);
    EXPECT_EQ(value(AppDeckDuplicate, 1), -1) << "deck B onto itself";
}

TEST_F(DuplicatePreviewLogicTest, RefusedLoadDropsThePendingDuplication)
{
    // Stops loads onto a playing deck. Both decks still stand when they get their first tracks, so
    // these go through.
    m_engine.getPreferences().m_noLoading = true;
    ASSERT_TRUE(m_engine.processLoadDeck(0, entryFor(sine("a.wav", 20.0, 440.0), "a")));
    ASSERT_TRUE(m_engine.processLoadDeck(1, entryFor(sine("b.wav", 20.0, 660.0), "b")));
    ASSERT_TRUE(waitLoaded());
    // Playing is what makes deck 1 refuse the load that the duplication needs.
    ctl(DeckPlayPause)->setValue(1, 1);
    ctl(DeckTempo)->setValue(0, 0x9000);
    steps(5);
    ContentEntry* before = m_engine.getDeckSet().getCurrentEntry(1).get();
    // The request itself is accepted and the load is refused later, so the pending copy must be
    // dropped there. Otherwise the tempo set on deck 0 would land on the old track of deck 1.
    EXPECT_TRUE(m_engine.duplicateDeck(1, 0));
    steps(3);
    EXPECT_EQ(m_engine.getDeckSet().getCurrentEntry(1).get(), before);
    EXPECT_NE(value(DeckTempo, 1), 0x9000) << "nothing was copied onto the locked deck";
}

TEST_F(DuplicatePreviewLogicTest, PreviewDeckStartsAtItsMarkerWhenLoadedAndIsHeardOnTheMonitor)
{
    const auto entry = entryFor(sine("pre.wav", 8.0, 550.0), "pre");
    // Asked for before there is a track, so the start has to be kept until the load is done.
    ctl(AppPreviewDeckStartStop)->setValue(0, 1);
    ASSERT_TRUE(m_engine.loadPreviewDeck(entry));
    ASSERT_TRUE(waitLoaded());
    for (size_t i = 0; i < blocksFor(1000.0); ++i)
        monitorBlock();
    EXPECT_TRUE(deck(4)->isRunning()) << "the start asked for during the load took effect";
    const size_t n = 8192;
    ASSERT_GT(m_monitor.size(), n);
    // The newest 8192 samples, about 0.19 s, so the silence before the start is left out.
    EXPECT_NEAR(deckfixture::peakFrequency(m_monitor.data() + m_monitor.size() - n, n, 44100.0), 550.0, 3.0);

    const int followed = value(AppPreviewDeckSeek, 0);
    EXPECT_GT(followed, 0) << "the control follows the play position";
    // The control spans the track in 4096 parts: 2048 of them in 8 s is 4 s.
    ctl(AppPreviewDeckSeek)->setValue(0, 2048);
    for (int i = 0; i < 3; ++i)
        monitorBlock();
    EXPECT_NEAR(deck(4)->getTimePos(), 4.0f, 0.05f);
    // One part is about 2 ms here, so 3 allow for the blocks played since the seek.
    EXPECT_NEAR(value(AppPreviewDeckSeek, 0), 2048, 3);
    // The logic writes the play position back without marking it as a change. A mark would make
    // the engine take its own echo for a new seek.
    EXPECT_FALSE(ctl(AppPreviewDeckSeek)->isDirty(0, Control::eDirtyEngine));

    ctl(AppPreviewDeckStartStop)->setValue(0, 0);
    monitorBlock();
    EXPECT_FALSE(deck(4)->isRunning());
    EXPECT_TRUE(m_engine.unloadPreviewDeck());
    monitorBlock();
    EXPECT_EQ(value(AppPreviewDeckSeek, 0), 0) << "an empty preview deck reads 0";
}

TEST_F(DuplicatePreviewLogicTest, PreListeningRendersThePreviewDeckStraightIntoBuffers)
{
    const auto entry = entryFor(sine("pre.wav", 8.0, 550.0), "pre");
    ctl(AppPreviewDeckStartStop)->setValue(0, 1);
    ASSERT_TRUE(m_engine.loadPreviewDeck(entry));
    ASSERT_TRUE(waitLoaded());
    // Four whole blocks and a part of one, which stays untouched.
    const unsigned frames = 4 * m_frames + m_frames / 2;
    std::vector<float> left, right;
    // 9.0 lies far outside the level of the sine, so an untouched sample can be recognised.
    std::vector<float> l(frames, 9.0f), r(frames, 9.0f);
    // Each call renders four blocks, so a quarter of the calls makes up the second.
    for (size_t i = 0; i < blocksFor(1000.0) / 4; ++i)
    {
        m_engine.getDeckSet().refreshAudio(true);
        {
            QV::RealTimeScope guard;
            m_engine.processAudioPreListening(l.data(), r.data(), frames);
        }
        // The untouched rest is left out, as its 9.0 values would spoil the frequency measurement.
        left.insert(left.end(), l.begin(), l.begin() + 4 * m_frames);
        right.insert(right.end(), r.begin(), r.begin() + 4 * m_frames);
    }
    EXPECT_TRUE(deck(4)->isRunning()) << "the preview's start was handled first";
    EXPECT_EQ(l[frames - 1], 9.0f);
    const size_t n = 8192;
    ASSERT_GT(left.size(), n);
    EXPECT_NEAR(deckfixture::peakFrequency(left.data() + left.size() - n, n, 44100.0), 550.0, 3.0);
    EXPECT_NEAR(deckfixture::peakFrequency(right.data() + right.size() - n, n, 44100.0), 550.0, 3.0);

    // One buffer alone gets the sound; with none, the deck only moves on.
    std::fill(l.begin(), l.end(), 0.0f);
    m_engine.getDeckSet().refreshAudio(true);
    {
        QV::RealTimeScope guard;
        m_engine.processAudioPreListening(l.data(), nullptr, frames);
    }
    EXPECT_GT(*std::max_element(l.begin(), l.begin() + 4 * m_frames), 0.1f);
    const float before = deck(4)->getTimePos();
    {
        QV::RealTimeScope guard;
        m_engine.processAudioPreListening(nullptr, nullptr, frames);
    }
    // Without buffers there is no sound to check; the position must at least not go back.
    EXPECT_GE(deck(4)->getTimePos(), before);
    ctl(AppPreviewDeckStartStop)->setValue(0, 0);
    EXPECT_TRUE(m_engine.unloadPreviewDeck());
}

TEST_F(DuplicatePreviewLogicTest, PreviewStreamsWriteOnlyIntoThePreviewFolder)
{
    std::filesystem::create_directories(m_dir / "previews");
    std::filesystem::create_directories(m_dir / "elsewhere");
    // The folder is given with a closing colon, the separator of this path form.
    QV::GP::FileName folder(deckfixture::colon(m_dir / "previews") + ":");
    m_engine.setPreviewFolder(folder);
    const auto entry = entryFor(m_dir / "previews" / "p.mp3", "p");

    // The second path begins with the preview folder's own name and leaves it through the parent
    // step, so comparing the start of the text would accept it.
    const std::filesystem::path outside[] = {m_dir / "elsewhere" / "p.mp3", m_dir / "previews" / ".." / "x.mp3"};
    for (const auto& path : outside)
        EXPECT_FALSE(m_engine.streamPreviewURL(4, "http://127.0.0.1:9/p.mp3",
                                               QV::GP::FileName(deckfixture::colon(path)), entry))
            << path;
    // A link inside the folder that points out of it is refused as well.
    std::filesystem::create_symlink(m_dir / "elsewhere" / "t.mp3", m_dir / "previews" / "link.mp3");
    EXPECT_FALSE(m_engine.streamPreviewURL(4, "http://127.0.0.1:9/p.mp3",
                                           QV::GP::FileName(deckfixture::colon(m_dir / "previews" / "link.mp3")),
                                           entry));
    // The path for this one lies inside the folder, so the entry's type alone is the ground for
    // refusing it.
    SmartPtr<ContentEntry> folderEntry = ContentEntry::create(&m_app, eContentEntryTypeDir);
    EXPECT_FALSE(m_engine.streamPreviewURL(4, "http://127.0.0.1:9/p.mp3",
                                           QV::GP::FileName(deckfixture::colon(m_dir / "previews" / "q.mp3")),
                                           folderEntry));
    // None of the refused calls may leave its entry behind as the current preview.
    EXPECT_EQ(m_engine.getPreviewEntry().get(), nullptr);
}

// A new preview replaces the file an analysis of the last one still reads: the window does not
// wait for that analysis (here held in the open of a file that does not answer); the analysis is
// dropped, not queued again, and leaves no result on its entry.
TEST_F(DuplicatePreviewLogicTest, ANewPreviewDoesNotWaitForTheAnalysisOfTheLastOne)
{
    std::filesystem::create_directories(m_dir / "previews");
    m_engine.setPreviewFolder(QV::GP::FileName(deckfixture::colon(m_dir / "previews") + ":"));
    testsupport::SlowFile slow(m_dir / "previews" / "preview.mp3");
    ASSERT_TRUE(slow.made());
    const QV::GP::FileName file(deckfixture::colon(slow.path()));
    duplicatepreviewlogictest::ReadingAnalyzer analyzer;
    ContentEntryTrack::setAnalyzer(&analyzer);
    Scheduler scheduler(&m_app);
    m_app.m_scheduler = &scheduler;
    const auto last = entryFor(slow.path(), "last");
    // Queued before dispatch is enabled and the worker starts, so the worker finds this job
    // waiting.
    scheduler.addJob(last, eJobTypeAnalyzing, 199, false);
    scheduler.setDispatchEnabled(true);
    std::thread worker([&] { scheduler.workerFunc(); });
    // Up to 10 s for the worker to reach the blocked open. Calling earlier would test a job that
    // had not begun.
    for (int i = 0; i < 1000 && !testsupport::SlowFile::someThreadWaitsInOpen(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(testsupport::SlowFile::someThreadWaitsInOpen());

    // Should the call wait after all, the file is let go after a while so that the test ends.
    std::atomic<bool> returned{false};
    std::thread watchdog(
        [&]
        {
            for (int i = 0; i < 1000 && !returned.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            slow.release();
        });
    const auto next = entryFor(slow.path(), "next");
    // The return value is not checked; what counts is that the call comes back while the file is
    // still held.
    m_engine.streamPreviewURL(4, "http://127.0.0.1:9/p.mp3", file, next);
    // Read before returned is set, because the watchdog lets the file go after that and the
    // analysis could then end.
    const bool stillReading = analyzer.m_ended.load() == 0;
    returned.store(true);
    watchdog.join();
    EXPECT_TRUE(stillReading) << "the call waited for the analysis";

    slow.release();
    worker.join();
    // The analysis ran exactly once and to the end of the file; its result was thrown away, as the
    // two checks after this show.
    EXPECT_EQ(analyzer.m_ended.load(), 1);
    EXPECT_EQ(scheduler.getQueuedJobs(), 0u) << "the dropped analysis is not queued again";
    EXPECT_FALSE(static_cast<ContentEntryTrack*>(last.get())->isAnalyzed());
    EXPECT_TRUE(m_engine.unloadPreviewDeck());
    // The scheduler and the analyser are locals, so the pointers to them are cleared before they
    // are destroyed and before another test can use them.
    m_app.m_scheduler = nullptr;
    ContentEntryTrack::setAnalyzer(nullptr);
}

} // namespace
