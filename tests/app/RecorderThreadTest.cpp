// The recorder thread's share: which track the broadcast announces, and the names of recording
// files from a fixed clock.
#include "tests/app/LifeTestApp.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <vector>

namespace
{

// Stands in for the program around the broadcast and recording code: the overrides answer from
// plain fields, so a test sets the decks' state, calls the update itself and reads what would have
// gone to the broadcast in m_sent.
class RecorderLifeApp : public LifeTestApp
{
public:
    // The arrays hold decks 0 and 1 only; a higher deck number answers as a silent, empty deck
    // instead of reading past their end.
    bool isBroadcastDeckPlaying(unsigned deck) override { return deck < 2 && m_playing[deck]; }
    bool isExternalMixer() override { return m_external; }
    SmartPtr<ContentEntry> getDeckEntry(unsigned deck) override { return deck < 2 ? m_entries[deck] : nullptr; }
    bool isBroadcasting() override
    {
        // Counted on air or not, so the thread test can tell from outside that the recorder thread
        // is going round.
        ++m_checks;
        return m_onAir;
    }
    void sendBroadcastMetadata(bool artist, const std::string& text) override
    {
        // The prefix keeps artist and title apart in one list, so a single comparison checks kind,
        // text and order.
        m_sent.push_back((artist ? "artist:" : "title:") + text);
    }
    void recordingClock(int& year, int& month, int& day, int& hour, int& minute, int& second) override
    {
        // Five seconds past midnight on 2 January 2007 gives 2007-01-02_0h00m05 in the names: the
        // hour has no leading zero, all the other parts do.
        year = 2007, month = 1, day = 2, hour = 0, minute = 0, second = 5;
    }
    float getRecordedSeconds() override { return m_recorded; }
    float getDeckPlayTime(unsigned deck) override { return deck < 2 ? m_playSeconds[deck] : 0.0f; }

    SmartPtr<ContentEntry> recTrack(const char* artist, const char* title)
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(this, eContentEntryTypeTrack);
        static_cast<ContentEntryTrack*>(entry.get())->setArtist(String(artist));
        static_cast<ContentEntryTrack*>(entry.get())->setTitle(String(title));
        return entry;
    }

    bool m_playing[2] = {};
    bool m_external = false;
    bool m_onAir = true;
    float m_recorded = 0;
    float m_playSeconds[2] = {};
    // Atomic because the recorder thread raises it while the test's thread polls it.
    std::atomic<int> m_checks{0};
    SmartPtr<ContentEntry> m_entries[2];
    // Not guarded by a lock, so while the recorder thread runs the test must leave it alone.
    std::vector<std::string> m_sent;
};

class RecorderThreadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The tests create their entries between this call and deInitSinkCS in TearDown.
        ContentEntry::initSinkCS();
        m_app.lifeUseSettings(m_dir.path());
    }
    void TearDown() override
    {
        // The fixture's members outlive TearDown, so entries still held in m_app would otherwise
        // be released only after deInitSinkCS.
        m_app.m_entries[0] = nullptr;
        m_app.m_entries[1] = nullptr;
        ContentEntry::deInitSinkCS();
    }

    // Returns what was sent after the mark and moves the mark to the end, so successive calls with
    // the same mark never report a text twice. A test starts with a mark of 0.
    std::vector<std::string> sentSince(size_t& mark)
    {
        std::vector<std::string> sent(m_app.m_sent.begin() + long(mark), m_app.m_sent.end());
        mark = m_app.m_sent.size();
        return sent;
    }

    // Declared before m_app and so destroyed after it: the folder is still there while the app is
    // taken down.
    testsupport::TempDir m_dir;
    RecorderLifeApp m_app;
};

TEST_F(RecorderThreadTest, TheBroadcastAnnouncesTheOneDeckOfAAndBThatPlays)
{
    size_t mark = 0;
    m_app.m_entries[0] = m_app.recTrack("Artist A", "Title A");
    m_app.m_entries[1] = m_app.recTrack("", "Title B");
    // Nothing plays: announced once, then nothing while nothing changes.
    m_app.updateBroadcastTrackSettings();
    m_app.updateBroadcastTrackSettings();
    // Two updates, yet one pair of texts: the second found the same placeholders as already
    // announced.
    EXPECT_EQ(sentSince(mark), (std::vector<std::string>{"artist:Unknown Artist.", "title:Unknown Track."}));
    // Deck B alone, an empty artist: both sent.
    m_app.m_playing[1] = true;
    m_app.updateBroadcastTrackSettings();
    // The placeholder is for no deck playing; a playing track without an artist sends an empty
    // text, which clears the previous artist.
    EXPECT_EQ(sentSince(mark), (std::vector<std::string>{"artist:", "title:Title B"}));
    // A starts while B plays: no change; B stops: A is announced.
    m_app.m_playing[0] = true;
    m_app.updateBroadcastTrackSettings();
    // With both decks playing the announcement stays with B, which was announced first.
    EXPECT_TRUE(sentSince(mark).empty());
    m_app.m_playing[1] = false;
    m_app.updateBroadcastTrackSettings();
    EXPECT_EQ(sentSince(mark), (std::vector<std::string>{"artist:Artist A", "title:Title A"}));
    // Only what changed is sent again.
    m_app.m_entries[0] = m_app.recTrack("Artist A", "Other");
    // The deck now holds a different entry with the same artist. The comparison goes by text, not
    // by entry, so the artist is not repeated.
    m_app.updateBroadcastTrackSettings();
    EXPECT_EQ(sentSince(mark), (std::vector<std::string>{"title:Other"}));
    // Off air nothing is decided.
    m_app.m_onAir = false;
    m_app.m_playing[0] = false;
    m_app.updateBroadcastTrackSettings();
    EXPECT_TRUE(sentSince(mark).empty());
}

TEST_F(RecorderThreadTest, WithAnExternalMixerADeckIsOnAirAfterFiveSeconds)
{
    size_t mark = 0;
    m_app.m_external = true;
    m_app.m_entries[1] = m_app.recTrack("Late", "Starter");
    m_app.updateBroadcastTrackSettings();
    // Takes the placeholders of the first update out of the way, so the checks below see deck B's
    // texts alone.
    sentSince(mark);
    m_app.m_playing[1] = true;
    m_app.m_playSeconds[1] = 4.999f;
    m_app.updateBroadcastTrackSettings();
    EXPECT_TRUE(sentSince(mark).empty());
    // The bound is inclusive: 4.999 seconds is still too early, exactly 5.0 counts.
    m_app.m_playSeconds[1] = 5.0f;
    m_app.updateBroadcastTrackSettings();
    EXPECT_EQ(sentSince(mark), (std::vector<std::string>{"artist:Late", "title:Starter"}));
}

TEST_F(RecorderThreadTest, RecordingFilesAreNamedFromThePrefixTheClockAndTheRecordedTime)
{
    m_app.lifeSetText("Browser.Dir.Recordings", LifeTestApp::lifeFolder(m_dir.path()).getFull());
    m_app.lifeSetText("Recording.Prefix", "Club-");
    // The new folder and prefix are applied here, before any name is asked for; the prefix changed
    // further down needs the same call again.
    m_app.applyPreferences(m_app.m_settings);
    struct Case
    {
        unsigned file;
        float seconds;
        const char* name;
    };
    // File 0 carries no recorded time; later ones append it. 7509.7 s is 2 h (7200), 5 min (300)
    // and 9 s, the fraction dropped; 360000 s is 100 h, so the hours grow to three digits; a
    // negative time counts as zero.
    const Case cases[] = {{0, 0.0f, "Club-2007-01-02_0h00m05.wav"},
                          {1, 7509.7f, "Club-2007-01-02_0h00m05_02h05m09.wav"},
                          {2, 360000.0f, "Club-2007-01-02_0h00m05_100h00m00.wav"},
                          {3, -4.0f, "Club-2007-01-02_0h00m05_00h00m00.wav"}};
    for (const Case& c : cases)
    {
        m_app.m_recorded = c.seconds;
        QV::GP::FileName name;
        m_app.onNewRecordingFileName(name, c.file);
        EXPECT_EQ(name.getName(), c.name);
        EXPECT_EQ(name.getPath(), LifeTestApp::lifeFolder(m_dir.path()).getPath());
    }
    // A prefix from the settings file cannot lead the file out of the recordings folder.
    m_app.lifeSetText("Recording.Prefix", "../x:y/");
    m_app.applyPreferences(m_app.m_settings);
    QV::GP::FileName name;
    m_app.onNewRecordingFileName(name, 0);
    // Each dot, slash and colon of the prefix becomes an underscore: the three characters of "../"
    // give "___", then "x_y_" follows.
    EXPECT_EQ(name.getName(), "___x_y_2007-01-02_0h00m05.wav");
    EXPECT_EQ(name.getPath(), LifeTestApp::lifeFolder(m_dir.path()).getPath());
}

TEST_F(RecorderThreadTest, TheThreadRunsItsCyclesUntilStopped)
{
    size_t mark = 0;
    ASSERT_TRUE(m_app.startRecorderThread());
    // Two cycles: the second decides nothing new.
    for (int i = 0; i < 500 && m_app.m_checks.load() < 2; ++i)
        QV::GP::HThread::sleepCurrentThread(10);
    // The wait above gives up after 500 naps of 10 ms, about five seconds. The thread is stopped
    // before m_sent is read, as nothing else keeps the two threads apart there.
    m_app.stopRecorderThread();
    EXPECT_EQ(m_app.getLastBroadcastTitle(), "Unknown Track.");
    // One artist and one title placeholder from the first cycle; a cycle that repeated them would
    // make it four.
    EXPECT_EQ(sentSince(mark).size(), 2u);
}

} // namespace
