/*
 * Reads and rewrites the INFO fields and the QVDQ record of a RIFF WAVE file. readData() and
 * writeData() walk the chunks of one level and call the handler a table gives for a code; the
 * handlers for RIFF and LIST start the walk again for the level inside. Reading sets the values on
 * the track as they are met. Writing builds a new file chunk by chunk, which replaces the old one
 * only after the whole walk has succeeded. The track, the flags and the marks of a running call
 * are members shared by all handlers, so an object can do one call at a time.
 */
#include "audiofiles/WavTag.h"

#include "audiofiles/DisqoraExtendedRecord.h"
#include "foundation/Log.h"
#include "audiofiles/TagFileCopy.h"
#include "audiofiles/TagWriteLock.h"
#include "collection/ContentEntryTrack.h"
#include "foundation/String.h"
#include "gp/src/AtomicFileStorage.h"
#include "gp/src/FileStream.h"
#include "gp/src/FileTypeManager.h"
#include "gp/src/FourCharCode.h"
#include "gp/src/MemoryStream.h"
#include "platform/files/MacCodes.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using QV::GP::fourCC;
using QV::GP::IStorage;
using QV::GP::Stream;

namespace
{

// Chunk codes stand in reading order: four bytes taken as one big-endian number.
uint32_t readCode(Stream& in)
{
    // Bytes that a short read does not deliver stay zero. Read this way "RIFF" is 0x52494646
    // whatever byte order the stream is set to.
    unsigned char bytes[4] = {};
    in.readRaw(bytes, 4);
    return (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) |
           uint32_t(bytes[3]);
}

void writeCode(Stream& out, uint32_t code)
{
    const unsigned char bytes[4] = {uint8_t(code >> 24), uint8_t(code >> 16), uint8_t(code >> 8),
                                    uint8_t(code)};
    out.writeRaw(bytes, 4);
}

bool usable(const Stream& s)
{
    return s.getStorage()->isUsable();
}

// Some writers put the size of the rest of an INFO list again right behind "INFO". Given the
// bytes that follow "INFO", skips that word where it stands and answers the bytes after it.
uint32_t skipRepeatedListSize(Stream& in, uint32_t remaining)
{
    if (remaining < 4)
        return remaining;
    const uint32_t word = in.readU32();
    // With 100 bytes left, a word of 96 is the repeated size and is skipped. Otherwise the word
    // was the code of the first field: "INAM" read as a little-endian number is over 1.2 billion,
    // far from any likely length, so the position goes back by 4.
    if (int64_t(remaining) == int64_t(word) + 4)
        return word;
    in.getStorage()->seek(-4, IStorage::eSeekFromCurrent);
    return remaining;
}

// Writes a chunk size at `at` and comes back to where the output was.
void patchSize(Stream& out, int64_t at, uint32_t size)
{
    // A chunk's size is known only after its content has been written, so writers leave a zero and
    // come back here to fill it in.
    IStorage* storage = out.getStorage();
    const int64_t end = storage->getPos();
    storage->seek(at, IStorage::eSeekFromStart);
    out.writeU32(size);
    storage->seek(end, IStorage::eSeekFromStart);
}

} // namespace

// Reading

int WavTag::readTag(SmartPtr<ContentEntryTrack> track, bool analysisOnly, bool withStripes)
{
    // The handlers get only a code, a stream and a length; the track and the flags reach them
    // through these members.
    m_track = track;
    m_analysisOnly = analysisOnly;
    m_withStripes = withStripes;
    m_withExtended = false;
    if (!m_track || !m_track->hasFileName())
        return 1;
    QV::GP::FileStream in;
    if (!in.open(m_track->getFileName(), IStorage::eAccessRead))
        return 1;
    in.setByteOrder(QV::GP::Endian::eLittleEndian);
    IStorage* storage = in.getStorage();
    storage->seek(0, IStorage::eSeekFromEnd);
    const int64_t size = storage->getPos();
    storage->seek(0, IStorage::eSeekFromStart);
    // 12 bytes are the RIFF code, its size and the WAVE code, the least such a file can have.
    if (size < 12 || readCode(in) != fourCC("RIFF"))
        return 1;
    // Back to the start, because the walker reads the RIFF head itself, as the one chunk of the
    // outermost level.
    storage->seek(0, IStorage::eSeekFromStart);
    static constexpr ReadEntry kRoot[] = {{fourCC("RIFF"), &WavTag::readRiff}};
    // Values set before a damaged chunk was met stay on the track even when the result is 1.
    return readData(kRoot, in, size) ? 0 : 1;
}

// Walks the chunks in the next length bytes. Codes without a table entry are skipped; a chunk that
// does not fit, or a handler that fails, ends the whole read.
bool WavTag::readData(std::span<const ReadEntry> table, Stream& in, int64_t length)
{
    // Rounded up so that a last odd chunk without its pad byte still fits: 13 bytes holding a
    // chunk of 5 count as 14, just what the chunk needs.
    int64_t remaining = length + (length & 1);
    // Fewer than a chunk header left: trailing bytes, not a chunk.
    while (remaining >= 8)
    {
        const uint32_t code = readCode(in);
        const uint32_t size = in.readU32();
        if (!usable(in))
            return false;
        const int64_t chunk = 8 + int64_t(size) + (size & 1);
        if (chunk > remaining)
            return false;
        const int64_t start = in.getStorage()->getPos();
        ReadHandler handler = nullptr;
        for (const ReadEntry& entry : table)
        {
            if (entry.code == code)
                handler = entry.handler;
        }
        if (handler && !(this->*handler)(code, in, size))
            return false;
        // The next chunk is found from this one's start, so a handler may stop reading anywhere.
        in.getStorage()->seek(start + int64_t(size) + (size & 1), IStorage::eSeekFromStart);
        remaining -= chunk;
    }
    return true;
}

bool WavTag::readRiff(uint32_t, Stream& in, uint32_t length)
{
    if (length < 4 || readCode(in) != fourCC("WAVE"))
        return false;
    // Only lists are looked into; the walker passes over the format and the samples.
    static constexpr ReadEntry kList[] = {{fourCC("LIST"), &WavTag::readList}};
    return readData(kList, in, length - 4);
}

bool WavTag::readList(uint32_t, Stream& in, uint32_t length)
{
    if (length < 4)
        return true;
    if (readCode(in) != fourCC("INFO"))
        return true; // the walker moves on behind the chunk
    const uint32_t inner = skipRepeatedListSize(in, length - 4);
    static constexpr ReadEntry kInfo[] = {
        {fourCC("INAM"), &WavTag::readInfoTag}, {fourCC("IPRD"), &WavTag::readInfoTag},
        {fourCC("IART"), &WavTag::readInfoTag}, {fourCC("IGNR"), &WavTag::readInfoTag},
        {fourCC("ICMT"), &WavTag::readInfoTag}, {fourCC("QVDQ"), &WavTag::readDisqoraExtended},
    };
    return readData(kInfo, in, inner);
}

bool WavTag::readInfoTag(uint32_t code, Stream& in, uint32_t length)
{
    // The walker has already checked that the chunk fits in the one around it, so a damaged length
    // cannot ask for more memory than the file has bytes.
    std::string bytes(length, '\0');
    if (in.readRaw(bytes.data(), length) != length)
        return false;
    // Terminators and padding that other writers add carry nothing.
    std::erase(bytes, '\0');
    // Zeros inside the text are gone too: "AB", a zero and "CD" give "ABCD". A field holding
    // nothing but zeros sets an empty value on the track.
    const String value(bytes.c_str());
    switch (code)
    {
    case fourCC("INAM"):
        m_track->setTitle(value);
        break;
    case fourCC("IPRD"):
        m_track->setAlbum(value);
        break;
    case fourCC("IART"):
        m_track->setArtist(value);
        break;
    case fourCC("IGNR"):
        m_track->setGenre(value);
        break;
    case fourCC("ICMT"):
        m_track->setComment(value);
        break;
    default:
        // The table in readList() sends only the five codes above; a code added there needs its
        // own case here, or the read fails.
        return false;
    }
    return true;
}

bool WavTag::readDisqoraExtended(uint32_t, Stream& in, uint32_t length)
{
    DisqoraExtendedRecord record(DisqoraExtendedRecord::eFramingWav, m_track, m_analysisOnly, m_withStripes);
    // A damaged record makes the whole readTag() fail, though the fields read before it stay set.
    if (record.readDisqoraExtended(in, length))
        return true;
    Log::warnf("%s: the track data record in its LIST chunk is damaged",
                     m_track->getFileName().getSystemPath(true).c_str());
    return false;
}

// Writing

int WavTag::writeTag(SmartPtr<ContentEntryTrack> track, bool withExtended, bool withStripes,
                     bool analysisOnly)
{
    m_track = track;
    m_withExtended = withExtended;
    m_withStripes = withStripes;
    m_analysisOnly = analysisOnly;
    // One record per file, even when it has more than one INFO list.
    m_extendedWritten = false;
    m_tooLarge = false;
    if (!m_track || !m_track->hasFileName())
        return 1;
    QV::GP::FileName name = m_track->getFileName();
    if (!name.getType() && !QV::GP::FileTypeManager::determineType(name))
        return 1;
    const std::string path = name.getSystemPath(true);
    // Held until the function returns, so it spans reading the old file as well as replacing it.
    TagWriteLock lock(path);

    QV::GP::FileStream in;
    if (!in.open(name, IStorage::eAccessRead))
    {
        Log::warnf("%s: cannot be opened for its tag", path.c_str());
        return 1;
    }
    in.setByteOrder(QV::GP::Endian::eLittleEndian);
    IStorage* storage = in.getStorage();
    storage->seek(0, IStorage::eSeekFromEnd);
    const int64_t size = storage->getPos();
    storage->seek(0, IStorage::eSeekFromStart);
    if (size < 12 || readCode(in) != fourCC("RIFF"))
    {
        Log::warnf("%s: not a RIFF file; the tag is not written", path.c_str());
        return 1;
    }
    storage->seek(0, IStorage::eSeekFromStart);

    uint32_t type = 0, creator = 0;
    // The codes belong to the file that is about to be replaced, so they are read now and set
    // again after the commit. Two zeros count as no codes.
    const bool haveCodes = plat::readMacCodes(path, type, creator) && (type != 0 || creator != 0);
    QV::GP::AtomicFileStream out;
    if (!out.open(name))
    {
        Log::warnf("%s: no new file can be made beside it", path.c_str());
        return 1;
    }
    out.setByteOrder(QV::GP::Endian::eLittleEndian);
    static constexpr WriteEntry kRoot[] = {{fourCC("RIFF"), &WavTag::writeRiff}};
    // A failure returns before commit(), so a half-built file does not take the place of the old
    // one.
    if (writeData(kRoot, in, out, size) == kFailed)
    {
        if (m_tooLarge)
            Log::warnf("%s: with the new tag the file would pass the 4 GiB a WAV file can hold; the tag is not "
                       "written",
                       path.c_str());
        else
            Log::warnf("%s: the file's chunks do not add up; the tag is not written", path.c_str());
        return 1;
    }
    // The old file is closed before the new one takes its place.
    in.close();
    if (!out.commit())
    {
        Log::warnf("%s: the new file could not replace the old one", path.c_str());
        return 1;
    }
    if (haveCodes)
        plat::writeMacCodes(path, type, creator);
    return 0;
}

// Copies the chunks in the next length bytes of the input, changed as the table says. Returns the
// bytes written with chunk heads and pad bytes included, which the caller needs for the size of
// the chunk around them, or kFailed.
int64_t WavTag::writeData(std::span<const WriteEntry> table, Stream& in, Stream& out, int64_t length)
{
    IStorage* input = in.getStorage();
    const int64_t end = input->getPos() + length;
    int64_t total = 0;
    while (input->getPos() < end)
    {
        const uint32_t code = readCode(in);
        const uint32_t size = in.readU32();
        const int64_t start = input->getPos();
        // The pad byte of a last chunk may be missing at the very end.
        const int64_t next = std::min(start + size + (size & 1), std::max(end, start + int64_t(size)));
        // A chunk reaching past its range fails the write, as the sizes can then no longer be
        // relied on for a copy.
        if (!usable(in) || start + int64_t(size) > end)
            return kFailed;
        const WriteEntry* entry = nullptr;
        for (const WriteEntry& candidate : table)
        {
            if (candidate.code == code)
                entry = &candidate;
        }
        // An entry with a handler has its chunk written anew, and an entry with a null handler
        // drops the chunk. A code without an entry is copied unchanged, except "free", which is
        // left out.
        if (entry && entry->handler)
        {
            writeCode(out, code);
            const int64_t sizeAt = out.getStorage()->getPos();
            out.writeU32(0);
            const int64_t written = (this->*(entry->handler))(code, in, out, size);
            // The size field has 32 bits. m_tooLarge only chooses the message in writeTag(); the
            // write fails either way.
            if (written > UINT32_MAX)
                m_tooLarge = true;
            if (written == kFailed || written > UINT32_MAX)
                return kFailed;
            patchSize(out, sizeAt, static_cast<uint32_t>(written));
            total += written + 8;
            // The pad byte counts for the chunk around this one but not in its own size: 5 bytes
            // written leave a size of 5 and add 14 to total.
            if (written & 1)
            {
                out.writeU8(0);
                ++total;
            }
        }
        else if (!entry && code != fourCC("free"))
        {
            writeCode(out, code);
            out.writeU32(size);
            input->seek(start, IStorage::eSeekFromStart);
            if (!copyTagFileBytes(out, in, size, m_buffer))
                return kFailed;
            total += 8 + size;
            if (size & 1)
            {
                out.writeU8(0);
                ++total;
            }
        }
        // Set from the input's own sizes, so a handler need not read its chunk to the end.
        input->seek(next, IStorage::eSeekFromStart);
        if (!usable(out))
            return kFailed;
    }
    // The chunks must fill the range exactly; anything else counts as failure.
    return input->getPos() == end ? total : kFailed;
}

int64_t WavTag::writeRiff(uint32_t, Stream& in, Stream& out, uint32_t length)
{
    if (length < 4 || readCode(in) != fourCC("WAVE"))
        return kFailed;
    writeCode(out, fourCC("WAVE"));
    // Tells after the walk whether an INFO list was met and the fields have found their place.
    m_listSeen = false;
    // Only lists have a handler, so format and sample chunks are copied byte for byte.
    static constexpr WriteEntry kList[] = {{fourCC("LIST"), &WavTag::writeList}};
    const int64_t copied = writeData(kList, in, out, length - 4);
    if (copied == kFailed)
        return kFailed;
    int64_t added = 0;
    if (!m_listSeen)
    {
        // Without an INFO list a new one is made behind the last chunk, by the same handler that
        // rewrites an existing one.
        added = addData(out, fourCC("LIST"), &WavTag::writeList);
        if (added == kFailed)
            return kFailed;
    }
    // The first 4 bytes are the WAVE code, which the RIFF size includes.
    return 4 + copied + added;
}

// Serves two cases. Called by the walker it rewrites a LIST chunk from the input; called by
// addData(), with m_creatingChunk set and an empty input, it builds a new list and must not read.
int64_t WavTag::writeList(uint32_t, Stream& in, Stream& out, uint32_t length)
{
    uint32_t remaining = 0;
    if (!m_creatingChunk)
    {
        if (length < 4)
            return kFailed;
        const uint32_t form = readCode(in);
        if (form != fourCC("INFO"))
        {
            // Lists of other kinds (cue labels, ...) stay as they are and do not hold our fields: only
            // an INFO list counts as the place where they were written.
            writeCode(out, form);
            return copyTagFileBytes(out, in, length - 4, m_buffer) ? int64_t(length) : kFailed;
        }
        remaining = length - 4;
    }
    m_listSeen = true;
    writeCode(out, fourCC("INFO"));
    int64_t copied = 0;
    if (!m_creatingChunk)
    {
        // A repeated size is skipped and not written again, since it would be wrong once the
        // fields change.
        remaining = skipRepeatedListSize(in, remaining);
        // The fields written from the track are dropped first; the rest stay in their order. The
        // old record is rewritten in its place, or dropped to be replaced by a new one at the end.
        static constexpr WriteEntry kInfoKeepRecord[] = {
            {fourCC("INAM"), nullptr},
            {fourCC("IPRD"), nullptr},
            {fourCC("IART"), nullptr},
            {fourCC("IGNR"), nullptr},
            {fourCC("ICMT"), nullptr},
            {fourCC("trkn"), nullptr},
            {fourCC("QVDQ"), &WavTag::writeDisqoraExtended},
        };
        static constexpr WriteEntry kInfoNewRecord[] = {
            {fourCC("INAM"), nullptr}, {fourCC("IPRD"), nullptr}, {fourCC("IART"), nullptr},
            {fourCC("IGNR"), nullptr}, {fourCC("ICMT"), nullptr}, {fourCC("trkn"), nullptr},
            {fourCC("QVDQ"), nullptr},
        };
        // With the first table the record's handler gets the old record as input. With the second
        // the old one is dropped, and the new one made below starts from an empty input.
        copied = m_withExtended ? writeData(kInfoKeepRecord, in, out, remaining)
                                : writeData(kInfoNewRecord, in, out, remaining);
        if (copied == kFailed)
            return kFailed;
    }
    // Runs for each INFO list, so a file with two of them has the fields in both.
    const int64_t added = addInfoTags(out);
    int64_t record = 0;
    if (!m_extendedWritten)
    {
        // addData marks a new chunk while it runs; this list may itself be one being created.
        const bool creating = m_creatingChunk;
        record = addData(out, fourCC("QVDQ"), &WavTag::writeDisqoraExtended);
        m_creatingChunk = creating;
        if (record == kFailed)
            return kFailed;
    }
    return 4 + copied + added + record;
}

int64_t WavTag::writeDisqoraExtended(uint32_t, Stream& in, Stream& out, uint32_t length)
{
    // Set here because both ways of writing the record lead through this method; writeList() then
    // adds no further one.
    m_extendedWritten = true;
    DisqoraExtendedRecord record(DisqoraExtendedRecord::eFramingWav, m_track, m_analysisOnly, m_withStripes);
    return record.writeDisqoraExtended(in, out, length);
}

// Appends a new chunk by running a write handler on an empty input. Calls can nest: making a list
// calls writeList(), which calls this again for the record. The result includes head and pad byte,
// so 5 bytes of content give 14.
int64_t WavTag::addData(Stream& out, uint32_t code, WriteHandler handler)
{
    m_creatingChunk = true;
    writeCode(out, code);
    const int64_t sizeAt = out.getStorage()->getPos();
    out.writeU32(0);
    QV::GP::MemoryStream empty;
    empty.init(IStorage::eAccessRead, 0u, 0u);
    const int64_t written = (this->*handler)(code, empty, out, 0);
    // Cleared before the failure test, so the mark does not stay set after a handler has failed.
    m_creatingChunk = false;
    if (written == kFailed)
        return kFailed;
    patchSize(out, sizeAt, static_cast<uint32_t>(written));
    if (written & 1)
    {
        out.writeU8(0);
        return written + 9;
    }
    return written + 8;
}

// Writes only what the track has. As the walk has dropped the old fields, a value removed from the
// track also disappears from the file. Failed writes are not reported here; the writeData() around
// it finds them when it tests the output.
int64_t WavTag::addInfoTags(Stream& out)
{
    int64_t total = 0;
    if (m_track->hasTitle())
        total += writeDataString(fourCC("INAM"), out, m_track->getTitle());
    if (m_track->hasAlbum())
        total += writeDataString(fourCC("IPRD"), out, m_track->getAlbum());
    if (m_track->hasArtist())
        total += writeDataString(fourCC("IART"), out, m_track->getArtist());
    if (m_track->hasGenre())
        total += writeDataString(fourCC("IGNR"), out, m_track->getGenre());
    if (m_track->hasComment())
        total += writeDataString(fourCC("ICMT"), out, m_track->getComment());
    if (m_track->hasTrackNum())
        total += writeDataTrkn(out, m_track->getTrackNum(), m_track->getTrackNumOf());
    return total;
}

int64_t WavTag::writeDataString(uint32_t code, Stream& out, const String& text)
{
    const char* bytes = static_cast<const char*>(text);
    // The terminating zero is not stored. "abc" gets a size of 3 and, with its head and a pad
    // byte, takes 12 bytes.
    const uint32_t length = static_cast<uint32_t>(std::strlen(bytes));
    writeCode(out, code);
    out.writeU32(length);
    out.writeRaw(bytes, length);
    if (length & 1)
        out.writeU8(0);
    return 8 + int64_t(length) + (length & 1);
}

bool WavTag::readDataTrkn(uint32_t, Stream& in, uint32_t length)
{
    if (length < 4)
    {
        in.getStorage()->seek(int64_t(length), IStorage::eSeekFromCurrent);
        return false;
    }
    unsigned char numbers[4];
    if (in.readRaw(numbers, 4) != 4)
        return false;
    if (length > 4)
        in.getStorage()->seek(int64_t(length) - 4, IStorage::eSeekFromCurrent);
    if (m_track)
    {
        m_track->setTrackNum((numbers[0] << 8) | numbers[1]);
        m_track->setTrackNumOf((numbers[2] << 8) | numbers[3]);
    }
    return true;
}

bool WavTag::readDataGenreID(uint32_t, Stream& in, uint32_t length)
{
    in.getStorage()->seek(int64_t(length), IStorage::eSeekFromCurrent);
    return true;
}

void WavTag::debugOutID(const char* text, uint32_t code)
{
    const char id[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
    Log::logf(Log::eDebug, "WavTag: %s %s", text ? text : "", id);
}

int64_t WavTag::writeDataTrkn(Stream& out, int trackNumber, int trackCount)
{
    writeCode(out, fourCC("trkn"));
    out.writeU32(4);
    // Two 16-bit numbers, high byte first, unlike the little-endian size before them: track 300 of
    // 400 is stored as 01 2C 01 90. Higher bits of larger numbers are cut off.
    const unsigned char numbers[4] = {uint8_t(trackNumber >> 8), uint8_t(trackNumber),
                                      uint8_t(trackCount >> 8), uint8_t(trackCount)};
    out.writeRaw(numbers, 4);
    // 8 bytes of head and 4 of content; the length is even, so no pad byte is needed.
    return 12;
}
