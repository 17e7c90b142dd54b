/*
 * Checks DisqoraExtendedRecord by comparing its output with item bytes assembled by hand, and by
 * feeding it such bytes and looking at the track that results. The ExtendedRecord tests run once
 * per framing: their helpers build a record object over a memory stream, and textItem and rawItem
 * supply the expected or incoming bytes independently of the code under test. Tracks come from the
 * fixture's application object, while stripes live in a MemoryStripes map keyed by track
 * identifier. The two ExtendedCueList tests need no framing, since they call the static list text
 * functions directly.
 */
#include "audiofiles/DisqoraExtendedRecord.h"

#include "ExtendedFields.h"
#include "LogEnvironment.h"
#include "StripeFixture.h"
#include "TrackFixture.h"

#include "gp/src/MemoryStream.h"
#include "tests/audiofiles/ByteFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using QV::GP::IStorage;
using QV::GP::MemoryStream;
using Framing = DisqoraExtendedRecord::EFraming;

namespace
{

// Hand-made items in either framing.
std::string textItem(Framing framing, const char* code, const std::string& text)
{
    std::string s;
    if (framing == DisqoraExtendedRecord::eFramingMP4)
    {
        // Big-endian sizes here count their own header. The outer one covers 8 bytes of item
        // header, 8 of child header, the two words below and the text, so "New" gives 27 outside
        // and 19 inside.
        bytefixtures::appendBE32(s, uint32_t(text.size() + 24));
        s += code;
        bytefixtures::appendBE32(s, uint32_t(text.size() + 16));
        s += "data";
        bytefixtures::appendBE32(s, 1);
        bytefixtures::appendBE32(s, 0);
        return s + text;
    }
    s += code;
    bytefixtures::appendLE32(s, uint32_t(text.size()));
    s += text;
    // The pad byte keeps the next item on an even offset but is not counted in the size: "New" is
    // stored with size 3 and takes 12 bytes in all.
    if (text.size() & 1)
        s += '\0';
    return s;
}

// Wraps bytes in a "data" child without the two extra words that textItem puts before an MP4 text.
// Because the length comes from the string, embedded zero bytes survive.
std::string rawItem(Framing framing, const char* code, const std::string& bytes)
{
    std::string s;
    if (framing == DisqoraExtendedRecord::eFramingMP4)
    {
        bytefixtures::appendBE32(s, uint32_t(bytes.size() + 16));
        s += code;
        bytefixtures::appendBE32(s, uint32_t(bytes.size() + 8));
        s += "data";
        return s + bytes;
    }
    s += code;
    // Little-endian sizes leave out their own 8-byte header, so the outer one counts the child's
    // header plus the payload. For the 9 bytes of "from file" that is 17 outside and 9 inside,
    // with one pad byte that neither size includes.
    bytefixtures::appendLE32(s, uint32_t(bytes.size() + 8));
    s += "data";
    bytefixtures::appendLE32(s, uint32_t(bytes.size()));
    s += bytes;
    if (bytes.size() & 1)
        s += '\0';
    return s;
}

// Runs a writer on a fresh stream and returns exactly the bytes it reports. The reported count
// must match the stream position, so a writer that miscounts fails here even if its bytes are
// right. The result is copied because the buffer goes away with the local stream.
std::string written(const std::function<uint32_t(MemoryStream&)>& write)
{
    MemoryStream out;
    out.init(IStorage::eAccessReadWrite, 0u, 4096u);
    const uint32_t count = write(out);
    EXPECT_EQ(count, uint32_t(out.getStorage()->getPos()));
    return std::string(reinterpret_cast<const char*>(out.getMemoryStorage().getBuffer()), count);
}

struct ExtendedRecord : ::testing::TestWithParam<Framing>
{
    Framing framing() const { return GetParam(); }

    std::string record(const SmartPtr<ContentEntryTrack>& track, bool analysisOnly = false,
                       bool withStripes = false)
    {
        DisqoraExtendedRecord rec(framing(), track, analysisOnly, withStripes);
        return written([&](MemoryStream& out) { return rec.addDisqoraExtendedTags(out); });
    }

    // The bytes are taken by value so that the stream gets a writable buffer that lives until the
    // read is over.
    bool read(const SmartPtr<ContentEntryTrack>& track, std::string bytes, bool analysisOnly = false,
              bool withStripes = false)
    {
        MemoryStream in;
        in.init(IStorage::eAccessRead, bytes.data(), uint32_t(bytes.size()));
        DisqoraExtendedRecord rec(framing(), track, analysisOnly, withStripes);
        return rec.readDisqoraExtended(in, uint32_t(bytes.size()));
    }

    std::string rewrite(const SmartPtr<ContentEntryTrack>& track, std::string old, bool analysisOnly = false)
    {
        MemoryStream in;
        in.init(IStorage::eAccessRead, old.data(), uint32_t(old.size()));
        DisqoraExtendedRecord rec(framing(), track, analysisOnly, false);
        return written(
            [&](MemoryStream& out)
            {
                const int64_t length = rec.writeDisqoraExtended(in, out, uint32_t(old.size()));
                // A failed rewrite is reported here, before the 64-bit result is narrowed to the
                // count that written() compares with the position.
                EXPECT_NE(length, DisqoraExtendedRecord::kFailed);
                return uint32_t(length);
            });
    }

    TagTestApp m_app;
};

} // namespace

TEST_P(ExtendedRecord, EveryFieldAndTheStripeRoundTrip)
{
    MemoryStripes stripes;
    SmartPtr<ContentEntryTrack> track = m_app.makeTrack();
    fillExtended(*track);
    // The zero inside the payload shows that a stripe is carried by length and not cut like a C
    // string.
    stripes.m_files[MemoryStripes::key(track->getID())] = std::string("wave\0form", 9);
    const std::string bytes = record(track, false, true);

    // With the map emptied, the stripe found at the end can only have come from the record. It is
    // looked up under the first track's identifier, so it must have been stored under the
    // identifier read back.
    stripes.m_files.clear();
    SmartPtr<ContentEntryTrack> back = m_app.makeTrack();
    ASSERT_TRUE(read(back, bytes, false, true));
    expectExtendedEqual(*back, *track);
    EXPECT_EQ(stripes.m_files[MemoryStripes::key(track->getID())], std::string("wave\0form", 9));
}

TEST_P(ExtendedRecord, ItemsAreFramedAsTheContainerExpects)
{
    SmartPtr<ContentEntryTrack> track = m_app.makeTrack();
    track->setID(sampleTrackID());
    track->setBPM(120.0f);
    track->setKey("Am");
    const std::string id(sampleTrackID().getBytes(), TrackID::sc_nSize);
    // Fixes the order and the form of the items: the tempo is text with six decimals, while the
    // key is a raw item whose two letters are followed by two zero bytes.
    EXPECT_EQ(record(track), rawItem(framing(), "TTID", id) + textItem(framing(), "TBPM", "120.000000") +
                                 rawItem(framing(), "TKEY", std::string("Am\0\0", 4)));
    // Analysis only: the identifier and the tempo, nothing else.
    EXPECT_EQ(record(track, true),
              rawItem(framing(), "TTID", id) + textItem(framing(), "TBPM", "120.000000"));
}

TEST_P(ExtendedRecord, ARewriteKeepsForeignItemsAndReplacesItsOwn)
{
    SmartPtr<ContentEntryTrack> track = m_app.makeTrack();
    track->setLabel(String("New"));
    const std::string foreign = textItem(framing(), "XTRA", "kept");
    // Besides the old label, the record holds "free", TMXN and TSTR items. None of them survives,
    // although the track has no value to put in their place; only XTRA is kept, and the new label
    // goes after it.
    const std::string old = textItem(framing(), "TLBL", "Old") + foreign + rawItem(framing(), "free", "xx") +
                            textItem(framing(), "TMXN", "gone") + rawItem(framing(), "TSTR", "stripe");
    EXPECT_EQ(rewrite(track, old), foreign + textItem(framing(), "TLBL", "New"));
    // A new record from nothing.
    EXPECT_EQ(rewrite(track, ""), textItem(framing(), "TLBL", "New"));
    // Analysis only drops the collection fields of the old record.
    EXPECT_EQ(rewrite(track, old, true), foreign);
}

TEST_P(ExtendedRecord, TextsThatDoNotConvertSetNothing)
{
    SmartPtr<ContentEntryTrack> track = m_app.makeTrack();
    track->setBPM(100.0f);
    track->setPlayCount(3);
    track->setReleaseDate(1, 2, 2000);
    // Reading still succeeds when a text cannot be converted: the tempo, play count and date items
    // here are skipped one by one, and the values set above remain.
    ASSERT_TRUE(read(track, textItem(framing(), "TBPM", "fast") + textItem(framing(), "TPLC", "") +
                                textItem(framing(), "TRED", "1-2-2003") +
                                textItem(framing(), "TRAT", "0x10") + textItem(framing(), "TLPT", "010")));
    EXPECT_FLOAT_EQ(track->getBPM(), 100.0f);
    EXPECT_EQ(track->getPlayCount(), 3);
    EXPECT_EQ(track->getReleaseDatePacked(), ContentEntryTrack::packDate(1, 2, 2000));
    // Numbers read like "%i": hexadecimal and octal.
    EXPECT_EQ(track->getRanking(), 16);
    EXPECT_EQ(track->getLastPlayedTime(), 8);
}

TEST_P(ExtendedRecord, ADamagedIdentifierNeverClearsTheTracksOwn)
{
    SmartPtr<ContentEntryTrack> track = m_app.makeTrack();
    track->setID(sampleTrackID(5));
    ASSERT_TRUE(read(track, rawItem(framing(), "TTID", std::string(300, 'x'))));
    EXPECT_TRUE(track->getID() == sampleTrackID(5));
    ASSERT_TRUE(read(track, rawItem(framing(), "TTID", "")));
    EXPECT_TRUE(track->getID() == sampleTrackID(5));
    // A short one fills the first bytes.
    ASSERT_TRUE(read(track, rawItem(framing(), "TTID", "\x01\x02")));
    // The other bytes must equal those of a fresh TrackID, so nothing of the previous identifier
    // shows through behind the two new bytes.
    TrackID shortId;
    shortId.set(0, 1);
    shortId.set(1, 2);
    EXPECT_TRUE(track->getID() == shortId);
}

TEST_P(ExtendedRecord, MalformedRecordsAreRefused)
{
    const std::string good = textItem(framing(), "TLBL", "Label");
    // Both spellings claim 0xFFFFFFF0 bytes. Added to an offset in 32 bits, such a size wraps
    // round: 29 + 0xFFFFFFF0 gives 13, which would look as if it lay inside the record.
    std::string huge = framing() == DisqoraExtendedRecord::eFramingMP4
                           ? std::string("\xff\xff\xff\xf0TLBL", 8)
                           : std::string("TLBL\xf0\xff\xff\xff", 8);
    std::string tooSmall;
    // For MP4 this is a size of 4, less than the item's own 8-byte header. For Wav the number
    // spells the code "TLBL", and the size after it is 0xFFFFFFFF, which would wrap to 0 when
    // rounded up to even.
    bytefixtures::appendBE32(tooSmall, framing() == DisqoraExtendedRecord::eFramingMP4 ? 4 : 0x544c424c);
    tooSmall += framing() == DisqoraExtendedRecord::eFramingMP4 ? "TLBL" : std::string(4, '\xff');
    // A data child that claims more than its item holds.
    std::string childTooLong = rawItem(framing(), "TTID", std::string(16, 'i'));
    // Only the child's size changes; the outer size stays right. In MP4, index 11 is the lowest
    // byte of the big-endian child size, turning 24 into 127. In Wav, index 15 is the highest byte
    // of the little-endian one, turning 16 into 0x7F000010.
    childTooLong[framing() == DisqoraExtendedRecord::eFramingMP4 ? 11 : 15] = '\x7f';
    // The last case cuts two bytes, not one, because in Wav the final byte of "Label" is mere
    // padding; the second one removes a letter.
    for (const std::string& bad : {huge, tooSmall, good + good.substr(0, good.size() - 2)})
    {
        SmartPtr<ContentEntryTrack> track = m_app.makeTrack();
        EXPECT_FALSE(read(track, good + bad));
        EXPECT_STREQ(track->getLabel(), "Label"); // what came before the fault is kept
    }
    SmartPtr<ContentEntryTrack> track = m_app.makeTrack();
    // The item's outer frame is intact, so the record as a whole is accepted and only the
    // identifier is left unset.
    EXPECT_TRUE(read(track, childTooLong));
    EXPECT_FALSE(track->hasID());
    // A rewrite of a damaged record fails rather than dropping what it cannot read.
    MemoryStream in;
    in.init(IStorage::eAccessRead, huge.data(), uint32_t(huge.size()));
    MemoryStream out;
    out.init(IStorage::eAccessReadWrite, 0u, 4096u);
    DisqoraExtendedRecord rec(framing(), track, false, false);
    EXPECT_EQ(rec.writeDisqoraExtended(in, out, uint32_t(huge.size())), DisqoraExtendedRecord::kFailed);
}

TEST_P(ExtendedRecord, AStripeItemIsIgnoredWhenTheStripeExists)
{
    MemoryStripes stripes;
    SmartPtr<ContentEntryTrack> track = m_app.makeTrack();
    track->setID(sampleTrackID());
    stripes.m_files[MemoryStripes::key(track->getID())] = "local";
    // The track already has an identifier with a stripe stored under it, so the imported one must
    // not overwrite "local" even with the stripe flag on.
    ASSERT_TRUE(read(track, rawItem(framing(), "TSTR", "from file"), false, true));
    EXPECT_EQ(stripes.m_files[MemoryStripes::key(track->getID())], "local");
    // Without the stripe flag nothing is imported either.
    stripes.m_files.clear();
    ASSERT_TRUE(read(track, rawItem(framing(), "TSTR", "from file")));
    EXPECT_TRUE(stripes.m_files.empty());
}

TEST_P(ExtendedRecord, LoopsWithoutAnEndAreNotWrittenSoReadingKeepsTheCollections)
{
    SmartPtr<ContentEntryTrack> track = m_app.makeTrack();
    ContentEntryTrack::LoopPoint loop;
    loop.m_start = 500.0;
    track->setLoopPoint(0, loop); // end -1
    // The tempo gives the record an item to carry, so the read below works on real content that
    // merely lacks a loop list.
    track->setBPM(90.0f);
    const std::string bytes = record(track);
    EXPECT_EQ(bytes.find("TLOP"), std::string::npos);
    SmartPtr<ContentEntryTrack> other = m_app.makeTrack();
    loop.m_end = 900.0;
    // Index 2 differs from the index 0 used by the written track, so a loop found there afterwards
    // is the one that was there before.
    other->setLoopPoint(2, loop);
    ASSERT_TRUE(read(other, bytes));
    EXPECT_TRUE(other->hasLoopPoint(2));
}

INSTANTIATE_TEST_SUITE_P(Framings, ExtendedRecord,
                         ::testing::Values(DisqoraExtendedRecord::eFramingMP4,
                                           DisqoraExtendedRecord::eFramingWav),
                         [](const auto& info)
                         { return info.param == DisqoraExtendedRecord::eFramingMP4 ? "MP4" : "Wav"; });

namespace
{

// One list text and the points expected from it. The text is only pointed to, so strings built at
// run time must outlive the table; a null label0 means that the label's length is checked instead
// of its content.
struct ListCase
{
    const char* text;
    int count;          // points stored from index 0
    const char* label0; // the label of point 0
    double position0;
};

} // namespace

TEST(ExtendedCueList, TextsReadAsTheirCompleteEntries)
{
    // Eleven entries at positions 0, 10, 20 and so on up to 100; the table expects ten points, so
    // the last entry is dropped.
    const std::string eleven = []
    {
        std::string s;
        for (int i = 0; i < 11; ++i)
            s += "0;" + std::to_string(i * 10) + ";c|";
        return s;
    }();
    const std::string longLabel = "1;5;" + std::string(300, 'L') + "|";
    const ListCase cases[] = {
        {"0;0;Cue|", 1, "Cue", 0.0},
        {"", 0, "", 0.0},
        {eleven.c_str(), 10, "c", 0.0},
        {"4;  1234.500000;Drop|0;7;Half", 1, "Drop", 1234.5}, // unfinished last entry
        {"0;1;a|b|", 1, "a", 1.0},                            // "|" ends a label early
        {"x|y;2;z|", 1, "z", 2.0},                            // "|" is ordinary before the label
        {longLabel.c_str(), 1, nullptr, 5.0},
    };
    TagTestApp app;
    for (const ListCase& c : cases)
    {
        SCOPED_TRACE(c.text);
        SmartPtr<ContentEntryTrack> track = app.makeTrack();
        ContentEntryTrack::CuePoint old;
        old.m_position = 99.0;
        // Every slot is filled beforehand, so the checks below also prove that reading a list
        // clears the points it does not mention. The empty text must therefore leave none.
        for (int i = 0; i < ContentEntryTrack::sc_nPoints; ++i)
            track->setCuePoint(i, old);
        DisqoraExtendedRecord::readCueList(*track, c.text);
        for (int i = 0; i < ContentEntryTrack::sc_nPoints; ++i)
            EXPECT_EQ(track->hasCuePoint(i), i < c.count) << i;
        ContentEntryTrack::CuePoint first;
        track->getCuePoint(0, first);
        if (c.count > 0)
        {
            EXPECT_DOUBLE_EQ(first.m_position, c.position0);
            if (c.label0)
                EXPECT_STREQ(first.m_label, c.label0);
            else
                EXPECT_EQ(first.m_label.getLength(), 255); // a long field is bounded
        }
    }
}

TEST(ExtendedCueList, WrittenTextsHaveTheirFixedForm)
{
    TagTestApp app;
    SmartPtr<ContentEntryTrack> track = app.makeTrack();
    fillExtended(*track);
    // Positions are padded with spaces to 15 characters with six decimals, and "|" closes the last
    // entry too, which the reader needs to count it as complete.
    EXPECT_EQ(DisqoraExtendedRecord::cueListText(*track), "4;    1234.500000;Drop|0;       0.000000;Intro|");
    EXPECT_EQ(DisqoraExtendedRecord::loopListText(*track), "    1000.000000;    3000.250000;2|");
    SmartPtr<ContentEntryTrack> back = app.makeTrack();
    DisqoraExtendedRecord::readLoopList(*back, DisqoraExtendedRecord::loopListText(*track));
    ContentEntryTrack::LoopPoint loop;
    ASSERT_TRUE(back->hasLoopPoint(0));
    back->getLoopPoint(0, loop);
    // 3000.25 has an exact binary form and fits in six decimals, so the trip through text loses
    // nothing.
    EXPECT_DOUBLE_EQ(loop.m_end, 3000.25);
    EXPECT_EQ(loop.m_repeats, 2);
}
