/*
 * Keeps a set of pixels as a list of rectangles that do not overlap, and combines two such sets by
 * intersection, union and difference. The list is ordered in bands: rectangles of one band share
 * top and bottom and run left to right, and the bands run downwards. A region may also have no
 * items and consist of its bounding rectangle alone, and the public operations settle simple cases
 * without a sweep. Otherwise runOperation walks both lists downwards, an overlap function handles
 * the strips covered by both, and coalesce joins matching bands. Items come from one shared heap,
 * which init must set up first.
 */
#include "gp/src/Region.h"

#include "gp/src/ProcessLifetime.h"

#include <algorithm>
#include <new>

namespace QV::GP
{

namespace
{
// Regions that are themselves static may still hand items back while the process exits, so the
// heap must not be destroyed before them.
constinit ProcessLifetime<DA::RegularAllocator> s_regionHeapStorage;
}

constinit DA::RegularAllocator& Region::s_heap = s_regionHeapStorage.value;
int32_t Region::s_iInitCnt = 0;

namespace
{
constexpr int kFirstPacketItems = 8192;

// The item after the last one of the band that starts at item.
const Region::Item* bandEnd(const Region::Item* item)
{
    // The top alone identifies a band, because bands do not overlap vertically.
    const int32_t top = item->value.top();
    const Region::Item* p = item->next;
    while (p != nullptr && p->value.top() == top)
        p = p->next;
    return p;
}
} // namespace

Region::Region(const Rect& rect)
{
    if (!rect.isEmpty())
        m_bounds = rect;
}

Region::~Region()
{
    freeItems();
}

bool Region::init()
{
    // Calls are counted: only the first sets up the heap, and only the matching last deInit
    // releases it.
    if (s_iInitCnt++ > 0)
        return true;
    if (s_heap.init(static_cast<int>(sizeof(Item)), kFirstPacketItems, 0, 0))
        return true;
    // Back to zero, so that the next init tries the heap again instead of taking it as ready.
    s_iInitCnt = 0;
    return false;
}

void Region::deInit()
{
    if (s_iInitCnt <= 0)
        return;
    if (--s_iInitCnt == 0)
        s_heap.deInit();
}

Region::Item* Region::appendItem(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    s_heap.getLock().enter();
    void* memory = s_heap.allocate();
    s_heap.getLock().leave();
    if (memory == nullptr)
        return nullptr;
    Item* item = new (memory) Item{m_pLast, nullptr, Rect(left, top, right, bottom)};
    if (m_pLast != nullptr)
        m_pLast->next = item;
    else
        m_pFirst = item;
    m_pLast = item;
    ++m_count;
    return item;
}

void Region::implDeleteItem(Item* item)
{
    s_heap.getLock().enter();
    s_heap.deallocate(item);
    s_heap.getLock().leave();
}

void Region::freeItems()
{
    Item* item = m_pFirst;
    while (item != nullptr)
    {
        Item* next = item->next;
        implDeleteItem(item);
        item = next;
    }
    m_pFirst = m_pLast = nullptr;
    m_count = 0;
}

void Region::clear()
{
    freeItems();
    m_bounds = Rect();
}

void Region::updateBounds()
{
    // Without items m_bounds is the region itself and must be kept. An empty rectangle is replaced
    // by the default one, so that empty regions have identical bounds when equals compares them.
    if (m_pFirst == nullptr)
    {
        if (m_bounds.isEmpty())
            m_bounds = Rect();
        return;
    }
    Rect b = m_pFirst->value;
    for (const Item* p = m_pFirst->next; p != nullptr; p = p->next)
    {
        b.lt.x = std::min(b.lt.x, p->value.lt.x);
        b.lt.y = std::min(b.lt.y, p->value.lt.y);
        b.rb.x = std::max(b.rb.x, p->value.rb.x);
        b.rb.y = std::max(b.rb.y, p->value.rb.y);
    }
    m_bounds = b;
}

void Region::copyTo(Region& dst) const
{
    if (&dst == this)
        return;
    if (isSingleRect())
    {
        dst.freeItems();
        dst.m_bounds = m_bounds;
        return;
    }
    Item* d = dst.m_pFirst;
    for (const Item* s = m_pFirst; s != nullptr; s = s->next)
    {
        // Items the destination already has are overwritten first; the heap is asked only when
        // they run out.
        if (d != nullptr)
        {
            d->value = s->value;
            d = d->next;
        }
        else
            dst.appendItem(s->value.left(), s->value.top(), s->value.right(), s->value.bottom());
    }
    // Free the destination's items beyond the copied ones.
    while (d != nullptr)
    {
        Item* next = d->next;
        dst.m_pLast = d->prev;
        if (d->prev != nullptr)
            d->prev->next = nullptr;
        else
            dst.m_pFirst = nullptr;
        implDeleteItem(d);
        --dst.m_count;
        d = next;
    }
    dst.m_bounds = m_bounds;
}

void Region::expropriate(Region& src)
{
    if (&src == this)
        return;
    freeItems();
    if (src.isSingleRect())
    {
        m_bounds = src.m_bounds;
        src.clear();
        return;
    }
    // The items change owner without being copied, which works because both regions use the same
    // heap. The source must then forget them, or its destructor would free them a second time.
    m_pFirst = src.m_pFirst;
    m_pLast = src.m_pLast;
    m_count = src.m_count;
    m_bounds = src.m_bounds;
    src.m_pFirst = src.m_pLast = nullptr;
    src.m_count = 0;
    src.m_bounds = Rect();
}

void Region::swap(Region& other)
{
    std::swap(m_pFirst, other.m_pFirst);
    std::swap(m_pLast, other.m_pLast);
    std::swap(m_count, other.m_count);
    std::swap(m_bounds, other.m_bounds);
}

void Region::moveBy(int32_t dx, int32_t dy)
{
    if (isEmpty())
        return;
    auto move = [dx, dy](Rect& r)
    {
        r.lt.x += dx;
        r.rb.x += dx;
        r.lt.y += dy;
        r.rb.y += dy;
    };
    // The bounds move along with the items; for a region without items they are all there is to
    // move.
    move(m_bounds);
    for (Item* p = m_pFirst; p != nullptr; p = p->next)
        move(p->value);
}

bool Region::contains(int32_t x, int32_t y) const
{
    if (isEmpty() || x < m_bounds.left() || x >= m_bounds.right() || y < m_bounds.top() ||
        y >= m_bounds.bottom())
        return false;
    if (isSingleRect())
        return true;
    for (const Item* p = m_pFirst; p != nullptr; p = p->next)
    {
        const Rect& r = p->value;
        // Bands that end above y are passed over, so the first rectangle to get beyond this test
        // belongs to the band at y or to one below it.
        if (r.bottom() <= y)
            continue;
        // The order of the list allows an early end: a band starting below y means y lies in a
        // gap, and a rectangle starting right of x means that the later ones of its band do too.
        if (y < r.top() || x < r.left())
            return false;
        if (x < r.right())
            return true;
    }
    return false;
}

int32_t Region::testRect(const Rect& rect) const
{
    if (isEmpty() || rect.isEmpty() || !rect.overlaps(m_bounds))
        return eOutside;
    if (isSingleRect())
        return m_bounds.encloses(rect) ? eInside : ePartly;

    // y is the top of the part of rect not yet checked. It moves down only when a band has been
    // dealt with over the full width of rect, and the loop ends as soon as both a covered and an
    // uncovered part are known.
    int32_t y = rect.top();
    bool partIn = false;
    bool partOut = false;
    for (const Item* p = m_pFirst; p != nullptr; p = p->next)
    {
        const Rect& r = p->value;
        if (r.bottom() <= y)
            continue;
        if (r.top() > y)
        {
            // A gap lies between y and this band, so some of rect is uncovered.
            partOut = true;
            if (partIn || r.top() >= rect.bottom())
                break;
            y = r.top();
        }
        if (r.right() <= rect.left())
            continue;
        if (r.left() > rect.left())
        {
            partOut = true;
            if (partIn)
                break;
        }
        if (r.left() < rect.right())
        {
            partIn = true;
            if (partOut)
                break;
        }
        // The rectangle ends before the right edge of rect. Touching rectangles of a band are
        // expected to be joined, so a gap follows, and y stays above the bottom of rect to report
        // ePartly.
        if (r.right() < rect.right())
            break;
        // This also skips the other rectangles of the same band, since their bottom is now no
        // greater than y.
        y = r.bottom();
        if (y >= rect.bottom())
            break;
    }
    if (!partIn)
        return eOutside;
    // For rect rows 0 to 20 and a single band 0 to 10 that spans its width, y stops at 10 and the
    // answer is ePartly; with a second such band 10 to 20 it reaches 20 and the answer is eInside.
    return y < rect.bottom() ? ePartly : eInside;
}

int32_t Region::getArea() const
{
    if (isEmpty())
        return 0;
    if (isSingleRect())
        return m_bounds.width() * m_bounds.height();
    int32_t area = 0;
    // The rectangles do not overlap, so no pixel is counted twice.
    for (const Item* p = m_pFirst; p != nullptr; p = p->next)
        area += p->value.width() * p->value.height();
    return area;
}

bool Region::equals(const Region& other) const
{
    if (!(m_bounds == other.m_bounds))
        return false;
    if (isSingleRect() && other.isSingleRect())
        return true;
    // This compares the lists and not the area they cover, so it relies on both regions being cut
    // into bands in the same way, which coalesce works towards.
    const Item* a = m_pFirst;
    const Item* b = other.m_pFirst;
    while (a != nullptr && b != nullptr)
    {
        if (!(a->value == b->value))
            return false;
        a = a->next;
        b = b->next;
    }
    return a == nullptr && b == nullptr;
}

// A single rectangle without items takes part in a sweep as one band of one rectangle.
const Region::Item* Region::firstBandItem(Item& scratch) const
{
    if (m_pFirst != nullptr)
        return m_pFirst;
    // The caller provides the scratch item and must keep it alive for the whole sweep, as the
    // returned pointer may refer to it.
    scratch = Item{nullptr, nullptr, m_bounds};
    return &scratch;
}

Region::Item* Region::appendNonOverlapping(Region& dst, const Item* band, const Item* bandEnd, int32_t top,
                                           int32_t bottom)
{
    Item* first = nullptr;
    for (const Item* p = band; p != bandEnd; p = p->next)
    {
        Item* item = dst.appendItem(p->value.left(), top, p->value.right(), bottom);
        if (first == nullptr)
            first = item;
    }
    return first;
}

Region::Item* Region::coalesce(Region& dst, Item* prevBand, Item* newBand)
{
    // An empty new band leaves the previous one as the candidate; the check of bottom against top
    // below rules it out later if a gap has opened.
    if (newBand == nullptr)
        return prevBand;
    if (prevBand == nullptr || prevBand == newBand || prevBand->value.bottom() != newBand->value.top())
        return newBand;
    const Item* p = prevBand;
    const Item* n = newBand;
    // Both bands are walked in step; they match only with equal left and right edges throughout
    // and the same number of rectangles. newBand must be the last band of the list, since its end
    // is taken to be the end of the list.
    while (p != newBand && n != nullptr)
    {
        if (p->value.left() != n->value.left() || p->value.right() != n->value.right())
            return newBand;
        p = p->next;
        n = n->next;
    }
    if (p != newBand || n != nullptr)
        return newBand;
    // The upper band is stretched over the lower one, whose items are then freed: 0 to 10 and 10
    // to 20 with the same columns become one band 0 to 20.
    const int32_t bottom = newBand->value.bottom();
    for (Item* q = prevBand; q != newBand; q = q->next)
        q->value.rb.y = bottom;
    dst.m_pLast = newBand->prev;
    dst.m_pLast->next = nullptr;
    for (Item* q = newBand; q != nullptr;)
    {
        Item* next = q->next;
        implDeleteItem(q);
        --dst.m_count;
        q = next;
    }
    return prevBand;
}

void Region::intersectOverlapped(Region& dst, const Item* a, const Item* aEnd, const Item* b,
                                 const Item* bEnd, int32_t ytop, int32_t ybot)
{
    while (a != aEnd && b != bEnd)
    {
        const int32_t left = std::max(a->value.left(), b->value.left());
        const int32_t right = std::min(a->value.right(), b->value.right());
        if (left < right)
            dst.appendItem(left, ytop, right, ybot);
        // Whichever rectangle ends first is finished, and both are when they end together. For a =
        // 0 to 10 and b = 5 to 15 the piece 5 to 10 is added and only a advances, as b may still
        // meet the next a.
        if (a->value.right() == right)
            a = a->next;
        if (b->value.right() == right)
            b = b->next;
    }
}

void Region::unionOverlapped(Region& dst, const Item* a, const Item* aEnd, const Item* b, const Item* bEnd,
                             int32_t ytop, int32_t ybot)
{
    // left and right hold the run being built. It is written out only when a rectangle starts
    // beyond its right edge, so touching ones merge: 0 to 5 and 5 to 8 give 0 to 8.
    bool open = false;
    int32_t left = 0;
    int32_t right = 0;
    auto take = [&](const Rect& r)
    {
        if (!open)
        {
            left = r.left();
            right = r.right();
            open = true;
        }
        else if (r.left() > right)
        {
            dst.appendItem(left, ytop, right, ybot);
            left = r.left();
            right = r.right();
        }
        else
            right = std::max(right, r.right());
    };
    while (a != aEnd || b != bEnd)
    {
        // Taking the smaller left edge first feeds the run from left to right across both bands,
        // which the merging depends on.
        if (b != bEnd && (a == aEnd || b->value.left() <= a->value.left()))
        {
            take(b->value);
            b = b->next;
        }
        else
        {
            take(a->value);
            a = a->next;
        }
    }
    if (open)
        dst.appendItem(left, ytop, right, ybot);
}

void Region::subtractOverlapped(Region& dst, const Item* a, const Item* aEnd, const Item* b, const Item* bEnd,
                                int32_t ytop, int32_t ybot)
{
    // x is the left edge of what remains of the current a, whose band must therefore not be empty.
    // For a = 0 to 10 and b = 3 to 5 the piece 0 to 3 is added, x becomes 5, and the loop at the
    // end adds 5 to 10.
    int32_t x = a->value.left();
    auto nextA = [&]()
    {
        a = a->next;
        if (a != aEnd)
            x = a->value.left();
    };
    while (a != aEnd && b != bEnd)
    {
        const Rect& ra = a->value;
        const Rect& rb = b->value;
        if (rb.right() <= x)
            b = b->next;
        else if (rb.left() <= x)
        {
            x = rb.right();
            // When b swallows the rest of a, b stays current because it may reach into the next a
            // as well.
            if (x >= ra.right())
                nextA();
            else
                b = b->next;
        }
        else if (rb.left() < ra.right())
        {
            dst.appendItem(x, ytop, rb.left(), ybot);
            x = rb.right();
            if (x >= ra.right())
                nextA();
            else
                b = b->next;
        }
        else
        {
            if (ra.right() > x)
                dst.appendItem(x, ytop, ra.right(), ybot);
            nextA();
        }
    }
    // No b is left in this strip, so the remainder of the current a and the whole of those after
    // it survive.
    while (a != aEnd)
    {
        if (x < a->value.right())
            dst.appendItem(x, ytop, a->value.right(), ybot);
        nextA();
    }
}

// The band sweep into an empty destination that is neither source.
void Region::runOperation(Region& dst, const Region& ra, const Region& rb, OverlapFn overlap, bool keepA,
                          bool keepB)
{
    Item scratchA{};
    Item scratchB{};
    const Item* a = ra.firstBandItem(scratchA);
    const Item* b = rb.firstBandItem(scratchB);
    Item* prevBand = nullptr;
    // ybot is the bottom of the last strip handled, and band tops are clipped to it so that no row
    // is handled twice. Starting at the upper of the two tops clips nothing at first.
    int32_t ybot = std::min(a->value.top(), b->value.top());

    auto appendPart = [&](const Item* band, const Item* end, int32_t top, int32_t bottom)
    {
        if (top < bottom)
            prevBand = coalesce(dst, prevBand, appendNonOverlapping(dst, band, end, top, bottom));
    };

    while (a != nullptr && b != nullptr)
    {
        const Item* aEnd = bandEnd(a);
        const Item* bEnd = bandEnd(b);
        const int32_t aTop = a->value.top();
        const int32_t aBot = a->value.bottom();
        const int32_t bTop = b->value.top();
        const int32_t bBot = b->value.bottom();
        int32_t ytop;
        // Rows above the other source's band belong to one source only and are kept or dropped by
        // keepA and keepB. With A at 0 to 10 and B at 5 to 15, A alone gives 0 to 5, both give 5
        // to 10, and B's rest 10 to 15 follows after the loop.
        if (aTop < bTop)
        {
            if (keepA)
                appendPart(a, aEnd, std::max(aTop, ybot), std::min(aBot, bTop));
            ytop = bTop;
        }
        else if (bTop < aTop)
        {
            if (keepB)
                appendPart(b, bEnd, std::max(bTop, ybot), std::min(bBot, aTop));
            ytop = aTop;
        }
        else
            ytop = aTop;

        ybot = std::min(aBot, bBot);
        if (ytop < ybot)
        {
            // The old last item is remembered to find the first one that overlap appends; if it
            // appends none, band is null and coalesce keeps prevBand.
            Item* before = dst.m_pLast;
            overlap(dst, a, aEnd, b, bEnd, ytop, ybot);
            Item* band = before != nullptr ? before->next : dst.m_pFirst;
            prevBand = coalesce(dst, prevBand, band);
        }
        // A band is left only when its bottom is reached. The other stays current, and ybot cuts
        // off its used part on the next round.
        if (aBot == ybot)
            a = aEnd;
        if (bBot == ybot)
            b = bEnd;
    }

    // At least one list is used up here, so at most one source has bands left.
    const Item* rest = nullptr;
    if (a != nullptr && keepA)
        rest = a;
    else if (b != nullptr && keepB)
        rest = b;
    if (rest != nullptr)
    {
        const Item* end = bandEnd(rest);
        // Only the first remaining band can be partly used, so it alone is clipped and offered to
        // coalesce; the later ones are copied as they are.
        appendPart(rest, end, std::max(rest->value.top(), ybot), rest->value.bottom());
        for (const Item* p = end; p != nullptr; p = p->next)
            dst.appendItem(p->value.left(), p->value.top(), p->value.right(), p->value.bottom());
    }
    dst.updateBounds();
}

void Region::operation(Region& dst, const Region& a, const Region& b, OverlapFn overlap, bool keepA,
                       bool keepB)
{
    // The sweep reads the sources while it appends, so a destination that is also a source is
    // built in a temporary region whose items are then taken over.
    if (&dst == &a || &dst == &b)
    {
        Region temp;
        runOperation(temp, a, b, overlap, keepA, keepB);
        dst.expropriate(temp);
        return;
    }
    dst.clear();
    runOperation(dst, a, b, overlap, keepA, keepB);
}

void Region::intersect(Region& dst, const Region& a, const Region& b)
{
    if (a.isEmpty() || b.isEmpty() || !a.m_bounds.overlaps(b.m_bounds))
    {
        dst.clear();
        return;
    }
    if (&a == &b)
    {
        a.copyTo(dst);
        return;
    }
    if (a.isSingleRect() && b.isSingleRect())
    {
        // The result is worked out before dst is cleared, because dst may be a or b.
        const Rect r(std::max(a.m_bounds.left(), b.m_bounds.left()),
                     std::max(a.m_bounds.top(), b.m_bounds.top()),
                     std::min(a.m_bounds.right(), b.m_bounds.right()),
                     std::min(a.m_bounds.bottom(), b.m_bounds.bottom()));
        dst.clear();
        dst.m_bounds = r;
        return;
    }
    // A rectangle that encloses the other region's bounds cuts nothing off it, so the other region
    // is the result.
    if (a.isSingleRect() && a.m_bounds.encloses(b.m_bounds))
    {
        b.copyTo(dst);
        return;
    }
    if (b.isSingleRect() && b.m_bounds.encloses(a.m_bounds))
    {
        a.copyTo(dst);
        return;
    }
    // Neither source is kept alone: strips covered by one of them drop out.
    operation(dst, a, b, intersectOverlapped, false, false);
}

void Region::add(Region& dst, const Region& a, const Region& b)
{
    if (&a == &b || b.isEmpty())
    {
        a.copyTo(dst);
        return;
    }
    if (a.isEmpty())
    {
        b.copyTo(dst);
        return;
    }
    // Only a single rectangle allows this shortcut, as the bounds of a region with several items
    // may contain gaps.
    if (a.isSingleRect() && a.m_bounds.encloses(b.m_bounds))
    {
        a.copyTo(dst);
        return;
    }
    if (b.isSingleRect() && b.m_bounds.encloses(a.m_bounds))
    {
        b.copyTo(dst);
        return;
    }
    operation(dst, a, b, unionOverlapped, true, true);
}

void Region::sub(Region& dst, const Region& a, const Region& b)
{
    if (a.isEmpty() || b.isEmpty() || !a.m_bounds.overlaps(b.m_bounds))
    {
        a.copyTo(dst);
        return;
    }
    // What a alone covers is kept and what b alone covers is dropped, so the order of the two
    // sources matters here.
    operation(dst, a, b, subtractOverlapped, true, false);
}

} // namespace QV::GP
