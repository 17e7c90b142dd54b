// The names users give list files (playlists, exported lists, printed lists) and the address of
// a written page. A typed name is one file in its folder: it never names a path out of it.
#pragma once

#include <optional>
#include <string>

namespace Base::GUI::Browser
{

// A name that is one file in a folder: not empty, not "." or "..", without '/' (the POSIX
// separator), ':' (the colon path's separator) or a NUL.
bool isPlainFileName(const std::string& name);

// The playlist file name for a typed name: ".qrb" appended unless it already ends so (in any
// case); nothing for a name that is no plain file name.
std::optional<std::string> playlistFileName(const std::string& typed);

// The title a printed list proposes from its file's name body: '*', '/', '?' and '\' become
// '-', ':' becomes '.'.
std::string printTitle(const std::string& nameBody);

// The file URI of an absolute POSIX path (RFC 8089, empty authority): every byte outside the
// unreserved characters and '/' percent-encoded, so blanks, '%', '#', '?' and non-ASCII names
// survive.
std::string fileURI(const std::string& posixPath);

// The POSIX path of a file URI made by fileURI (or any "file://" URI with an empty authority and
// an absolute path); nothing for another scheme, a host, a relative path or a broken escape.
std::optional<std::string> pathFromFileURI(const std::string& uri);

} // namespace Base::GUI::Browser
