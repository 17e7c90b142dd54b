/*
 * Checks a track ID as 256 bytes set one position at a time: its null state, the play time held in
 * the first two bytes, comparison over the whole length, and the text form.
 */
#include "collection/TrackID.h"

#include <gtest/gtest.h>

TEST(TrackID, NewAndResetIdentifiersAreNull)
{
    TrackID id;
    EXPECT_TRUE(id.isNull());
    EXPECT_EQ(id.getTrackPlayTime(), -1);
    EXPECT_TRUE(id.getString().isEmpty());
    id.set(10, 5);
    EXPECT_FALSE(id.isNull());
    id.reset();
    EXPECT_TRUE(id.isNull());
}

TEST(TrackID, PositionsOutsideTheBytesAreIgnored)
{
    TrackID id;
    id.set(256, 1);
    id.set(-1, 1);
    EXPECT_TRUE(id.isNull());
    id.set(255, 1);
    EXPECT_FALSE(id.isNull());
}

TEST(TrackID, PlayTimeIsReadHighByteFirst)
{
    TrackID id;
    id.set(0, 0x01);
    id.set(1, 0x2C);
    id.set(7, 9);
    EXPECT_EQ(id.getTrackPlayTime(), 300);
    // Where char is signed, 0xFF is stored as -1, so each byte must be widened as unsigned to give
    // 0xFFFF = 65535.
    id.set(0, static_cast<char>(0xFF));
    id.set(1, static_cast<char>(0xFF));
    EXPECT_EQ(id.getTrackPlayTime(), 65535);
    // Byte 7 still holds 9, so the ID is not null and the play time is a real 0, not -1.
    id.set(0, 0);
    id.set(1, 0);
    EXPECT_EQ(id.getTrackPlayTime(), 0);
}

TEST(TrackID, EqualityCoversEveryByte)
{
    TrackID a;
    TrackID b;
    a.set(3, 4);
    b.set(3, 4);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a != b);
    b.set(255, 1);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);
    TrackID copy(b);
    EXPECT_TRUE(copy == b);
}

TEST(TrackID, TextSkipsZerosAndQuotes)
{
    TrackID id;
    id.set(0, 0x41);
    id.set(1, 0x22);
    id.set(2, 0x00);
    id.set(3, 0x42);
    EXPECT_EQ(id.getString(), String(L"AB"));
    // A byte the text encoding cannot read alone still gives exactly one character.
    id.set(4, static_cast<char>(0xE9));
    EXPECT_EQ(id.getString().getLength(), 3);
}
