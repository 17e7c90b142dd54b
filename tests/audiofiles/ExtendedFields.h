// A track with every field of the application's extended tag data set, and the check that another
// track read back from a file holds the same values.
#pragma once

#include "collection/ContentEntryTrack.h"

#include <gtest/gtest.h>

inline TrackID sampleTrackID(char seed = 1)
{
    // Bytes 0 and 1 carry the play time, and the bytes from 2 on follow a pattern, seed + 7 * i
    // narrowed to char. With seed 1, byte 2 is 15 and byte 3 is 22. Another seed gives another ID
    // with the same play time.
    TrackID id;
    id.set(0, 0);
    id.set(1, 95); // 95 s of play time
    for (int i = 2; i < TrackID::sc_nSize; ++i)
        id.set(i, static_cast<char>(seed + i * 7));
    return id;
}

inline void fillExtended(ContentEntryTrack& track)
{
    // The floats from here on are exact binary fractions, so storing them as float adds no
    // rounding of its own.
    track.setID(sampleTrackID());
    track.setBPM(127.25f);
    track.setBPMQuality(0.75f);
    track.setPerceivedDB(-11.5f);
    track.setPeakDB(-0.25f);
    track.setCatalogNo(String("CAT-042"));
    track.setKey("F#m");
    track.setKeyLyrics(String("la la"));
    track.setLabel(String("Ünder Records"));
    track.setLastPlayedDate(3, 4, 2021);
    track.setLastPlayedTime(4321);
    track.setMix(String("Club Mix"));
    track.setPlayCount(17);
    track.setProducer(String("Prod"));
    track.setRanking(204);
    track.setRating(String("****"));
    track.setReleaseDate(7, 5, 2006);
    track.setRemixer(String("Remixer"));
    // One cue object serves both calls, so each member is set again before the second. Slots 0 and
    // 3 leave a gap on purpose, and the second cue has position 0.0 and type 0, so a point full of
    // zeros must still count as set.
    ContentEntryTrack::CuePoint cue;
    cue.m_position = 1234.5;
    cue.m_label = String("Drop");
    cue.m_type = 4;
    track.setCuePoint(0, cue);
    cue.m_position = 0.0;
    cue.m_label = String("Intro");
    cue.m_type = 0;
    track.setCuePoint(3, cue);
    ContentEntryTrack::LoopPoint loop;
    loop.m_start = 1000.0;
    loop.m_end = 3000.25;
    loop.m_repeats = 2;
    track.setLoopPoint(1, loop);
}

// The cue and loop points come back packed from index 0, in their order.
inline void expectExtendedEqual(const ContentEntryTrack& read, const ContentEntryTrack& written)
{
    EXPECT_TRUE(read.getID() == written.getID());
    EXPECT_FLOAT_EQ(read.getBPM(), written.getBPM());
    EXPECT_FLOAT_EQ(read.getBPMQuality(), written.getBPMQuality());
    EXPECT_FLOAT_EQ(read.getPerceivedDB(), written.getPerceivedDB());
    EXPECT_STREQ(read.getCatalogNo(), written.getCatalogNo());
    EXPECT_STREQ(read.getKey(), written.getKey());
    EXPECT_STREQ(read.getKeyLyrics(), written.getKeyLyrics());
    EXPECT_STREQ(read.getLabel(), written.getLabel());
    EXPECT_EQ(read.getLastPlayedDatePacked(), written.getLastPlayedDatePacked());
    EXPECT_EQ(read.getLastPlayedTime(), written.getLastPlayedTime());
    EXPECT_STREQ(read.getMix(), written.getMix());
    EXPECT_EQ(read.getPlayCount(), written.getPlayCount());
    EXPECT_STREQ(read.getProducer(), written.getProducer());
    EXPECT_EQ(read.getRanking(), written.getRanking());
    EXPECT_STREQ(read.getRating(), written.getRating());
    EXPECT_EQ(read.getReleaseDatePacked(), written.getReleaseDatePacked());
    EXPECT_STREQ(read.getRemixer(), written.getRemixer());
    // Counts the points found in the written track and so gives the slot expected in the read one.
    // Cues written to slots 0 and 3 are looked up at 0 and 1.
    int cues = 0;
    for (int i = 0; i < ContentEntryTrack::sc_nPoints; ++i)
    {
        ContentEntryTrack::CuePoint want, got;
        if (!written.hasCuePoint(i))
            continue;
        written.getCuePoint(i, want);
        // A failed ASSERT leaves only this function; the calling test goes on.
        ASSERT_TRUE(read.getCuePoint(cues, got));
        EXPECT_DOUBLE_EQ(got.m_position, want.m_position);
        EXPECT_STREQ(got.m_label, want.m_label);
        EXPECT_EQ(got.m_type, want.m_type);
        ++cues;
    }
    // The slots behind the packed points must be empty, which catches a cue that also stayed at
    // its old index 3.
    for (int i = cues; i < ContentEntryTrack::sc_nPoints; ++i)
        EXPECT_FALSE(read.hasCuePoint(i)) << i;
    // Same packing for loops: the one written to slot 1 is expected in slot 0.
    int loops = 0;
    for (int i = 0; i < ContentEntryTrack::sc_nPoints; ++i)
    {
        ContentEntryTrack::LoopPoint want, got;
        if (!written.hasLoopPoint(i))
            continue;
        written.getLoopPoint(i, want);
        ASSERT_TRUE(read.getLoopPoint(loops, got));
        EXPECT_DOUBLE_EQ(got.m_start, want.m_start);
        EXPECT_DOUBLE_EQ(got.m_end, want.m_end);
        EXPECT_EQ(got.m_repeats, want.m_repeats);
        ++loops;
    }
    for (int i = loops; i < ContentEntryTrack::sc_nPoints; ++i)
        EXPECT_FALSE(read.hasLoopPoint(i)) << i;
}
