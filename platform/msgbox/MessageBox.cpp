/*
 * Sends each box down one of three paths: an answer taken from the key queue when headless, the
 * installed presenter on a display, or an empty result when a display is there but no presenter
 * is. The presenter and the display flag are atomics, while the key queue has a mutex of its own.
 * Keys must be queued before the headless box that is to take them.
 */
#include "platform/msgbox/MessageBox.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace plat::msgbox
{

namespace
{

std::mutex s_keysLock;
std::deque<Key> s_keys;
std::atomic<Presenter> s_presenter{nullptr};
std::atomic<bool> s_displayGone{false};

bool envSet(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

int headlessAnswer(const Request& request)
{
    std::fprintf(stderr, "%s: %s\n", request.title.c_str(), request.text.c_str());
    Key key = Key::Return;
    {
        std::lock_guard<std::mutex> lock(s_keysLock);
        if (!s_keys.empty())
        {
            key = s_keys.front();
            s_keys.pop_front();
        }
    }
    // With returnId 1 and escapeId 2, a queued Escape answers 2 and an empty queue answers 1.
    return key == Key::Return ? request.returnId : request.escapeId;
}

} // namespace

bool isHeadless()
{
    if (s_displayGone.load())
        return true;
    // Tested before the display variables, as DISPLAY may well be set too: SDL_VIDEODRIVER=dummy
    // with DISPLAY=:0 is still headless.
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
        return true;
    return !envSet("DISPLAY") && !envSet("WAYLAND_DISPLAY");
}

std::optional<int> show(const Request& request)
{
    if (isHeadless())
        return headlessAnswer(request);
    Presenter presenter = s_presenter.load();
    if (presenter == nullptr)
    {
        std::fprintf(stderr, "message box without a display: %s: %s\n", request.title.c_str(), request.text.c_str());
        return std::nullopt;
    }
    return presenter(request);
}

void setDisplayGone(bool gone)
{
    s_displayGone.store(gone);
}

void setPresenter(Presenter presenter)
{
    s_presenter.store(presenter);
}

void queueHeadlessKey(Key key)
{
    std::lock_guard<std::mutex> lock(s_keysLock);
    s_keys.push_back(key);
}

void clearHeadlessKeys()
{
    std::lock_guard<std::mutex> lock(s_keysLock);
    s_keys.clear();
}

} // namespace plat::msgbox
