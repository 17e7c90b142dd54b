// The texts of the deck forms: each rule over a table of values, including the edges where the
// format changes.
#include "Base/GUI/Deck/DeckText.h"

#include <gtest/gtest.h>

namespace text = Base::GUI::Deck::text;

TEST(DeckText, ClocksClampNegativeTimesAndTakeHundredthsFromTheUnclampedTime)
{
    EXPECT_EQ(text::clock(75.25f, false), "01:15");
    EXPECT_EQ(text::clock(75.25f, true), "01:15.25");
    EXPECT_EQ(text::clock(-2.0f, false), "00:00");
    EXPECT_EQ(text::clock(3.0f, false, "-"), "-00:03");
    EXPECT_EQ(text::clock(3599.99f, true), "59:59.99");
}

TEST(DeckText, TempoAndPitchPercentFollowTheirFormats)
{
    EXPECT_EQ(text::tempoSlider(0.08f, 32768), " +0.00%");
    EXPECT_EQ(text::tempoSlider(0.08f, 65536), " +8.00%");
    EXPECT_EQ(text::tempoSlider(0.5f, 0), "-50.00%");
    struct Case
    {
        float percent;
        const char* shown;
    };
    // One decimal below a magnitude of 10, none from 10 on.
    for (const Case& c : {Case{9.94f, "9.9"}, Case{10.0f, " 10"}, Case{-12.5f, "-12"}, Case{0.0f, "0.0"}})
        EXPECT_EQ(text::pitchPercent(c.percent), c.shown) << c.percent;
    EXPECT_EQ(text::currentTempo(1.05f), " +5.0%");
}

TEST(DeckText, GainKeyAndBpm)
{
    EXPECT_EQ(text::gain(255, false), "+12.0 dB");
    EXPECT_EQ(text::gain(0, false), "-12.0 dB");
    EXPECT_EQ(text::gain(128, true), "A +0.0 dB");
    EXPECT_EQ(text::key(2.0f), "+12.00");
    EXPECT_EQ(text::key(1.0f), "+0.00");
    EXPECT_EQ(text::key(0.49f), "---");
    EXPECT_EQ(text::key(2.01f), "---");
    EXPECT_EQ(text::bpm(128.04f), " 128.0 BPM");
}

TEST(DeckText, BarsAndBeats)
{
    // 120 BPM: a beat every 500 ms; 240 s are 480 beats, 120 bars.
    EXPECT_EQ(text::beat(0.0, 240000.0, 500.0), "  1.1 / 120");
    EXPECT_EQ(text::beat(2600.0, 240000.0, 500.0), "  2.2 / 120");
    EXPECT_EQ(text::beat(-600.0, 240000.0, 500.0), "-  0.2 / 120");
    // Less than a beat to the cue: zero bars, beat 1.
    EXPECT_EQ(text::beatsTo(400.0, 500.0), "-  0.1");
    EXPECT_EQ(text::beatsTo(4500.0, 500.0), "-  2.2");
}

TEST(DeckText, MoveCaptionsReduceTheFraction)
{
    struct Case
    {
        int step;
        const char* caption;
    };
    for (const Case& c : {Case{-128, "<< 1/2"}, Case{-32, "<< 1/8"}, Case{64, "1/4 >>"}, Case{256, "1 >>"},
                          Case{-1024, "<< 4"}, Case{0, "0 >>"}, Case{3, "3/256 >>"}})
        EXPECT_EQ(text::moveCaption(c.step), c.caption) << c.step;
}

TEST(DeckText, TextsAreCutOnCharacterBoundaries)
{
    // "Drum & Bäss-Brëakß" has 18 characters and more bytes than that; the first 14 end before "ë".
    EXPECT_EQ(text::cutUTF8("Drum & Bäss-Brëakß", 14), "Drum & Bäss-Br");
    EXPECT_EQ(text::cutUTF8("Techno", 14), "Techno");
    EXPECT_EQ(text::cutUTF8("ääää", 2), "ää");
    // A byte budget that ends inside "ä" keeps the characters before it.
    EXPECT_EQ(text::fitUTF8("aä", 2), "a");
    EXPECT_EQ(text::fitUTF8("aä", 3), "aä");
}
