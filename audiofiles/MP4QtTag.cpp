/*
 * Walks the nested atoms of an MP4 file down to the item list and stores the values found there in
 * the track. readTag starts readData with a table of codes and handlers; the handler of each
 * container calls readData again with its own table, until readIlst passes the items to the
 * methods that decode them. The handlers reach the track and the read options through members that
 * readTag sets before the walk. A false from a handler ends the walk at every level and makes
 * readTag return 1, but values set before that stay in the track.
 */
#include "audiofiles/MP4QtTag.h"

#include "audiofiles/DisqoraExtendedRecord.h"
#include "audiofiles/ID3Tag.h"
#include "audiofiles/MP4Atom.h"
#include "collection/ContentEntryTrack.h"
#include "foundation/String.h"
#include "gp/src/FileStream.h"
#include "foundation/Log.h"
#include "gp/src/FourCharCode.h"

#include <algorithm>
#include <cstdlib>

using QV::GP::fourCC;
using QV::GP::IStorage;
using QV::GP::Stream;

namespace
{

constexpr uint32_t kAlbum = MP4Atom::kAlbum;
constexpr uint32_t kArtist = MP4Atom::kArtist;
constexpr uint32_t kComment = MP4Atom::kComment;
constexpr uint32_t kDay = MP4Atom::kDay;
constexpr uint32_t kGenre = MP4Atom::kGenre;
constexpr uint32_t kName = MP4Atom::kName;

// Reads the "data" children of an item: the text of each is joined to `text`; `fixed` receives the
// payload (after the type and locale words) of the last child whose whole size is `fixedSize`.
bool readItemData(Stream& in, uint32_t length, std::string* text, uint32_t fixedSize, std::string* fixed)
{
    IStorage* storage = in.getStorage();
    int64_t remaining = length;
    while (remaining >= 8)
    {
        const int64_t start = storage->getPos();
        MP4Atom child;
        if (!child.read(in, remaining))
            return false;
        // 16 bytes are the header plus the type and locale words, so a smaller child has no
        // payload. It is passed over like a child with another code, without failing the item.
        if (child.code == fourCC("data") && child.headerLength == 8 && child.size >= 16)
        {
            storage->seek(8, IStorage::eSeekFromCurrent); // type and locale words
            std::string bytes(static_cast<size_t>(child.size - 16), '\0');
            if (in.readRaw(bytes.data(), static_cast<uint32_t>(bytes.size())) != bytes.size())
                return false;
            if (text)
                *text += bytes;
            // The whole size picks the layout: 24 means 8 payload bytes and 18 means 2.
            if (fixed && child.size == fixedSize)
                *fixed = bytes;
        }
        // Seeking from the child's start works the same whether its payload was read or passed
        // over.
        storage->seek(start + child.size, IStorage::eSeekFromStart);
        remaining -= child.size;
    }
    return true;
}

// Big-endian: the bytes 01 02 give 258. The caller must make sure that at + 1 is still inside the
// text.
uint16_t u16At(const std::string& bytes, size_t at)
{
    return static_cast<uint16_t>((uint8_t(bytes[at]) << 8) | uint8_t(bytes[at + 1]));
}

} // namespace

String MP4QtTag::getGenreString(int index)
{
    return String(ID3Tag::getGenreString(index));
}

int MP4QtTag::readTag(SmartPtr<ContentEntryTrack> track, bool analysisOnly, bool withStripes)
{
    m_track = track;
    m_analysisOnly = analysisOnly;
    m_withStripes = withStripes;
    m_withExtended = true;
    if (!m_track || !m_track->hasFileName())
        return 1;
    QV::GP::FileStream in;
    if (!in.open(m_track->getFileName(), IStorage::eAccessRead))
        return 1;
    // MP4Atom::read takes its sizes with readU32, which follows the stream's byte order, so this
    // has to come before the walk.
    in.setByteOrder(QV::GP::Endian::eBigEndian);
    IStorage* storage = in.getStorage();
    storage->seek(0, IStorage::eSeekFromEnd);
    const int64_t size = storage->getPos();
    // The file must begin with a ftyp atom.
    storage->seek(4, IStorage::eSeekFromStart);
    if (size < 8 || MP4Atom::readCode(in) != fourCC("ftyp"))
        return 1;
    // Back to the start, because the walk counts from the first atom. ftyp itself is not in the
    // table and is stepped over.
    storage->seek(0, IStorage::eSeekFromStart);
    static constexpr ReadEntry kRoot[] = {{fourCC("moov"), &MP4QtTag::readMoov}};
    // A file without a moov atom also gives 0, since codes that are not found are no error.
    return readData(kRoot, in, size) ? 0 : 1;
}

bool MP4QtTag::readData(std::span<const ReadEntry> table, Stream& in, int64_t length)
{
    IStorage* storage = in.getStorage();
    int64_t remaining = length;
    // Fewer bytes than a header left over: padding, not an atom.
    while (remaining >= 8)
    {
        const int64_t start = storage->getPos();
        MP4Atom atom;
        if (!atom.read(in, remaining))
            return false;
        // An atom without an entry is skipped by the seek below, so a table lists only what is
        // wanted.
        const auto entry = std::find_if(table.begin(), table.end(),
                                        [&atom](const ReadEntry& e) { return e.code == atom.code; });
        // The containers read here are small: one of 4 GiB or more is not a real file.
        if (entry != table.end() &&
            (atom.payloadLength() > UINT32_MAX ||
             !(this->*(entry->handler))(atom.code, in, static_cast<uint32_t>(atom.payloadLength()))))
            return false;
        // A handler may stop anywhere inside its atom. The seek from the remembered start puts the
        // next read on the following atom, however much was consumed.
        storage->seek(start + atom.size, IStorage::eSeekFromStart);
        if (!MP4Atom::usable(in))
            return false;
        // read has made sure that the size is at least a header and at most what remains, so this
        // shrinks on each turn and does not go below 0.
        remaining -= atom.size;
    }
    return true;
}

bool MP4QtTag::readMoov(uint32_t, Stream& in, uint32_t length)
{
    static constexpr ReadEntry kMoov[] = {{fourCC("udta"), &MP4QtTag::readUdta}};
    return readData(kMoov, in, length);
}

bool MP4QtTag::readUdta(uint32_t, Stream& in, uint32_t length)
{
    static constexpr ReadEntry kUdta[] = {{fourCC("meta"), &MP4QtTag::readMeta}};
    return readData(kUdta, in, length);
}

bool MP4QtTag::readMeta(uint32_t, Stream& in, uint32_t length)
{
    // A full atom: the version and flags word comes before the children.
    if (length < 4)
        return true;
    in.readU32();
    static constexpr ReadEntry kMeta[] = {{fourCC("ilst"), &MP4QtTag::readIlst}};
    return readData(kMeta, in, length - 4);
}

bool MP4QtTag::readIlst(uint32_t, Stream& in, uint32_t length)
{
    // The last three codes carry binary payloads rather than plain text. An item needs an entry
    // here and, when it goes to readIlstTag, a branch there as well.
    static constexpr ReadEntry kIlst[] = {
        {kName, &MP4QtTag::readIlstTag},
        {kAlbum, &MP4QtTag::readIlstTag},
        {kArtist, &MP4QtTag::readIlstTag},
        {kGenre, &MP4QtTag::readIlstTag},
        {kComment, &MP4QtTag::readIlstTag},
        {kDay, &MP4QtTag::readIlstTag},
        {fourCC("gnre"), &MP4QtTag::readIlstTag},
        {fourCC("trkn"), &MP4QtTag::readIlstTag},
        {fourCC("QVDQ"), &MP4QtTag::readDisqoraExtended},
    };
    return readData(kIlst, in, length);
}

bool MP4QtTag::readDisqoraExtended(uint32_t, Stream& in, uint32_t length)
{
    DisqoraExtendedRecord record(DisqoraExtendedRecord::eFramingMP4, m_track, m_analysisOnly, m_withStripes);
    return record.readDisqoraExtended(in, length);
}

bool MP4QtTag::readIlstTag(uint32_t code, Stream& in, uint32_t length)
{
    if (code == fourCC("trkn"))
    {
        std::string numbers;
        if (!readItemData(in, length, nullptr, 24, &numbers))
            return false;
        // The payload 00 00 00 03 00 0C 00 00 is track 3 of 12: the number at byte 2, the count at
        // byte 4. The size test keeps these reads in range and skips an item without a payload of
        // that length. A number of 0 does not replace the track's own, while the count is stored
        // even when it is 0.
        if (numbers.size() == 8)
        {
            const int trackNumber = u16At(numbers, 2);
            if (trackNumber > 0)
                m_track->setTrackNum(trackNumber);
            m_track->setTrackNumOf(u16At(numbers, 4));
        }
        return true;
    }
    if (code == fourCC("gnre"))
    {
        std::string value;
        if (!readItemData(in, length, nullptr, 18, &value))
            return false;
        if (value.size() == 2)
        {
            // A stored 18 gives index 17, "Rock"; a stored 0 gives -1 and leaves the genre alone.
            const int index = int(u16At(value, 0)) - 1;
            // Stored one above the ID3 index; the index is a signed byte, so 129 and up name nothing.
            if (index != -1)
                m_track->setGenre(getGenreString(static_cast<int8_t>(index & 0xFF)));
        }
        return true;
    }
    std::string bytes;
    // The texts of several data children arrive joined. A zero between them would end the text
    // early at c_str, so zeros are taken out before the String is built.
    if (!readItemData(in, length, &bytes, 0, nullptr))
        return false;
    // Terminators that other writers add carry nothing.
    std::erase(bytes, '\0');
    const String text(bytes.c_str());
    switch (code)
    {
    case kName:
        m_track->setTitle(text);
        break;
    case kAlbum:
        m_track->setAlbum(text);
        break;
    case kArtist:
        m_track->setArtist(text);
        break;
    case kGenre:
        m_track->setGenre(text);
        break;
    case kComment:
        m_track->setComment(text);
        break;
    // atoi stops at the first character that is not a digit. A text that does not begin with a
    // number gives year 0, which is still passed on.
    case kDay:
        // Only the year of a date such as "1997-05-12" is kept.
        m_track->setReleaseDate(1, 1, std::atoi(bytes.c_str()));
        break;
    // Returning false here fails the whole read, so a text code added to kIlst needs its case
    // above.
    default:
        return false;
    }
    return true;
}

void MP4QtTag::debugOutID(const char* text, uint32_t code)
{
    // The high byte comes first, so the code prints in the order it has in the file; the fifth
    // element ends the string.
    const char id[5] = {char(code >> 24), char(code >> 16), char(code >> 8), char(code), 0};
    Log::logf(Log::eDebug, "MP4QtTag: %s %s", text ? text : "", id);
}
