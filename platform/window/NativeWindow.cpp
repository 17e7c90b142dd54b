#include "platform/window/NativeWindow.h"

#include "platform/window/DisplayLoss.h"
#include "platform/window/X11Frame.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace plat
{

namespace
{
int s_videoCount = 0;
// Some window was destroyed by another program: SDL would wait for its unmapping at its teardown.
bool s_windowLost = false;

// Once the display is gone SDL must not be asked anything about it: its calls would wait for
// answers that never come (showing a window waits for the server to map it).
bool displayGone()
{
    return DisplayLoss::happened();
}

// The connection under an X11 window gets the exit handler that lets its calls return after a loss.
void registerConnectionOf(SDL_Window* window)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11)
        DisplayLoss::registerConnection(info.info.x11.display);
}

// The X11 connection and window under an SDL window; false under other drivers.
bool x11Of(SDL_Window* window, void*& display, unsigned long& xwindow)
{
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (window == nullptr || SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
        return false;
    display = info.info.x11.display;
    xwindow = info.info.x11.window;
    return true;
}

// Whether the renderer just made draws through OpenGL in software (Mesa's llvmpipe, softpipe or
// swrast, as on a machine without a working GPU driver or under Xvfb): every frame it would upload
// the whole picture as a texture and rasterise it again on the processor's cores.
bool softwareRasterizer(SDL_Renderer* renderer)
{
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(renderer, &info) != 0 || info.name == nullptr || std::strncmp(info.name, "opengl", 6) != 0 ||
        SDL_GL_GetCurrentContext() == nullptr)
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    constexpr unsigned kGlRenderer = 0x1F01;
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const auto* name = getString != nullptr ? reinterpret_cast<const char*>(getString(kGlRenderer)) : nullptr;
    if (name == nullptr)
        return false;
    for (const char* software : {"llvmpipe", "softpipe", "Software Rasterizer", "swrast"})
        if (std::strstr(name, software) != nullptr)
            return true;
    return false;
}

// Whether the next window should try the accelerated renderer: not once one turned out to draw in
// software, which the same display's next window would too.
bool s_tryAccelerated = true;

// The smallest (or, with maximum, the largest) size the user may give the window.
void applySizeLimit(SDL_Window* window, bool maximum, int w, int h)
{
    if (maximum)
        SDL_SetWindowMaximumSize(window, w, h);
    else
        SDL_SetWindowMinimumSize(window, w, h);
}

} // namespace

bool NativeWindow::initVideo()
{
    if (s_videoCount++ > 0)
        return true;
    // A close request of the last window is the window's own business (its close protocol);
    // SDL must not turn it into a quit request of the whole program.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        std::fprintf(stderr, "window: SDL video start failed: %s\n", SDL_GetError());
        s_videoCount = 0;
        return false;
    }
    return true;
}

void NativeWindow::deInitVideo()
{
    if (s_videoCount == 0 || --s_videoCount > 0)
        return;
    // Without the display the driver's teardown would only talk to a server that is gone; the
    // process ends next.
    if (displayGone() || s_windowLost)
        return;
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    DisplayLoss::forgetConnections();
}

bool NativeWindow::isVideoInitialised()
{
    return s_videoCount > 0;
}

const char* NativeWindow::videoDriver()
{
    const char* name = s_videoCount > 0 ? SDL_GetCurrentVideoDriver() : nullptr;
    return name ? name : "";
}

NativeWindow::~NativeWindow()
{
    destroy();
}

bool NativeWindow::create(const char* title, int x, int y, int w, int h, uint32_t flags)
{
    destroy();
    if (displayGone())
        return false;
    uint32_t sdlFlags = SDL_WINDOW_HIDDEN | SDL_WINDOW_ALLOW_HIGHDPI;
    if (flags & eResizable)
        sdlFlags |= SDL_WINDOW_RESIZABLE;
    if (flags & eBorderless)
        sdlFlags |= SDL_WINDOW_BORDERLESS;
    if (flags & eUtility)
        sdlFlags |= SDL_WINDOW_UTILITY;
    if (flags & eAlwaysOnTop)
        sdlFlags |= SDL_WINDOW_ALWAYS_ON_TOP;
    if (flags & eFullScreen)
        sdlFlags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    m_pWindow = SDL_CreateWindow(title ? title : "", x, y, std::max(w, 1), std::max(h, 1), sdlFlags);
    if (m_pWindow == nullptr)
    {
        std::fprintf(stderr, "window: SDL could not create a window: %s\n", SDL_GetError());
        return false;
    }
    registerConnectionOf(m_pWindow);
    // Headless drivers have no display to accelerate: the software renderer spares them a GL
    // stack and its start-up.
    const char* driver = SDL_GetCurrentVideoDriver();
    bool headless =
        driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    if (!headless && s_tryAccelerated)
    {
        m_pRenderer = SDL_CreateRenderer(m_pWindow, -1, SDL_RENDERER_ACCELERATED);
        if (m_pRenderer != nullptr && softwareRasterizer(m_pRenderer))
        {
            // The window's own surface shows the changed areas through the X server's shared
            // memory instead: no texture, no rasteriser threads.
            SDL_DestroyRenderer(m_pRenderer);
            m_pRenderer = nullptr;
            s_tryAccelerated = false;
        }
    }
    if (m_pRenderer == nullptr)
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (m_pRenderer == nullptr && headless)
        m_pRenderer = SDL_CreateRenderer(m_pWindow, -1, SDL_RENDERER_SOFTWARE);
    if (m_pRenderer == nullptr && SDL_GetWindowSurface(m_pWindow) == nullptr)
    {
        std::fprintf(stderr, "window: SDL could not create a renderer or a window surface: %s\n", SDL_GetError());
        destroy();
        return false;
    }
    m_bSurfaceComplete = false;
    return true;
}

void NativeWindow::destroy()
{
    if (displayGone())
    {
        // The objects are left to the process's end: freeing them would talk to the server.
        m_pTexture = nullptr;
        m_pRenderer = nullptr;
        m_pWindow = nullptr;
    }
    // A window another program destroyed is left to the process's end: SDL hides a window before
    // freeing it, and would wait for the server to unmap a window it no longer has.
    if (m_pWindow != nullptr && (m_bGone || !stillThere()))
    {
        s_windowLost = true;
        m_pTexture = nullptr;
        m_pRenderer = nullptr;
        m_pWindow = nullptr;
    }
    if (m_pTexture != nullptr)
        SDL_DestroyTexture(m_pTexture);
    if (m_pRenderer != nullptr)
        SDL_DestroyRenderer(m_pRenderer);
    if (m_pWindow != nullptr)
        SDL_DestroyWindow(m_pWindow);
    m_pTexture = nullptr;
    m_pRenderer = nullptr;
    m_pWindow = nullptr;
    m_iTextureWidth = m_iTextureHeight = 0;
    m_pLastSurface = nullptr;
    m_bSurfaceComplete = false;
    m_lastContent = {};
    m_lastFrame = {};
    m_bPendingPosition = false;
    m_bGone = false;
}

bool NativeWindow::stillThere() const
{
    void* display = nullptr;
    unsigned long xwindow = 0;
    if (m_pWindow == nullptr || !x11Of(m_pWindow, display, xwindow))
        return m_pWindow != nullptr;
    return x11frame::exists(display, xwindow);
}

SDL_Window* NativeWindow::live() const
{
    return displayGone() ? nullptr : m_pWindow;
}

uint32_t NativeWindow::getId() const
{
    return live() ? SDL_GetWindowID(m_pWindow) : 0;
}

void NativeWindow::setTitle(const char* utf8)
{
    if (live())
        SDL_SetWindowTitle(m_pWindow, utf8 ? utf8 : "");
}

const char* NativeWindow::getTitle() const
{
    return live() ? SDL_GetWindowTitle(m_pWindow) : "";
}

void NativeWindow::show(bool show)
{
    if (live() == nullptr || m_bGone)
        return;
    if (!show && !stillThere())
    {
        m_bGone = true;
        return;
    }
    if (show)
        SDL_ShowWindow(m_pWindow);
    else
        SDL_HideWindow(m_pWindow);
}

bool NativeWindow::isVisible() const
{
    return live() && (SDL_GetWindowFlags(m_pWindow) & SDL_WINDOW_SHOWN) != 0;
}

void NativeWindow::raise()
{
    if (live())
        SDL_RaiseWindow(m_pWindow);
}

bool NativeWindow::hasKeyFocus() const
{
    return live() && SDL_GetKeyboardFocus() == m_pWindow;
}

void NativeWindow::minimize()
{
    if (live())
        SDL_MinimizeWindow(m_pWindow);
}

void NativeWindow::restore()
{
    if (live())
        SDL_RestoreWindow(m_pWindow);
}

bool NativeWindow::isMinimized() const
{
    return live() && (SDL_GetWindowFlags(m_pWindow) & SDL_WINDOW_MINIMIZED) != 0;
}

uint32_t NativeWindow::getLevelFlags() const
{
    if (live() == nullptr)
        return 0;
    const uint32_t flags = SDL_GetWindowFlags(m_pWindow);
    return ((flags & SDL_WINDOW_UTILITY) ? eUtility : 0) | ((flags & SDL_WINDOW_ALWAYS_ON_TOP) ? eAlwaysOnTop : 0);
}

void NativeWindow::setModalFor(const NativeWindow& parent)
{
    if (live() && parent.m_pWindow)
        SDL_SetWindowModalFor(m_pWindow, parent.m_pWindow);
}

void NativeWindow::getContentRect(int& x, int& y, int& w, int& h) const
{
    x = y = w = h = 0;
    if (displayGone())
    {
        // As last seen: the program stores its windows' places at quit, also after the display went.
        x = m_lastContent.x;
        y = m_lastContent.y;
        w = m_lastContent.w;
        h = m_lastContent.h;
        return;
    }
    if (m_pWindow == nullptr)
        return;
    SDL_GetWindowPosition(m_pWindow, &x, &y);
    SDL_GetWindowSize(m_pWindow, &w, &h);
    // Until the server reports the move, SDL holds the position it was handed, which is offset by
    // the frame it did not know of: the content's place is the one asked for.
    if (m_bPendingPosition)
    {
        if (x == m_sdlPosition.x && y == m_sdlPosition.y)
        {
            x = m_pendingPosition.x;
            y = m_pendingPosition.y;
        }
        else
            m_bPendingPosition = false;
    }
    m_lastContent = {x, y, w, h};
}

void NativeWindow::setContentPosition(int x, int y)
{
    if (!live())
        return;
    // The window manager places the frame's corner where the window asks to be; SDL takes off the
    // frame as far as it has seen it. What it has not seen yet (a window not mapped yet, a frame
    // back after full screen) is taken off here, so the content lands at (x, y).
    const Borders frame = getBorders();
    int sdlTop = 0, sdlLeft = 0, sdlBottom = 0, sdlRight = 0;
    if (SDL_GetWindowBordersSize(m_pWindow, &sdlTop, &sdlLeft, &sdlBottom, &sdlRight) != 0)
        sdlTop = sdlLeft = 0;
    const int askX = x - frame.left + sdlLeft;
    const int askY = y - frame.top + sdlTop;
    SDL_SetWindowPosition(m_pWindow, askX, askY);
    m_bPendingPosition = askX != x || askY != y;
    m_pendingPosition = {x, y, 0, 0};
    m_sdlPosition = {askX, askY, 0, 0};
}

void NativeWindow::setContentSize(int w, int h)
{
    if (live())
        SDL_SetWindowSize(m_pWindow, std::max(w, 1), std::max(h, 1));
}

void NativeWindow::setMinimumSize(int w, int h)
{
    m_minimum = {std::max(w, 1), std::max(h, 1)};
    if (live() && !isFullScreen())
        applySizeLimit(m_pWindow, false, m_minimum.w, m_minimum.h);
}

void NativeWindow::setMaximumSize(int w, int h)
{
    if (live())
        applySizeLimit(m_pWindow, true, std::max(w, 1), std::max(h, 1));
}


NativeWindow::Borders NativeWindow::getBorders() const
{
    Borders b;
    if (!live() || m_bGone)
        return b;
    void* display = nullptr;
    unsigned long xwindow = 0;
    if (!x11Of(m_pWindow, display, xwindow))
    {
        if (SDL_GetWindowBordersSize(m_pWindow, &b.top, &b.left, &b.bottom, &b.right) != 0)
            b = Borders{};
        return b;
    }
    // A window without decoration gets no frame: nothing to ask the window manager.
    if ((SDL_GetWindowFlags(m_pWindow) & SDL_WINDOW_BORDERLESS) != 0)
        return b;
    const bool fullScreen = isFullScreen();
    x11frame::Extents e;
    // A window not mapped yet has no frame until the window manager is asked what it will be.
    const bool known = x11frame::read(display, xwindow, e) || (!fullScreen && x11frame::request(display, xwindow, e));
    if (known && e.any())
    {
        if (!fullScreen)
            m_lastFrame = {e.top, e.left, e.bottom, e.right};
        return {e.top, e.left, e.bottom, e.right};
    }
    // A frame announced as none right after full screen ends is the full screen's: the window
    // manager puts the frame back a moment later.
    return fullScreen ? b : m_lastFrame;
}

void NativeWindow::getMinimumSize(int& w, int& h) const
{
    w = h = 0;
    if (live())
    {
        w = m_minimum.w;
        h = m_minimum.h;
    }
}

int32_t NativeWindow::layoutCharacter(int scancode)
{
    if (displayGone())
        return 0;
    return int32_t(SDL_GetKeyFromScancode(SDL_Scancode(scancode)));
}

bool NativeWindow::getDisplayBounds(int& x, int& y, int& w, int& h)
{
    SDL_Rect r;
    if (displayGone())
        return false;
    if (SDL_GetDisplayUsableBounds(0, &r) != 0 && SDL_GetDisplayBounds(0, &r) != 0)
        return false;
    x = r.x;
    y = r.y;
    w = r.w;
    h = r.h;
    return true;
}

std::vector<NativeWindow::Area> NativeWindow::getDisplayAreas()
{
    std::vector<Area> areas;
    // The headless drivers' display is a stand-in of a fixed size that no one looks at: they
    // report no screens, so no window is fitted to it.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
        return areas;
    const int count = displayGone() ? 0 : SDL_GetNumVideoDisplays();
    for (int i = 0; i < count; ++i)
    {
        SDL_Rect r;
        if (SDL_GetDisplayUsableBounds(i, &r) == 0 || SDL_GetDisplayBounds(i, &r) == 0)
            if (r.w > 0 && r.h > 0)
                areas.push_back({r.x, r.y, r.w, r.h});
    }
    return areas;
}

NativeWindow::Size NativeWindow::setFullScreen(bool on, int width, int height)
{
    if (live() == nullptr || m_bGone)
        return {};
    if (!on)
    {
        // Leaving a mode of its own gives the display its desktop mode back (SDL restores it).
        SDL_SetWindowFullscreen(m_pWindow, 0);
        if (m_minimum.w > 0 && m_minimum.h > 0)
            applySizeLimit(m_pWindow, false, m_minimum.w, m_minimum.h);
        return {};
    }
    // A window manager keeps a window no smaller than its minimum, so a mode below it would show
    // only part of the window, the way back out of the screen.
    applySizeLimit(m_pWindow, false, 1, 1);
    uint32_t flag = SDL_WINDOW_FULLSCREEN_DESKTOP;
    const int display = std::max(SDL_GetWindowDisplayIndex(m_pWindow), 0);
    SDL_DisplayMode wanted{}, mode{};
    wanted.w = width;
    wanted.h = height;
    if (width > 0 && height > 0 && SDL_GetClosestDisplayMode(display, &wanted, &mode) != nullptr &&
        SDL_SetWindowDisplayMode(m_pWindow, &mode) == 0)
        flag = SDL_WINDOW_FULLSCREEN;
    else if (width > 0 && height > 0)
        std::fprintf(stderr, "window: the display has no mode near %dx%d; full screen keeps the desktop's\n", width,
                     height);
    if (SDL_SetWindowFullscreen(m_pWindow, flag) != 0 &&
        (flag == SDL_WINDOW_FULLSCREEN_DESKTOP || SDL_SetWindowFullscreen(m_pWindow, SDL_WINDOW_FULLSCREEN_DESKTOP) != 0))
    {
        std::fprintf(stderr, "window: SDL could not go full screen: %s\n", SDL_GetError());
        if (m_minimum.w > 0 && m_minimum.h > 0)
            applySizeLimit(m_pWindow, false, m_minimum.w, m_minimum.h);
        return {};
    }
    Size size;
    SDL_DisplayMode current{};
    if ((SDL_GetWindowFlags(m_pWindow) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN &&
        SDL_GetWindowDisplayMode(m_pWindow, &current) == 0)
        size = {current.w, current.h};
    else if (SDL_Rect bounds; SDL_GetDisplayBounds(display, &bounds) == 0)
        size = {bounds.w, bounds.h};
    return size;
}

bool NativeWindow::isFullScreen() const
{
    // Either kind: the desktop's resolution or a mode of the window's own.
    return live() != nullptr && (SDL_GetWindowFlags(m_pWindow) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool NativeWindow::presentOnSurface(const uint32_t* pixels, int width, int height, const std::vector<Area>* changed)
{
    SDL_Surface* surface = SDL_GetWindowSurface(m_pWindow);
    if (surface == nullptr)
        return false;
    // A surface made anew (the first, or after a resize) holds nothing yet: it takes every pixel.
    if (surface != m_pLastSurface || surface->w != m_lastSurfaceSize.w || surface->h != m_lastSurfaceSize.h)
        m_bSurfaceComplete = false;
    m_pLastSurface = surface;
    m_lastSurfaceSize = {surface->w, surface->h};
    const bool sameWords = surface->format->format == SDL_PIXELFORMAT_ARGB8888 ||
                           surface->format->format == SDL_PIXELFORMAT_RGB888;
    if (changed != nullptr && m_bSurfaceComplete && sameWords && surface->w == width && surface->h == height)
    {
        std::vector<SDL_Rect> rects;
        rects.reserve(changed->size());
        for (const Area& area : *changed)
        {
            const int left = std::max(area.x, 0), top = std::max(area.y, 0);
            const int right = std::min(area.x + area.w, width), bottom = std::min(area.y + area.h, height);
            if (left >= right || top >= bottom)
                continue;
            const size_t bytes = size_t(right - left) * 4;
            for (int y = top; y < bottom; ++y)
                std::memcpy(static_cast<uint8_t*>(surface->pixels) + ptrdiff_t(y) * surface->pitch + left * 4,
                            pixels + ptrdiff_t(y) * width + left, bytes);
            rects.push_back({left, top, right - left, bottom - top});
        }
        return rects.empty() || SDL_UpdateWindowSurfaceRects(m_pWindow, rects.data(), int(rects.size())) == 0;
    }
    SDL_Surface* picture = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(pixels), width, height, 32,
                                                              width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (picture == nullptr)
        return false;
    SDL_SetSurfaceBlendMode(picture, SDL_BLENDMODE_NONE);
    const bool drawn = (surface->w == width && surface->h == height ? SDL_BlitSurface(picture, nullptr, surface, nullptr)
                                                                    : SDL_BlitScaled(picture, nullptr, surface, nullptr)) == 0;
    SDL_FreeSurface(picture);
    m_bSurfaceComplete = drawn;
    return drawn && SDL_UpdateWindowSurface(m_pWindow) == 0;
}

bool NativeWindow::render(const uint32_t* pixels, int width, int height, const std::vector<Area>* changed)
{
    if (m_pRenderer == nullptr || displayGone() || pixels == nullptr || width <= 0 || height <= 0)
        return false;
    if (m_pTexture != nullptr && changed != nullptr && width == m_iTextureWidth && height == m_iTextureHeight)
    {
        // The texture keeps what it showed: only the changed areas are uploaded.
        for (const Area& area : *changed)
        {
            const int left = std::max(area.x, 0), top = std::max(area.y, 0);
            const int right = std::min(area.x + area.w, width), bottom = std::min(area.y + area.h, height);
            if (left >= right || top >= bottom)
                continue;
            const SDL_Rect rect{left, top, right - left, bottom - top};
            if (SDL_UpdateTexture(m_pTexture, &rect, pixels + ptrdiff_t(top) * width + left, width * 4) != 0)
                return false;
        }
        SDL_RenderClear(m_pRenderer);
        return SDL_RenderCopy(m_pRenderer, m_pTexture, nullptr, nullptr) == 0;
    }
    if (m_pTexture == nullptr || width != m_iTextureWidth || height != m_iTextureHeight)
    {
        if (m_pTexture != nullptr)
            SDL_DestroyTexture(m_pTexture);
        // ARGB8888 is the picture's own word layout (0xAARRGGBB), so no conversion happens.
        m_pTexture = SDL_CreateTexture(m_pRenderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                       width, height);
        if (m_pTexture == nullptr)
        {
            m_iTextureWidth = m_iTextureHeight = 0;
            std::fprintf(stderr, "window: SDL could not create a %dx%d texture: %s\n", width, height,
                         SDL_GetError());
            return false;
        }
        // Pictures carry alpha for compositing inside the framework; the window shows them opaque.
        SDL_SetTextureBlendMode(m_pTexture, SDL_BLENDMODE_NONE);
        m_iTextureWidth = width;
        m_iTextureHeight = height;
    }
    if (SDL_UpdateTexture(m_pTexture, nullptr, pixels, width * 4) != 0)
        return false;
    SDL_RenderClear(m_pRenderer);
    return SDL_RenderCopy(m_pRenderer, m_pTexture, nullptr, nullptr) == 0;
}

bool NativeWindow::present(const uint32_t* pixels, int width, int height, const std::vector<Area>* changed)
{
    if (m_pRenderer == nullptr)
        return m_pWindow != nullptr && !displayGone() && pixels != nullptr && width > 0 && height > 0 &&
               presentOnSurface(pixels, width, height, changed);
    if (!render(pixels, width, height, changed))
        return false;
    SDL_RenderPresent(m_pRenderer);
    return true;
}

bool NativeWindow::renderAndReadBack(const uint32_t* pixels, int width, int height, uint32_t* out)
{
    if (m_pRenderer == nullptr)
    {
        if (!present(pixels, width, height))
            return false;
        SDL_Surface* surface = SDL_GetWindowSurface(m_pWindow);
        return surface != nullptr && surface->w == width && surface->h == height &&
               SDL_ConvertPixels(width, height, surface->format->format, surface->pixels, surface->pitch,
                                 SDL_PIXELFORMAT_ARGB8888, out, width * 4) == 0;
    }
    if (!render(pixels, width, height))
        return false;
    SDL_Rect area{0, 0, width, height};
    bool ok = SDL_RenderReadPixels(m_pRenderer, &area, SDL_PIXELFORMAT_ARGB8888, out, width * 4) == 0;
    SDL_RenderPresent(m_pRenderer);
    return ok;
}

bool NativeWindow::setMouseCapture(bool capture)
{
    return !displayGone() && SDL_CaptureMouse(capture ? SDL_TRUE : SDL_FALSE) == 0;
}

void NativeWindow::setKeyFocus()
{
    if (live())
        SDL_SetWindowInputFocus(m_pWindow);
}

} // namespace plat
