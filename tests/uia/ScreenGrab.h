// Reads an area of the X server's screen (the display of $DISPLAY) back, for screenshot tests.
#pragma once

#include <cstdint>
#include <vector>

namespace screengrab
{
// The area's pixels as 0xFFRRGGBB, row by row; false when the display or the image cannot be had.
bool grab(int x, int y, int width, int height, std::vector<uint32_t>& pixels);
} // namespace screengrab
