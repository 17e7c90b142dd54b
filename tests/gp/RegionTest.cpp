/*
 * Checks region arithmetic on rectangles against a simple model, a bitset with one bit per pixel
 * of a small grid. buildRandom applies the same additions and subtractions to a Region and to its
 * bitset, so later results can be compared pixel by pixel, while expectBanded checks how a result
 * is stored rather than what it covers. Fixed cases with hand-worked numbers cover merging, holes,
 * moving and handing over contents. The fixture opens the shared pool before each of its tests and
 * closes it afterwards; the last test drives that pool's user count directly.
 */
#include "gp/src/Region.h"

#include <gtest/gtest.h>

#include <array>
#include <bitset>
#include <random>
#include <vector>

using QV::GP::Rect;
using QV::GP::Region;

namespace
{
// Bounds the test coordinates: edges run from 0 to 24 inclusive, pixels from 0 to 23, so the
// highest bit index is 23 * 24 + 23 = 575.
constexpr int kGrid = 24;
using PixelSet = std::bitset<kGrid * kGrid>;

// Pairs one init with one deInit per test. The pairing matters beyond this fixture, because
// InitCountsUsers expects to start with no pool ready.
class RegionTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(Region::init()); }
    void TearDown() override { Region::deInit(); }
};

// Samples the region through contains(), so anything outside the grid goes unnoticed; callers keep
// their shapes within it.
PixelSet pixelsOf(const Region& r)
{
    PixelSet set;
    for (int y = 0; y < kGrid; ++y)
        for (int x = 0; x < kGrid; ++x)
            if (r.contains(x, y))
                set.set(y * kGrid + x);
    return set;
}

// Right and bottom are exclusive, as in the regions themselves. The rectangle must lie within the
// grid: a negative x would set a bit of the row above, and an index past the end makes bitset::set
// throw.
PixelSet pixelsOf(const Rect& r)
{
    PixelSet set;
    for (int y = r.top(); y < r.bottom(); ++y)
        for (int x = r.left(); x < r.right(); ++x)
            set.set(y * kGrid + x);
    return set;
}

// The banded form's invariants: sorted, non-overlapping, non-touching items in bands; adjacent bands
// with equal spans merged; bounds enclosing exactly the items.
void expectBanded(const Region& r)
{
    // With fewer than two items there are no neighbours to compare, and a single rectangle need
    // not be held as an item at all.
    if (r.getItemCount() < 2)
        return;
    std::vector<std::vector<Rect>> bands;
    int count = 0;
    for (const Region::Item* p = r.getFirstItem(); p != nullptr; p = p->next, ++count)
    {
        ASSERT_FALSE(p->value.isEmpty());
        // Items arrive band by band, so a change of top edge starts a new band.
        if (bands.empty() || bands.back().front().top() != p->value.top())
            bands.emplace_back();
        auto& band = bands.back();
        if (!band.empty())
        {
            ASSERT_EQ(band.back().bottom(), p->value.bottom());
            // Strictly less, since items that merely touch, as with right 5 and left 5, should
            // have become one.
            ASSERT_LT(band.back().right(), p->value.left());
        }
        band.push_back(p->value);
    }
    ASSERT_EQ(count, r.getItemCount());
    for (size_t i = 1; i < bands.size(); ++i)
    {
        // Bands may have a vertical gap between them; only those that meet exactly are candidates
        // for merging below.
        ASSERT_LE(bands[i - 1].front().bottom(), bands[i].front().top());
        if (bands[i - 1].front().bottom() == bands[i].front().top() && bands[i - 1].size() == bands[i].size())
        {
            bool same = true;
            for (size_t k = 0; k < bands[i].size(); ++k)
                same = same && bands[i][k].left() == bands[i - 1][k].left() &&
                       bands[i][k].right() == bands[i - 1][k].right();
            ASSERT_FALSE(same) << "uncoalesced bands at " << bands[i].front().top();
        }
    }
    // The bounds are recomputed on a copy because r is const; a stale stored rectangle would
    // differ from the fresh one.
    Region copy;
    r.copyTo(copy);
    copy.updateBounds();
    EXPECT_EQ(copy.getBounds(), r.getBounds());
}

// Both ends of the range can be drawn, so l == r or t == b gives an empty rectangle now and then,
// which is wanted as input.
Rect randomRect(std::mt19937& rng)
{
    std::uniform_int_distribution<int> coord(0, kGrid);
    int l = coord(rng), r = coord(rng), t = coord(rng), b = coord(rng);
    if (l > r)
        std::swap(l, r);
    if (t > b)
        std::swap(t, b);
    return Rect(l, t, r, b);
}

// Runs zero to four steps. Only step index 2 subtracts, so a run of four is add, add, subtract,
// add, and a run of zero leaves both forms empty.
void buildRandom(std::mt19937& rng, Region& out, PixelSet& truth)
{
    out.clear();
    truth.reset();
    const int n = std::uniform_int_distribution<int>(0, 4)(rng);
    for (int i = 0; i < n; ++i)
    {
        const Rect rect = randomRect(rng);
        Region piece(rect);
        if (i % 3 == 2)
        {
            Region::sub(out, out, piece);
            truth &= ~pixelsOf(rect);
        }
        else
        {
            Region::add(out, out, piece);
            truth |= pixelsOf(rect);
        }
    }
}
} // namespace

TEST_F(RegionTest, SetOperationsMatchPixelOracle)
{
    // The fixed seed repeats the same shapes on each run, so the round number in a failure message
    // is enough to find the case again.
    std::mt19937 rng(1234);
    for (int round = 0; round < 400; ++round)
    {
        Region a, b;
        PixelSet pa, pb;
        buildRandom(rng, a, pa);
        buildRandom(rng, b, pb);
        ASSERT_EQ(pixelsOf(a), pa);
        ASSERT_EQ(pixelsOf(b), pb);

        Region u, d, i;
        Region::add(u, a, b);
        Region::sub(d, a, b);
        Region::intersect(i, a, b);
        ASSERT_EQ(pixelsOf(u), pa | pb) << round;
        ASSERT_EQ(pixelsOf(d), pa & ~pb) << round;
        ASSERT_EQ(pixelsOf(i), pa & pb) << round;
        for (const Region* r : {&u, &d, &i})
        {
            expectBanded(*r);
            EXPECT_EQ(r->getArea(), static_cast<int>(pixelsOf(*r).count()));
        }

        // In place, the destination being either source, gives the same regions.
        Region inPlace;
        a.copyTo(inPlace);
        Region::add(inPlace, inPlace, b);
        EXPECT_TRUE(inPlace.equals(u));
        b.copyTo(inPlace);
        // Here the destination is the second source, unlike the add before it, so both operand
        // positions get overwritten while in use.
        Region::intersect(inPlace, a, inPlace);
        EXPECT_TRUE(inPlace.equals(i));
        a.copyTo(inPlace);
        Region::sub(inPlace, inPlace, b);
        EXPECT_TRUE(inPlace.equals(d));

        // testRect against the pixel set.
        const Rect probe = randomRect(rng);
        const PixelSet inProbe = pixelsOf(probe);
        const size_t hit = (inProbe & pa).count();
        int expected = Region::eOutside;
        // An empty probe has no pixels and stays eOutside. Otherwise a probe of 12 pixels with 12
        // hits is inside, and with 5 hits partly inside.
        if (hit > 0)
            expected = hit == inProbe.count() ? Region::eInside : Region::ePartly;
        EXPECT_EQ(a.testRect(probe), expected) << round;
    }
}

TEST_F(RegionTest, TouchingRectanglesMergeIntoOneItem)
{
    Region left(Rect(0, 0, 5, 4)), right(Rect(5, 0, 9, 4)), below(Rect(0, 4, 5, 8));
    Region u;
    Region::add(u, left, right);
    EXPECT_LE(u.getItemCount(), 1);
    EXPECT_EQ(u.getBounds(), Rect(0, 0, 9, 4));
    EXPECT_EQ(u.getArea(), 36);

    Region::add(u, left, below);
    EXPECT_LE(u.getItemCount(), 1);
    EXPECT_EQ(u.getBounds(), Rect(0, 0, 5, 8));

    // Column 5 belongs to the right rectangle alone, so sharing that edge gives no common pixel.
    Region edge;
    Region::intersect(edge, left, right);
    EXPECT_TRUE(edge.isEmpty());
}

TEST_F(RegionTest, HoleGivesFourItemsAndTestRectAnswers)
{
    // The ring splits into a full-width band above the hole, two items beside it and a band below:
    // four items with area 100 - 9 = 91.
    Region outer(Rect(0, 0, 10, 10)), hole(Rect(3, 3, 6, 6)), ring;
    Region::sub(ring, outer, hole);
    ASSERT_EQ(ring.getItemCount(), 4);
    EXPECT_EQ(ring.testRect(Rect(3, 3, 6, 6)), Region::eOutside);
    EXPECT_EQ(ring.testRect(Rect(2, 3, 5, 5)), Region::ePartly);
    EXPECT_EQ(ring.testRect(Rect(0, 3, 3, 6)), Region::eInside);
    EXPECT_EQ(ring.getArea(), 91);

    EXPECT_TRUE(ring.contains(0, 0));
    EXPECT_FALSE(ring.contains(10, 5));
    EXPECT_FALSE(ring.contains(5, 10));
    EXPECT_FALSE(ring.contains(4, 4));

    // Same bounds but different area: not equal; a copy is equal.
    EXPECT_FALSE(outer.equals(ring));
    Region copy;
    ring.copyTo(copy);
    EXPECT_TRUE(copy.equals(ring));

    // The hole moves along, from (3, 3, 6, 6) to (8, 1, 11, 4), which is why (9, 2) is now
    // outside.
    copy.moveBy(5, -2);
    EXPECT_EQ(copy.getBounds(), Rect(5, -2, 15, 8));
    EXPECT_FALSE(copy.contains(9, 2));
    EXPECT_TRUE(copy.contains(5, -2));

    Region empty;
    empty.moveBy(3, 3);
    EXPECT_EQ(empty.getBounds(), Rect());

    Region taken;
    taken.expropriate(ring);
    EXPECT_TRUE(ring.isEmpty());
    EXPECT_EQ(ring.getItemCount(), 0);
    // The contents match the ring as it was, but the copy has since been moved, so the two must
    // differ.
    EXPECT_TRUE(taken.equals(copy) == false);
    EXPECT_EQ(taken.getArea(), 91);
}

// Works without the fixture, whose own init would spoil the count. Two inits need two deInits
// before the pool goes; a surplus deInit must not push the count below zero, or the following init
// would fail to make the pool ready.
TEST(RegionPool, InitCountsUsers)
{
    ASSERT_FALSE(Region::isPoolReady());
    ASSERT_TRUE(Region::init());
    ASSERT_TRUE(Region::init());
    Region::deInit();
    EXPECT_TRUE(Region::isPoolReady());
    Region::deInit();
    EXPECT_FALSE(Region::isPoolReady());
    Region::deInit();
    EXPECT_FALSE(Region::isPoolReady());
    ASSERT_TRUE(Region::init());
    Region::deInit();
}
