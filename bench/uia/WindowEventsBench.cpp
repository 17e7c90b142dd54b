// Translation of the loop's events into a window's framework events, and showing a full-HD port.
#include "platform/window/NativeWindow.h"
#include "uia/src/Lib.h"
#include "uia/src/Window.h"
#include "uia/src/WindowImplBaseNative.h"
#include "uia/src/draw/Picture.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

using namespace QV::UIA;

namespace
{

// Each benchmark declares this before its window, so the window is destroyed first and the library
// is shut down last.
struct Framework
{
    Framework()
    {
        // Headless unless the caller chose a driver.
        setenv(plat::NativeWindow::kVideoDriverVariable, "offscreen", 0);
        ok = Lib::init(Lib::getCompiledVersion(), Lib::getCompiledFlavour());
    }
    ~Framework()
    {
        // Shutdown is paired only with an init that succeeded.
        if (ok)
            Lib::deInit();
    }
    bool ok = false;
};

// Needs a window whose create succeeded, since the implementation pointer is dereferenced
// unchecked. The reference cast throws std::bad_cast if the implementation is of another type.
uint32_t nativeId(const WindowBase& window)
{
    return dynamic_cast<DETAIL::WindowImplBaseNative&>(*window.getImpl()).getNativeWindow().getId();
}

// Counts what arrives and returns true without calling the base class, so StandaloneWindow's own
// handling stays out of the timing.
struct Taker : StandaloneWindow
{
    uint64_t events = 0;
    bool onEvent(uint32_t id, EventData* data) override
    {
        ++events;
        return true;
    }
};

void BM_KeyDownTranslation(benchmark::State& state)
{
    Framework framework;
    Taker window;
    // The window is created only after init succeeded, because the first failed test ends the
    // condition.
    if (!framework.ok || !window.create(WindowBase::CreateData()))
    {
        state.SkipWithError("no window");
        return;
    }
    plat::InputEvent event;
    event.kind = plat::InputEvent::Kind::KeyDown;
    event.windowId = nativeId(window);
    event.scancode = plat::scan::letter('K');
    event.modifiers = plat::eModCtrl;
    for (auto _ : state)
        DETAIL::WindowImplBaseNative::dispatchEvent(event);
    // Items are the framework events received, not the input events sent: two window events for
    // one key press would count as two.
    state.SetItemsProcessed(int64_t(window.events));
}
BENCHMARK(BM_KeyDownTranslation);

void BM_MouseMoveTranslation(benchmark::State& state)
{
    Framework framework;
    Taker window;
    if (!framework.ok || !window.create(WindowBase::CreateData()))
    {
        state.SkipWithError("no window");
        return;
    }
    plat::InputEvent event;
    event.kind = plat::InputEvent::Kind::MouseMotion;
    event.windowId = nativeId(window);
    for (auto _ : state)
    {
        // Runs x through 0 to 255 and wraps (255 + 1 = 256, and 256 & 255 = 0), so each move has a
        // different position from the last.
        event.x = (event.x + 1) & 255;
        DETAIL::WindowImplBaseNative::dispatchEvent(event);
    }
    state.SetItemsProcessed(int64_t(window.events));
}
BENCHMARK(BM_MouseMoveTranslation);

void BM_Present1920x1080(benchmark::State& state)
{
    Framework framework;
    Taker window;
    WindowBase::CreateData data;
    data.setRect(QV::GP::Rect(0, 0, 1920, 1080));
    data.setFlags(data.getFlags() | 0x01 | 0x04);
    if (!framework.ok || !window.create(data))
    {
        state.SkipWithError("no window");
        return;
    }
    auto* impl = static_cast<DETAIL::WindowImplBaseNative*>(window.getImpl());
    // The port is sized and filled once, outside the loop, so that only presentPort is timed.
    impl->getPort().setSize(1920, 1080, false);
    impl->getPort().clear(0xFF336699);
    for (auto _ : state)
        benchmark::DoNotOptimize(impl->presentPort());
    // At four bytes a pixel each pass counts 1920 * 1080 * 4 = 8,294,400 bytes.
    state.SetBytesProcessed(int64_t(state.iterations()) * 1920 * 1080 * 4);
}
BENCHMARK(BM_Present1920x1080)->Unit(benchmark::kMillisecond);

} // namespace
