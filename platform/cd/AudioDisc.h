// Audio CDs in the drives: which drives hold one, the table of contents of each session, raw
// audio sectors (2352 bytes, 588 stereo frames of little-endian 16-bit samples) and eject.
// Sector numbers are logical sector numbers from the start of the disc's program area.
//
// Linux does not mount audio CDs; the drives are asked directly. The headless backend replaces all
// drives with one disc image (a cue sheet and its BIN file), which tests and machines without a
// drive use.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat::cd
{

constexpr int kSectorBytes = 2352;

struct TocTrack
{
    int32_t startBlock = 0;
    bool data = false; // a data track, which holds no audio
};

struct TocSession
{
    std::vector<TocTrack> tracks;
    int32_t leadoutBlock = 0; // the first sector after the session's last track
};

// From now on the only "drive" is this cue sheet; an empty path restores the real drives.
void useImage(const std::string& cuePath);

// The devices (or the image) that hold a disc with at least one audio track, in drive order.
std::vector<std::string> audioDiscs();

// The disc's table of contents, sessions in disc order.
bool readToc(const std::string& device, std::vector<TocSession>& sessions, std::string& detail);

struct Reader;

bool readerOpen(const std::string& device, Reader** reader, std::string& detail);
// Reads count sectors from sector first into dst. False (with detail) when the drive refuses them.
bool readerRead(Reader* reader, int32_t first, int32_t count, void* dst, std::string& detail);
void readerClose(Reader** reader);

// Opens the drive's tray; an image cannot be ejected.
bool eject(const std::string& device, std::string& detail);

} // namespace plat::cd
