// What makes two presses of a button one double click: the longest time between them, and the
// farthest the pointer may move between them (in pixels, each way). The event loop gives both to
// SDL, which counts the clicks of a series; the toolkit waits as long before it takes a lone
// click for a deliberate one. SDL's own distance (32 pixels, made for touch screens) would make
// a click on a list's row and a quick click on the next row one double click.
#pragma once

namespace plat
{

constexpr int kDoubleClickMs = 500;
constexpr int kDoubleClickPixels = 4;

} // namespace plat
