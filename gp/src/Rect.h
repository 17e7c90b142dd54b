// A rectangle whose left and top lie inside and whose right and bottom lie just outside:
// a rectangle from 0 to 10 covers the ten columns 0 to 9.
#pragma once

#include "gp/src/Point.h"

#include <cstdint>

namespace QV::GP
{

struct Rect
{
    Point lt;
    Point rb;

    constexpr Rect() = default;
    constexpr Rect(int32_t left, int32_t top, int32_t right, int32_t bottom)
        : lt(left, top), rb(right, bottom)
    {
    }

    void setLTWH(int32_t left, int32_t top, int32_t width, int32_t height)
    {
        lt.set(left, top);
        rb.set(left + width, top + height);
    }

    constexpr int32_t left() const { return lt.x; }
    constexpr int32_t top() const { return lt.y; }
    constexpr int32_t right() const { return rb.x; }
    constexpr int32_t bottom() const { return rb.y; }
    constexpr int32_t width() const { return rb.x - lt.x; }
    constexpr int32_t height() const { return rb.y - lt.y; }

    constexpr bool isEmpty() const { return lt.x >= rb.x || lt.y >= rb.y; }
    // Whether r lies wholly inside this rectangle (both non-empty).
    constexpr bool encloses(const Rect& r) const
    {
        return lt.x <= r.lt.x && lt.y <= r.lt.y && rb.x >= r.rb.x && rb.y >= r.rb.y;
    }
    constexpr bool overlaps(const Rect& r) const
    {
        return lt.x < r.rb.x && r.lt.x < rb.x && lt.y < r.rb.y && r.lt.y < rb.y;
    }

    // The middle point, rounded towards the top left.
    constexpr Point centre() const { return Point((lt.x + rb.x) / 2, (lt.y + rb.y) / 2); }

    // The common part of a and b; empty (see isEmpty) when they do not overlap.
    static constexpr Rect intersection(const Rect& a, const Rect& b)
    {
        return Rect(a.lt.x > b.lt.x ? a.lt.x : b.lt.x, a.lt.y > b.lt.y ? a.lt.y : b.lt.y,
                    a.rb.x < b.rb.x ? a.rb.x : b.rb.x, a.rb.y < b.rb.y ? a.rb.y : b.rb.y);
    }

    friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

} // namespace QV::GP
