/*
 * Works out folder paths from the environment, the password database and user-dirs.dirs, anew on
 * each call. The results are plain text; whether a folder exists is not checked. The per-user
 * paths build on home(), and when that is empty and no variable supplies the path, the result is
 * empty too.
 */
#include "platform/files/StandardFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

namespace plat
{

namespace
{

// Only an absolute value counts; a relative or empty one is treated as unset.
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
    // The size test keeps "/" whole, while "/home/u//" becomes "/home/u".
    while (h.size() > 1 && h.back() == '/')
        h.pop_back();
    return h;
}

std::string underHome(const char* rest)
{
    // Without this test an unknown home would turn "/Music" into a folder at the root.
    std::string h = home();
    return h.empty() ? std::string() : h + rest;
}

std::string xdg(const char* var, const char* fallback)
{
    std::string v = env(var);
    return v.empty() ? underHome(fallback) : v;
}

// A user folder as xdg-user-dirs names it in user-dirs.dirs (KEY="$HOME/..." or KEY="/..."),
// else the fallback below the home folder. A value naming the home folder itself means "not
// set" there, as the xdg-user-dirs tools read it.
std::string userDir(const char* key, const char* fallback)
{
    const std::string config = xdg("XDG_CONFIG_HOME", "/.config");
    std::ifstream in(config + "/user-dirs.dirs");
    const std::string prefix = std::string(key) + "=\"";
    // The test of config keeps a "/user-dirs.dirs" at the root from being read when no
    // configuration folder is known.
    for (std::string line; !config.empty() && std::getline(in, line);)
    {
        // The prefix includes the opening quote, so the size test makes sure the closing quote is
        // a second character. A line with anything after the closing quote is skipped.
        if (line.compare(0, prefix.size(), prefix) != 0 || line.size() < prefix.size() + 1 || line.back() != '"')
            continue;
        std::string value = line.substr(prefix.size(), line.size() - prefix.size() - 1);
        // With the home "/home/u", "$HOME/Tunes" becomes "/home/u/Tunes". "$HOMEX/a" is not
        // expanded and is then dropped as not absolute.
        if (value.compare(0, 5, "$HOME") == 0 && (value.size() == 5 || value[5] == '/'))
            value = home() + value.substr(5);
        else if (value.empty() || value.front() != '/')
            continue;
        while (value.size() > 1 && value.back() == '/')
            value.pop_back();
        // Compared after trimming, so "$HOME/" is recognised as the home folder as well; the
        // search then goes on to later lines.
        if (value != home())
            return value;
    }
    return underHome(fallback);
}

} // namespace

std::string standardFolderPath(StandardFolder which)
{
    switch (which)
    {
    case StandardFolder::Home:
        return home();
    case StandardFolder::Music:
        return userDir("XDG_MUSIC_DIR", "/Music");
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
    // Reached only with a value outside the enumerators.
    return {};
}

} // namespace plat
