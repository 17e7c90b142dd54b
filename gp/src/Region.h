// An arbitrary area made of rectangles, kept in y-x banded form: non-overlapping rectangles in
// horizontal bands sorted top to bottom and, within a band, left to right; vertically adjacent
// bands with the same spans are merged.
#pragma once

#include "gp/src/Rect.h"
#include "gp/src/RegularAllocator.h"

#include <cstdint>

namespace QV::GP
{

namespace DETAIL
{
template <class T> struct ListItem
{
    ListItem* prev;
    ListItem* next;
    T value;
};
} // namespace DETAIL

// One region must not be used by two threads at once; the item pool is shared and locked.
class Region
{
public:
    using Item = DETAIL::ListItem<Rect>;

    Region() = default;
    explicit Region(const Rect& rect);
    ~Region();
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;

    // The item pool: the first user sets it up, the last one releases it.
    static bool init();
    static void deInit();
    static bool isPoolReady() { return s_iInitCnt > 0; }

    // The destination may be either source.
    static void add(Region& dst, const Region& a, const Region& b);
    static void sub(Region& dst, const Region& a, const Region& b);
    static void intersect(Region& dst, const Region& a, const Region& b);

    void copyTo(Region& dst) const;
    void expropriate(Region& src);
    void swap(Region& other);
    void updateBounds();
    void moveBy(int32_t dx, int32_t dy);
    void clear();

    bool contains(int32_t x, int32_t y) const;
    enum eTestResult : int32_t
    {
        eInside = 0,
        eOutside = 1,
        ePartly = 2
    };
    int32_t testRect(const Rect& rect) const;
    int32_t getArea() const;
    bool equals(const Region& other) const;

    const Rect& getBounds() const { return m_bounds; }
    bool isEmpty() const { return m_bounds.isEmpty(); }
    int32_t getItemCount() const { return m_count; }
    const Item* getFirstItem() const { return m_pFirst; }

    // Calls fn(const Rect&) for each rectangle; a region of bounds only is that one rectangle.
    template <class Fn> void forEachRect(Fn&& fn) const
    {
        if (m_count == 0)
        {
            if (!m_bounds.isEmpty())
                fn(m_bounds);
            return;
        }
        for (const Item* item = m_pFirst; item != nullptr; item = item->next)
            fn(item->value);
    }

private:
    using OverlapFn = void (*)(Region& dst, const Item* a, const Item* aEnd, const Item* b, const Item* bEnd,
                               int32_t ytop, int32_t ybot);

    bool isSingleRect() const { return !m_bounds.isEmpty() && m_pFirst == m_pLast; }
    const Item* firstBandItem(Item& scratch) const;

    Item* appendItem(int32_t left, int32_t top, int32_t right, int32_t bottom);
    void freeItems();
    static void implDeleteItem(Item* item);

    static void operation(Region& dst, const Region& a, const Region& b, OverlapFn overlap, bool keepA,
                          bool keepB);
    static void runOperation(Region& dst, const Region& a, const Region& b, OverlapFn overlap, bool keepA,
                             bool keepB);
    static Item* appendNonOverlapping(Region& dst, const Item* band, const Item* bandEnd, int32_t top,
                                      int32_t bottom);
    static Item* coalesce(Region& dst, Item* prevBand, Item* newBand);
    static void intersectOverlapped(Region& dst, const Item* a, const Item* aEnd, const Item* b,
                                    const Item* bEnd, int32_t ytop, int32_t ybot);
    static void unionOverlapped(Region& dst, const Item* a, const Item* aEnd, const Item* b, const Item* bEnd,
                                int32_t ytop, int32_t ybot);
    static void subtractOverlapped(Region& dst, const Item* a, const Item* aEnd, const Item* b,
                                   const Item* bEnd, int32_t ytop, int32_t ybot);

    Item* m_pFirst = nullptr;
    Item* m_pLast = nullptr;
    int32_t m_count = 0;
    Rect m_bounds;

    // Lives as long as the process: regions destroyed at exit still give their items back.
    static DA::RegularAllocator& s_heap;
    static int32_t s_iInitCnt;
};

} // namespace QV::GP
