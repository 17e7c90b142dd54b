#include "platform/events/SdlMessageBox.h"

#include <SDL.h>

#include <cstdio>
#include <vector>

namespace plat
{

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

} // namespace plat
