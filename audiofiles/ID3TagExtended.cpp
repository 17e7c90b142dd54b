// The application's extended track data in ID3 tags: TXXX frames named after the value, and the
// waveform stripe in one PRIV frame of our own.
#include "audiofiles/DisqoraExtendedRecord.h"
#include "audiofiles/ID3Frames.h"
#include "audiofiles/ID3Tag.h"
#include "collection/ContentEntryTrack.h"
#include "collection/StripeManager.h"
#include "foundation/String.h"
#include "gp/src/ResizableArray.h"
#include "qvxml/src/Document.h"

#include <taglib/id3v2tag.h>
#include <taglib/privateframe.h>
#include <taglib/textidentificationframe.h>

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

constexpr const char* kID = "DisqoraID";
constexpr const char* kPeakDB = "DisqoraPeakDB";
constexpr const char* kPerceivedDB = "DisqoraPerceivedDB";
constexpr const char* kBPM = "fBPM";
constexpr const char* kBPMQuality = "fBPMQuality";
constexpr const char* kReleaseDate = "DisqoraReleaseDate";
constexpr const char* kLastPlayed = "DisqoraLastPlayed";
constexpr const char* kKeyLyrics = "DisqoraKeyLyrics";
constexpr const char* kRating = "DisqoraRating";
constexpr const char* kRemixer = "DisqoraRemixer";
constexpr const char* kProducer = "DisqoraProducer";
constexpr const char* kCuePoints = "DisqoraCuePoints";
constexpr const char* kLoops = "DisqoraLoops";

// Written as two digits and a dash in front of the base64 text ("04-"). readIdentifier ignores an
// identifier that carries another number, so raising this makes the identifiers already stored in
// files unreadable.
constexpr int kIDVersion = 4;
// The longest user text taken from a file; our own texts are far shorter.
constexpr size_t kMaxUserText = 65535;

std::string formatExtended(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// vsnprintf cuts the text at 511 characters and terminates it, so an overlong result is shortened
// instead of running over the buffer. The patterns used here hold a single number or a date.
std::string formatExtended(const char* pattern, ...)
{
    char text[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

// strtof leaves end at the start of the text when it finds no number, and only that is refused:
// "128.5 BPM" still gives 128.5. value becomes 0 on failure too, so callers must test the result
// before using it.
bool scanFloat(const std::string& text, float& value)
{
    char* end = nullptr;
    value = std::strtof(text.c_str(), &end);
    return end != text.c_str();
}

// Cue and loop texts travel as UTF-8 inside the application and as Latin-1 in the frame.
std::string toFrame(const std::string& utf8)
{
    return ID3Frames::latin1(String(utf8.c_str()));
}

std::string fromFrame(const std::string& latin1)
{
    // The temporary String lives until the returned std::string has copied its characters, so the
    // pointer stays valid long enough.
    return static_cast<const char*>(ID3Frames::fromLatin1(latin1));
}

const TagLib::ID3v2::UserTextIdentificationFrame* userTextFrame(const TagLib::ID3v2::Frame* frame)
{
    return dynamic_cast<const TagLib::ID3v2::UserTextIdentificationFrame*>(frame);
}

// The description in the file may use another text encoding. It is brought to Latin-1 first, so
// that it can be compared byte for byte, case included, with the plain constants above.
bool hasDescription(const TagLib::ID3v2::Frame* frame, const char* description)
{
    const auto* user = userTextFrame(frame);
    return user && ID3Frames::latin1(ID3Frames::fromTagLib(user->description())) == description;
}

// PRIV frames of other programs share the frame ID and differ only in the owner. The null result
// for them keeps them from being read as a stripe or removed.
const TagLib::ID3v2::PrivateFrame* ownPrivate(const TagLib::ID3v2::Frame* frame)
{
    const auto* priv = dynamic_cast<const TagLib::ID3v2::PrivateFrame*>(frame);
    return priv && priv->owner() == ID3Tag::sc_pchOwner ? priv : nullptr;
}

} // namespace

// The first frame with the description wins, even when its text is empty. Without a match text
// keeps its old content.
bool ID3Tag::getUserText(const TagLib::ID3v2::Tag& tag, const char* description, std::string& text)
{
    for (const TagLib::ID3v2::Frame* frame : ID3Frames::all(tag, "TXXX"))
    {
        if (hasDescription(frame, description))
        {
            text = ID3Frames::latin1(ID3Frames::text(*frame));
            if (text.size() > kMaxUserText)
                text.resize(kMaxUserText);
            return true;
        }
    }
    return false;
}

// Removing first leaves at most one frame per description, so getUserText, which stops at the
// first match, finds the new text. An empty text ends after the removal, and removeUserText relies
// on that.
void ID3Tag::addUserText(TagLib::ID3v2::Tag& tag, const char* description, const std::string& text)
{
    for (TagLib::ID3v2::Frame* frame : ID3Frames::all(tag, "TXXX"))
    {
        if (hasDescription(frame, description))
            ID3Frames::remove(tag, frame);
    }
    if (text.empty())
        return;
    // The tag takes ownership of the frame and deletes it later.
    tag.addFrame(new TagLib::ID3v2::UserTextIdentificationFrame(
        ID3Frames::tagLibLatin1(description), ID3Frames::tagLibLatin1(text), TagLib::String::Latin1));
}

void ID3Tag::addPrivateData(TagLib::ID3v2::Tag& tag, const void* bytes, size_t length)
{
    for (TagLib::ID3v2::Frame* frame : ID3Frames::all(tag, "PRIV"))
    {
        if (ownPrivate(frame))
            ID3Frames::remove(tag, frame);
    }
    if (!bytes || length == 0)
        return;
    auto* frame = new TagLib::ID3v2::PrivateFrame();
    frame->setOwner(sc_pchOwner);
    // ByteVector copies the bytes, so the caller's buffer need not outlive this call.
    frame->setData(TagLib::ByteVector(static_cast<const char*>(bytes), unsigned(length)));
    tag.addFrame(frame);
}

void ID3Tag::removeUserText(TagLib::ID3v2::Tag& tag, const char* description)
{
    addUserText(tag, description, std::string());
}

void ID3Tag::removePrivateData(TagLib::ID3v2::Tag& tag)
{
    addPrivateData(tag, nullptr, 0);
}

// An own frame without bytes still returns true, with the array resized to 0, so callers that need
// data must check the size as well.
bool ID3Tag::getPrivateData(const TagLib::ID3v2::Tag& tag, QV::GP::ResizableArray<char>& data)
{
    for (const TagLib::ID3v2::Frame* frame : ID3Frames::all(tag, "PRIV"))
    {
        if (const TagLib::ID3v2::PrivateFrame* priv = ownPrivate(frame))
        {
            const TagLib::ByteVector bytes = priv->data();
            data.lossyResize(bytes.size());
            if (bytes.size() > 0)
                std::memcpy(data.getWriteBuffer(), bytes.data(), bytes.size());
            return true;
        }
    }
    return false;
}

// Reading

void ID3Tag::readIdentifier(const TagLib::ID3v2::Tag& tag)
{
    std::string text;
    // Accepts two digits and a dash, as in "04-" followed by base64. The size test stands before
    // the indexing to keep it in range, and the uint8_t casts are needed because isdigit is
    // undefined for negative char values.
    if (!getUserText(tag, kID, text) || text.size() < 3 || text[2] != '-' ||
        !std::isdigit(uint8_t(text[0])) || !std::isdigit(uint8_t(text[1])) ||
        std::atoi(text.substr(0, 2).c_str()) != kIDVersion)
        return;
    // Only a text that decodes whole replaces the track's identifier.
    TrackID id;
    if (!QV::XML::Document::base64ToBinary(text.substr(3), reinterpret_cast<unsigned char*>(id.getBytes()),
                                           TrackID::sc_nSize) ||
        id.isNull())
        return;
    ContentEntryTrack& t = *m_track;
    t.setID(id);
    // The identifier carries a play time of its own. It replaces the one the track has, so that
    // the two agree; a track without a play time is given none here.
    if (t.hasPlayTime())
        t.setPlayTime(id.getTrackPlayTime());
}

void ID3Tag::readExtendedEarly(const TagLib::ID3v2::Tag& tag, bool withStripes)
{
    ContentEntryTrack& t = *m_track;
    std::string text;
    float value = 0.0f;
    // Each value missing from the tag leaves the track's own alone. For numbers the second
    // condition also keeps the setter from storing the 0 that scanFloat leaves behind on failure.
    if (getUserText(tag, kBPM, text) && scanFloat(text, value))
        t.setBPM(value);
    if (getUserText(tag, kBPMQuality, text) && scanFloat(text, value))
        t.setBPMQuality(value);
    if (getUserText(tag, kKeyLyrics, text))
        t.setKeyLyrics(ID3Frames::fromLatin1(text));
    if (getUserText(tag, kRating, text))
        t.setRating(ID3Frames::fromLatin1(text));
    if (getUserText(tag, kRemixer, text))
        t.setRemixer(ID3Frames::fromLatin1(text));
    if (getUserText(tag, kProducer, text))
        t.setProducer(ID3Frames::fromLatin1(text));

    StripeManager* stripes = StripeManager::getInstance();
    // Stripe files are kept by identifier, so a track without one cannot take the stripe. To use
    // the identifier from the same tag, readIdentifier has to run before this. A stripe file that
    // exists already is not replaced by the frame.
    if (withStripes && stripes && t.hasID() && !stripes->existsStripeFile(t.getID()))
    {
        QV::GP::ResizableArray<char> data;
        if (getPrivateData(tag, data) && data.getSize() > 0)
            stripes->createStripeData(t.getID(), data);
    }

    if (getUserText(tag, kReleaseDate, text))
    {
        // "2006/05/07" gives 2006, 5 and 7. The parser delivers the year first while the setter
        // takes the day first.
        int year = 0, month = 0, day = 0;
        parseDateField(text.c_str(), year, month, day);
        t.setReleaseDate(day, month, year);
    }
}

void ID3Tag::readLastPlayed(const TagLib::ID3v2::Tag& tag)
{
    std::string text;
    if (getUserText(tag, kLastPlayed, text))
    {
        int year = 0, month = 0, day = 0;
        parseDateField(text.c_str(), year, month, day);
        // The setter stores no date for a day, month or year out of range.
        m_track->setLastPlayedDate(day, month, year);
    }
}

void ID3Tag::readExtendedLate(const TagLib::ID3v2::Tag& tag)
{
    ContentEntryTrack& t = *m_track;
    std::string text;
    float value = 0.0f;
    if (getUserText(tag, kPeakDB, text) && scanFloat(text, value))
        t.setPeakDB(value);
    if (getUserText(tag, kPerceivedDB, text) && scanFloat(text, value))
        t.setPerceivedDB(value);
    // fromFrame undoes the toFrame of writeExtendedData, because the list parsers work on UTF-8.
    // Without the frame the parser is not called and the track's cue points stay.
    if (getUserText(tag, kCuePoints, text))
        DisqoraExtendedRecord::readCueList(t, fromFrame(text));
    if (getUserText(tag, kLoops, text))
        DisqoraExtendedRecord::readLoopList(t, fromFrame(text));
}

// Writing

void ID3Tag::writeExtendedData(TagLib::ID3v2::Tag& tag, bool withStripes)
{
    const ContentEntryTrack& t = *m_track;
    // A track without an identifier leaves the identifier and stripe frames in the tag as they
    // are, and the two levels below do the same when unset. The other values go to addUserText
    // unconditionally, so an empty one deletes its old frame.
    if (t.hasID())
    {
        const TrackID& id = t.getID();
        const std::string base64 = QV::XML::Document::binaryToBase64(
            reinterpret_cast<const unsigned char*>(id.getBytes()), TrackID::sc_nSize);
        // "%02i-" with 4 gives "04-", the three characters readIdentifier cuts off before
        // decoding. The lengths of prefix and cut must change together.
        addUserText(tag, kID, formatExtended("%02i-", kIDVersion) + base64);
        StripeManager* stripes = StripeManager::getInstance();
        QV::GP::ResizableArray<char> data;
        // Without stripe data the frame already in the file stays.
        if (withStripes && stripes && stripes->getStripeData(id, data, nullptr) && data.getSize() > 0)
            addPrivateData(tag, data.getReadBuffer(), data.getSize());
    }
    // "%f" writes six decimals, so -3.5 is stored as "-3.500000" and scanFloat reads it back.
    if (t.hasPeakDB())
        addUserText(tag, kPeakDB, formatExtended("%f", double(t.getPeakDB())));
    if (t.hasPerceivedDB())
        addUserText(tag, kPerceivedDB, formatExtended("%f", double(t.getPerceivedDB())));
    addUserText(tag, kBPM, formatExtended("%f", double(t.getBPM())));
    addUserText(tag, kBPMQuality, formatExtended("%f", double(t.getBPMQuality())));
    int day = 0, month = 0, year = 0;
    t.getReleaseDate(day, month, year);
    // 7 May 2006 becomes "2006/05/07", the order parseDateField expects. Without a date the empty
    // text removes the frame, so a cleared date does not come back at the next read.
    addUserText(tag, kReleaseDate, t.hasReleaseDate() ? formatExtended("%04i/%02i/%02i", year, month, day) : "");
    t.getLastPlayedDate(day, month, year);
    addUserText(tag, kLastPlayed, t.hasLastPlayedDate() ? formatExtended("%04i/%02i/%02i", year, month, day) : "");
    addUserText(tag, kKeyLyrics, ID3Frames::latin1(t.getKeyLyrics()));
    addUserText(tag, kRating, ID3Frames::latin1(t.getRating()));
    addUserText(tag, kRemixer, ID3Frames::latin1(t.getRemixer()));
    addUserText(tag, kProducer, "");
    addUserText(tag, kCuePoints, toFrame(DisqoraExtendedRecord::cueListText(t)));
    addUserText(tag, kLoops, toFrame(DisqoraExtendedRecord::loopListText(t)));
}

void ID3Tag::removeExtendedData(TagLib::ID3v2::Tag& tag)
{
    // A description used above must also be listed here, or its frame survives the removal. TXXX
    // frames with other descriptions and PRIV frames of other owners are not touched.
    for (const char* description : {kBPM, kBPMQuality, kKeyLyrics, kRating, kID, kRemixer, kProducer,
                                    kLastPlayed, kReleaseDate, kPeakDB, kPerceivedDB, kLoops, kCuePoints})
        addUserText(tag, description, "");
    addPrivateData(tag, nullptr, 0);
}
