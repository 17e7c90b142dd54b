#include "platform/msgbox/MessageBox.h"

#include <SDL.h>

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
    return key == Key::Return ? request.returnId : request.escapeId;
}

} // namespace

bool isHeadless()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver != nullptr && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
        return true;
    return !envSet("DISPLAY") && !envSet("WAYLAND_DISPLAY");
}

std::optional<int> show(const Request& request)
{
    if (isHeadless())
        return headlessAnswer(request);

    std::vector<SDL_MessageBoxButtonData> buttons;
    buttons.reserve(request.buttons.size());
    for (const Button& button : request.buttons)
    {
        Uint32 flags = 0;
        if (button.id == request.returnId)
            flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        if (button.id == request.escapeId)
            flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        buttons.push_back({flags, button.id, button.label.c_str()});
    }

    SDL_MessageBoxData data{};
    data.flags = SDL_MESSAGEBOX_WARNING | SDL_MESSAGEBOX_BUTTONS_RIGHT_TO_LEFT;
    data.title = request.title.c_str();
    data.message = request.text.c_str();
    data.numbuttons = static_cast<int>(buttons.size());
    data.buttons = buttons.data();

    int answer = -1;
    if (SDL_ShowMessageBox(&data, &answer) < 0)
    {
        std::fprintf(stderr, "message box failed (%s): %s: %s\n", SDL_GetError(), request.title.c_str(),
                     request.text.c_str());
        return std::nullopt;
    }
    // SDL reports -1 when the box was closed without a button, which includes Escape
    // on a box whose escape answer has no button of its own.
    return answer < 0 ? request.escapeId : answer;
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
