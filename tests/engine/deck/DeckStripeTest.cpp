// The deck's waveform pictures: the preview from the stripe where nothing is cached, the overview
// aggregated or resampled from the stripe, a stream's progress bar, and drawing areas of any size.
#include "DeckFixture.h"

#include "collection/TrackID.h"
#include "tests/engine/ArrivingStream.h"
#include "tests/audiofiles/StripeFixture.h"

namespace
{

using deckfixture::colon;
using engine::deck::AudioDeck;

// A stripe of n pairs whose pair k is (k % 100, -(k % 77)).
std::string makeStripe(size_t n)
{
    std::string s(2 * n, '\0');
    for (size_t k = 0; k < n; ++k)
    {
        s[2 * k] = static_cast<char>(k % 100);
        s[2 * k + 1] = static_cast<char>(-static_cast<int>(k % 77));
    }
    return s;
}

class DeckStripeTest : public deckfixture::DeckTest
{
protected:
    void SetUp() override
    {
        DeckTest::SetUp();
        m_id.set(0, 1);
        m_id.set(7, 42);
    }

    // Loads a short tone whose stored stripe is the given one.
    void loadWithStripe(const std::string& stripe)
    {
        m_stripes.m_files[MemoryStripes::key(m_id)] = stripe;
        const auto wav = makeWav("tone.wav", 2.0, {"sine", "440"});
        ASSERT_TRUE(m_deck.load(colon(wav).c_str(), &m_id));
    }

    struct Picture
    {
        std::vector<signed char> peak = std::vector<signed char>(2 * 2049, 99);
        std::vector<signed char> average = std::vector<signed char>(2 * 2049, 99);
        int peakAt(int k) const { return peak[2 * k]; }
        int averageAt(int k) const { return average[2 * k]; }
    };

    Picture graphic(int seconds, unsigned points, int first, int count)
    {
        Picture p;
        m_deck.calculateStripeGraphic(seconds, points, first, p.peak.data(), p.average.data(), count);
        return p;
    }

    MemoryStripes m_stripes;
    TrackID m_id;
};

TEST_F(DeckStripeTest, ThePreviewShowsTheStripeWhereNothingIsCached)
{
    const std::string stripe = makeStripe(100);
    loadWithStripe(stripe);
    EXPECT_EQ(m_deck.getStripeData().getSize(), stripe.size());
    EXPECT_NEAR(m_deck.getSamplePreviewScale(), 43.066406f, 1e-4f);

    std::vector<signed char> out(20, 5);
    EXPECT_NEAR(m_deck.getSamplePreview(1, 0.0, out.data(), 10), 232.19954f, 1e-3f);
    EXPECT_EQ(std::string(out.begin(), out.end()), stripe.substr(0, 20));

    std::vector<signed char> full(20, 5);
    m_deck.getSamplePreview(0, 0.0, full.data(), 10);
    EXPECT_EQ(full, std::vector<signed char>(20, 0));

    // Zoom 4: two stripe pairs per point, maximum of the first bytes and minimum of the second.
    m_deck.setPreviewZoomFactor(4);
    m_deck.getSamplePreview(1, 0.0, out.data(), 10);
    for (int k = 0; k < 10; ++k)
    {
        EXPECT_EQ(out[2 * k], 2 * k + 1);
        EXPECT_EQ(out[2 * k + 1], -(2 * k + 1));
    }
}

// A window that starts before the track: its columns before the start stay empty and the
// track's first stripe pair follows them.
TEST_F(DeckStripeTest, ThePreviewBeforeTheTrackStartIsEmpty)
{
    const std::string stripe = makeStripe(100);
    loadWithStripe(stripe);
    // Zoom 2: a column per stripe pair, 23.2 ms. Three and a half columns before the start.
    const double column = 2 * 11.609977;
    std::vector<signed char> out(20, 5);
    EXPECT_NEAR(m_deck.getSamplePreview(1, -3.5 * column, out.data(), 10), 10 * column, 1e-3);
    EXPECT_EQ(std::string(out.begin(), out.begin() + 6), std::string(6, '\0'));
    EXPECT_EQ(std::string(out.begin() + 6, out.end()), stripe.substr(0, 14));
    // A window wholly before the start is empty.
    std::vector<signed char> early(20, 5);
    m_deck.getSamplePreview(1, -20 * column, early.data(), 10);
    EXPECT_EQ(early, std::vector<signed char>(20, 0));
}

TEST_F(DeckStripeTest, AStripeAlreadyHeldIsKept)
{
    loadWithStripe(makeStripe(10));
    m_stripes.m_files[MemoryStripes::key(m_id)] = makeStripe(3);
    EXPECT_FALSE(m_deck.loadStripeData(&m_id));
    EXPECT_EQ(m_deck.getStripeData().getSize(), 20u);
    m_deck.unload();
    EXPECT_EQ(m_deck.getStripeData().getSize(), 0u);
    EXPECT_TRUE(m_deck.loadStripeData(&m_id));
    EXPECT_FALSE(m_deck.loadStripeData(nullptr));
}

TEST_F(DeckStripeTest, AnOverviewCoarserThanTheStripeAggregatesItsPairs)
{
    // 300 s of stripe on 994 points after a margin of one: about 13 pairs per point.
    const size_t n = static_cast<size_t>(300.0 / 0.023219954);
    loadWithStripe(makeStripe(n));
    const Picture p = graphic(300, 994, 1, 1000);
    EXPECT_EQ(p.peakAt(0), 0);
    EXPECT_EQ(p.averageAt(0), 0);
    // Point 1 takes the pairs while their running time stays below 300 / 994 s: pairs 0 to 12.
    int top = 0, sum = 0;
    for (int k = 0; k <= 12; ++k)
    {
        top = std::max({top, k % 100, k % 77});
        sum += k % 100 + k % 77;
    }
    EXPECT_EQ(p.peakAt(1), top);
    EXPECT_EQ(p.peak[3], -top);
    EXPECT_EQ(p.averageAt(1), sum / 26);
    EXPECT_EQ(p.average[3], -(sum / 26));
    // Once the pairs are used up the points are empty.
    for (int k = 996; k < 1000; ++k)
        EXPECT_EQ(p.peakAt(k), 0) << k;
    EXPECT_EQ(p.peak[2 * 1000], 99); // nothing written beyond the points asked for
}

TEST_F(DeckStripeTest, AnOverviewFinerThanTheStripeDecaysBetweenPairs)
{
    loadWithStripe(makeStripe(50)); // about 1.2 s of stripe
    const Picture p = graphic(1, 500, 1, 600);
    EXPECT_EQ(p.peakAt(0), 0);
    for (int k = 1; k < 500; ++k)
    {
        ASSERT_GE(p.peakAt(k), 0);
        ASSERT_LE(p.peakAt(k), 99);
        ASSERT_EQ(p.peak[2 * k + 1], -p.peakAt(k));
        ASSERT_LE(p.averageAt(k), p.peakAt(k) + 1);
    }
    // Points beyond the width keep what the buffers held.
    EXPECT_EQ(p.peakAt(500), 99);
    EXPECT_EQ(p.averageAt(599), 99);
}

TEST_F(DeckStripeTest, DrawingAreasOfAnySizeNeverFail)
{
    struct Case
    {
        int seconds;
        unsigned points;
        int first;
        int count;
        size_t pairs;
    };
    const Case cases[] = {
        {10, 0, 1, 100, 400},    // no width at all
        {10, 1, 5, 100, 400},    // a margin wider than the width
        {10, 3, 1, 2048, 1},     // one pair
        {0, 100, 0, 100, 400},   // no length
        {1, 43, 0, 100, 400},    // a point about as long as a pair
        {-5, 100, 1, 100, 400},  // a negative length
        {1, 3000, 1, 2048, 2},   // more points than the buffers take
        {10, 100, 1, 0, 400},    // nothing to draw
    };
    for (const Case& c : cases)
    {
        m_deck.unload();
        loadWithStripe(makeStripe(c.pairs));
        const Picture p = graphic(c.seconds, c.points, c.first, c.count);
        for (int k = 0; k < c.count; ++k)
        {
            ASSERT_LE(std::abs(p.peakAt(k)), 127);
            ASSERT_LE(std::abs(p.averageAt(k)), 127);
        }
        EXPECT_EQ(p.peak[2 * c.count], 99) << c.points;
    }
}

TEST_F(DeckStripeTest, AStreamShowsABarOfWhatHasArrived)
{
    AudioDeck::s_makeRadioStream = [](const QV::GP::FileName&) -> std::unique_ptr<AudioStream>
    { return std::make_unique<ArrivingStream>(); };
    ArrivingStream::s_available = 0.4f;
    ASSERT_TRUE(m_deck.streamURL("http://radio.example/", QV::GP::FileName()));
    EXPECT_TRUE(m_deck.wantStripeUpdate());
    const Picture p = graphic(100, 494, 1, 500);
    for (int k = 0; k < 500; ++k)
    {
        ASSERT_EQ(p.peakAt(k), k < 200 ? 60 : 0) << k;
        ASSERT_EQ(p.averageAt(k), k < 200 ? 30 : 0) << k;
    }
    EXPECT_FALSE(m_deck.wantStripeUpdate());
    ArrivingStream::s_available = 0.5f;
    EXPECT_TRUE(m_deck.wantStripeUpdate());
    m_deck.unload();
    AudioDeck::s_makeRadioStream = nullptr;
}

} // namespace
