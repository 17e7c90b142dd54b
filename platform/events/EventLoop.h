// The process's one main loop over SDL2. Input events come from SDL, translated into InputEvent;
// loop timers and posted events are delivered on the thread that runs the loop (the main thread).
#pragma once

#include "platform/events/InputEvent.h"

#include <cstdint>
#include <functional>

namespace plat
{

class EventLoop
{
public:
    // Receives every event the loop takes, posted events included (kind Posted).
    using Handler = std::function<void(const InputEvent&)>;
    using TimerProc = std::function<void(int timerId)>;

    // Starts SDL's event and timer subsystems (the video subsystem is the window layer's) and
    // registers the posted-event type. Main thread; counted, so nested users share one loop.
    static bool init();
    static void deInit();
    static bool isInitialised();

    static void setHandler(Handler handler);

    // Any thread. Pushes a Posted event carrying the three words; false when SDL's queue is full or
    // the loop is not started (nothing is posted then).
    static bool post(uint32_t code, uint32_t value, const void* marker);
    // Unpacks a posted event; false for every other event.
    static bool readPosted(const InputEvent& event, uint32_t& code, uint32_t& value, const void*& marker);
    // Queues an event as the window system would send it (the desktop's part, for tests and
    // benchmarks); the text is copied. Any thread; false when the queue refuses it. Posted events go
    // through post().
    static bool push(const InputEvent& event);

    // The modifier keys held (eMod...) as the key events delivered so far left them, so that an
    // event handled late still sees the modifiers held when it was made; main thread.
    static uint16_t modifierState();
    // Replaces the recorded modifier state (a desktop's synthetic input, tests); main thread.
    static void setModifierState(uint16_t modifiers);
    // Whether any mouse button is held as the button events delivered so far left it; main thread.
    static bool mouseButtonHeld();

    // Loop timers, main thread: the first firing after firstMs, then every periodMs (fixed rate, so
    // a late firing does not shift the later ones). A timer may add or remove timers, itself too.
    static int addTimer(int firstMs, int periodMs, TimerProc proc);
    static void removeTimer(int timerId);

    // Runs until quit() is called (from any thread). Returns at once when quit() came earlier and
    // clears the request on return, so the loop can run again.
    static void run();
    // Delivers the due timers and every event already waiting, then, while none came, waits at most
    // timeoutMs for one (0: not at all). Returns whether anything was delivered.
    static bool runOnce(int timeoutMs);
    static void quit();
    static bool quitRequested();

private:
    static bool fireDueTimers();
    static int msToNextTimer();
};

} // namespace plat
