/*
 * Finds, reads and ejects audio discs through libcdio, in the real drives or in one cue sheet set
 * for the process. Listing discs and reading a table of contents open a handle for that call
 * alone, while a Reader keeps its handle from readerOpen to readerClose. Every handle comes from
 * openDevice, which quiets the library first and tells an image from a drive by the file name. The
 * image path is shared, so it is copied out under a mutex.
 */
#include "platform/cd/AudioDisc.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <memory>
#include <mutex>

namespace plat::cd
{

namespace
{

// Between the lead-out of one session and the first track of the next lie the session's
// lead-out (6750 sectors) and the next lead-in (4500 sectors).
constexpr int32_t kSessionGap = 11400;

std::mutex s_imageMutex;
std::string s_image;

std::string image()
{
    std::lock_guard lock(s_imageMutex);
    return s_image;
}

void silentLog(cdio_log_level_t, const char*) {}

// Frees the handle on every return path; unique_ptr does not run it for the null of a failed open.
struct CdioCloser
{
    void operator()(CdIo_t* cdio) const { cdio_destroy(cdio); }
};
using CdioPtr = std::unique_ptr<CdIo_t, CdioCloser>;

// The library's own console output is quieted: failures reach the caller as texts.
void quiet()
{
    static std::once_flag s_quiet;
    std::call_once(s_quiet, [] { cdio_log_set_handler(silentLog); });
}

CdioPtr openDevice(const std::string& device)
{
    quiet();
    // The length test keeps size() - 4 from wrapping round on short names.
    if (device.size() > 4 && device.compare(device.size() - 4, 4, ".cue") == 0)
        return CdioPtr(cdio_open_cue(device.c_str()));
    return CdioPtr(cdio_open(device.c_str(), DRIVER_DEVICE));
}

bool hasAudioTrack(CdIo_t* cdio)
{
    const track_t first = cdio_get_first_track_num(cdio);
    const track_t count = cdio_get_num_tracks(cdio);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK)
        return false;
    // Numbering need not begin at 1: first 3 and count 4 cover tracks 3 to 6.
    for (track_t t = first; t < first + count; ++t)
        if (cdio_get_track_format(cdio, t) == TRACK_FORMAT_AUDIO)
            return true;
    return false;
}

} // namespace

struct Reader
{
    CdioPtr m_cdio;
};

void useImage(const std::string& cuePath)
{
    std::lock_guard lock(s_imageMutex);
    s_image = cuePath;
}

std::vector<std::string> audioDiscs()
{
    std::vector<std::string> discs;
    // A set image hides the real drives even if it cannot be opened or holds no audio; the list is
    // then empty.
    if (const std::string cue = image(); !cue.empty())
    {
        if (CdioPtr cdio = openDevice(cue); cdio && hasAudioTrack(cdio.get()))
            discs.push_back(cue);
        return discs;
    }
    // Needed here too, as the device search runs before the first openDevice.
    quiet();
    char** devices = cdio_get_devices(DRIVER_DEVICE);
    for (char** device = devices; device && *device; ++device)
        if (CdioPtr cdio = openDevice(*device); cdio && hasAudioTrack(cdio.get()))
            discs.emplace_back(*device);
    cdio_free_device_list(devices);
    return discs;
}

bool readToc(const std::string& device, std::vector<TocSession>& sessions, std::string& detail)
{
    sessions.clear();
    CdioPtr cdio = openDevice(device);
    if (!cdio)
    {
        detail = "no disc can be read in " + device;
        return false;
    }
    const track_t first = cdio_get_first_track_num(cdio.get());
    const track_t count = cdio_get_num_tracks(cdio.get());
    const lsn_t leadout = cdio_get_track_lsn(cdio.get(), CDIO_CDROM_LEADOUT_TRACK);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || leadout == CDIO_INVALID_LSN)
    {
        detail = "the disc in " + device + " has no readable table of contents";
        return false;
    }
    // The drive reports where the last session starts; the tracks before it form the first
    // session (a disc with audio first and data after it has two sessions).
    lsn_t lastSession = 0;
    // Without an answer the disc is treated as a single session.
    if (cdio_get_last_session(cdio.get(), &lastSession) != DRIVER_OP_SUCCESS)
        lastSession = 0;

    const lsn_t firstStart = cdio_get_track_lsn(cdio.get(), first);
    // A last session that starts at or before the first track leaves nothing for an earlier
    // session, so the disc then counts as having one.
    const bool twoSessions = lastSession > 0 && firstStart != CDIO_INVALID_LSN && lastSession > firstStart;
    sessions.resize(twoSessions ? 2 : 1);
    for (track_t t = first; t < first + count; ++t)
    {
        const lsn_t start = cdio_get_track_lsn(cdio.get(), t);
        // A track without a known start is left out, so the sessions may hold fewer tracks than
        // the disc reports.
        if (start == CDIO_INVALID_LSN)
            continue;
        // With the last session at 200000, a track at 150000 goes to the first entry and one at
        // 200000 to the second.
        TocSession& session = sessions[twoSessions && start >= lastSession ? 1 : 0];
        session.tracks.push_back({start, cdio_get_track_format(cdio.get(), t) != TRACK_FORMAT_AUDIO});
    }
    // For a last session at 200000 the first lead-out is 200000 - 11400 = 188600. With one
    // session, front and back are the same entry and both lines store the disc's lead-out.
    sessions.front().leadoutBlock = twoSessions ? lastSession - kSessionGap : leadout;
    sessions.back().leadoutBlock = leadout;
    return true;
}

// On success the caller owns the reader and must pass it to readerClose; on failure it is left
// null.
bool readerOpen(const std::string& device, Reader** reader, std::string& detail)
{
    *reader = nullptr;
    CdioPtr cdio = openDevice(device);
    if (!cdio)
    {
        detail = "cannot open " + device;
        return false;
    }
    *reader = new Reader{std::move(cdio)};
    return true;
}

// dst must have room for count * kSectorBytes bytes: 10 sectors need 23520.
bool readerRead(Reader* reader, int32_t first, int32_t count, void* dst, std::string& detail)
{
    const driver_return_code_t result = cdio_read_audio_sectors(reader->m_cdio.get(), dst, first, count);
    if (result != DRIVER_OP_SUCCESS)
    {
        // The text names the last sector inclusively: first 100 and count 10 read "100 to 109".
        detail = std::string("sectors ") + std::to_string(first) + " to " +
                 std::to_string(first + count - 1) + " cannot be read: " + cdio_driver_errmsg(result);
        return false;
    }
    return true;
}

// Nulling the caller's pointer makes a second close harmless, as deleting null does nothing.
void readerClose(Reader** reader)
{
    delete *reader;
    *reader = nullptr;
}

bool eject(const std::string& device, std::string& detail)
{
    if (device == image())
    {
        detail = "a disc image cannot be ejected";
        return false;
    }
    const driver_return_code_t result = cdio_eject_media_drive(device.c_str());
    if (result != DRIVER_OP_SUCCESS)
    {
        detail = std::string("the drive ") + device + " refused to eject: " + cdio_driver_errmsg(result);
        return false;
    }
    return true;
}

} // namespace plat::cd
