// One top-level window of the desktop: an SDL window with a renderer that shows a 32-bit pixel
// buffer (0xAARRGGBB words, rows top-down) through a streaming texture. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace plat
{

class NativeWindow
{
public:
    enum : uint32_t
    {
        eResizable = 0x01,
        eBorderless = 0x02,
        eUtility = 0x04, // a floating tool window (kept above its application's windows)
        eAlwaysOnTop = 0x08,
        eFullScreen = 0x10, // covers the display at the display's mode
    };

    // The border the window manager puts around the content (_NET_FRAME_EXTENTS): asked of the
    // window manager before the window is first shown; zero where it reports none.
    struct Borders
    {
        int top = 0, left = 0, bottom = 0, right = 0;
    };

    // The environment variable that picks the video driver ("x11", "offscreen", "dummy").
    static constexpr const char* kVideoDriverVariable = "SDL_VIDEODRIVER";

    // Starts and stops SDL's video subsystem (counted). The last window-close request never
    // quits the program by itself: closing is the window owner's protocol.
    static bool initVideo();
    static void deInitVideo();
    static bool isVideoInitialised();
    // The running video driver's name ("x11", "offscreen" ...); "" while video does not run.
    static const char* videoDriver();

    NativeWindow() = default;
    ~NativeWindow();
    NativeWindow(const NativeWindow&) = delete;
    NativeWindow& operator=(const NativeWindow&) = delete;

    // Creates the window hidden, with its content at (x, y) of size w by h. False (logged) when
    // SDL cannot make the window or a renderer for it.
    bool create(const char* title, int x, int y, int w, int h, uint32_t flags);
    void destroy();
    bool exists() const { return m_pWindow != nullptr; }
    // SDL's window id, which its events carry; 0 without a window.
    uint32_t getId() const;
    SDL_Window* getHandle() const { return m_pWindow; }

    void setTitle(const char* utf8);
    // "" without a window.
    const char* getTitle() const;
    void show(bool show);
    bool isVisible() const;
    void raise();
    // Whether the window has the keyboard focus, as the events taken so far tell.
    bool hasKeyFocus() const;
    void minimize();
    void restore();
    bool isMinimized() const;
    // The level flags (eUtility, eAlwaysOnTop) the window has now.
    uint32_t getLevelFlags() const;
    // Makes this window modal for `parent`: kept above it while the parent takes no input.
    void setModalFor(const NativeWindow& parent);

    // Content area in screen coordinates.
    void getContentRect(int& x, int& y, int& w, int& h) const;
    void setContentPosition(int x, int y);
    void setContentSize(int w, int h);
    void setMinimumSize(int w, int h);
    void setMaximumSize(int w, int h);
    void getMinimumSize(int& w, int& h) const;
    Borders getBorders() const;
    // The usable bounds of the display that shows most of the window (or the first display).
    static bool getDisplayBounds(int& x, int& y, int& w, int& h);
    // The usable area of every display (x, y, w, h each); empty without video and under the
    // headless drivers, whose display no one sees.
    struct Area
    {
        int x, y, w, h;
    };
    static std::vector<Area> getDisplayAreas();
    // Full screen on the window's display, or back to the window (and the desktop's own mode).
    // A width and height switch the display to its mode nearest that size while the window is full
    // screen; none (0) keep the desktop's resolution. The size the window covers in full screen
    // comes back, (0, 0) when it could not go full screen.
    struct Size
    {
        int w = 0, h = 0;
    };
    Size setFullScreen(bool on, int width = 0, int height = 0);
    bool isFullScreen() const;

    // Shows the pixels, stretched to the content area when the sizes differ. False when the
    // window has no renderer or SDL refuses.
    bool present(const uint32_t* pixels, int width, int height);
    // Renders the pixels as present does and reads back what the renderer drew, into
    // `out` (width * height words); for tests and screenshots.
    bool renderAndReadBack(const uint32_t* pixels, int width, int height, uint32_t* out);

    // The character the current keyboard layout puts on a key position (scan::...): lower case for
    // letters, 0 when none. Needs the video system.
    static int32_t layoutCharacter(int scancode);

    // Mouse capture: the window keeps the mouse events while a button is held outside it.
    bool setMouseCapture(bool capture);
    void setKeyFocus();

private:
    // The window while its display is there; null without one or after the display went away.
    SDL_Window* live() const;
    // False once another program destroyed the window on the server.
    bool stillThere() const;
    bool render(const uint32_t* pixels, int width, int height);

    SDL_Window* m_pWindow = nullptr;
    SDL_Renderer* m_pRenderer = nullptr;
    SDL_Texture* m_pTexture = nullptr;
    int m_iTextureWidth = 0;
    int m_iTextureHeight = 0;
    // The content area as last read from the display.
    mutable Area m_lastContent{0, 0, 0, 0};
    // The frame as last seen outside full screen.
    mutable Borders m_lastFrame;
    // A move asked for and not reported by the server yet: where the content goes, and the
    // position SDL was handed for it.
    mutable bool m_bPendingPosition = false;
    Area m_pendingPosition{0, 0, 0, 0};
    Area m_sdlPosition{0, 0, 0, 0};
    // The window was destroyed by another program.
    bool m_bGone = false;
    // The smallest content size the window keeps outside full screen; while full screen lasts the
    // window has none, as a mode may be smaller (800x600 below a skin's minimum).
    Size m_minimum;
};

} // namespace plat
