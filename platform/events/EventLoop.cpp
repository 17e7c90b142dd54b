/*
 * Moves events from SDL's queue to a single handler and fires timers in between. run() and
 * runOnce() hand each SDL event to deliver(), which translates it, records the modifiers and
 * buttons it leaves held, calls the handler and then frees the name of a dropped item. push() goes
 * the other way and shares its lookup tables with translate(). init() must come first, since the
 * posted event type and the timer list exist only between it and the last deInit(). Other threads
 * reach the loop through SDL's queue and the atomic variables.
 */
#include "platform/events/EventLoop.h"

#include "platform/events/DoubleClick.h"
#include "platform/events/SdlMessageBox.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace plat
{

namespace
{
// Calls of init() not yet matched by deInit(): SDL is started on the step from 0 to 1 and stopped
// on the step back to 0.
int s_initCount = 0;
// The first of two consecutive SDL event types: this one for post(), the next one up for the
// wake-up of quit(). 0 means the loop is not started.
std::atomic<uint32_t> s_postedType{0};
std::atomic<bool> s_quit{false};
EventLoop::Handler s_handler;
// Counts on across deInit() and init(), so an old id does not name a new timer. Starts at 1
// because addTimer() returns 0 for a refusal.
int s_nextTimerId = 1;
// The modifiers as the key events delivered so far left them. SDL's own state runs ahead: it
// follows every event SDL has read from the window system, also those still queued behind the
// one being delivered, so a click taken late would see the release of the shift it was made with.
uint16_t s_modifiers = 0;
// The mouse buttons (SDL_BUTTON masks) as the button events delivered so far left them, for the
// same reason: a move taken late must not see the press of the next click, which would make it
// a drag of the last.
uint32_t s_buttons = 0;

struct TimerSlot
{
    int id;
    std::chrono::steady_clock::time_point due;
    std::chrono::steady_clock::duration period;
    EventLoop::TimerProc proc;
};
// Main thread only; fired by id so that a timer procedure may change the list.
std::vector<TimerSlot>* s_pTimers = nullptr;

// Our key positions are SDL's scan codes (both are the USB usages).
static_assert(scan::eA == SDL_SCANCODE_A && scan::eDigit1 == SDL_SCANCODE_1 && scan::eDigit0 == SDL_SCANCODE_0);
// translate() and push() convert key positions by a plain cast, with no table between, so a
// difference in numbering has to stop the build.
static_assert(scan::eReturn == SDL_SCANCODE_RETURN && scan::eEscape == SDL_SCANCODE_ESCAPE &&
              scan::eBackspace == SDL_SCANCODE_BACKSPACE && scan::eTab == SDL_SCANCODE_TAB &&
              scan::eSpace == SDL_SCANCODE_SPACE && scan::eMinus == SDL_SCANCODE_MINUS &&
              scan::eEquals == SDL_SCANCODE_EQUALS && scan::eLeftBracket == SDL_SCANCODE_LEFTBRACKET &&
              scan::eRightBracket == SDL_SCANCODE_RIGHTBRACKET && scan::eBackslash == SDL_SCANCODE_BACKSLASH &&
              scan::eSemicolon == SDL_SCANCODE_SEMICOLON && scan::eApostrophe == SDL_SCANCODE_APOSTROPHE &&
              scan::eGrave == SDL_SCANCODE_GRAVE && scan::eComma == SDL_SCANCODE_COMMA &&
              scan::ePeriod == SDL_SCANCODE_PERIOD && scan::eSlash == SDL_SCANCODE_SLASH &&
              scan::eCapsLock == SDL_SCANCODE_CAPSLOCK && scan::eF1 == SDL_SCANCODE_F1 &&
              scan::function(12) == SDL_SCANCODE_F12 && scan::eHome == SDL_SCANCODE_HOME &&
              scan::ePageUp == SDL_SCANCODE_PAGEUP && scan::eDelete == SDL_SCANCODE_DELETE &&
              scan::eEnd == SDL_SCANCODE_END && scan::ePageDown == SDL_SCANCODE_PAGEDOWN &&
              scan::eRight == SDL_SCANCODE_RIGHT && scan::eLeft == SDL_SCANCODE_LEFT &&
              scan::eDown == SDL_SCANCODE_DOWN && scan::eUp == SDL_SCANCODE_UP &&
              scan::eNumLockClear == SDL_SCANCODE_NUMLOCKCLEAR && scan::eKeypadDivide == SDL_SCANCODE_KP_DIVIDE &&
              scan::eKeypadMultiply == SDL_SCANCODE_KP_MULTIPLY && scan::eKeypadMinus == SDL_SCANCODE_KP_MINUS &&
              scan::eKeypadPlus == SDL_SCANCODE_KP_PLUS && scan::eKeypadEnter == SDL_SCANCODE_KP_ENTER &&
              scan::eKeypad1 == SDL_SCANCODE_KP_1 && scan::eKeypad0 == SDL_SCANCODE_KP_0 &&
              scan::eKeypadPeriod == SDL_SCANCODE_KP_PERIOD && scan::eKeypadEquals == SDL_SCANCODE_KP_EQUALS &&
              scan::eCount == SDL_NUM_SCANCODES);
static_assert(eButtonLeft == SDL_BUTTON_LEFT && eButtonMiddle == SDL_BUTTON_MIDDLE &&
              eButtonRight == SDL_BUTTON_RIGHT);

// Folds SDL's left and right bits into one: either shift key, or both, gives eModShift. The lock
// keys' bits are dropped.
uint16_t fromKeymod(uint16_t mod)
{
    uint16_t modifiers = 0;
    if (mod & KMOD_SHIFT)
        modifiers |= eModShift;
    if (mod & KMOD_CTRL)
        modifiers |= eModCtrl;
    if (mod & KMOD_ALT)
        modifiers |= eModAlt;
    if (mod & KMOD_GUI)
        modifiers |= eModGui;
    return modifiers;
}

// Picks the left key for each modifier, since ours carry no side; fromKeymod() of the result gives
// the same modifiers back.
uint16_t toKeymod(uint16_t modifiers)
{
    uint16_t mod = KMOD_NONE;
    if (modifiers & eModShift)
        mod |= KMOD_LSHIFT;
    if (modifiers & eModCtrl)
        mod |= KMOD_LCTRL;
    if (modifiers & eModAlt)
        mod |= KMOD_LALT;
    if (modifiers & eModGui)
        mod |= KMOD_LGUI;
    return mod;
}

struct NamedKeyCode
{
    NamedKey key;
    SDL_Keycode code;
};
// Read in both directions, by namedKey() and keycodeOf(). Each key and each code stands in one
// row, so a named key sent with push() comes out of translate() unchanged.
constexpr NamedKeyCode c_namedKeys[] = {
    {NamedKey::Return, SDLK_RETURN}, {NamedKey::KeypadEnter, SDLK_KP_ENTER}, {NamedKey::Backspace, SDLK_BACKSPACE},
    {NamedKey::Tab, SDLK_TAB},       {NamedKey::Escape, SDLK_ESCAPE},        {NamedKey::Delete, SDLK_DELETE},
    {NamedKey::Left, SDLK_LEFT},     {NamedKey::Right, SDLK_RIGHT},          {NamedKey::Up, SDLK_UP},
    {NamedKey::Down, SDLK_DOWN},     {NamedKey::Home, SDLK_HOME},            {NamedKey::End, SDLK_END},
    {NamedKey::PageUp, SDLK_PAGEUP}, {NamedKey::PageDown, SDLK_PAGEDOWN},
};

NamedKey namedKey(SDL_Keycode code)
{
    for (const NamedKeyCode& row : c_namedKeys)
        if (row.code == code)
            return row.key;
    return NamedKey::None;
}

SDL_Keycode keycodeOf(NamedKey key)
{
    for (const NamedKeyCode& row : c_namedKeys)
        if (row.key == key)
            return row.code;
    return SDLK_UNKNOWN;
}

struct ChangeCode
{
    InputEvent::Change change;
    uint8_t code;
};
constexpr ChangeCode c_changes[] = {
    {InputEvent::Change::Shown, SDL_WINDOWEVENT_SHOWN},
    {InputEvent::Change::Exposed, SDL_WINDOWEVENT_EXPOSED},
    {InputEvent::Change::Restored, SDL_WINDOWEVENT_RESTORED},
    {InputEvent::Change::FocusGained, SDL_WINDOWEVENT_FOCUS_GAINED},
    {InputEvent::Change::FocusLost, SDL_WINDOWEVENT_FOCUS_LOST},
    {InputEvent::Change::SizeChanged, SDL_WINDOWEVENT_SIZE_CHANGED},
    {InputEvent::Change::Enter, SDL_WINDOWEVENT_ENTER},
    {InputEvent::Change::Leave, SDL_WINDOWEVENT_LEAVE},
    {InputEvent::Change::Close, SDL_WINDOWEVENT_CLOSE},
};

// Copies the fields the event type carries and leaves the others at their defaults; a type not
// handled here stays Kind::Other and is still delivered. Text is not copied: in.text points at
// memory the SDL event holds, so that event must outlive the result.
InputEvent translate(const SDL_Event& event)
{
    InputEvent in;
    if (s_postedType != 0 && event.type == s_postedType)
    {
        in.kind = InputEvent::Kind::Posted;
        in.code = uint32_t(event.user.code);
        in.value = uint32_t(reinterpret_cast<uintptr_t>(event.user.data1));
        in.marker = event.user.data2;
        return in;
    }
    switch (event.type)
    {
    case SDL_QUIT:
        in.kind = InputEvent::Kind::Quit;
        break;
    case SDL_WINDOWEVENT:
        in.kind = InputEvent::Kind::Window;
        in.windowId = event.window.windowID;
        for (const ChangeCode& row : c_changes)
            if (row.code == event.window.event)
                in.change = row.change;
        break;
    case SDL_MOUSEMOTION:
        in.kind = InputEvent::Kind::MouseMotion;
        in.windowId = event.motion.windowID;
        in.x = event.motion.x;
        in.y = event.motion.y;
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        in.kind = event.type == SDL_MOUSEBUTTONDOWN ? InputEvent::Kind::MouseButtonDown
                                                    : InputEvent::Kind::MouseButtonUp;
        in.windowId = event.button.windowID;
        in.x = event.button.x;
        in.y = event.button.y;
        in.button = event.button.button;
        in.clicks = event.button.clicks;
        break;
    case SDL_MOUSEWHEEL:
        in.kind = InputEvent::Kind::MouseWheel;
        in.windowId = event.wheel.windowID;
        in.x = event.wheel.mouseX;
        in.y = event.wheel.mouseY;
        // With natural scrolling SDL reports the sign reversed: a flipped y of -2 becomes 2 here.
        in.wheel = event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -event.wheel.y : event.wheel.y;
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        in.kind = event.type == SDL_KEYDOWN ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp;
        in.windowId = event.key.windowID;
        in.scancode = int(event.key.keysym.scancode);
        in.key = namedKey(event.key.keysym.sym);
        in.modifiers = fromKeymod(event.key.keysym.mod);
        in.repeat = event.key.repeat != 0;
        break;
    case SDL_TEXTINPUT:
        in.kind = InputEvent::Kind::TextInput;
        in.windowId = event.text.windowID;
        in.text = event.text.text;
        break;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPTEXT:
    case SDL_DROPCOMPLETE:
        in.kind = event.type == SDL_DROPBEGIN  ? InputEvent::Kind::DropBegin
                  : event.type == SDL_DROPFILE ? InputEvent::Kind::DropFile
                  : event.type == SDL_DROPTEXT ? InputEvent::Kind::DropText
                                               : InputEvent::Kind::DropComplete;
        in.windowId = event.drop.windowID;
        in.text = event.drop.file;
        break;
    default:
        break;
    }
    return in;
}

// Takes one SDL event through to the handler. The recorded modifiers and buttons are updated
// first, so a handler that asks modifierState() or mouseButtonHeld() gets an answer with this
// event counted in: on the release of the last held button it reads false.
void deliver(SDL_Event& event)
{
    // The wake-up of quit() has done its work by ending the wait; the handler is not told of it.
    if (s_postedType != 0 && event.type == s_postedType + 1)
        return;
    const InputEvent in = translate(event);
    // SDL_BUTTON(n) shifts 1 left by n - 1, so only buttons 1 to 32 fit the 32-bit mask: button 3
    // is mask 4.
    if (in.kind == InputEvent::Kind::KeyDown || in.kind == InputEvent::Kind::KeyUp)
        s_modifiers = in.modifiers;
    else if (in.kind == InputEvent::Kind::MouseButtonDown && in.button >= 1 && in.button <= 32)
        s_buttons |= SDL_BUTTON(in.button);
    else if (in.kind == InputEvent::Kind::MouseButtonUp && in.button >= 1 && in.button <= 32)
        s_buttons &= ~SDL_BUTTON(in.button);
    if (s_handler)
        s_handler(in);
    // The names of dropped files and texts are SDL's copies, ours to free once delivered.
    if ((event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) && event.drop.file != nullptr)
    {
        SDL_free(event.drop.file);
        event.drop.file = nullptr;
    }
}

} // namespace

// Both failure paths set the count back to 0, so a later init() tries again from the start.
bool EventLoop::init()
{
    if (s_initCount++ > 0)
        return true;
    // SDL counts the clicks of a series over the same time the toolkit waits on, and only where
    // the pointer stayed put.
    SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_TIME, std::to_string(kDoubleClickMs).c_str());
    SDL_SetHint(SDL_HINT_MOUSE_DOUBLE_CLICK_RADIUS, std::to_string(kDoubleClickPixels).c_str());
    if (SDL_InitSubSystem(SDL_INIT_EVENTS | SDL_INIT_TIMER) != 0)
    {
        std::fprintf(stderr, "event loop: SDL start failed: %s\n", SDL_GetError());
        s_initCount = 0;
        return false;
    }
    // Two types: posted events, and the wake-up that quit() sends.
    uint32_t type = SDL_RegisterEvents(2);
    if (type == uint32_t(-1))
    {
        std::fprintf(stderr, "event loop: no SDL user event type left\n");
        SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_TIMER);
        s_initCount = 0;
        return false;
    }
    s_postedType = type;
    // Keys and buttons already held send no new press, so the records start from SDL's own state.
    s_modifiers = fromKeymod(uint16_t(SDL_GetModState()));
    s_buttons = SDL_GetMouseState(nullptr, nullptr);
    s_pTimers = new std::vector<TimerSlot>();
    s_quit = false;
    msgbox::setPresenter(&showSdlMessageBox);
    return true;
}

void EventLoop::deInit()
{
    if (s_initCount == 0 || --s_initCount > 0)
        return;
    // Cleared first, so a post() that starts after this is refused.
    s_postedType = 0;
    delete s_pTimers;
    // The null pointer also tells fireDueTimers() that a timer procedure stopped the loop.
    s_pTimers = nullptr;
    s_handler = nullptr;
    SDL_QuitSubSystem(SDL_INIT_EVENTS | SDL_INIT_TIMER);
}

bool EventLoop::isInitialised()
{
    return s_initCount > 0;
}

void EventLoop::setHandler(Handler handler)
{
    s_handler = std::move(handler);
}

// Packs the three words into an SDL user event: the value is stored as the pointer's number, and a
// code of 0xFFFFFFFF travels as -1 until translate() casts it back. The marker is carried as an
// address and not read here.
bool EventLoop::post(uint32_t code, uint32_t value, const void* marker)
{
    uint32_t type = s_postedType;
    if (type == 0)
        return false;
    SDL_Event event{};
    event.user.type = type;
    event.user.code = int32_t(code);
    event.user.data1 = reinterpret_cast<void*>(uintptr_t(value));
    event.user.data2 = const_cast<void*>(marker);
    return SDL_PushEvent(&event) == 1;
}

bool EventLoop::readPosted(const InputEvent& event, uint32_t& code, uint32_t& value, const void*& marker)
{
    if (event.kind != InputEvent::Kind::Posted)
        return false;
    code = event.code;
    value = event.value;
    marker = event.marker;
    return true;
}

// The inverse of translate(): fills in a zeroed SDL event and queues it, so it takes the same path
// through deliver() as a real one. SDL's own keyboard and mouse state is not touched; the recorded
// state follows once the event is delivered.
bool EventLoop::push(const InputEvent& in)
{
    SDL_Event event{};
    switch (in.kind)
    {
    case InputEvent::Kind::Quit:
        event.type = SDL_QUIT;
        break;
    case InputEvent::Kind::Window:
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = in.windowId;
        for (const ChangeCode& row : c_changes)
            if (row.change == in.change)
                event.window.event = row.code;
        break;
    case InputEvent::Kind::MouseMotion:
        event.type = SDL_MOUSEMOTION;
        event.motion.windowID = in.windowId;
        event.motion.x = in.x;
        event.motion.y = in.y;
        break;
    case InputEvent::Kind::MouseButtonDown:
    case InputEvent::Kind::MouseButtonUp:
    {
        const bool down = in.kind == InputEvent::Kind::MouseButtonDown;
        event.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        event.button.windowID = in.windowId;
        event.button.button = in.button;
        event.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.button.clicks = in.clicks;
        event.button.x = in.x;
        event.button.y = in.y;
        break;
    }
    case InputEvent::Kind::MouseWheel:
        event.type = SDL_MOUSEWHEEL;
        event.wheel.windowID = in.windowId;
        event.wheel.y = in.wheel;
        // in.wheel is already free of natural scrolling, so it must not be marked flipped, or
        // translate() would turn its sign.
        event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        event.wheel.mouseX = in.x;
        event.wheel.mouseY = in.y;
        break;
    case InputEvent::Kind::KeyDown:
    case InputEvent::Kind::KeyUp:
    {
        const bool down = in.kind == InputEvent::Kind::KeyDown;
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = in.windowId;
        event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        event.key.repeat = in.repeat ? 1 : 0;
        event.key.keysym.scancode = SDL_Scancode(in.scancode);
        event.key.keysym.sym = keycodeOf(in.key);
        event.key.keysym.mod = toKeymod(in.modifiers);
        break;
    }
    case InputEvent::Kind::TextInput:
        event.type = SDL_TEXTINPUT;
        event.text.windowID = in.windowId;
        // Bounded by SDL's fixed text array, terminator included; a null text becomes an empty
        // string.
        SDL_strlcpy(event.text.text, in.text ? in.text : "", sizeof(event.text.text));
        break;
    case InputEvent::Kind::DropBegin:
    case InputEvent::Kind::DropFile:
    case InputEvent::Kind::DropText:
    case InputEvent::Kind::DropComplete:
        event.type = in.kind == InputEvent::Kind::DropBegin  ? SDL_DROPBEGIN
                     : in.kind == InputEvent::Kind::DropFile ? SDL_DROPFILE
                     : in.kind == InputEvent::Kind::DropText ? SDL_DROPTEXT
                                                             : SDL_DROPCOMPLETE;
        event.drop.windowID = in.windowId;
        // Copied with SDL's allocator because the queued event owns the name: deliver() releases
        // it with SDL_free(), and so does the end of this function when the queue refuses the
        // event.
        if (in.text != nullptr && (in.kind == InputEvent::Kind::DropFile || in.kind == InputEvent::Kind::DropText))
            event.drop.file = SDL_strdup(in.text);
        break;
    case InputEvent::Kind::Posted:
    case InputEvent::Kind::Other:
        return false;
    }
    if (SDL_PushEvent(&event) == 1)
        return true;
    // The type is checked before the name is read, as the members of SDL_Event share their memory
    // and drop.file means nothing in another kind.
    if ((event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) && event.drop.file != nullptr)
        SDL_free(event.drop.file);
    return false;
}

uint16_t EventLoop::modifierState()
{
    return s_modifiers;
}

// Sets SDL's state too, since SDL stamps it on the next real key event, which would otherwise
// bring the old modifiers back.
void EventLoop::setModifierState(uint16_t modifiers)
{
    s_modifiers = modifiers;
    SDL_SetModState(SDL_Keymod(toKeymod(modifiers)));
}

bool EventLoop::mouseButtonHeld()
{
    return s_buttons != 0;
}

// A period of 0 or less is refused with 0, as is a call while the loop is not started. A negative
// firstMs counts as 0, due at the next pass.
int EventLoop::addTimer(int firstMs, int periodMs, TimerProc proc)
{
    if (s_pTimers == nullptr || periodMs <= 0)
        return 0;
    int id = s_nextTimerId++;
    auto now = std::chrono::steady_clock::now();
    s_pTimers->push_back(TimerSlot{id, now + std::chrono::milliseconds(std::max(firstMs, 0)),
                                   std::chrono::milliseconds(periodMs), std::move(proc)});
    return id;
}

void EventLoop::removeTimer(int timerId)
{
    if (s_pTimers == nullptr)
        return;
    std::erase_if(*s_pTimers, [timerId](const TimerSlot& t) { return t.id == timerId; });
}

// Fires each timer that is due at the start of the pass, at most once. Timers that a procedure
// adds wait for the next pass.
bool EventLoop::fireDueTimers()
{
    if (s_pTimers == nullptr || s_pTimers->empty())
        return false;
    auto now = std::chrono::steady_clock::now();
    // Ids and not iterators, because a procedure that adds or removes a timer can move the slots.
    std::vector<int> due;
    for (const TimerSlot& t : *s_pTimers)
        if (t.due <= now)
            due.push_back(t.id);
    for (int id : due)
    {
        // Looked up again: an earlier procedure may have removed it.
        auto it = std::find_if(s_pTimers->begin(), s_pTimers->end(),
                               [id](const TimerSlot& t) { return t.id == id; });
        if (it == s_pTimers->end())
            continue;
        // Counted from the planned time, not from now: a 100 ms timer due at 1000 and fired at
        // 1030 is next due at 1100. Fired at 1500, it would still be behind at 1100 plus a period,
        // so it is next due at 1600. Moved on before the call, so a procedure that runs the loop
        // itself does not meet the same firing again.
        it->due += it->period;
        // Far behind (the loop was blocked): resume from now instead of firing a burst.
        if (it->due + it->period < now)
            it->due = now + it->period;
        TimerProc proc = it->proc; // the procedure may remove its own slot
        proc(id);
        // The procedure may have stopped the loop altogether.
        if (s_pTimers == nullptr)
            return true;
    }
    return !due.empty();
}

int EventLoop::msToNextTimer()
{
    if (s_pTimers == nullptr || s_pTimers->empty())
        return -1;
    auto next = std::min_element(s_pTimers->begin(), s_pTimers->end(),
                                 [](const TimerSlot& a, const TimerSlot& b) { return a.due < b.due; })
                    ->due;
    // Rounded up: with 0.3 ms left, rounding down would give a wait of 0, and the caller would
    // look for due timers too early.
    auto left = std::chrono::ceil<std::chrono::milliseconds>(next - std::chrono::steady_clock::now()).count();
    return int(std::max<int64_t>(left, 0));
}

bool EventLoop::runOnce(int timeoutMs)
{
    bool any = fireDueTimers();
    SDL_Event event;
    while (SDL_PollEvent(&event) == 1)
    {
        deliver(event);
        any = true;
    }
    if (any || timeoutMs <= 0)
        return any;
    int wait = timeoutMs;
    int timer = msToNextTimer();
    if (timer >= 0)
        wait = std::min(wait, timer);
    // Takes one event at most; others that arrived with it stay queued for the next call.
    if (wait > 0 && SDL_WaitEventTimeout(&event, wait) == 1)
    {
        deliver(event);
        any = true;
    }
    // fireDueTimers() stands first because || would skip it once an event had been delivered.
    return fireDueTimers() || any;
}

// Each round waits for an event or the next timer, drains the queue and then fires the timers, so
// a due timer waits until the queue is empty. The quit flag is checked between events; those not
// yet taken stay queued.
void EventLoop::run()
{
    while (!s_quit)
    {
        int wait = msToNextTimer();
        SDL_Event event;
        // A bounded wait even without timers, so a quit() from another thread is seen promptly
        // when SDL's queue cannot take its wake-up event.
        if (SDL_WaitEventTimeout(&event, wait < 0 ? 100 : std::max(wait, 1)) == 1)
        {
            deliver(event);
            while (!s_quit && SDL_PollEvent(&event) == 1)
                deliver(event);
        }
        if (!s_quit)
            fireDueTimers();
    }
    // Cleared on the way out and not on the way in, so a quit() made before run() still counts.
    s_quit = false;
}

void EventLoop::quit()
{
    // Set before the event is pushed, so a loop woken by it finds the flag.
    s_quit = true;
    // Wakes a loop that is waiting; the event itself carries nothing.
    SDL_Event event{};
    event.type = s_postedType + 1;
    if (s_postedType != 0)
        SDL_PushEvent(&event);
}

bool EventLoop::quitRequested()
{
    return s_quit;
}

} // namespace plat
