/*
 * Checks the behaviour of a track entry through its public calls. The fixture owns the app and a
 * sink that stays registered for the length of a test, so records from the entries made there
 * collect in one list in order of arrival. A typical test makes a track, empties that list, calls
 * a setter, then compares the getters with the records the setter left. The copy, assignment and
 * reset tests share one helper that fills a track first. The last three tests write from other
 * threads while the test thread reads, and judge the values read instead of the records.
 */
#include "collection/ContentEntryTrack.h"
#include "collection/ContentEntrySink.h"
#include "tests/collection/TestApp.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

// One onEntryChanged call, stored so that a test can look at it after the setter has returned.
struct Change
{
    // Compared by address only. The record does not hold a reference, so the entry must not be
    // used through it once its track may be gone.
    ContentEntry* entry;
    EContentListDirtyState level;
    EContentEntryProperties property;
    // For most setters this is the value before the change: going from "LOUD" to "loud" leaves
    // "LOUD" here. An identifier change leaves the integer 0 instead.
    Value value;
};

// Listens to entries for exactly its own lifetime: the constructor registers it and the destructor
// removes it, so no callback can reach a destroyed sink.
class ChangeSink : public ContentEntrySink
{
public:
    ChangeSink() { ContentEntry::addCallbackSink(this); }
    ~ChangeSink() override { ContentEntry::removeCallbackSink(this); }

    // Tracks may change on several threads at once; the test reads the records once they ended.
    void onEntryChanged(SmartPtr<ContentEntry> entry, EContentListDirtyState level,
                        EContentEntryProperties property, const Value& value) override
    {
        // In the threaded tests several writers may arrive here together, and two unguarded
        // push_back calls on one vector would be a data race.
        std::lock_guard lock(m_mutex);
        m_changes.push_back({entry.get(), level, property, value});
    }
    void onEntryPrimaryKeyChanged(const ContentEntryPrimaryKey& oldKey, SmartPtr<ContentEntry> entry) override
    {
        // The same mutex serves both callbacks, so a rekey on one thread and a property change on
        // another also take turns.
        std::lock_guard lock(m_mutex);
        m_oldKeys.push_back(oldKey);
    }

    std::mutex m_mutex;
    std::vector<Change> m_changes;
    // Stays empty while a track gets its first key; a later relocation adds the key that was
    // replaced.
    std::vector<ContentEntryPrimaryKey> m_oldKeys;
};

class ContentEntryTrackTest : public ::testing::Test
{
protected:
    // The cast is valid because the factory was asked for the track type. The returned pointer is
    // built while the local one still holds the object, which relies on both sharing one reference
    // count.
    SmartPtr<ContentEntryTrack> makeTrack()
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeTrack);
        return SmartPtr<ContentEntryTrack>(static_cast<ContentEntryTrack*>(entry.get()));
    }

    // Declared before the sink, so it is destroyed after it: the sink has deregistered by the time
    // the app goes away.
    TestApp m_app;
    ChangeSink m_sink;
};

} // namespace

TEST_F(ContentEntryTrackTest, ANewTrackHoldsNothing)
{
    SmartPtr<ContentEntryTrack> track = makeTrack();
    EXPECT_EQ(track->getEntryType(), eContentEntryTypeTrack);
    // A failure message gives only the position in this list, counted from 0: 0 is hasFileName()
    // and 27 is hasPlayState(0xFF). The 0xFF masks ask for eight bits at once, so a single stray
    // bit fails the test.
    const bool has[] = {
        track->hasFileName(),
        track->hasTitle(),
        track->hasArtist(),
        track->hasAlbum(),
        track->hasGenre(),
        track->hasLabel(),
        track->hasComment(),
        track->hasKeyLyrics(),
        track->hasRating(),
        track->hasRemixer(),
        track->hasProducer(),
        track->hasMix(),
        track->hasCatalogNo(),
        track->hasKey(),
        track->hasBitRate(),
        track->hasBPM(),
        track->hasBPMQuality(),
        track->hasPeakDB(),
        track->hasPerceivedDB(),
        track->hasPlayTime(),
        track->hasPlayCount(),
        track->hasRanking(),
        track->hasTrackNumOf(),
        track->hasTrackNum(),
        track->hasImportDate(),
        track->hasLastPlayedDate(),
        track->hasReleaseDate(),
        track->hasPlayState(0xFF),
        track->hasPersistentFlags(),
        track->hasLastLoadedTime(),
        track->hasFileSize(),
        track->hasLastPlayedTime(),
        track->hasTrackstoreID(),
        track->hasSubGenre(),
        track->hasColor(),
        track->hasArtwork(),
        track->hasVinylTrack(),
        track->hasISRCCode(),
        track->hasID(),
        track->hasFlag(0xFF),
    };
    for (size_t i = 0; i < std::size(has); ++i)
        EXPECT_FALSE(has[i]) << "has-test " << i;
    // These getters report an unset value as -1 and not as 0.
    EXPECT_EQ(track->getPlayTime(), -1);
    EXPECT_EQ(track->getRanking(), -1);
    EXPECT_EQ(track->getKnownFileSize(), -1);
    EXPECT_EQ(track->getColor(), -1);
    for (int i = 0; i < ContentEntryTrack::sc_nPoints; ++i)
    {
        EXPECT_FALSE(track->hasCuePoint(i));
        EXPECT_FALSE(track->hasLoopPoint(i));
    }
    // Neither creating a track nor asking it questions may produce a record.
    EXPECT_TRUE(m_sink.m_changes.empty());
}

TEST_F(ContentEntryTrackTest, CueAndLoopPointsCheckTheirIndexAndTellNobody)
{
    SmartPtr<ContentEntryTrack> track = makeTrack();
    ContentEntryTrack::CuePoint cue;
    // Position 0.0, the very start, is a real cue point; only a negative position means an empty
    // slot.
    cue.m_position = 0.0;
    cue.m_label = String(L"drop");
    EXPECT_TRUE(track->setCuePoint(0, cue));
    EXPECT_TRUE(track->hasCuePoint(0));
    // The slot is valid but the position is not, so the point reads back as empty. The result of
    // the call is left unchecked on purpose of the has-test that follows.
    cue.m_position = -0.5;
    track->setCuePoint(1, cue);
    EXPECT_FALSE(track->hasCuePoint(1));
    // Slots run from 0 to 9, so 10 and -1 are the nearest indexes outside on either side. Setters
    // and getters refuse them by returning false.
    EXPECT_FALSE(track->setCuePoint(10, cue));
    EXPECT_FALSE(track->setCuePoint(-1, cue));
    EXPECT_FALSE(track->getCuePoint(10, cue));
    EXPECT_FALSE(track->hasCuePoint(-1));

    ContentEntryTrack::LoopPoint loop;
    // Only the start is set here. A loop point counts as present once both ends hold a position,
    // so slot 9 stays empty until m_end is given as well.
    loop.m_start = 5000.0;
    track->setLoopPoint(9, loop);
    EXPECT_FALSE(track->hasLoopPoint(9)) << "end still empty";
    loop.m_end = 6000.0;
    track->setLoopPoint(9, loop);
    EXPECT_TRUE(track->hasLoopPoint(9));
    EXPECT_TRUE(track->removeLoopPoint(9));
    EXPECT_FALSE(track->hasLoopPoint(9));
    EXPECT_FALSE(track->removeLoopPoint(10));
    // Cue and loop edits leave no record at all, so code that must react to them cannot rely on
    // the sink.
    EXPECT_TRUE(m_sink.m_changes.empty());
}

TEST_F(ContentEntryTrackTest, SettersTellOnlyRealChangesWithTheOldValue)
{
    SmartPtr<ContentEntryTrack> track = makeTrack();
    track->setTitle(String(L"LOUD"));
    // The first title was itself a change, from empty to "LOUD", and its record would spoil the
    // count below.
    m_sink.m_changes.clear();
    track->setTitle(String(L"LOUD"));
    EXPECT_TRUE(m_sink.m_changes.empty());
    // Only the case differs, and that is enough: titles are compared case-sensitively when
    // deciding whether something changed.
    track->setTitle(String(L"loud"));
    ASSERT_EQ(m_sink.m_changes.size(), 1u);
    EXPECT_EQ(m_sink.m_changes[0].property, eContentEntryPropertyTitle);
    EXPECT_EQ(m_sink.m_changes[0].level, eContentListDirtyStateEdited);
    EXPECT_EQ(m_sink.m_changes[0].value.getKind(), Value::kString);
    EXPECT_EQ(m_sink.m_changes[0].value.getString(), String(L"LOUD"));

    // One setter with the record it must cause. The setter is kept as a callable because the loop
    // runs it twice.
    struct Case
    {
        const char* name;
        std::function<void()> set;
        EContentEntryProperties property;
        EContentListDirtyState level;
        int kind;
    };
    // The lambdas hold the track by reference, so they may run only inside this test. All rows
    // share that one track, which works because each row touches a property no earlier row has
    // set. The levels differ by kind of data: tags are Edited, play data is Usage, and momentary
    // state such as flags or the loaded time is Transient.
    const std::vector<Case> cases = {
        {"bit rate", [&] { track->setBitRate(320000); }, eContentEntryPropertyBitRate,
         eContentListDirtyStateEdited, Value::kInt},
        {"bpm", [&] { track->setBPM(128.5f); }, eContentEntryPropertyBPM, eContentListDirtyStateEdited,
         Value::kFloat},
        {"play count", [&] { track->setPlayCount(3); }, eContentEntryPropertyPlayCount,
         eContentListDirtyStateUsage, Value::kInt},
        {"last played", [&] { track->setLastPlayedDate(2, 3, 2024); }, eContentEntryPropertyLastPlayedDate,
         eContentListDirtyStateUsage, Value::kInt},
        {"play state", [&] { track->setPlayState(ContentEntryTrack::ePlayStateDeckA, true); },
         eContentEntryPropertyPlayState, eContentListDirtyStateTransient, Value::kInt},
        {"flags", [&] { track->setReadable(true); }, eContentEntryPropertyFlags,
         eContentListDirtyStateTransient, Value::kInt},
        {"persistent", [&] { track->setPersistentFlag(ContentEntryTrack::ePersistFlagTagToRead, true); },
         eContentEntryPropertyPersistentFlags, eContentListDirtyStateUsage, Value::kInt},
        {"loaded time", [&] { track->setLastLoadedTime(3600); }, eContentEntryPropertyLastLoadedTime,
         eContentListDirtyStateTransient, Value::kInt},
        {"colour", [&] { track->setColor(4); }, eContentEntryPropertyColor, eContentListDirtyStateEdited,
         Value::kInt},
        {"isrc", [&] { track->setISRCCode(String(L"GBX")); }, eContentEntryPropertyISRCCode,
         eContentListDirtyStateEdited, Value::kString},
        {"key", [&] { track->setKey("Am"); }, eContentEntryPropertyKey, eContentListDirtyStateEdited,
         Value::kInt},
    };
    for (const Case& c : cases)
    {
        // Without this the record of the previous row would be counted and compared as if it
        // belonged to this one.
        m_sink.m_changes.clear();
        c.set();
        ASSERT_EQ(m_sink.m_changes.size(), 1u) << c.name;
        EXPECT_EQ(m_sink.m_changes[0].property, c.property) << c.name;
        EXPECT_EQ(m_sink.m_changes[0].level, c.level) << c.name;
        EXPECT_EQ(m_sink.m_changes[0].value.getKind(), c.kind) << c.name;
        EXPECT_EQ(m_sink.m_changes[0].entry, track.get()) << c.name;
        // The value is already stored, so the second call must be silent and the count stays at 1.
        c.set();
        EXPECT_EQ(m_sink.m_changes.size(), 1u) << c.name << " set again";
    }
}

TEST_F(ContentEntryTrackTest, FileNameRekeysResetsTheSizeAndQueuesAVerification)
{
    SmartPtr<ContentEntryTrack> track = makeTrack();
    // The path keeps its spelling in the track, while the key is built from its lower-case form.
    // Two spellings of one location therefore give the same key.
    track->setFileName(QV::GP::FileName("Root:music:Track.MP3"));
    EXPECT_EQ(track->getPrimaryKey(),
              ContentEntryPrimaryKey(eContentEntryTypeTrack, String(L"root:music:track.mp3")));
    // Setting a location queues a job that checks the file, here with priority -1 and allowed to
    // preempt.
    ASSERT_EQ(m_app.m_scheduler.getJobs().size(), 1u);
    EXPECT_EQ(m_app.m_scheduler.getJobs()[0].type, eJobTypeVerifying);
    EXPECT_EQ(m_app.m_scheduler.getJobs()[0].priority, -1);
    EXPECT_TRUE(m_app.m_scheduler.getJobs()[0].preempt);
    EXPECT_TRUE(m_sink.m_oldKeys.empty()) << "a first key tells nobody";

    // The same location again: nothing at all.
    m_sink.m_changes.clear();
    // The unchanged path ends the call early: no record, no second job.
    track->setFileName(QV::GP::FileName("Root:music:Track.MP3"));
    EXPECT_TRUE(m_sink.m_changes.empty());
    EXPECT_EQ(m_app.m_scheduler.getJobs().size(), 1u);

    // A new location with a known size: the size first, then the old path.
    track->setFileSize(1200);
    // Drops the record that setFileSize() has just caused, so that the two below come from the
    // relocation alone.
    m_sink.m_changes.clear();
    track->setFileName(QV::GP::FileName("Root:music:Other.mp3"));
    // The size belonged to the old file and is reset first, so its record carries the old 1200.
    // The order matters to a listener: when the path record arrives, the stale size has already
    // been reported.
    ASSERT_EQ(m_sink.m_changes.size(), 2u);
    EXPECT_EQ(m_sink.m_changes[0].property, eContentEntryPropertyFileSize);
    EXPECT_EQ(m_sink.m_changes[0].value.getInt(), 1200);
    EXPECT_EQ(m_sink.m_changes[1].property, eContentEntryPropertyFileName);
    EXPECT_EQ(m_sink.m_changes[1].value.getString(), String(L"Root:music:Track.MP3"));
    EXPECT_FALSE(track->hasFileSize());
    // This list is never cleared in the test, so a size of 1 also proves that the first key and
    // the repeated path added nothing.
    ASSERT_EQ(m_sink.m_oldKeys.size(), 1u);
    EXPECT_EQ(m_sink.m_oldKeys[0].m_path, String(L"root:music:track.mp3"));
    EXPECT_EQ(m_app.m_scheduler.getJobs().size(), 2u);

    // Emptying the location tells the old path and empties the key.
    m_sink.m_changes.clear();
    // One record this time and not two: the previous relocation already emptied the size, so there
    // is no size change left to tell.
    track->setFileName(QV::GP::FileName());
    ASSERT_EQ(m_sink.m_changes.size(), 1u);
    EXPECT_EQ(m_sink.m_changes[0].value.getString(), String(L"Root:music:Other.mp3"));
    EXPECT_FALSE(track->hasPrimaryKey());
}

TEST_F(ContentEntryTrackTest, DatesAreCheckedAndPacked)
{
    SmartPtr<ContentEntryTrack> track = makeTrack();
    // Packed as year, month and day from the high bits down: 2005 * 65536 + 12 * 256 + 31 =
    // 131402783. Packed dates therefore compare as integers in calendar order.
    track->setReleaseDate(31, 12, 2005);
    EXPECT_EQ(track->getReleaseDatePacked(), 2005 << 16 | 12 << 8 | 31);
    int day, month, year;
    track->getReleaseDate(day, month, year);
    EXPECT_EQ(day, 31);
    EXPECT_EQ(month, 12);
    EXPECT_EQ(year, 2005);

    // Each row breaks a single limit: day 32, month 13, year 0, year 3001 and day 0. The result 0
    // is also the packed form of "no date".
    const int invalid[][3] = {{32, 1, 2005}, {1, 13, 2005}, {1, 1, 0}, {1, 1, 3001}, {0, 1, 2005}};
    for (const auto& date : invalid)
        EXPECT_EQ(ContentEntryTrack::packDate(date[0], date[1], date[2]), 0)
            << date[0] << "." << date[1] << "." << date[2];

    m_sink.m_changes.clear();
    // An invalid date is not ignored: it packs to 0 and so erases the stored one. That is a real
    // change, told with the old packed date as its value.
    track->setReleaseDate(32, 1, 2005);
    ASSERT_EQ(m_sink.m_changes.size(), 1u);
    EXPECT_EQ(m_sink.m_changes[0].property, eContentEntryPropertyReleaseDate);
    EXPECT_EQ(m_sink.m_changes[0].value.getInt(), 2005 << 16 | 12 << 8 | 31);
    EXPECT_FALSE(track->hasReleaseDate());
    // The variables still hold 31, 12 and 2005 from above, so the getter has to write zeros for an
    // empty date and may not leave its arguments alone.
    track->getReleaseDate(day, month, year);
    EXPECT_EQ(day + month + year, 0);
}

TEST_F(ContentEntryTrackTest, TempoLoudnessAndPlayCountRules)
{
    SmartPtr<ContentEntryTrack> track = makeTrack();
    // Quality is capped at 1.0 before it is compared with the stored value. So 1.5 is stored as
    // 1.0, and the 2.0 that follows is capped to the same 1.0 and causes no record.
    track->setBPMQuality(1.5f);
    EXPECT_EQ(track->getBPMQuality(), 1.0f);
    m_sink.m_changes.clear();
    track->setBPMQuality(2.0f);
    EXPECT_TRUE(m_sink.m_changes.empty());

    track->setPlayCount(4);
    m_sink.m_changes.clear();
    track->incPlayCount();
    EXPECT_EQ(track->getPlayCount(), 5);
    // A play counted by the decks reaches the lists and the collection file like any edit.
    ASSERT_EQ(m_sink.m_changes.size(), 1u);
    EXPECT_EQ(m_sink.m_changes[0].property, eContentEntryPropertyPlayCount);
    m_sink.m_changes.clear();
    // The count is 5 already after the increment, so this is silent. Forcing the tempo does change
    // the track, yet it too tells nobody.
    track->setPlayCount(5);
    track->setForceBPM(true);
    EXPECT_TRUE(m_sink.m_changes.empty());
    EXPECT_TRUE(track->getForceBPM());
}

TEST_F(ContentEntryTrackTest, KeysAreCutToThreeCharacters)
{
    SmartPtr<ContentEntryTrack> track = makeTrack();
    // Fills all three characters, so that the shorter key set next has something to leave behind.
    track->setKey("C#m");
    m_sink.m_changes.clear();
    track->setKey("Am");
    EXPECT_STREQ(track->getKey(), "Am");
    // This position held the 'm' of "C#m". The rest of the buffer must be zeroed, not merely
    // terminated, for a reader that takes the characters as a fixed-size block.
    EXPECT_EQ(track->getKey()[2], 0);
    EXPECT_EQ(track->getKey()[3], 0);
    EXPECT_EQ(m_sink.m_changes.size(), 1u);
    // An empty text removes the key, and going from "Am" to nothing counts as a change like any
    // other.
    track->setKey("");
    EXPECT_FALSE(track->hasKey());
    EXPECT_EQ(m_sink.m_changes.size(), 2u);
    track->setKey("Abmx");
    EXPECT_STREQ(track->getKey(), "Abm");
    m_sink.m_changes.clear();
    track->setKey("Abmx"); // longer than three: always a change
    EXPECT_EQ(m_sink.m_changes.size(), 1u);

    // Notes are semitones above C, so A is 9 and Bb is 10; a trailing 'm' makes no difference.
    // Accidentals wrap within the octave: Cb is 0 - 1 and becomes 11, B# is 11 + 1 and becomes 0.
    // A lower-case letter or an empty key gives -1.
    const std::pair<const char*, int> notes[] = {{"Am", 9},  {"C#", 1}, {"Cb", 11}, {"Bbm", 10},
                                                 {"am", -1}, {"", -1},  {"B#", 0}};
    for (const auto& [key, note] : notes)
    {
        track->setKey(key);
        EXPECT_EQ(track->getKeyNote(), note) << key;
    }
}

TEST_F(ContentEntryTrackTest, IdentifierChangesTellZero)
{
    SmartPtr<ContentEntryTrack> track = makeTrack();
    TrackID id;
    // One byte that is not zero is enough to make the identifier differ from the empty one.
    id.set(0, 1);
    track->setID(id);
    ASSERT_EQ(m_sink.m_changes.size(), 1u);
    EXPECT_EQ(m_sink.m_changes[0].property, eContentEntryPropertyID);
    EXPECT_EQ(m_sink.m_changes[0].level, eContentListDirtyStateUsage);
    // An identifier does not travel in the record; a listener that needs it must ask the track.
    EXPECT_EQ(m_sink.m_changes[0].value.getInt(), 0);
    track->setID(id);
    EXPECT_EQ(m_sink.m_changes.size(), 1u);
}

namespace
{

// Gives the fields the later tests look at a value that differs from the empty one, so a field
// dropped by a copy or cleared by a reset shows up. Those tests rely on particular values: the
// title "Title", the cue in slot 3 and the loop in slot 5. The file size, flags and play state
// stay untouched.
void fillEverything(ContentEntryTrack& track)
{
    track.setFileName(QV::GP::FileName("Root:music:Source.mp3"));
    track.setRelativePath(String(L":music:"));
    track.setTitle(String(L"Title"));
    track.setArtist(String(L"Artist"));
    track.setAlbum(String(L"Album"));
    track.setGenre(String(L"House"));
    track.setLabel(String(L"Label"));
    track.setComment(String(L"Comment"));
    track.setKeyLyrics(String(L"Lyrics"));
    track.setRating(String(L"***"));
    track.setRemixer(String(L"Remixer"));
    track.setProducer(String(L"Producer"));
    track.setMix(String(L"Club Mix"));
    track.setCatalogNo(String(L"CAT-1"));
    track.setTrackstoreID(String(L"store-42"));
    track.setSubGenre(String(L"Deep"));
    track.setArtwork(String(L"cover.jpg"));
    track.setVinylTrack(String(L"A2"));
    track.setISRCCode(String(L"GBAYE0000001"));
    track.setColor(3);
    track.setLastPlayedTime(1234);
    track.setBPM(124.0f);
    track.setBPMQuality(0.9f);
    track.setPeakDB(-0.5f);
    track.setPerceivedDB(-9.0f);
    track.setBitRate(320000);
    track.setPlayTime(300);
    track.setTrackNum(2);
    track.setTrackNumOf(12);
    track.setPlayCount(7);
    track.setRanking(4);
    track.setImportDate(1, 2, 2020);
    track.setLastPlayedDate(3, 4, 2021);
    track.setReleaseDate(5, 6, 1999);
    track.setPersistentFlags(ContentEntryTrack::ePersistFlagTagToRead);
    track.setLastLoadedTime(600);
    track.setKey("F#m");
    TrackID id;
    id.set(0, 1);
    id.set(1, 0x2C);
    track.setID(id);
    // Every member checked later gets a value of its own, since the copy test changes the label
    // alone and expects the tracks to differ.
    ContentEntryTrack::CuePoint cue;
    cue.m_position = 1500.0;
    cue.m_label = String(L"intro");
    cue.m_type = 2;
    track.setCuePoint(3, cue);
    ContentEntryTrack::LoopPoint loop;
    loop.m_start = 100.0;
    loop.m_end = 200.0;
    loop.m_repeats = 4;
    track.setLoopPoint(5, loop);
}

} // namespace

TEST_F(ContentEntryTrackTest, ACopyIsEqualInEverySavedField)
{
    SmartPtr<ContentEntryTrack> source = makeTrack();
    fillEverything(*source);
    SmartPtr<ContentEntryTrack> copy = source->copy();
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->isEqual(source));
    // Read directly because a field forgotten by both copy() and isEqual() would still compare as
    // equal.
    EXPECT_EQ(copy->getSubGenre(), String(L"Deep"));
    EXPECT_EQ(copy->getLastPlayedTime(), 1234);
    EXPECT_EQ(copy->getRelativePath(), String(L":music:"));

    // Transient state does not count.
    source->setPlayState(ContentEntryTrack::ePlayStateDeckB, true);
    source->setReadable(true);
    EXPECT_TRUE(copy->isEqual(source));

    // Each saved field counts, the newer ones included.
    const std::vector<std::pair<const char*, std::function<void(ContentEntryTrack&)>>> edits = {
        {"title case", [](ContentEntryTrack& t) { t.setTitle(String(L"title")); }},
        {"store id", [](ContentEntryTrack& t) { t.setTrackstoreID(String(L"store-43")); }},
        {"sub-genre", [](ContentEntryTrack& t) { t.setSubGenre(String(L"Tech")); }},
        {"colour", [](ContentEntryTrack& t) { t.setColor(5); }},
        {"artwork", [](ContentEntryTrack& t) { t.setArtwork(String(L"b.jpg")); }},
        {"vinyl", [](ContentEntryTrack& t) { t.setVinylTrack(String(L"B1")); }},
        {"isrc", [](ContentEntryTrack& t) { t.setISRCCode(String(L"X")); }},
        {"bpm", [](ContentEntryTrack& t) { t.setBPM(124.01f); }},
        {"key", [](ContentEntryTrack& t) { t.setKey("Gm"); }},
        {"cue label",
         [](ContentEntryTrack& t)
         {
             // Reads the point back before changing it, so the label's case, "intro" to "Intro",
             // is the only difference from the source.
             ContentEntryTrack::CuePoint cue;
             t.getCuePoint(3, cue);
             cue.m_label = String(L"Intro");
             t.setCuePoint(3, cue);
         }},
        {"loop repeats",
         [](ContentEntryTrack& t)
         {
             // The same approach: both ends stay as they were and only the repeats go from 4 to 5.
             ContentEntryTrack::LoopPoint loop;
             t.getLoopPoint(5, loop);
             loop.m_repeats = 5;
             t.setLoopPoint(5, loop);
         }},
    };
    for (const auto& [name, edit] : edits)
    {
        // A fresh copy per edit keeps the differences apart. With one shared copy, the first edit
        // would make all later rows pass.
        SmartPtr<ContentEntryTrack> edited = source->copy();
        edit(*edited);
        EXPECT_FALSE(edited->isEqual(source)) << name;
    }
}

TEST_F(ContentEntryTrackTest, AssignmentTellsOnceAndKeepsTheIdentifierOfTheSameFile)
{
    SmartPtr<ContentEntryTrack> source = makeTrack();
    fillEverything(*source);
    SmartPtr<ContentEntryTrack> target = makeTrack();
    // Gives both tracks the same location, which is what assignment uses to decide whether the
    // target's identifier may stay.
    target->setFileName(source->getFileName());
    TrackID own;
    // Differs from the identifier set by fillEverything(), so a kept one cannot be mistaken for
    // one taken from the source.
    own.set(100, 9);
    target->setID(own);
    // With an empty identifier in the source, overwriting the target's would lose it; that is the
    // loss this test watches for.
    source->setID(TrackID());

    m_sink.m_changes.clear();
    *target = *source;
    // Although many fields change, listeners get a single record for all properties, not one per
    // field.
    ASSERT_EQ(m_sink.m_changes.size(), 1u);
    EXPECT_EQ(m_sink.m_changes[0].property, eContentEntryPropertyAll);
    EXPECT_EQ(m_sink.m_changes[0].level, eContentListDirtyStateEdited);
    EXPECT_TRUE(target->getID() == own) << "same file: the identifier stays";
    EXPECT_EQ(target->getISRCCode(), String(L"GBAYE0000001"));

    SmartPtr<ContentEntryTrack> elsewhere = makeTrack();
    elsewhere->setFileName(QV::GP::FileName("Root:music:Elsewhere.mp3"));
    elsewhere->setID(own);
    *elsewhere = *source;
    EXPECT_FALSE(elsewhere->hasID()) << "another file: the identifier goes";
    // The location was taken over too, so the two tracks are equal even though they began as
    // different files.
    EXPECT_TRUE(elsewhere->isEqual(source));
}

TEST_F(ContentEntryTrackTest, ResetKeepsTextsAndClearsUsageData)
{
    SmartPtr<ContentEntryTrack> track = makeTrack();
    fillEverything(*track);
    // The track was filled first, otherwise the has-tests below would be false without reset()
    // doing anything. Title and identifier survive; the location does not.
    track->reset();
    EXPECT_EQ(track->getTitle(), String(L"Title"));
    EXPECT_TRUE(track->hasID());
    EXPECT_FALSE(track->hasBPM());
    EXPECT_FALSE(track->hasPlayCount());
    EXPECT_FALSE(track->hasKey());
    EXPECT_FALSE(track->hasImportDate());
    EXPECT_FALSE(track->hasCuePoint(3));
    EXPECT_FALSE(track->hasLoopPoint(5));
    EXPECT_FALSE(track->hasFileName());
}

TEST_F(ContentEntryTrackTest, AForwardingTrackActsOnItsTarget)
{
    SmartPtr<ContentEntryTrack> shell = makeTrack();
    SmartPtr<ContentEntryTrack> survivor = makeTrack();
    shell->setTitle(String(L"shell"));
    // From here on calls on the shell reach the survivor, for reading as well as writing. The
    // shell's own title is no longer visible.
    ASSERT_TRUE(shell->setThis(survivor.get()));
    shell->setTitle(String(L"through the shell"));
    EXPECT_EQ(survivor->getTitle(), String(L"through the shell"));
    EXPECT_EQ(shell->getTitle(), String(L"through the shell"));
    // The record names the track that really changed, so a listener comparing addresses must look
    // for the survivor.
    EXPECT_EQ(m_sink.m_changes.back().entry, survivor.get());

    // A track forwards only to tracks.
    SmartPtr<ContentEntry> dir = ContentEntry::create(&m_app, eContentEntryTypeDir);
    EXPECT_FALSE(survivor->setThis(dir.get()));
    // The shell already forwards to the survivor. Accepting the way back would leave calls going
    // round between the two without end.
    EXPECT_FALSE(survivor->setThis(shell.get())) << "a cycle";
}

TEST_F(ContentEntryTrackTest, TextsAndTheLocationChangedOnAnotherThreadAreReadWhole)
{
    SmartPtr<ContentEntryTrack> track = makeTrack();
    // A short and a long text make each write swap contents of very different length, so a torn
    // read would match neither of them.
    const String shortTitle(L"A");
    const String longTitle(L"A title long enough to need a buffer of its own, read while replaced");
    const QV::GP::FileName first("Root:music:a.mp3");
    const QV::GP::FileName second("Root:a folder with a longer name:b.mp3");
    std::atomic<bool> done{false};
    // A tag read or relocation on the background thread while the track list reads the track.
    std::thread writer(
        [&]
        {
            for (int i = 0; i < 2000; ++i)
            {
                track->setTitle(i % 2 ? longTitle : shortTitle);
                track->setFileName(i % 2 ? second : first);
            }
            done = true;
        });
    // Results are gathered here and checked after the join. A failing ASSERT inside the loop would
    // return while the thread is still joinable, and its destructor would then end the program.
    bool whole = true;
    // The second condition guarantees one pass even if the writer finishes before the reader
    // starts.
    for (int reads = 0; !done || reads == 0; ++reads)
    {
        const String title = track->getTitle();
        // Empty is allowed as well, because the reader may get here before the first write.
        whole = whole && (title.isEmpty() || title.isEqual(shortTitle) || title.isEqual(longTitle));
        const std::string path = track->getFileName().getFull();
        whole = whole && (path.empty() || path == first.getFull() || path == second.getFull());
    }
    writer.join();
    EXPECT_TRUE(whole);
}

TEST_F(ContentEntryTrackTest, TheAudioIdentifierWrittenByTheAnalysisIsReadWhole)
{
    SmartPtr<ContentEntryTrack> track = makeTrack();
    TrackID a, b;
    // The bytes of a lie in 1 to 100 and those of b in 101 to 120. The ranges never meet and hold
    // no zero, so any mixture of a, b and the empty identifier equals none of the three.
    for (int i = 0; i < TrackID::sc_nSize; ++i)
        a.set(i, char(1 + i % 100)), b.set(i, char(101 + i % 20));
    std::atomic<bool> done{false};
    // The analysis on its worker stores the identifier while a deck's window compares it with
    // the one its stripe was drawn for.
    std::thread analysis(
        [&]
        {
            for (int i = 0; i < 2000; ++i)
                track->setID(i % 2 ? b : a);
            done = true;
        });
    bool whole = true;
    for (int reads = 0; !done || reads == 0; ++reads)
    {
        const TrackID id = track->getID();
        // The has-test runs after the read and the writer never empties the identifier, so once a
        // set one has been seen, hasID() must be true.
        whole = whole && (id.isNull() || id == a || id == b) && (track->hasID() || id.isNull());
    }
    analysis.join();
    EXPECT_TRUE(whole);
    // The last round is i = 1999, an odd number, which stores b.
    EXPECT_EQ(track->getID(), b);
}

TEST_F(ContentEntryTrackTest, BitWordsChangedOnOtherThreadsAreReadWithoutALockAndKeepEachOthersBits)
{
    SmartPtr<ContentEntryTrack> track = makeTrack();
    // Set before the threads start and touched by none of them. If a writer put back a whole word
    // instead of its own bit, this bit could get lost.
    track->setReadable(true);
    std::atomic<bool> done{false};
    // A deck's load thread marks the stripe and the deck while the main thread verifies the file
    // and the track list reads the bits.
    auto toggle = [&](int flag, int playState)
    {
        for (int i = 0; i < 2000; ++i)
        {
            track->addFlag(flag);
            track->setPlayState(playState, true);
            track->removeFlag(flag);
            track->setPlayState(playState, false);
        }
        // The loop ends with both bits cleared, so they are set once more. If the other thread
        // overwrote this last change with an older word, the checks at the end would miss a bit.
        track->addFlag(flag);
        track->setPlayState(playState, true);
    };
    // Both threads work on the same two words but on different bits: stripe and deck A here,
    // verified and deck B in the next one.
    std::thread load([&] { toggle(ContentEntryTrack::eFlagStripe, ContentEntryTrack::ePlayStateDeckA); });
    std::thread main([&] { toggle(ContentEntryTrack::eFlagVerified, ContentEntryTrack::ePlayStateDeckB); });
    std::thread marks(
        [&]
        {
            for (int i = 0; i < 2000; ++i)
                track->setPersistentFlag(ContentEntryTrack::ePersistFlagTagToRead, i % 2 == 0);
            // Only this thread ends the reading loop. The other two may still be running then,
            // which is why the final checks wait for all three joins.
            done = true;
        });
    bool readable = true;
    for (int reads = 0; !done || reads == 0; ++reads)
    {
        // Only this bit has a predictable value during the run. The two reads after it are there
        // to overlap with the writers, and their results are dropped.
        readable = readable && track->hasFlag(ContentEntryTrack::eFlagReadable);
        (void)track->hasPlayState(ContentEntryTrack::ePlayStateDeckA);
        (void)track->getPersistentFlags();
    }
    load.join();
    main.join();
    marks.join();
    EXPECT_TRUE(readable);
    EXPECT_TRUE(track->hasFlag(ContentEntryTrack::eFlagStripe));
    EXPECT_TRUE(track->hasFlag(ContentEntryTrack::eFlagVerified));
    EXPECT_EQ(track->getPlayState(), ContentEntryTrack::ePlayStateDeckA | ContentEntryTrack::ePlayStateDeckB);
    // The last round, i = 1999, is odd and clears the mark, so nothing may remain.
    EXPECT_FALSE(track->hasPersistentFlags());
}
