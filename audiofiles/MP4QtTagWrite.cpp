// The write side of MP4QtTag: the atom copier and its handlers, the new item list and the chunk-offset
// correction.
#include "audiofiles/MP4QtTag.h"

#include "audiofiles/DisqoraExtendedRecord.h"
#include "audiofiles/MP4Atom.h"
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

using QV::GP::fourCC;
using QV::GP::IStorage;
using QV::GP::Stream;

namespace
{

// Bytes of a chunk-offset table corrected at a time: 16384 entries of stco or 8192 of co64.
constexpr uint32_t kCopyPiece = 65536;

void seekTo(Stream& s, int64_t position)
{
    s.getStorage()->seek(position, IStorage::eSeekFromStart);
}

// Positions count from the start of the storage, so the ones kept in Placement and OffsetTable can
// still be sought to after the walk has moved on.
int64_t positionOf(const Stream& s)
{
    return s.getStorage()->getPos();
}

} // namespace

// Returns 0 once the new file has replaced the old one and 1 for anything else. Three steps have
// to stay in this order: writeData copies the atoms and notes where they went, correctChunkOffsets
// uses those notes, and only then does commit replace the old file.
int MP4QtTag::writeTag(SmartPtr<ContentEntryTrack> track, bool withExtended, bool withStripes,
                       bool analysisOnly)
{
    m_track = track;
    m_withExtended = withExtended;
    m_withStripes = withStripes;
    m_analysisOnly = analysisOnly;
    // The object may be used for more than one write, and tables left from an earlier file would
    // be corrected in this one. The seen flags for udta, meta and ilst are reset by the handlers
    // of their containers instead.
    m_offsetTables.clear();
    m_moovSeen = false;
    if (!m_track || !m_track->hasFileName())
        return 1;
    QV::GP::FileName name = m_track->getFileName();
    if (!name.getType() && !QV::GP::FileTypeManager::determineType(name))
        return 1;
    m_path = name.getSystemPath(true);
    const char* path = m_path.c_str();
    // Taken before the old file is opened and held until the return, so what is read here cannot
    // be replaced by another tag write before commit.
    TagWriteLock lock(m_path);

    QV::GP::FileStream in;
    if (!in.open(name, IStorage::eAccessRead))
    {
        Log::warnf("%s: cannot be opened for its tag", path);
        return 1;
    }
    in.setByteOrder(QV::GP::Endian::eBigEndian);
    IStorage* storage = in.getStorage();
    storage->seek(0, IStorage::eSeekFromEnd);
    const int64_t size = storage->getPos();
    // The code of the first atom stands behind its four-byte size, hence the seek to 4. A file
    // below 8 bytes has no room for one atom header and is refused before anything is read.
    storage->seek(4, IStorage::eSeekFromStart);
    if (size < 8 || MP4Atom::readCode(in) != fourCC("ftyp"))
    {
        Log::warnf("%s: not an MP4 file; the tag is not written", path);
        return 1;
    }
    storage->seek(0, IStorage::eSeekFromStart);

    uint32_t type = 0, creator = 0;
    // Read before commit, because the file that takes over the path is a new one and the codes
    // have to be set on it again. Two zero codes count as none.
    const bool haveCodes = plat::readMacCodes(m_path, type, creator) && (type != 0 || creator != 0);
    QV::GP::AtomicFileStream out;
    if (!out.open(name))
    {
        Log::warnf("%s: no new file can be made beside it", path);
        return 1;
    }
    out.setByteOrder(QV::GP::Endian::eBigEndian);
    std::vector<Placement> placements;
    // Only these two codes are treated specially at the top level; other atoms, the media data
    // among them, are copied, and free atoms are left out.
    static constexpr WriteEntry kRoot[] = {
        {fourCC("moov"), &MP4QtTag::writeMoov},
        {fourCC("moof"), &MP4QtTag::refuseFragments},
    };
    if (writeData(kRoot, in, out, size, &placements) == kFailed)
    {
        Log::warnf("%s: the file's atoms do not add up; the tag is not written", path);
        return 1;
    }
    // The copy succeeds without a movie atom too, but no tag was written then, since the items go
    // in below moov.
    if (!m_moovSeen)
    {
        Log::warnf("%s: no movie atom; the tag is not written", path);
        return 1;
    }
    if (!correctChunkOffsets(in, out, placements))
    {
        Log::warnf("%s: a chunk-offset table does not fit; the tag is not written", path);
        return 1;
    }
    // The offset correction was the last step that reads the old file.
    in.close();
    if (!out.commit())
    {
        Log::warnf("%s: the new file could not replace the old one", path);
        return 1;
    }
    if (haveCodes)
        plat::writeMacCodes(m_path, type, creator);
    return 0;
}

// Copies the atoms in the next length bytes of in, passing those listed in table to their
// handlers. Returns the bytes written, headers included, which a container's handler returns in
// turn as its own payload length. Handlers call back into this method for nested atoms. An empty
// range writes nothing and returns 0.
int64_t MP4QtTag::writeData(std::span<const WriteEntry> table, Stream& in, Stream& out, int64_t length,
                            std::vector<Placement>* placements)
{
    const int64_t end = positionOf(in) + length;
    int64_t total = 0;
    for (int64_t start = positionOf(in); start < end; start = positionOf(in))
    {
        MP4Atom atom;
        if (!atom.read(in, end - start))
            return kFailed;
        const int64_t next = start + atom.size;
        const int64_t outStart = positionOf(out);
        const auto entry = std::find_if(table.begin(), table.end(),
                                        [&atom](const WriteEntry& e) { return e.code == atom.code; });
        // An atom in the table is dropped when its handler is null. One that is not in the table
        // is dropped only if it is free space, at whatever level this method walks.
        const bool dropped = entry != table.end() ? entry->handler == nullptr : atom.code == fourCC("free");
        if (entry != table.end() && entry->handler)
        {
            // The containers this class rebuilds are small: a 64-bit size there is not a real file.
            if (atom.headerLength != 8)
                return kFailed;
            // The size is not known until the handler has run, so a zero holds its place. A
            // handler that returns 100 gets 108 patched in here, and total grows by 108.
            const int64_t sizeAt = outStart;
            out.writeU32(0);
            MP4Atom::writeCode(out, atom.code);
            const int64_t written =
                (this->*(entry->handler))(atom.code, in, out, static_cast<uint32_t>(atom.payloadLength()));
            if (written == kFailed || written + 8 > UINT32_MAX)
                return kFailed;
            MP4Atom::patchSize(out, sizeAt, static_cast<uint32_t>(written + 8));
            total += written + 8;
        }
        else if (!dropped)
        {
            // The header as it was, but an atom that ran to the end gets its real size.
            if (atom.headerLength == 16)
            {
                // A size field of 1 says that the real size follows the code as 64 bits, written
                // here as high and low half.
                out.writeU32(1);
                MP4Atom::writeCode(out, atom.code);
                out.writeU32(static_cast<uint32_t>(uint64_t(atom.size) >> 32));
                out.writeU32(static_cast<uint32_t>(atom.size));
            }
            else
            {
                out.writeU32(static_cast<uint32_t>(atom.size));
                MP4Atom::writeCode(out, atom.code);
            }
            if (!copyTagFileBytes(out, in, atom.payloadLength(), m_buffer))
                return kFailed;
            total += atom.size;
        }
        // Only the top level passes placements. A copied atom keeps the length of its header, so
        // each of its bytes stays at the same distance from the atom's start, and one shift serves
        // the whole range.
        if (placements && !dropped)
            placements->push_back({start, next, outStart});
        // A handler may stop anywhere in its payload, so the next atom is found from the size and
        // not from where the stream stands.
        seekTo(in, next);
        // The single header writes above are not checked one by one; a stream that became unusable
        // ends the walk here.
        if (!MP4Atom::usable(in) || !MP4Atom::usable(out))
            return kFailed;
    }
    return total;
}

int64_t MP4QtTag::writeMoov(uint32_t, Stream& in, Stream& out, uint32_t length)
{
    m_moovSeen = true;
    // Reset before the walk and set by writeUdta during it, so that afterwards it tells whether
    // this moov had a udta of its own.
    m_udtaSeen = false;
    static constexpr WriteEntry kMoov[] = {
        {fourCC("trak"), &MP4QtTag::writeTrak},
        {fourCC("udta"), &MP4QtTag::writeUdta},
    };
    const int64_t copied = writeData(kMoov, in, out, length);
    if (copied == kFailed)
        return kFailed;
    // A missing udta is made by running the same handler on empty input. That finds no meta and
    // adds one, which adds an ilst, so the whole chain down to the items comes from this one call.
    const int64_t added = m_udtaSeen ? 0 : addData(out, fourCC("udta"), &MP4QtTag::writeUdta);
    return added == kFailed ? kFailed : copied + added;
}

// This handler and the next three only lead down through mdia, minf and stbl to the chunk-offset
// tables. A udta inside a track is not in the table and is copied as it is; the tag goes into the
// one directly below moov.
int64_t MP4QtTag::writeTrak(uint32_t, Stream& in, Stream& out, uint32_t length)
{
    static constexpr WriteEntry kTrak[] = {{fourCC("mdia"), &MP4QtTag::writeMdia}};
    return writeData(kTrak, in, out, length);
}

int64_t MP4QtTag::writeMdia(uint32_t, Stream& in, Stream& out, uint32_t length)
{
    static constexpr WriteEntry kMdia[] = {{fourCC("minf"), &MP4QtTag::writeMinf}};
    return writeData(kMdia, in, out, length);
}

int64_t MP4QtTag::writeMinf(uint32_t, Stream& in, Stream& out, uint32_t length)
{
    static constexpr WriteEntry kMinf[] = {{fourCC("stbl"), &MP4QtTag::writeStbl}};
    return writeData(kMinf, in, out, length);
}

int64_t MP4QtTag::writeStbl(uint32_t, Stream& in, Stream& out, uint32_t length)
{
    static constexpr WriteEntry kStbl[] = {
        {fourCC("stco"), &MP4QtTag::writeStco},
        {fourCC("co64"), &MP4QtTag::writeStco},
    };
    return writeData(kStbl, in, out, length);
}

int64_t MP4QtTag::writeStco(uint32_t code, Stream& in, Stream& out, uint32_t length)
{
    // Copied as it is; the offsets are corrected once the whole file is written and every atom's new
    // place is known (the media data may come before or after the movie atom).
    m_offsetTables.push_back({positionOf(in), positionOf(out), length, code == fourCC("co64")});
    return copyTagFileBytes(out, in, length, m_buffer) ? int64_t(length) : kFailed;
}

int64_t MP4QtTag::writeUdta(uint32_t, Stream& in, Stream& out, uint32_t length)
{
    m_udtaSeen = true;
    m_metaSeen = false;
    static constexpr WriteEntry kUdta[] = {{fourCC("meta"), &MP4QtTag::writeMeta}};
    const int64_t copied = writeData(kUdta, in, out, length);
    if (copied == kFailed)
        return kFailed;
    // As in writeMoov: the flag is valid only after the walk, and a new meta is added behind the
    // atoms already copied.
    const int64_t added = m_metaSeen ? 0 : addData(out, fourCC("meta"), &MP4QtTag::writeMeta);
    return added == kFailed ? kFailed : copied + added;
}

int64_t MP4QtTag::writeMeta(uint32_t, Stream& in, Stream& out, uint32_t length)
{
    m_metaSeen = true;
    m_ilstSeen = false;
    int64_t copied = 0;
    // Length 0 comes from addData, or from a meta atom in the file that has no payload; both get
    // the same fresh start.
    if (length == 0)
    {
        // A new one: version and flags, and the handler that names the item list's kind.
        out.writeU32(0);
        // The size of the hdlr atom: 8 bytes of header, six words of 4 bytes and the one-byte name
        // make 33.
        out.writeU32(33);
        MP4Atom::writeCode(out, fourCC("hdlr"));
        out.writeU32(0); // version and flags
        out.writeU32(0); // pre-defined
        MP4Atom::writeCode(out, fourCC("mdir"));
        MP4Atom::writeCode(out, fourCC("appl"));
        out.writeU32(0);
        out.writeU32(0);
        out.writeU8(0); // empty name
        copied = 4 + 33;
    }
    else
    {
        // The version and flags word comes before the child atoms, so a shorter payload cannot be
        // a meta atom.
        if (length < 4)
            return kFailed;
        out.writeU32(in.readU32()); // version and flags
        static constexpr WriteEntry kMeta[] = {{fourCC("ilst"), &MP4QtTag::writeIlst}};
        const int64_t children = writeData(kMeta, in, out, length - 4);
        if (children == kFailed)
            return kFailed;
        copied = 4 + children;
    }
    const int64_t added = m_ilstSeen ? 0 : addData(out, fourCC("ilst"), &MP4QtTag::writeIlst);
    return added == kFailed ? kFailed : copied + added;
}

int64_t MP4QtTag::writeIlst(uint32_t, Stream& in, Stream& out, uint32_t length)
{
    m_ilstSeen = true;
    m_extendedWritten = false;
    // The items written from the track are dropped first; the rest stay in their order. The old
    // extended record is rewritten in its place, or dropped to be replaced by a new one.
    static constexpr WriteEntry kIlstKeepRecord[] = {
        {MP4Atom::kName, nullptr},    {MP4Atom::kAlbum, nullptr},
        {MP4Atom::kArtist, nullptr},  {MP4Atom::kGenre, nullptr},
        {MP4Atom::kComment, nullptr}, {fourCC("gnre"), nullptr},
        {fourCC("trkn"), nullptr},    {fourCC("QVDQ"), &MP4QtTag::writeDisqoraExtended},
    };
    // Without the extended flag the old record is dropped, m_extendedWritten stays false, and
    // addData below makes a new record from empty input.
    static constexpr WriteEntry kIlstNewRecord[] = {
        {MP4Atom::kName, nullptr},  {MP4Atom::kAlbum, nullptr},   {MP4Atom::kArtist, nullptr},
        {MP4Atom::kGenre, nullptr}, {MP4Atom::kComment, nullptr}, {fourCC("gnre"), nullptr},
        {fourCC("trkn"), nullptr},  {fourCC("QVDQ"), nullptr},
    };
    const int64_t copied = m_withExtended ? writeData(kIlstKeepRecord, in, out, length)
                                          : writeData(kIlstNewRecord, in, out, length);
    if (copied == kFailed)
        return kFailed;
    // The new items go behind the kept ones. The sum is computed from the lengths, not from
    // checked writes; a failed output is noticed by writeData after the atom.
    const int64_t items = addIlstTags(out);
    const int64_t record =
        m_extendedWritten ? 0 : addData(out, fourCC("QVDQ"), &MP4QtTag::writeDisqoraExtended);
    return record == kFailed ? kFailed : copied + items + record;
}

int64_t MP4QtTag::writeDisqoraExtended(uint32_t, Stream& in, Stream& out, uint32_t length)
{
    m_extendedWritten = true;
    DisqoraExtendedRecord record(DisqoraExtendedRecord::eFramingMP4, m_track, m_analysisOnly, m_withStripes);
    return record.writeDisqoraExtended(in, out, length);
}

int64_t MP4QtTag::refuseFragments(uint32_t, Stream&, Stream&, uint32_t)
{
    // Track fragments may address their media data by absolute offsets that this class does not
    // correct: rewriting such a file could break it.
    Log::warnf("%s: a fragmented movie; the tag is not written", m_path.c_str());
    return kFailed;
}

// Appends an atom that the old file lacks, by calling its handler with an empty stream and length
// 0. Handlers used here must accept that input. Returns the full size with the 8-byte header, so
// callers add it to their payload as it is.
int64_t MP4QtTag::addData(Stream& out, uint32_t code, WriteHandler handler)
{
    const int64_t sizeAt = positionOf(out);
    out.writeU32(0);
    MP4Atom::writeCode(out, code);
    QV::GP::MemoryStream empty;
    empty.init(IStorage::eAccessRead, 0u, 0u);
    const int64_t written = (this->*handler)(code, empty, out, 0);
    if (written == kFailed || written + 8 > UINT32_MAX)
        return kFailed;
    MP4Atom::patchSize(out, sizeAt, static_cast<uint32_t>(written + 8));
    return written + 8;
}

// writeIlst has already dropped the old items of these kinds, so a field the track does not have
// disappears from the file.
int64_t MP4QtTag::addIlstTags(Stream& out)
{
    int64_t total = 0;
    if (m_track->hasTitle())
        total += writeDataString(MP4Atom::kName, out, m_track->getTitle());
    if (m_track->hasAlbum())
        total += writeDataString(MP4Atom::kAlbum, out, m_track->getAlbum());
    if (m_track->hasArtist())
        total += writeDataString(MP4Atom::kArtist, out, m_track->getArtist());
    // Genre is written as text only, which is why writeIlst drops an old gnre item as well: it
    // would otherwise stand beside this one.
    if (m_track->hasGenre())
        total += writeDataString(MP4Atom::kGenre, out, m_track->getGenre());
    if (m_track->hasComment())
        total += writeDataString(MP4Atom::kComment, out, m_track->getComment());
    if (m_track->hasTrackNum())
        total += writeDataTrkn(out, m_track->getTrackNum(), m_track->getTrackNumOf());
    return total;
}

int64_t MP4QtTag::writeDataString(uint32_t code, Stream& out, const String& text)
{
    const char* bytes = static_cast<const char*>(text);
    // Counts bytes, not characters, as the atom sizes need.
    const uint32_t length = static_cast<uint32_t>(std::strlen(bytes));
    // The 24 bytes are the item's header (8), the data atom's header (8), the type (4) and the
    // locale (4). The title "Song" gives an item of 32 - 4 = 28 bytes holding a data atom of 20.
    out.writeU32(length + 24);
    MP4Atom::writeCode(out, code);
    out.writeU32(length + 16);
    MP4Atom::writeCode(out, fourCC("data"));
    out.writeU32(1); // UTF-8 text
    out.writeU32(0); // no locale
    out.writeRaw(bytes, length);
    return int64_t(length) + 24;
}

int64_t MP4QtTag::writeDataTrkn(Stream& out, int trackNumber, int trackCount)
{
    // 8 bytes of item header and a data atom of 24: its header, two zero words and four 16-bit
    // values. Track 3 of 12 is stored as 0, 3, 12, 0.
    out.writeU32(32);
    MP4Atom::writeCode(out, fourCC("trkn"));
    out.writeU32(24);
    MP4Atom::writeCode(out, fourCC("data"));
    out.writeU32(0);
    out.writeU32(0);
    out.writeU16(0);
    out.writeU16(static_cast<uint16_t>(trackNumber));
    out.writeU16(static_cast<uint16_t>(trackCount));
    out.writeU16(0);
    return 32;
}

// Reads each table again from the old file, shifts its entries and writes them over the copy in
// the new file. Entry width and count stay the same, so no atom changes its size and the
// placements remain valid while this runs.
bool MP4QtTag::correctChunkOffsets(Stream& in, Stream& out, const std::vector<Placement>& placements)
{
    // With media data that began at 1000 and now begins at 1200, offset 1016 becomes 1216. The end
    // is exclusive, because that position belongs to the next atom.
    auto moved = [&placements](int64_t offset) -> int64_t
    {
        for (const Placement& p : placements)
        {
            if (offset >= p.inStart && offset < p.inEnd)
                return offset - p.inStart + p.outStart;
        }
        return offset; // points at nothing in the file: left as it was
    };
    for (const OffsetTable& table : m_offsetTables)
    {
        // The version and flags word and the entry count take 8 bytes.
        if (table.length < 8)
            return false;
        seekTo(in, table.inPos + 4); // behind the version and flags word
        const uint32_t count = in.readU32();
        const uint32_t width = table.wide ? 8 : 4;
        // The product is formed in 64 bits so that a huge count cannot wrap around and pass. A
        // stco payload of 20 bytes has room for 3 entries; a count of 4 needs 16 bytes where 12
        // are left, and is refused.
        if (!MP4Atom::usable(in) || uint64_t(count) * width > table.length - 8)
            return false;
        // The first entry in the new file. The old file already stands at its first entry after
        // the count was read.
        seekTo(out, table.outPos + 8);
        m_buffer.resize(kCopyPiece);
        for (uint32_t done = 0; done < count;)
        {
            const uint32_t entries = std::min<uint32_t>(count - done, kCopyPiece / width);
            const uint32_t bytes = entries * width;
            auto* data = reinterpret_cast<unsigned char*>(m_buffer.data());
            if (in.readRaw(data, bytes) != bytes)
                return false;
            for (uint32_t i = 0; i < entries; ++i)
            {
                unsigned char* entry = data + i * width;
                uint64_t offset = 0;
                // Entries are big-endian: the first byte ends up highest.
                for (uint32_t b = 0; b < width; ++b)
                    offset = (offset << 8) | entry[b];
                const int64_t corrected = moved(int64_t(offset));
                // A co64 value with its top bit set turns negative, matches no placement and is
                // refused here. A stco entry pushed past 32 bits fails the write too, as tables
                // are not widened to co64.
                if (corrected < 0 || (!table.wide && corrected > UINT32_MAX))
                    return false;
                for (uint32_t b = 0; b < width; ++b)
                    entry[b] = static_cast<unsigned char>(uint64_t(corrected) >> (8 * (width - 1 - b)));
            }
            if (out.writeRaw(data, bytes) != bytes)
                return false;
            done += entries;
        }
    }
    return MP4Atom::usable(out);
}
