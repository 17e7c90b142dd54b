// Puts a new file in the place of an old one in one step and keeps the old one under the new one's
// name, so that the caller can look at what it replaced: nothing another program put there in the
// meantime is overwritten unseen.
#pragma once

#include <string>

namespace plat
{

enum class Exchange
{
    Exchanged,   // the two names swapped their files: the old file is now at `from`
    Moved,       // there was no file at `to`: the new one was renamed there, `from` is gone
    Unsupported, // the file system cannot swap two names: nothing changed
    Failed,      // nothing changed; error says why
};

// Both names in one folder. Never replaces a file without keeping it under `from`.
Exchange exchangeFiles(const std::string& from, const std::string& to, std::string& error);

} // namespace plat
