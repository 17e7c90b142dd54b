/*
 * Keeps a track's details as a run of items marked with four-character codes, framed either as MP4
 * atoms or as WAV chunks. Both directions step through the items with walkItems, which checks each
 * length against its container before a callback sees the item. Reading picks a handler by code
 * and passes the payload to the setters of the shared track, or to the stripe store. Rewriting
 * first copies the items it does not own from the old record, then appends fresh ones built from
 * the track. The two modes given at construction, analysis only and with stripes, narrow what is
 * read and written.
 */
#include "audiofiles/DisqoraExtendedRecord.h"

#include "collection/ContentEntryTrack.h"
#include "collection/StripeManager.h"
#include "collection/TrackID.h"
#include "foundation/String.h"
#include "gp/src/Endian.h"
#include "gp/src/FourCharCode.h"
#include "gp/src/ResizableArray.h"
#include "gp/src/Stream.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using QV::GP::fourCC;
using QV::GP::IStorage;
using QV::GP::Endian::readBE32;
using QV::GP::Endian::readLE32;
using QV::GP::Endian::writeBE32;
using QV::GP::Endian::writeLE32;
using QV::GP::Stream;

namespace
{

// The last two codes are structure, not track values: data wraps a payload inside an item, and
// free marks unused space that a rewrite drops. That is why neither is listed in kOwnCodes.
constexpr uint32_t kTTID = fourCC("TTID"), kTBPM = fourCC("TBPM"), kTBPQ = fourCC("TBPQ"),
                   kTPDB = fourCC("TPDB"), kTCTL = fourCC("TCTL"), kTKEY = fourCC("TKEY"),
                   kTLYR = fourCC("TLYR"), kTLBL = fourCC("TLBL"), kTLPD = fourCC("TLPD"),
                   kTLPT = fourCC("TLPT"), kTMXN = fourCC("TMXN"), kTPLC = fourCC("TPLC"),
                   kTPRO = fourCC("TPRO"), kTRAT = fourCC("TRAT"), kTCM2 = fourCC("TCM2"),
                   kTRED = fourCC("TRED"), kTRMX = fourCC("TRMX"), kTCUE = fourCC("TCUE"),
                   kTLOP = fourCC("TLOP"), kTSTR = fourCC("TSTR"), kData = fourCC("data"),
                   kFree = fourCC("free");

// Every code of the record; a rewrite drops old items with these codes.
constexpr std::array<uint32_t, 20> kOwnCodes = {kTTID, kTBPM, kTBPQ, kTPDB, kTCTL, kTKEY, kTLYR,
                                                kTLBL, kTLPD, kTLPT, kTMXN, kTPLC, kTPRO, kTRAT,
                                                kTCM2, kTRED, kTRMX, kTCUE, kTLOP, kTSTR};

// Track texts are short; a longer item is not a value this application wrote.
constexpr uint32_t kMaxText = 1u << 20;
// Stripe data is a few hundred kilobytes; this only bounds what a damaged file can ask for.
constexpr uint32_t kMaxStripe = 64u << 20;
// The longest field the list readers keep.
constexpr size_t kMaxField = 255;

// The attribute lets the compiler check the arguments against the pattern. It sits on a separate
// declaration because GCC does not accept it in this place on a definition.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// Formats in two passes: the first only measures, the second fills a string of exactly that size.
// A formatting error or an empty result gives an empty string.
std::string format(const char* pattern, ...)
{
    va_list args;
    va_start(args, pattern);
    // The measuring pass uses up args, so the second pass needs its own copy, taken before the
    // first call.
    va_list again;
    va_copy(again, args);
    const int size = std::vsnprintf(nullptr, 0, pattern, args);
    va_end(args);
    // The terminating null is not counted here: the second pass writes it just past the last
    // character, where std::string already keeps one.
    std::string text(size > 0 ? size_t(size) : 0, '\0');
    if (size > 0)
        std::vsnprintf(text.data(), text.size() + 1, pattern, again);
    va_end(again);
    return text;
}

std::string narrow(const String& text)
{
    return static_cast<const char*>(text);
}

// "%i": decimal, a leading 0 octal, 0x hexadecimal; false when no number starts the text.
// Values beyond an int are held at its limits.
bool scanInt(const char* text, int& value, const char** end = nullptr)
{
    char* stop = nullptr;
    errno = 0;
    const long v = std::strtol(text, &stop, 0);
    if (stop == text)
        return false;
    // Where long is 64 bits wide, a plain cast would wrap: 3000000000 becomes 2147483647 here
    // instead of a negative number. When no number is found, value keeps what the caller put in
    // it.
    value = int(std::clamp<long>(v, INT_MIN, INT_MAX));
    if (end)
        *end = stop;
    return true;
}

// Relies on scanInt leaving value alone on failure: "" and "abc" give 0, while "12x" gives 12
// because only the start has to be a number.
int intOrZero(const std::string& field)
{
    int value = 0;
    scanInt(field.c_str(), value);
    return value;
}

// "%i/%i/%i".
bool scanDate(const char* text, int& first, int& second, int& third)
{
    // p moves on past each number, so "7/3/2024" gives 7, 3 and 2024. At the end of the text the
    // test for the slash fails and stops the chain, so nothing past the terminator is read. On
    // failure the first values may already be set, so callers use them only after true.
    const char* p = text;
    if (!scanInt(p, first, &p) || *p++ != '/' || !scanInt(p, second, &p) || *p++ != '/')
        return false;
    return scanInt(p, third, &p);
}

// One item of a record: its code, where its payload starts and how long it is, and where the
// next item starts (after the pad byte of an odd WAV item).
struct Item
{
    // Always the big-endian reading of the four characters, in both framings, so it compares
    // directly with the fourCC constants.
    uint32_t code = 0;
    int64_t start = 0;
    uint32_t length = 0;
    // Equals start + length except after an odd WAV item, where it is one more, but never beyond
    // the end of the container.
    int64_t next = 0;
};

// The items (or an item's children) in the length bytes at the input's position; onItem leaves
// the input anywhere inside the item. False when an item runs past the end or onItem fails.
template <typename OnItem>
bool walkItems(DisqoraExtendedRecord::EFraming framing, Stream& in, uint32_t length, OnItem&& onItem)
{
    IStorage* storage = in.getStorage();
    if (!storage)
        return false;
    // Kept as a 64-bit absolute position, so that neither a large length nor an item's claimed
    // size can wrap the comparisons below.
    const int64_t end = int64_t(storage->getPos()) + length;
    for (;;)
    {
        const int64_t at = storage->getPos();
        // Fewer bytes than a header: a pad byte or slack at the end, nothing to read.
        if (end - at < 8)
            return true;
        unsigned char header[8];
        if (in.readRaw(header, 8) != 8)
            return false;
        Item item;
        item.start = at + 8;
        if (framing == DisqoraExtendedRecord::eFramingMP4)
        {
            const uint32_t size = readBE32(header);
            // An MP4 size includes its own 8 header bytes, so a smaller one would make the
            // subtraction below wrap to a huge length. This also turns away the special sizes 0
            // (up to the end) and 1 (64-bit size follows).
            if (size < 8)
                return false;
            item.code = readBE32(header + 4);
            item.length = size - 8;
        }
        else
        {
            // In WAV only the length is little-endian; the code is read in the same byte order as
            // for MP4.
            item.code = readBE32(header);
            item.length = readLE32(header + 4);
        }
        // Tested before onItem runs, so a callback can read item.length bytes without leaving the
        // container.
        if (item.start + item.length > end)
            return false;
        item.next = item.start + item.length;
        // WAV chunks start on even offsets and the pad byte is not part of the length: a 5-byte
        // payload starting at 8 ends at 13 and the next item starts at 14. The minimum covers a
        // last item whose pad byte lies outside the container.
        if (framing == DisqoraExtendedRecord::eFramingWav && (item.length & 1) != 0)
            item.next = std::min(item.next + 1, end);
        if (!onItem(item))
            return false;
        // An absolute seek, so it does not matter how much of the item the callback read, or
        // whether it walked the children.
        storage->seek(item.next, IStorage::eSeekFromStart);
        if (!storage->isUsable())
            return false;
    }
}

// count bytes from the input appended to bytes, read in pieces so that a length a damaged file
// claims costs no more memory than the file really has.
bool appendBytes(Stream& in, uint32_t count, std::string& bytes)
{
    char piece[65536];
    while (count > 0)
    {
        const uint32_t want = std::min<uint32_t>(count, sizeof piece);
        // A short read fails the call, but the pieces appended before it stay in bytes.
        if (in.readRaw(piece, want) != want)
            return false;
        bytes.append(piece, want);
        count -= want;
    }
    return true;
}

// Copies through a fixed buffer, so the size of an item does not affect memory use. On failure,
// whatever was copied so far remains in the output.
bool copyBytes(Stream& in, Stream& out, uint32_t count)
{
    char piece[65536];
    while (count > 0)
    {
        const uint32_t want = std::min<uint32_t>(count, sizeof piece);
        if (in.readRaw(piece, want) != want || out.writeRaw(piece, want) != want)
            return false;
        count -= want;
    }
    return true;
}

// Collects the fields of a cue or loop list: two fields ended by ";", the third by "|".
template <typename OnEntry> void scanList(std::string_view text, OnEntry&& onEntry)
{
    // An entry is handed on only when its closing bar arrives, so an unfinished one at the end of
    // the text is dropped.
    std::array<std::string, 3> fields;
    size_t state = 0;
    for (const char c : text)
    {
        // The separator depends on the field being read, so a third field, such as a cue label,
        // may itself contain semicolons: "0;1.5;a;b|" gives "0", "1.5" and "a;b". Characters
        // beyond kMaxField are dropped, but the separator is still recognised, so the next field
        // starts in the right place.
        if (c == (state == 2 ? '|' : ';'))
        {
            if (++state == 3)
            {
                onEntry(fields);
                for (std::string& field : fields)
                    field.clear();
                state = 0;
            }
        }
        else if (fields[state].size() < kMaxField)
        {
            fields[state] += c;
        }
    }
}

} // namespace

// The track must not be null: the item writers and handlers dereference it without a test.
DisqoraExtendedRecord::DisqoraExtendedRecord(EFraming framing, SmartPtr<ContentEntryTrack> track,
                                             bool analysisOnly, bool withStripes)
    : m_framing(framing), m_track(std::move(track)), m_analysisOnly(analysisOnly), m_withStripes(withStripes)
{
}

// Lists

std::string DisqoraExtendedRecord::cueListText(const ContentEntryTrack& track)
{
    // %15f pads to 15 characters with six decimals, so 12.5 is written as six spaces and
    // "12.500000"; atof skips the spaces when reading. Unset slots leave no trace in the text:
    // cues in slots 0 and 3 come back in slots 0 and 1.
    std::string text;
    for (int i = 0; i < ContentEntryTrack::sc_nPoints; ++i)
    {
        ContentEntryTrack::CuePoint point;
        if (track.hasCuePoint(i) && track.getCuePoint(i, point))
            text += format("%i;%15f;", point.m_type, point.m_position) + narrow(point.m_label) + "|";
    }
    return text;
}

// Same layout as the cue list, with start, end and repeat count as the three fields, so that
// scanList can split both.
std::string DisqoraExtendedRecord::loopListText(const ContentEntryTrack& track)
{
    std::string text;
    for (int i = 0; i < ContentEntryTrack::sc_nPoints; ++i)
    {
        ContentEntryTrack::LoopPoint point;
        if (track.hasLoopPoint(i) && track.getLoopPoint(i, point))
            text += format("%15f;%15f;%i|", point.m_start, point.m_end, point.m_repeats);
    }
    return text;
}

// The text replaces the whole list: all slots are emptied first, so a shorter list leaves no old
// cues behind.
void DisqoraExtendedRecord::readCueList(ContentEntryTrack& track, std::string_view text)
{
    for (int i = 0; i < ContentEntryTrack::sc_nPoints; ++i)
        track.removeCuePoint(i);
    int index = 0;
    scanList(text,
             [&](const std::array<std::string, 3>& fields)
             {
                 ContentEntryTrack::CuePoint point;
                 point.m_type = intOrZero(fields[0]);
                 point.m_position = std::atof(fields[1].c_str());
                 point.m_label = String(fields[2].c_str());
                 // Entries beyond the last slot are still parsed and counted, but not stored.
                 if (index < ContentEntryTrack::sc_nPoints)
                     track.setCuePoint(index, point);
                 ++index;
             });
}

// Works like readCueList, slot by slot in text order, but with two positions and an integer as the
// fields.
void DisqoraExtendedRecord::readLoopList(ContentEntryTrack& track, std::string_view text)
{
    for (int i = 0; i < ContentEntryTrack::sc_nPoints; ++i)
        track.removeLoopPoint(i);
    int index = 0;
    scanList(text,
             [&](const std::array<std::string, 3>& fields)
             {
                 ContentEntryTrack::LoopPoint point;
                 point.m_start = std::atof(fields[0].c_str());
                 point.m_end = std::atof(fields[1].c_str());
                 point.m_repeats = intOrZero(fields[2]);
                 if (index < ContentEntryTrack::sc_nPoints)
                     track.setLoopPoint(index, point);
                 ++index;
             });
}

// Writing

uint32_t DisqoraExtendedRecord::writeTextItem(Stream& out, uint32_t code, std::string_view text)
{
    // A text over the limit is left out whole, not cut; the 0 returned tells the caller that no
    // bytes were added.
    if (text.size() > kMaxText)
        return 0;
    const uint32_t length = uint32_t(text.size());
    uint32_t written = 0;
    if (m_framing == eFramingMP4)
    {
        unsigned char header[24];
        // Two nested sizes, each counting its own header: a 10-byte text gives 34 for the item and
        // 26 for the data child, which also holds the type and locale words.
        writeBE32(header, length + 24);
        writeBE32(header + 4, code);
        writeBE32(header + 8, length + 16);
        writeBE32(header + 12, kData);
        writeBE32(header + 16, 1); // type: text
        writeBE32(header + 20, 0); // locale
        written += out.writeRaw(header, sizeof header);
        written += out.writeRaw(text.data(), length);
    }
    else
    {
        unsigned char header[8];
        writeBE32(header, code);
        writeLE32(header + 4, length);
        written += out.writeRaw(header, sizeof header);
        written += out.writeRaw(text.data(), length);
        // The pad byte counts towards the bytes written but not towards the length in the header:
        // a 7-byte text has length 7 and takes up 16 bytes.
        if (length & 1)
            written += out.writeU8(0);
    }
    return written;
}

// Unlike a text, binary data sits in a data child in both framings, without type and locale words,
// which is the form readRaw expects. Four bytes of payload give an item of 20 bytes, whose length
// field is 20 in MP4 and 12 in WAV.
uint32_t DisqoraExtendedRecord::writeRawItem(Stream& out, uint32_t code, const void* bytes, uint32_t count)
{
    uint32_t written = 0;
    unsigned char header[16];
    if (m_framing == eFramingMP4)
    {
        writeBE32(header, count + 16);
        writeBE32(header + 4, code);
        writeBE32(header + 8, count + 8);
        writeBE32(header + 12, kData);
    }
    else
    {
        writeBE32(header, code);
        writeLE32(header + 4, count + 8);
        writeBE32(header + 8, kData);
        writeLE32(header + 12, count);
    }
    written += out.writeRaw(header, sizeof header);
    written += out.writeRaw(bytes, count);
    // One pad byte serves both levels, because the outer length, count + 8, is odd exactly when
    // count is.
    if (m_framing == eFramingWav && (count & 1))
        written += out.writeU8(0);
    return written;
}

uint32_t DisqoraExtendedRecord::addDisqoraExtendedTags(Stream& out)
{
    const ContentEntryTrack& track = *m_track;
    uint32_t written = 0;
    // The value is formatted by the caller even when has is false; it is then simply not written.
    auto text = [&](uint32_t code, bool has, const std::string& value)
    {
        if (has)
            written += writeTextItem(out, code, value);
    };
    // The identifier goes first because the stripe handler needs the track's identifier when it
    // reaches its own item later in the record.
    if (track.hasID())
        written += writeRawItem(out, kTTID, track.getID().getBytes(), TrackID::sc_nSize);
    text(kTBPM, track.hasBPM(), format("%f", double(track.getBPM())));
    text(kTBPQ, track.hasBPMQuality(), format("%f", double(track.getBPMQuality())));
    text(kTPDB, track.hasPerceivedDB(), format("%f", double(track.getPerceivedDB())));
    if (m_analysisOnly)
        return written;

    int day = 0, month = 0, year = 0;
    text(kTCTL, track.hasCatalogNo(), narrow(track.getCatalogNo()));
    if (track.hasKey())
        written += writeRawItem(out, kTKEY, track.getKey(), 4);
    text(kTLYR, track.hasKeyLyrics(), narrow(track.getKeyLyrics()));
    text(kTLBL, track.hasLabel(), narrow(track.getLabel()));
    // Fetched in a statement of its own: the order in which call arguments are evaluated is not
    // fixed, so the date must be in place before the format call reads it.
    track.getLastPlayedDate(day, month, year);
    text(kTLPD, track.hasLastPlayedDate(), format("%i/%i/%i", day, month, year));
    text(kTLPT, track.hasLastPlayedTime(), format("%i", track.getLastPlayedTime()));
    text(kTMXN, track.hasMix(), narrow(track.getMix()));
    text(kTPLC, track.hasPlayCount(), format("%i", track.getPlayCount()));
    text(kTPRO, track.hasProducer(), narrow(track.getProducer()));
    text(kTRAT, track.hasRanking(), format("%i", track.getRanking()));
    text(kTCM2, track.hasRating(), narrow(track.getRating()));
    track.getReleaseDate(day, month, year);
    text(kTRED, track.hasReleaseDate(), format("%i/%i/%i", day, month, year));
    text(kTRMX, track.hasRemixer(), narrow(track.getRemixer()));
    written += addDisqoraExtendedTagCue(out);
    written += addDisqoraExtendedTagLoop(out);
    if (m_withStripes)
        written += addDisqoraExtendedTagStripe(out);
    return written;
}

// A track without cues gets no item at all, not an empty one; on reading, a missing item leaves
// the track's cues untouched.
uint32_t DisqoraExtendedRecord::addDisqoraExtendedTagCue(Stream& out)
{
    const std::string text = cueListText(*m_track);
    return text.empty() ? 0 : writeTextItem(out, kTCUE, text);
}

uint32_t DisqoraExtendedRecord::addDisqoraExtendedTagLoop(Stream& out)
{
    const std::string text = loopListText(*m_track);
    return text.empty() ? 0 : writeTextItem(out, kTLOP, text);
}

// Adds nothing when there is no manager, no stripe or no data, or when the data is above the limit
// that the reader applies too.
uint32_t DisqoraExtendedRecord::addDisqoraExtendedTagStripe(Stream& out)
{
    StripeManager* stripes = StripeManager::getInstance();
    if (!stripes || !m_track->hasStripe(false))
        return 0;
    QV::GP::ResizableArray<char> data;
    if (!stripes->getStripeData(m_track->getID(), data, nullptr) || data.getSize() > kMaxStripe)
        return 0;
    return writeRawItem(out, kTSTR, data.getReadBuffer(), data.getSize());
}

// Returns the number of bytes written, or kFailed when the old record cannot be walked or copied;
// out may then already hold some copied items. With length 0 there is no old record and in is not
// touched.
int64_t DisqoraExtendedRecord::writeDisqoraExtended(Stream& in, Stream& out, uint32_t length)
{
    int64_t total = 0;
    const bool walked =
        length == 0 || walkItems(m_framing, in, length,
                                 [&](const Item& item)
                                 {
                                     // All own codes are skipped, whatever the mode, so a new item
                                     // never stands beside an old copy of itself.
                                     if (item.code == kFree || std::find(kOwnCodes.begin(), kOwnCodes.end(),
                                                                         item.code) != kOwnCodes.end())
                                         return true;
                                     // An item kept as it stands: its header, its payload and, in WAV, the
                                     // pad byte.
                                     in.getStorage()->seek(item.start - 8, IStorage::eSeekFromStart);
                                     // The sum cannot wrap: walkItems has already shown that
                                     // header and payload together fit into the 32-bit length of
                                     // the record.
                                     if (!copyBytes(in, out, item.length + 8))
                                         return false;
                                     total += int64_t(item.length) + 8;
                                     // The pad byte is written afresh instead of copied, since the
                                     // last item of the old record may lack one.
                                     if (m_framing == eFramingWav && (item.length & 1))
                                         total += out.writeU8(0);
                                     return true;
                                 });
    if (!walked)
        return kFailed;
    return total + addDisqoraExtendedTags(out);
}

// Reading

bool DisqoraExtendedRecord::readText(Stream& in, uint32_t length, std::string& text)
{
    text.clear();
    if (length > kMaxText)
        return false;
    if (m_framing == eFramingWav)
        return appendBytes(in, length, text);
    // MP4: the texts of the data children in order, each after its type and locale words.
    return walkItems(m_framing, in, length,
                     [&](const Item& child)
                     {
                         if (child.code != kData)
                             return true;
                         // The type and locale words take 8 bytes; without this test the
                         // subtraction below would wrap for a shorter child.
                         if (child.length < 8)
                             return false;
                         in.getStorage()->seek(child.start + 8, IStorage::eSeekFromStart);
                         return appendBytes(in, child.length - 8, text);
                     });
}

// Reads the payload written by writeRawItem. The limit is only an upper bound, so callers copy
// bytes.size() bytes. The walk runs on after the match, so damage behind the payload also makes
// the result false.
bool DisqoraExtendedRecord::readRaw(Stream& in, uint32_t length, uint32_t limit, std::string& bytes)
{
    bytes.clear();
    bool found = false;
    const bool walked = walkItems(m_framing, in, length,
                                  [&](const Item& child)
                                  {
                                      // The first data child that fits; a larger one is skipped.
                                      if (found || child.code != kData || child.length > limit)
                                          return true;
                                      found = true;
                                      return appendBytes(in, child.length, bytes);
                                  });
    return walked && found;
}

bool DisqoraExtendedRecord::readDisqoraExtended(Stream& in, uint32_t length)
{
    using Handler = bool (DisqoraExtendedRecord::*)(uint32_t, Stream&, uint32_t);
    // Maps a code to the member that reads it, or to null for items to be skipped. The order of
    // the tests matters: analysis values are read in both modes, and stripes are decided before
    // the analysis-only cut, so they are read there too when asked for.
    auto handlerFor = [this](uint32_t code) -> Handler
    {
        if (code == kTTID || code == kTBPM || code == kTBPQ || code == kTPDB)
            return &DisqoraExtendedRecord::readDisqoraExtendedTag;
        if (m_withStripes && code == kTSTR)
            return &DisqoraExtendedRecord::readDisqoraExtendedTagStripe;
        if (m_analysisOnly)
            return nullptr;
        if (code == kTCUE)
            return &DisqoraExtendedRecord::readDisqoraExtendedTagCue;
        if (code == kTLOP)
            return &DisqoraExtendedRecord::readDisqoraExtendedTagLoop;
        // The stripe code is also in kOwnCodes; without this line it would reach
        // readDisqoraExtendedTag, which has no setter for it and returns false, ending the whole
        // walk.
        if (code == kTSTR)
            return nullptr;
        return std::find(kOwnCodes.begin(), kOwnCodes.end(), code) != kOwnCodes.end()
                   ? &DisqoraExtendedRecord::readDisqoraExtendedTag
                   : nullptr;
    };
    return walkItems(m_framing, in, length,
                     [&](const Item& item)
                     {
                         const Handler handler = handlerFor(item.code);
                         // Items without a handler count as read, so unknown codes do not stop the
                         // walk; a handler that returns false does.
                         return !handler || (this->*handler)(item.code, in, item.length);
                     });
}

bool DisqoraExtendedRecord::readDisqoraExtendedTag(uint32_t code, Stream& in, uint32_t length)
{
    ContentEntryTrack& track = *m_track;
    std::string bytes;
    if (code == kTTID)
    {
        // Only an identifier that came whole replaces the track's: a damaged item never clears it.
        TrackID id;
        // The limit keeps the copy below inside the identifier's bytes.
        if (readRaw(in, length, TrackID::sc_nSize, bytes))
            std::memcpy(id.getBytes(), bytes.data(), bytes.size());
        if (!id.isNull())
            track.setID(id);
        return true;
    }
    if (code == kTKEY)
    {
        // One byte more than the item holds, all zero, so the key is null-terminated even when all
        // four bytes are filled.
        char key[5] = {};
        if (readRaw(in, length, 4, bytes))
        {
            std::memcpy(key, bytes.data(), bytes.size());
            track.setKey(key);
        }
        return true;
    }

    using TextSetter = void (ContentEntryTrack::*)(const String&);
    // A new code needs a row in one of these four tables as well as a place in kOwnCodes: with the
    // latter alone it reaches this method, matches nothing and ends the walk with false.
    static constexpr std::pair<uint32_t, TextSetter> kTexts[] = {
        {kTCTL, &ContentEntryTrack::setCatalogNo}, {kTLYR, &ContentEntryTrack::setKeyLyrics},
        {kTLBL, &ContentEntryTrack::setLabel},     {kTMXN, &ContentEntryTrack::setMix},
        {kTPRO, &ContentEntryTrack::setProducer},  {kTCM2, &ContentEntryTrack::setRating},
        {kTRMX, &ContentEntryTrack::setRemixer},
    };
    using FloatSetter = void (ContentEntryTrack::*)(float);
    static constexpr std::pair<uint32_t, FloatSetter> kFloats[] = {
        {kTBPM, &ContentEntryTrack::setBPM},
        {kTBPQ, &ContentEntryTrack::setBPMQuality},
        {kTPDB, &ContentEntryTrack::setPerceivedDB},
    };
    using IntSetter = void (ContentEntryTrack::*)(int);
    static constexpr std::pair<uint32_t, IntSetter> kInts[] = {
        {kTLPT, &ContentEntryTrack::setLastPlayedTime},
        {kTPLC, &ContentEntryTrack::setPlayCount},
        {kTRAT, &ContentEntryTrack::setRanking},
    };
    using DateSetter = void (ContentEntryTrack::*)(int, int, int);
    static constexpr std::pair<uint32_t, DateSetter> kDates[] = {
        {kTLPD, &ContentEntryTrack::setLastPlayedDate},
        {kTRED, &ContentEntryTrack::setReleaseDate},
    };

    // The return type is spelled out because the two returns, a pointer to an entry and nullptr,
    // would otherwise be deduced as different types.
    auto find = [code](const auto& table) -> decltype(&table[0])
    {
        for (const auto& entry : table)
        {
            if (entry.first == code)
                return &entry;
        }
        return nullptr;
    };
    const auto* asText = find(kTexts);
    const auto* asFloat = find(kFloats);
    const auto* asInt = find(kInts);
    const auto* asDate = find(kDates);
    if (!asText && !asFloat && !asInt && !asDate)
        return false;
    // A text that cannot be read, or does not convert, sets nothing; the walk goes on.
    if (!readText(in, length, bytes))
        return true;
    const char* text = bytes.c_str();
    if (asText)
    {
        (track.*asText->second)(String(text));
    }
    else if (asFloat)
    {
        char* end = nullptr;
        // An end still at the start of the text means that no number was found; the setter is then
        // not called and the track keeps its value.
        const float value = std::strtof(text, &end);
        if (end != text)
            (track.*asFloat->second)(value);
    }
    else if (asInt)
    {
        int value = 0;
        if (scanInt(text, value))
            (track.*asInt->second)(value);
    }
    else
    {
        int day = 0, month = 0, year = 0;
        if (scanDate(text, day, month, year))
            (track.*asDate->second)(day, month, year);
    }
    return true;
}

// The code parameter is unused, but all handlers share one signature so that a single member
// pointer type can hold them.
bool DisqoraExtendedRecord::readDisqoraExtendedTagCue(uint32_t, Stream& in, uint32_t length)
{
    std::string text;
    readText(in, length, text);
    readCueList(*m_track, text);
    return true;
}

bool DisqoraExtendedRecord::readDisqoraExtendedTagLoop(uint32_t, Stream& in, uint32_t length)
{
    std::string text;
    readText(in, length, text);
    readLoopList(*m_track, text);
    return true;
}

bool DisqoraExtendedRecord::readDisqoraExtendedTagStripe(uint32_t, Stream& in, uint32_t length)
{
    StripeManager* stripes = StripeManager::getInstance();
    // The identifier is the key under which stripes are stored, so nothing can be kept without it.
    // Stripe data that already exists for the track wins over the copy in the file.
    if (!stripes || !m_track->hasID() || stripes->existsStripeFile(m_track->getID()))
        return true;
    std::string bytes;
    if (!readRaw(in, length, kMaxStripe, bytes))
        return true;
    QV::GP::ResizableArray<char> data(bytes.size());
    std::memcpy(data.getWriteBuffer(), bytes.data(), bytes.size());
    stripes->createStripeData(m_track->getID(), data);
    return true;
}
