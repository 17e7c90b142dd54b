#include "analysis/BitDecoder.h"
#include "analysis/PositionLookup.h"
#include "tests/analysis/TimecodeSignal.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using timecodesignal::channel0Bit;
using timecodesignal::channel1Bit;

// Register state after `clocks` clocks from the decoder's start state.
uint32_t stateAfter(int clocks)
{
    LFSR lfsr(22, 0xB14E4);
    for (int i = 0; i < clocks; ++i)
        lfsr.clock();
    return lfsr.m_uState & position_lookup::c_uMask;
}

// Feeds the slots from..to (inclusive, either direction) in the order the slicers
// deliver them, and returns the reported position per channel-0 bit (-1 for none).
std::vector<int32_t> feed(BitDecoder& decoder, int64_t from, int64_t to, float fSpeed)
{
    std::vector<int32_t> out;
    const int64_t step = to >= from ? 1 : -1;
    for (int64_t k = from;; k += step)
    {
        int32_t p = -1;
        // Forward, channel 1's slot k - 1 ends half a slot before channel 0's slot k;
        // backward, channel 1's slot k ends first.
        decoder.decodeBits(fSpeed, false, 0, true, channel1Bit(step > 0 ? k - 1 : k), p);
        p = -1;
        out.push_back(decoder.decodeBits(fSpeed, true, channel0Bit(k), false, 0, p) ? p : -1);
        if (k == to)
            break;
    }
    return out;
}

int firstFound(const std::vector<int32_t>& positions)
{
    for (size_t i = 0; i < positions.size(); ++i)
        if (positions[i] >= 0)
            return static_cast<int>(i);
    return -1;
}
} // namespace

TEST(PositionLookup, HintTableNumbersTheCodesWithoutASyncRun)
{
    const auto& table = position_lookup::hint_table;
    EXPECT_EQ(-1, table[0x00E]); // 000000001110
    EXPECT_EQ(-1, table[0xE00]);
    EXPECT_EQ(14, table[0x00F]);
    EXPECT_EQ(0, table[0]);
    int iValid = 0, iLast = -1;
    for (int32_t v : table)
        if (v >= 0)
        {
            EXPECT_EQ(iLast + 1, v);
            iLast = v;
            ++iValid;
        }
    EXPECT_EQ(2031, iValid);
}

TEST(PositionLookup, TableMapsRegisterStatesToPositionsWithinSegments)
{
    position_lookup::staticInit();
    position_lookup lookup(22, 0xB14E4, 3312000);
    EXPECT_EQ(0, lookup.lfsr_lookup(0x1390DE, -1));
    EXPECT_EQ(1, lookup.lfsr_lookup(0x2721BC, -1));
    EXPECT_EQ(2, lookup.lfsr_lookup(0x0E4379, -1));
    EXPECT_EQ(0x1390DEu, stateAfter(10));
    // Only the low 22 bits of a code count.
    EXPECT_EQ(1, lookup.lfsr_lookup(0xFFC00000u | 0x2721BC, -1));

    const int iInside = 6288 * 3 + 6289;
    const uint32_t uInside = stateAfter(10 + iInside);
    const uint32_t uOutside = stateAfter(10 + iInside + 1);
    EXPECT_EQ(iInside, lookup.lfsr_lookup(uInside, 3));
    EXPECT_EQ(-1, lookup.lfsr_lookup(uOutside, 3));
    EXPECT_EQ(iInside + 1, lookup.lfsr_lookup(uOutside, -1));
    EXPECT_EQ(-1, lookup.lfsr_lookup(stateAfter(10 + 6288 * 3 - 1), 3));
    EXPECT_EQ(3312000, lookup.lfsr_lookup(stateAfter(10 + 3312000), -1));
}

TEST(PositionLookup, TableOutlivesStaticDeinitWhileDecodersAreAlive)
{
    position_lookup::staticInit();
    auto* pLookup = new position_lookup(22, 0xB14E4, 3312000);
    position_lookup::staticDeinit();
    ASSERT_NE(nullptr, position_lookup::s_pLookupTable);
    EXPECT_EQ(2, pLookup->lfsr_lookup(0x0E4379, -1));
    delete pLookup;
    EXPECT_EQ(nullptr, position_lookup::s_pLookupTable);
}

TEST(BitDecoder, ForwardPositionIsTheTableValuePlusTheRegisterLength)
{
    BitDecoder decoder;
    const int64_t start = 500000;
    const std::vector<int32_t> positions = feed(decoder, start, start + 200, 1.0f);
    const int i = firstFound(positions);
    ASSERT_GE(i, 21);
    for (size_t k = static_cast<size_t>(i); k < positions.size(); ++k)
        ASSERT_EQ(start + static_cast<int64_t>(k), positions[k]) << k; // table value k - 32, plus 32
    EXPECT_EQ(500000 / 6288, decoder.getCurrentSegment());
    EXPECT_EQ(0, decoder.getFailureCount());
    EXPECT_GT(decoder.getQuality(), 0.5f);
}

// Past the last position a hint code can name (segment 507 ends at 3,194,305) the code alone
// places the record, up to its very end, in both directions.
TEST(BitDecoder, TheLastSegmentsOfTheCodeAreDecodedWithoutAHint)
{
    for (const int64_t start : {int64_t(3194305 - 100), int64_t(3250000), int64_t(3312000 - 300)})
    {
        SCOPED_TRACE(start);
        BitDecoder forward;
        const std::vector<int32_t> ahead = feed(forward, start, start + 250, 1.0f);
        const int i = firstFound(ahead);
        ASSERT_GE(i, 21);
        for (size_t k = static_cast<size_t>(i); k < ahead.size(); ++k)
            ASSERT_EQ(start + static_cast<int64_t>(k), ahead[k]) << k;

        BitDecoder backward;
        const std::vector<int32_t> back = feed(backward, start + 250, start, -1.0f);
        const int j = firstFound(back);
        ASSERT_GE(j, 21);
        for (size_t k = static_cast<size_t>(j); k < back.size(); ++k)
            ASSERT_EQ(start + 250 - static_cast<int64_t>(k) - 1, back[k]) << k;
    }
}

TEST(BitDecoder, BackwardPositionIsTheTableValue)
{
    BitDecoder decoder;
    const int64_t start = 800000;
    const std::vector<int32_t> positions = feed(decoder, start, start - 200, -1.0f);
    const int i = firstFound(positions);
    ASSERT_GE(i, 21);
    for (size_t k = static_cast<size_t>(i); k < positions.size(); ++k)
        ASSERT_EQ(start - static_cast<int64_t>(k) - 1, positions[k]) << k;
}

TEST(BitDecoder, PositionNeedsMoreThanThresholdAgreeingLookups)
{
    struct Case
    {
        int iThreshold;
    };
    for (const Case c : {Case{12}, Case{2}, Case{24}})
    {
        BitDecoder decoder;
        decoder.setValidLookUpThreshold(c.iThreshold);
        // Count the lookups that found the table value before the first accepted one.
        std::vector<int32_t> raw;
        const int64_t start = 300000;
        int iAccepted = -1;
        for (int64_t k = start; k < start + 200 && iAccepted < 0; ++k)
        {
            int32_t p = -1;
            decoder.decodeBits(1.0f, false, 0, true, channel1Bit(k - 1), p);
            p = -1;
            const bool bFound = decoder.decodeBits(1.0f, true, channel0Bit(k), false, 0, p);
            raw.push_back(p);
            if (bFound)
                iAccepted = static_cast<int>(raw.size()) - 1;
        }
        ASSERT_GE(iAccepted, 0) << c.iThreshold;
        int iAgreeing = 0;
        for (int j = iAccepted; j >= 0 && raw[static_cast<size_t>(j)] >= 0; --j)
            ++iAgreeing;
        // The first lookup that finds its position has nothing to agree with; the
        // accepted one is the threshold + 1st to land next to its predecessor.
        EXPECT_EQ(c.iThreshold + 2, iAgreeing) << c.iThreshold;
        EXPECT_GE(raw.size(), 22u);
    }
}

TEST(BitDecoder, SpeedOutsideTheRangeRestartsAndProducesNothing)
{
    for (float fSpeed : {0.04f, 5.5f, -5.5f, 0.0f})
    {
        BitDecoder decoder;
        EXPECT_EQ(-1, firstFound(feed(decoder, 200000, 200300, fSpeed))) << fSpeed;
        EXPECT_EQ(0, decoder.getRegister().m_aiFill[0]) << fSpeed;
    }
}

TEST(BitDecoder, DirectionChangeRestartsTheSyncFamily)
{
    BitDecoder decoder;
    feed(decoder, 100000, 100100, 1.0f);
    EXPECT_LT(decoder.getSyncState(), 10);
    EXPECT_GT(decoder.getRegister().m_aiFill[0], 21);

    int32_t p = -1;
    decoder.decodeBits(-1.0f, false, 0, true, 0, p);
    EXPECT_GE(decoder.getSyncState(), 10);
    EXPECT_EQ(0, decoder.getRegister().m_aiFill[0]);
    EXPECT_EQ(1, decoder.getRegister().m_aiFill[1]);

    // And it still decodes in the new direction.
    EXPECT_GE(firstFound(feed(decoder, 100100, 99900, -1.0f)), 0);
}

TEST(BitDecoder, QualityDecaysAFifthPerSecond)
{
    BitDecoder decoder;
    feed(decoder, 600000, 600300, 1.0f);
    const float q = decoder.getQuality();
    EXPECT_GT(q, 0.5f);
    // Both weights shrink by 5, so the constant terms weigh more.
    decoder.updateQuality(44100);
    EXPECT_LT(decoder.getQuality(), q);
    EXPECT_GT(decoder.getQuality(), 0.0f);
    decoder.resetQualityStatistic();
    EXPECT_EQ(0.0f, decoder.getQuality());
    EXPECT_EQ(0, decoder.getFailureCount());
}
