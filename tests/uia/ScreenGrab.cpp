// Apart from the tests: Xlib's macros (None, Bool, Status) clash with GoogleTest's names.
#include "ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace screengrab
{

// Each call opens its own connection and closes it before returning. The position counts from the
// root window's corner, and the area must lie inside that window, or the X server answers with an
// error instead of an image. On failure the caller's pixels stay untouched.
bool grab(int x, int y, int width, int height, std::vector<uint32_t>& pixels)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned int>(width),
                              static_cast<unsigned int>(height), AllPlanes, ZPixmap);
    if (image == nullptr)
    {
        XCloseDisplay(display);
        return false;
    }
    pixels.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    // XGetPixel takes the column first. The mask drops what lies above the 24 colour bits and the
    // alpha is set to opaque, so 0x123456 becomes 0xFF123456.
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col)
            pixels[static_cast<size_t>(row) * static_cast<size_t>(width) + static_cast<size_t>(col)] =
                0xFF000000u | static_cast<uint32_t>(XGetPixel(image, col, row) & 0xFFFFFF);
    XDestroyImage(image);
    XCloseDisplay(display);
    return true;
}

} // namespace screengrab
