/*
 * Keeps typed byte strings in a process-wide map, but routes text to SDL's clipboard while its
 * video subsystem runs. The route is chosen anew in every call, and clearing empties both places.
 * Strings SDL hands out are owned here and freed with SDL_free after use.
 */
#include "platform/clipboard/Clipboard.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace plat
{

namespace
{
std::map<uint32_t, std::string> s_flavors;
} // namespace

bool Clipboard::desktopTextAvailable()
{
    return SDL_WasInit(SDL_INIT_VIDEO) != 0;
}

bool Clipboard::flavorSize(uint32_t flavor, long& size)
{
    size = 0;
    if (flavor == kTextFlavor && desktopTextAvailable())
    {
        // SDL returns an empty string rather than null when there is no text, so without this test
        // missing text would pass as found with size 0.
        if (!SDL_HasClipboardText())
            return false;
        char* text = SDL_GetClipboardText();
        if (!text)
            return false;
        // Counts UTF-8 bytes without the terminator.
        size = static_cast<long>(std::strlen(text));
        SDL_free(text);
        return true;
    }
    auto it = s_flavors.find(flavor);
    if (it == s_flavors.end())
        return false;
    size = static_cast<long>(it->second.size());
    return true;
}

bool Clipboard::readFlavor(uint32_t flavor, void* buffer, long& size)
{
    if (size < 0)
        return false;
    if (flavor == kTextFlavor && desktopTextAvailable())
    {
        if (!SDL_HasClipboardText())
            return false;
        char* text = SDL_GetClipboardText();
        if (!text)
            return false;
        // With 5 bytes held, a request for 100 delivers 5 and one for 3 the first 3; no terminator
        // is added.
        size = std::min(size, static_cast<long>(std::strlen(text)));
        std::memcpy(buffer, text, static_cast<size_t>(size));
        SDL_free(text);
        return true;
    }
    auto it = s_flavors.find(flavor);
    if (it == s_flavors.end())
        return false;
    size = std::min(size, static_cast<long>(it->second.size()));
    std::memcpy(buffer, it->second.data(), static_cast<size_t>(size));
    return true;
}

int Clipboard::clear()
{
    s_flavors.clear();
    if (desktopTextAvailable() && SDL_HasClipboardText() && SDL_SetClipboardText("") != 0)
        return kErrorFailed;
    return kErrorNone;
}

int Clipboard::putFlavor(uint32_t flavor, const void* data, long size)
{
    // Null data is accepted only with size 0, which in the map makes a flavour that is present but
    // empty.
    if (size < 0 || (size > 0 && !data))
        return kErrorFailed;
    std::string bytes =
        size > 0 ? std::string(static_cast<const char*>(data), static_cast<size_t>(size)) : std::string();
    // The copy in bytes supplies the terminating zero that the caller's data may lack.
    if (flavor == kTextFlavor && desktopTextAvailable())
        return SDL_SetClipboardText(bytes.c_str()) == 0 ? kErrorNone : kErrorFailed;
    s_flavors[flavor] = std::move(bytes);
    return kErrorNone;
}

bool Clipboard::getDesktopText(std::string& text)
{
    text.clear();
    if (!desktopTextAvailable())
        return false;
    char* desktop = SDL_GetClipboardText();
    if (desktop == nullptr)
        return false;
    text = desktop;
    SDL_free(desktop);
    return true;
}

bool Clipboard::setDesktopText(const char* utf8)
{
    return desktopTextAvailable() && SDL_SetClipboardText(utf8 ? utf8 : "") == 0;
}

} // namespace plat
