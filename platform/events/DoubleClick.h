// The longest time between two presses of a button that makes them one double click: the event
// loop gives it to SDL, which counts the clicks of a series, and the toolkit waits as long before
// it takes a lone click for a deliberate one.
#pragma once

namespace plat
{

constexpr int kDoubleClickMs = 500;

} // namespace plat
