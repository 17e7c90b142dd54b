#include "platform/files/StandardFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace plat
{

namespace
{

std::string env(const char* name)
{
    const char* v = std::getenv(name);
    return v && v[0] == '/' ? std::string(v) : std::string();
}

std::string home()
{
    std::string h = env("HOME");
    if (h.empty())
    {
        if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir)
            h = pw->pw_dir;
    }
    while (h.size() > 1 && h.back() == '/')
        h.pop_back();
    return h;
}

std::string underHome(const char* rest)
{
    std::string h = home();
    return h.empty() ? std::string() : h + rest;
}

std::string xdg(const char* var, const char* fallback)
{
    std::string v = env(var);
    return v.empty() ? underHome(fallback) : v;
}

} // namespace

std::string standardFolderPath(StandardFolder which)
{
    switch (which)
    {
    case StandardFolder::Home:
        return home();
    case StandardFolder::Music:
        return underHome("/Music");
    case StandardFolder::Pictures:
        return underHome("/Pictures");
    case StandardFolder::Documents:
        return underHome("/Documents");
    case StandardFolder::ApplicationData:
        return xdg("XDG_DATA_HOME", "/.local/share");
    case StandardFolder::Preferences:
        return xdg("XDG_CONFIG_HOME", "/.config");
    case StandardFolder::Caches:
        return xdg("XDG_CACHE_HOME", "/.cache");
    case StandardFolder::AudioPlugIns:
        return underHome("/.local/lib/disqora/plugins");
    case StandardFolder::SharedData:
        return "/usr/local/share";
    case StandardFolder::SharedAudioPlugIns:
        return "/usr/local/lib/disqora/plugins";
    case StandardFolder::Programs:
        return "/opt";
    case StandardFolder::Temporary:
    {
        std::string t = env("TMPDIR");
        while (t.size() > 1 && t.back() == '/')
            t.pop_back();
        return t.empty() ? std::string("/tmp") : t;
    }
    }
    return {};
}

} // namespace plat
