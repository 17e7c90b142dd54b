/*
 * Imports a player's tracks and playlists from its binary database or, when that read fails, from
 * the files in its music folder. The database is a tree of tagged records in one stream, and an
 * IPodRecord is a cursor on one of them: a copy walks the children while the original stays on the
 * parent and bounds the walk. The copies share the stream's position, so a record's fields are
 * read in sequence after a seek of its own. Data that leaves its record throws tReadError, which
 * readIPodDatabase catches, keeping what was stored until then. Both routes end in
 * validateEntries, whose answer is the result.
 */
#include "collection/IPodDatabase.h"

#include "app/api/IAppBase.h"
#include "collection/ITunesXMLReader.h"
#include "collection/RemovableDrives.h"
#include "foundation/DisqoraFileTypes.h"
#include "gp/src/FileSearch.h"
#include "gp/src/FileTypeManager.h"
#include "gp/src/ShownPath.h"

#include <climits>
#include <cstring>

namespace
{

using QV::GP::IStorage;

// The abort flag of a caller that gives none.
const std::atomic<bool> bNeverAbort{false};

// Four type bytes and two 32-bit lengths, the part readCurrentRecord reads of a record.
constexpr uint32_t sc_nRecordHeader = 12;

// Takes 64 bits so that callers can scale a 32-bit field before the clamp without wrapping.
int ipodClampToInt(uint64_t value)
{
    return value > uint64_t(INT_MAX) ? INT_MAX : int(value);
}

} // namespace

namespace ITUNES
{

// Expects the stream at the start of a record. The file's size becomes the limit of the root
// record, so no descendant can reach beyond the file. Without a storage the size keeps its initial
// value and readCurrentRecord throws.
IPodRecord::IPodRecord(QV::GP::FileStream& stream) : m_pStream(&stream)
{
    IStorage* storage = stream.getStorage();
    if (storage)
    {
        const int position = storage->getPos();
        storage->seek(0, IStorage::eSeekFromEnd);
        const int size = storage->getPos();
        m_fileSize = size > 0 ? uint64_t(size) : 0;
        // Measuring moved the shared position to the end; the record must be read from where the
        // stream stood.
        storage->seek(position, IStorage::eSeekFromStart);
    }
    m_limit = m_fileSize;
    readCurrentRecord();
}

// These two types hold a number of children in the field where other records hold their length in
// bytes, so that field must not be used to bound them.
bool IPodRecord::isCountRecord() const
{
    return isRecordType("mhlt") || isRecordType("mhlp");
}

// The first position after the record. A count record has no byte length of its own and so extends
// to the limit its parent set: a list with count 3 inside a record that ends at 5000 ends at 5000
// too.
uint64_t IPodRecord::end() const
{
    return isCountRecord() ? m_limit : uint64_t(m_start) + m_totalLength;
}

// Reads the header at the stream's present position. m_limit must already hold the end of the
// enclosing record, because the checks here measure against it. A missing storage gives a start of
// -1 and throws before the stream is used.
void IPodRecord::readCurrentRecord()
{
    IStorage* storage = m_pStream->getStorage();
    m_start = storage ? storage->getPos() : -1;
    if (m_start < 0 || uint64_t(m_start) + sc_nRecordHeader > m_limit)
        throw tReadError("IPod database record expected");
    if (m_pStream->readRaw(m_type, 4) != 4)
        throw tReadError("IPod database record expected");
    m_headerLength = m_pStream->readU32();
    m_totalLength = m_pStream->readU32();
    if (!storage->isUsable())
        throw tReadError("IPod database record expected");
    // Lengths that leave the enclosing record, or a record that would not move a walk forward,
    // end the read: the walk would otherwise revisit a record without end or read elsewhere.
    const uint64_t start = uint64_t(m_start);
    // With a start of 100 and a limit of 200, a header length of 100 is accepted and 101 throws.
    if (m_headerLength < sc_nRecordHeader || start + m_headerLength > m_limit)
        throw tReadError("IPod database record expected");
    if (!isCountRecord() &&
        (m_totalLength < sc_nRecordHeader || m_totalLength < m_headerLength || start + m_totalLength > m_limit))
        throw tReadError("IPod database record expected");
}

// The offset counts from the record's first byte, header included. The sum is made in 64 bits and
// clamped because seek takes an int, where a larger value could turn negative.
void IPodRecord::seekToOffset(uint32_t offset)
{
    const uint64_t at = uint64_t(m_start) + offset;
    m_pStream->getStorage()->seek(at > uint64_t(INT_MAX) ? INT_MAX : int(at), IStorage::eSeekFromStart);
}

// Reads at the stream's position, not at one the record remembers, and moves it on by four bytes.
// A read through another copy in between would therefore shift the field; the check only ensures
// that all four bytes lie inside this record.
uint32_t IPodRecord::readNextInt()
{
    IStorage* storage = m_pStream->getStorage();
    const int position = storage->getPos();
    if (position < m_start || uint64_t(position) + 4 > end())
        throw tReadError("IPod database integer expected");
    const uint32_t value = m_pStream->readU32();
    if (!storage->isUsable())
        throw tReadError("IPod database integer expected");
    return value;
}

// The byte length stands at offset 28 and the text, in 16-bit units, at offset 40. An empty text
// gives an empty String.
String IPodRecord::readMHODstring()
{
    const uint64_t start = uint64_t(m_start);
    if (start + 32 > end())
        throw tReadError("IPod database string expected");
    seekToOffset(28);
    const uint32_t length = m_pStream->readU32();
    // Checked before the buffer is allocated, so a damaged length cannot ask for more memory than
    // the record has bytes.
    if (start + 40 + uint64_t(length) > end())
        throw tReadError("IPod database string expected");
    seekToOffset(40);
    // An odd last byte is dropped, as it makes no whole unit: a length of 7 reads 6 bytes, which
    // give 3 units.
    std::vector<unsigned char> bytes(length & ~1u);
    if (!bytes.empty() && m_pStream->readRaw(bytes.data(), uint32_t(bytes.size())) != bytes.size())
        throw tReadError("IPod database string expected");
    if (!m_pStream->getStorage()->isUsable())
        throw tReadError("IPod database string expected");
    // One unit more than the text needs stays zero and terminates it for the String constructor.
    std::vector<unsigned short> units(bytes.size() / 2 + 1, 0);
    // The low byte comes first: 0x41 0x00 becomes 0x0041. Joining the bytes by hand keeps this
    // independent of the processor's byte order.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        units[i / 2] = static_cast<unsigned short>(bytes[i] | bytes[i + 1] << 8);
    return String(units.data());
}

bool IPodRecord::isRecordType(const char* type) const
{
    return std::memcmp(m_type, type, 4) == 0;
}

// True when at least a record header fits between this record's header and its end. It reads
// nothing, so the child itself may still prove damaged in toChild.
bool IPodRecord::hasChildren() const
{
    return uint64_t(m_start) + m_headerLength + sc_nRecordHeader <= end();
}

// Turns this cursor into its first child, so callers copy the parent first if they still need it.
// Call it only after hasChildren.
void IPodRecord::toChild()
{
    const uint64_t child = uint64_t(m_start) + m_headerLength;
    // Must come before readCurrentRecord, which overwrites the start and lengths that end() is
    // computed from.
    m_limit = end();
    m_pStream->getStorage()->seek(int(child), IStorage::eSeekFromStart);
    readCurrentRecord();
}

// Moves to the sibling that follows within the parent. At the parent's end it returns false and
// the cursor stays on the last record.
bool IPodRecord::toNext(const IPodRecord& parent)
{
    const uint64_t next = uint64_t(m_start) + m_totalLength;
    const uint64_t bound = parent.end();
    // readCurrentRecord leaves the length field of a count record unchecked; a step of 0 would
    // otherwise read the same record for ever.
    if (isCountRecord() && m_totalLength < sc_nRecordHeader)
        throw tReadError("IPod database record expected");
    if (next >= bound)
        return false;
    m_limit = bound;
    m_pStream->getStorage()->seek(int(next), IStorage::eSeekFromStart);
    readCurrentRecord();
    return true;
}

// Joins the volume and a location stored in the database. An empty name is returned for a location
// that does not start with a separator, has no component, or could lead out of the volume.
QV::GP::FileName convertIPodLocation(const char* volume, const String& location)
{
    const std::string text = static_cast<const char*>(location);
    const std::string root = volume ? volume : "";
    if (root.empty() || text.size() < 2 || text.front() != QV::GP::FileName::cDIR_SEPERATOR ||
        text.find('\0') != std::string::npos)
        return {};
    // Every component must name an item below the volume: the colon path turns "." and ".."
    // into the POSIX ones, and an empty component into a second separator.
    std::size_t at = 1;
    // The bound includes text.size() so that a trailing separator is refused: for a separator, "a"
    // and a separator, the second round starts at 3, the size, and finds an empty part.
    while (at <= text.size())
    {
        std::size_t next = text.find(QV::GP::FileName::cDIR_SEPERATOR, at);
        if (next == std::string::npos)
            next = text.size();
        const std::string part = text.substr(at, next - at);
        if (part.empty() || part == "." || part == "..")
            return {};
        at = next + 1;
    }
    // The volume of a folder (the home entry) ends with its separator already.
    const std::string full =
        root.back() == QV::GP::FileName::cDIR_SEPERATOR ? root + text.substr(1) : root + text;
    QV::GP::FileName name;
    name.setFullAsFile(full);
    return name;
}

// Fills the track from the record's fixed fields and its text children, and returns the id by
// which playlists refer to it. Each readNextInt moves on four bytes, so the calls that drop their
// result are needed to reach the next field.
int readTrackEntry(IPodRecord& record, SmartPtr<ContentEntryTrack>& track, const char* volume)
{
    record.seekToOffset(12);
    record.readNextInt();
    // The id is at offset 16; the five reads after it skip 20 to 36. The same cast is used in
    // readPlayList, so an id above INT_MAX becomes the same negative number on both sides.
    const int id = static_cast<int32_t>(record.readNextInt());
    for (int i = 0; i < 5; ++i)
        record.readNextInt();
    // Offset 40, divided by 1000 and rounded to the nearest: 1499 gives 1 and 1500 gives 2.
    track->setPlayTime(ipodClampToInt((uint64_t(record.readNextInt()) + 500) / 1000));
    track->setTrackNum(ipodClampToInt(record.readNextInt()));
    record.readNextInt();
    record.readNextInt();
    // Offset 56, after 48 and 52 are skipped. A stored 128 becomes 128000; from 2147484 on the
    // product exceeds an int and is clamped.
    track->setBitRate(ipodClampToInt(uint64_t(record.readNextInt()) * 1000));

    if (!record.hasChildren())
        return id;
    IPodRecord child = record;
    child.toChild();
    do
    {
        // In this do loop continue still runs the condition, so toNext moves on past a skipped
        // child.
        if (!child.isRecordType("mhod"))
            continue;
        child.seekToOffset(12);
        const uint32_t type = child.readNextInt();
        // Other types are passed over before readMHODstring, which could throw on a child that is
        // not laid out as a string.
        if (type < 1 || type > 5)
            continue;
        const String text = child.readMHODstring();
        switch (type)
        {
        case 1:
            track->setTitle(text);
            break;
        case 2:
        {
            const QV::GP::FileName file = convertIPodLocation(volume, text);
            if (file.getFull().empty())
                Log::log(Log::eWarning, String(("iPod import: the location " +
                                                std::string(static_cast<const char*>(text)) +
                                                " does not name a file on the player; the track has no file")
                                                   .c_str()));
            // Set even when empty: the track keeps its id and texts, so playlists that name it
            // still find it.
            track->setFileName(file);
            break;
        }
        case 3:
            track->setAlbum(text);
            break;
        case 4:
            track->setArtist(text);
            break;
        case 5:
            track->setGenre(text);
            break;
        }
    } while (child.toNext(record));
    return id;
}

// Appends track ids in the order of the children, repeated ones included. They are not matched
// with the imported tracks here.
void readPlayList(IPodRecord& record, tPlaylist& playlist)
{
    if (!record.hasChildren())
        return;
    IPodRecord child = record;
    child.toChild();
    do
    {
        if (child.isRecordType("mhip"))
        {
            child.seekToOffset(24);
            playlist.m_trackIDs.push_back(static_cast<int32_t>(child.readNextInt()));
        }
        else if (child.isRecordType("mhod"))
        {
            child.seekToOffset(12);
            // Type 1 is the name; should several occur, the last one stays.
            if (child.readNextInt() == 1)
                playlist.m_name = child.readMHODstring();
        }
    } while (child.toNext(record));
}

// The parser keeps references to the flag and the list, so both must outlive it.
IPodDirParser::IPodDirParser(IAppBase* app, const std::atomic<bool>& abort, std::vector<QV::GP::FileName>& files)
    : m_abort(abort), m_files(files)
{
    DisqoraFileTypes* types = app ? app->getFileTypes() : nullptr;
    if (types)
        m_hTracks = types->m_hGroupTracks;
}

void IPodDirParser::parseRecursive(const QV::GP::FileName& folder)
{
    using QV::GP::FileTypeManager;
    // Depth first, a folder's contents right after it; links are left out, so the scan never
    // leaves the player's volume.
    QV::GP::FileSearch search(FileTypeManager::getStdType(QV::GP::eFT_UNKNOWN), folder,
                              QV::GP::FileSearch::eRECURSIVE);
    QV::GP::FileName item;
    // An abort ends the scan without a sign and leaves the files found so far in the list; the
    // caller has to test the flag itself.
    while (!m_abort.load() && search.findNext(item))
    {
        if (item.getMode() != QV::GP::FileName::eMODE_FILE)
            continue;
        const std::string name = item.getName();
        if (name.empty() || name.front() == '.')
            continue;
        // Must precede getType below, which is tested for the type determined here. Without a
        // track group no file is collected.
        FileTypeManager::determineType(item);
        if (m_hTracks && item.getType() && FileTypeManager::isTypeInGroup(item.getType(), m_hTracks))
            m_files.push_back(item);
    }
}

} // namespace ITUNES

bool ITunesFileImport::readIPodDatabase(IAppBase* app, RemovableDrives& drives, unsigned drive)
{
    // Copied under the table's read lock: a scan on the main thread (the player unplugged)
    // rebuilds the table meanwhile.
    std::string volume;
    QV::GP::FileName file;
    {
        RemovableDrives::LockSection lock(drives.getLock(), ReadWriteLock::eRead);
        const char* volumeName = drives.getVolumeIPod(drive);
        volume = volumeName ? volumeName : "";
        file = drives.getIPodPlaylistFile(drive);
    }
    if (volume.empty() || file.getFull().empty())
    {
        ITUNES::logImport(Log::eError, "IDS_COULD_NOT_FIND_IPOD", "drive " + std::to_string(drive));
        return false;
    }
    // The table's lock has been released by now, so reading the file does not hold up a scan of
    // the drives.
    return readIPodDatabase(app, file, volume.c_str());
}

bool ITunesFileImport::readIPodDatabase(IAppBase* app, const QV::GP::FileName& file, const char* volume)
{
    QV::GP::FileStream stream;
    if (!stream.open(file, QV::GP::IStorage::eAccessRead))
    {
        ITUNES::logImport(Log::eError, "IDS_COULD_NOT_OPEN_IPOD_LIB", QV::GP::shownPath(file));
        return false;
    }
    // Needed before the first IPodRecord, whose constructor already reads two lengths.
    stream.setByteOrder(QV::GP::Endian::eLittleEndian);
    try
    {
        ITUNES::IPodRecord database(stream);
        if (!database.isRecordType("mhbd"))
        {
            ITUNES::logImport(Log::eError, "IDS_UNKNOWN_IPOD_FORMAT", QV::GP::shownPath(file));
            stream.close();
            return false;
        }
        if (database.hasChildren())
        {
            ITUNES::IPodRecord set = database;
            set.toChild();
            do
            {
                if (set.isRecordType("mhsd") && set.hasChildren())
                {
                    ITUNES::IPodRecord list = set;
                    list.toChild();
                    const bool tracks = list.isRecordType("mhlt");
                    if ((tracks || list.isRecordType("mhlp")) && list.hasChildren())
                    {
                        // The list's length field is its count of children.
                        int64_t left = list.getTotalLength();
                        // The list has no byte length, so its items are walked up to the end of
                        // the enclosing set, or until the count is used up. Records of another
                        // type are stepped over without being counted: with a count of 2 and one
                        // such record between the items, three records are visited.
                        ITUNES::IPodRecord item = list;
                        item.toChild();
                        do
                        {
                            if (tracks && item.isRecordType("mhit"))
                            {
                                SmartPtr<ContentEntry> entry = ContentEntry::create(app, eContentEntryTypeTrack);
                                SmartPtr<ContentEntryTrack> track(static_cast<ContentEntryTrack*>(entry.get()));
                                const int id = ITUNES::readTrackEntry(item, track, volume);
                                // Stored only once fully read, so a track whose record throws is
                                // left out.
                                storeTrack(id, track);
                                --left;
                            }
                            else if (!tracks && item.isRecordType("mhyp"))
                            {
                                // Added before it is read: if a damaged record throws, the
                                // playlist remains with the ids read so far.
                                m_playlists.emplace_back(String());
                                ITUNES::readPlayList(item, m_playlists.back());
                                --left;
                            }
                        } while (left > 0 && item.toNext(set));
                    }
                }
                // Sets may come in either order, so the walk goes on until both kinds are there.
                // Going further would append the playlists of a later set to those already read.
                if (!m_tracks.empty() && !m_playlists.empty())
                    break;
            } while (set.toNext(database));
        }
    }
    catch (const ITUNES::tReadError& error)
    {
        // The error does not fail the import by itself; validateEntries judges what was stored
        // before the damage.
        Log::log(Log::eError,
                 String((std::string(error.what()) + " (" + QV::GP::shownPath(file) + ")").c_str()));
    }
    stream.close();
    return validateEntries();
}

bool ITunesFileImport::readIPodContent(IAppBase* app, RemovableDrives& drives, unsigned drive,
                                       const std::atomic<bool>* abort)
{
    const QV::GP::FileName music = drives.getIPodMusicDir(drive);
    if (music.getFull().empty())
    {
        ITUNES::logImport(Log::eError, "IDS_COULD_NOT_FIND_IPOD", "drive " + std::to_string(drive));
        return false;
    }
    std::vector<QV::GP::FileName> files;
    ITUNES::IPodDirParser parser(app, abort ? *abort : bNeverAbort, files);
    parser.parseRecursive(music);
    // The parser stops silently on an abort, so a partial list must not be taken for the whole
    // folder.
    if (abort && abort->load())
        return false;
    // Without a database the files are all there is: each track takes its fields from its own
    // tag, so the merge, which carries the imported fields over the tag, keeps them.
    std::vector<SmartPtr<ContentEntryTrack>> tracks;
    tracks.reserve(files.size());
    for (const QV::GP::FileName& file : files)
    {
        if (abort && abort->load())
            return false;
        SmartPtr<ContentEntry> entry = ContentEntry::create(app, eContentEntryTypeTrack);
        SmartPtr<ContentEntryTrack> track(static_cast<ContentEntryTrack*>(entry.get()));
        track->setFileName(file);
        track->readFileTag(false);
        tracks.push_back(track);
    }
    // Playlists left from a database read name tracks by database ids, while the tracks get new
    // ones from 1 up here; kept, they would point at the wrong files. Clearing after the last
    // abort check leaves them untouched by a cancelled scan.
    m_playlists.clear();
    int32_t id = 1;
    for (const SmartPtr<ContentEntryTrack>& track : tracks)
        storeTrack(id++, track);
    return validateEntries();
}

bool ITunesFileImport::importIPod(IAppBase* app, RemovableDrives& drives, unsigned drive,
                                  const std::atomic<bool>* abort)
{
    // The database read takes no abort flag, so an abort during it only prevents the folder scan;
    // a database read successfully still counts.
    if (readIPodDatabase(app, drives, drive))
        return true;
    if (abort && abort->load())
        return false;
    return readIPodContent(app, drives, drive, abort);
}
