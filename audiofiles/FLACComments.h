// The Vorbis comments of a FLAC file, through libFLAC's metadata chain. Any thread; writes of one file
// wait for each other (TagWriteLock).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace FLACComments
{

// Every comment of the file's VORBIS_COMMENT blocks in order, as stored ("NAME=value"); when a
// block is damaged, those of the blocks before it, and of a comment block whose stated length or
// count is wrong, the comments that can be told apart. False when the file's metadata cannot be
// read at all (not a FLAC file).
bool read(const std::string& path, std::vector<std::string>& comments);

// Gives each named field exactly one comment with its value (earlier comments of that name go; other
// comments stay in order). Names are ASCII without "="; values UTF-8. The new file is written beside the
// old one under an unpredictable name and renamed over it in one step, keeping its permissions; false
// (with a log line) leaves the file as it was.
bool write(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields);

} // namespace FLACComments
