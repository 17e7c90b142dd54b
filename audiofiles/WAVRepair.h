// Repair of a WAV recording whose header sizes disagree with its length: a recorder killed (or
// a machine that lost power) between two header updates leaves more sample bytes than the header
// counts, or a header that counts bytes that never reached the disk.
#pragma once

#include <filesystem>
#include <string>

namespace WAVRepair
{

enum class Result
{
    eWhole,     // the header agrees with the file, or the file is not one this repairs
    eRepaired,  // the sizes now count the whole sample frames the file holds
    eFailed,    // it needed repair and could not be written
};

// Only a file whose data chunk is its last one is changed: anything after the counted data that
// looks like a chunk of its own is left alone. what says what was done, for the log.
Result repairSizes(const std::filesystem::path& file, std::string& what);

} // namespace WAVRepair
