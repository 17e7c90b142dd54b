// Hit tests of the list and pane machinery: half-open, and never on an empty rectangle.
#pragma once

#include "gp/src/Point.h"
#include "gp/src/Rect.h"

namespace QV::KGL::DETAIL
{

inline bool hitRect(const QV::GP::Rect& rect, QV::GP::Point point)
{
    return !rect.isEmpty() && point.x >= rect.left() && point.x < rect.right() && point.y >= rect.top() &&
           point.y < rect.bottom();
}

} // namespace QV::KGL::DETAIL
