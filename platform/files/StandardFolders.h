// Where the user's folders are, by the XDG conventions.
#pragma once

#include <string>

namespace plat
{

enum class StandardFolder
{
    Home,
    Music, // XDG_MUSIC_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, default ~/Music
    Pictures,
    Documents,
    ApplicationData, // $XDG_DATA_HOME, default ~/.local/share
    Preferences,     // $XDG_CONFIG_HOME, default ~/.config
    Caches,          // $XDG_CACHE_HOME, default ~/.cache
    AudioPlugIns,    // ~/.local/lib/disqora/plugins: no XDG equivalent
    SharedData,      // /usr/local/share
    SharedAudioPlugIns,
    Programs,  // /opt
    Temporary, // $TMPDIR, default /tmp
};

// The POSIX path of the folder (not created); "" when $HOME is unknown and the folder needs it.
std::string standardFolderPath(StandardFolder which);

} // namespace plat
