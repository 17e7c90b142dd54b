#include "platform/events/SdlMessageBox.h"

#include <SDL.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <pthread.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <vector>

namespace plat
{

namespace
{

// SDL shows a box on X in a child process it forks. That child must not outlive this process (a
// program ended by the system's request, or killed, would leave its box on the screen until
// someone answers it): a fork made while a box is being shown ends with its parent.
std::atomic<int> s_boxesShowing{0};
std::atomic<pid_t> s_forkingParent{0};

void beforeFork()
{
    s_forkingParent.store(getpid());
}

void inForkedChild()
{
    if (s_boxesShowing.load() == 0)
        return;
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    // The parent may have ended before the line above: then nobody else ends the box.
    if (getppid() != s_forkingParent.load())
        _exit(1);
}

void watchBoxForks()
{
    static std::once_flag once;
    std::call_once(once, [] { pthread_atfork(beforeFork, nullptr, inForkedChild); });
}

} // namespace

std::optional<int> showSdlMessageBox(const msgbox::Request& request)
{
    std::vector<SDL_MessageBoxButtonData> buttons;
    buttons.reserve(request.buttons.size());
    for (const msgbox::Button& button : request.buttons)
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

    watchBoxForks();
    int answer = -1;
    s_boxesShowing.fetch_add(1);
    const int shown = SDL_ShowMessageBox(&data, &answer);
    s_boxesShowing.fetch_sub(1);
    if (shown < 0)
    {
        std::fprintf(stderr, "message box failed (%s): %s: %s\n", SDL_GetError(), request.title.c_str(),
                     request.text.c_str());
        return std::nullopt;
    }
    // SDL reports -1 when the box was closed without a button, which includes Escape
    // on a box whose escape answer has no button of its own.
    return answer < 0 ? request.escapeId : answer;
}

} // namespace plat
