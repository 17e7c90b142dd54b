// Integer pixel coordinates of windows, forms, controls and pictures.
#pragma once

#include <cstdint>

namespace QV::GP
{

struct Point
{
    int32_t x = 0;
    int32_t y = 0;

    constexpr Point() = default;
    constexpr Point(int32_t px, int32_t py) : x(px), y(py) {}

    void set(int32_t px, int32_t py)
    {
        x = px;
        y = py;
    }

    friend constexpr bool operator==(const Point&, const Point&) = default;
};

} // namespace QV::GP
