// One preferences domain kept in a file of typed values (text and 32-bit integers).
// Every change is written through at once: a temporary file in the same folder, flushed,
// then renamed over the old one. A file that cannot be parsed is treated as empty and is
// kept beside the new one as "<name>.bad" before the first write replaces it.
// Safe to use from any thread.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <variant>

namespace plat::prefs
{

using Value = std::variant<std::string, int32_t>;
using Values = std::map<std::string, Value>;

// $XDG_CONFIG_HOME/disqora (default ~/.config/disqora, with the account's home folder when
// $HOME is not set); "" when the user has no home folder at all.
std::string userFolder();
// $DISQORA_PREFS_ALL_USERS_DIR when set, else /etc/disqora.
std::string allUsersFolder();

// The file text of a set of values, and back; parse answers false on any malformed line.
std::string serialise(const Values& values);
bool parse(const std::string& text, Values& values);

class PrefsFile
{
public:
    // mode: the permission bits of the written file.
    PrefsFile(std::string path, mode_t mode);

    // Reads the file again. A missing file is an empty domain. False when the file could not
    // be read or parsed; the reason goes to `error` (never a value).
    bool load(std::string& error);

    std::optional<Value> get(const std::string& key) const;

    // Each answers whether the change is now stored in the file; on failure the domain keeps
    // its values as they were.
    bool set(const std::string& key, const Value& value, std::string& error);
    // False when the key was not there.
    bool remove(const std::string& key, std::string& error);
    bool removeAll(std::string& error);

    const std::string& path() const { return m_path; }

private:
    bool store(const Values& values, std::string& error);

    std::string m_path;
    mode_t m_mode;
    mutable std::mutex m_lock;
    Values m_values;
    bool m_bCorrupt = false; // the file on disk is unreadable and not yet set aside
};

} // namespace plat::prefs
