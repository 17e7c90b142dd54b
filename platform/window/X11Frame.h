// What the window manager does to a top-level X11 window: the frame it puts around it
// (_NET_FRAME_EXTENTS), where the window really lies on the screen, and whether the window still
// exists (another program may destroy it). Main thread only; the display is SDL's connection.
#pragma once

namespace plat::x11frame
{

struct Extents
{
    int left = 0, right = 0, top = 0, bottom = 0;
    bool any() const { return left != 0 || right != 0 || top != 0 || bottom != 0; }
};

// The frame as the window manager last announced it. False when it announced none (no window
// manager, or the window was never mapped and none was asked for).
bool read(void* display, unsigned long window, Extents& extents);

// The frame a window manager will put around the window once it is mapped: asked for with
// _NET_REQUEST_FRAME_EXTENTS and waited for a short bounded time. False without a window manager
// or when it does not answer in time.
bool request(void* display, unsigned long window, Extents& extents);

// The window's content origin in root coordinates, as the server has it now.
bool origin(void* display, unsigned long window, int& x, int& y);

// False once the window is gone from the server (destroyed by another program).
bool exists(void* display, unsigned long window);

} // namespace plat::x11frame
