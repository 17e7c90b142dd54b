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

#include <id3/field.h>
#include <id3/tag.h>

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

constexpr int kIDVersion = 4;
// The longest user text taken from a file; our own texts are far shorter.
constexpr size_t kMaxUserText = 65535;

std::string formatExtended(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string formatExtended(const char* pattern, ...)
{
    char text[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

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
    return static_cast<const char*>(ID3Frames::fromLatin1(latin1));
}

bool ownPrivate(const ID3_Frame& frame)
{
    return ID3Frames::latin1(ID3Frames::text(frame, ID3FN_OWNER)) == ID3Tag::sc_pchOwner;
}

} // namespace

bool ID3Tag::getUserText(const ID3_Tag& tag, const char* description, std::string& text)
{
    for (const ID3_Frame* frame : ID3Frames::all(tag, ID3FID_USERTEXT))
    {
        if (ID3Frames::latin1(ID3Frames::text(*frame, ID3FN_DESCRIPTION)) == description)
        {
            text = ID3Frames::latin1(ID3Frames::text(*frame));
            if (text.size() > kMaxUserText)
                text.resize(kMaxUserText);
            return true;
        }
    }
    return false;
}

void ID3Tag::addUserText(ID3_Tag& tag, const char* description, const std::string& text)
{
    for (ID3_Frame* frame : ID3Frames::all(tag, ID3FID_USERTEXT))
    {
        if (ID3Frames::latin1(ID3Frames::text(*frame, ID3FN_DESCRIPTION)) == description)
            ID3Frames::remove(tag, frame);
    }
    if (text.empty())
        return;
    ID3_Frame* frame = ID3Frames::addText(tag, ID3FID_USERTEXT, text);
    frame->GetField(ID3FN_DESCRIPTION)->Set(description);
}

void ID3Tag::addPrivateData(ID3_Tag& tag, const void* bytes, size_t length)
{
    for (ID3_Frame* frame : ID3Frames::all(tag, ID3FID_PRIVATE))
    {
        if (ownPrivate(*frame))
            ID3Frames::remove(tag, frame);
    }
    if (!bytes || length == 0)
        return;
    ID3_Frame* frame = new ID3_Frame(ID3FID_PRIVATE);
    frame->GetField(ID3FN_OWNER)->Set(sc_pchOwner);
    frame->GetField(ID3FN_DATA)->Set(static_cast<const uchar*>(bytes), length);
    tag.AttachFrame(frame);
}

bool ID3Tag::getPrivateData(const ID3_Tag& tag, QV::GP::ResizableArray<char>& data)
{
    for (const ID3_Frame* frame : ID3Frames::all(tag, ID3FID_PRIVATE))
    {
        if (!ownPrivate(*frame))
            continue;
        const ID3_Field* field = frame->GetField(ID3FN_DATA);
        data.lossyResize(field ? field->Size() : 0);
        if (field && field->GetType() == ID3FTY_BINARY && field->GetRawBinary())
            std::memcpy(data.getWriteBuffer(), field->GetRawBinary(), data.getSize());
        return true;
    }
    return false;
}

// Reading

void ID3Tag::readIdentifier(const ID3_Tag& tag)
{
    std::string text;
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
    if (t.hasPlayTime())
        t.setPlayTime(id.getTrackPlayTime());
}

void ID3Tag::readExtendedEarly(const ID3_Tag& tag, bool withStripes)
{
    ContentEntryTrack& t = *m_track;
    std::string text;
    float value = 0.0f;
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
    if (withStripes && stripes && t.hasID() && !stripes->existsStripeFile(t.getID()))
    {
        QV::GP::ResizableArray<char> data;
        if (getPrivateData(tag, data) && data.getSize() > 0)
            stripes->createStripeData(t.getID(), data);
    }

    if (getUserText(tag, kReleaseDate, text))
    {
        int year = 0, month = 0, day = 0;
        parseDateField(text.c_str(), year, month, day);
        t.setReleaseDate(day, month, year);
    }
}

void ID3Tag::readLastPlayed(const ID3_Tag& tag)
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

void ID3Tag::readExtendedLate(const ID3_Tag& tag)
{
    ContentEntryTrack& t = *m_track;
    std::string text;
    float value = 0.0f;
    if (getUserText(tag, kPeakDB, text) && scanFloat(text, value))
        t.setPeakDB(value);
    if (getUserText(tag, kPerceivedDB, text) && scanFloat(text, value))
        t.setPerceivedDB(value);
    if (getUserText(tag, kCuePoints, text))
        DisqoraExtendedRecord::readCueList(t, fromFrame(text));
    if (getUserText(tag, kLoops, text))
        DisqoraExtendedRecord::readLoopList(t, fromFrame(text));
}

// Writing

void ID3Tag::writeExtendedData(ID3_Tag& tag, bool withStripes)
{
    const ContentEntryTrack& t = *m_track;
    if (t.hasID())
    {
        const TrackID& id = t.getID();
        const std::string base64 = QV::XML::Document::binaryToBase64(
            reinterpret_cast<const unsigned char*>(id.getBytes()), TrackID::sc_nSize);
        addUserText(tag, kID, formatExtended("%02i-", kIDVersion) + base64);
        StripeManager* stripes = StripeManager::getInstance();
        QV::GP::ResizableArray<char> data;
        // Without stripe data the frame already in the file stays.
        if (withStripes && stripes && stripes->getStripeData(id, data, nullptr) && data.getSize() > 0)
            addPrivateData(tag, data.getReadBuffer(), data.getSize());
    }
    if (t.hasPeakDB())
        addUserText(tag, kPeakDB, formatExtended("%f", double(t.getPeakDB())));
    if (t.hasPerceivedDB())
        addUserText(tag, kPerceivedDB, formatExtended("%f", double(t.getPerceivedDB())));
    addUserText(tag, kBPM, formatExtended("%f", double(t.getBPM())));
    addUserText(tag, kBPMQuality, formatExtended("%f", double(t.getBPMQuality())));
    int day = 0, month = 0, year = 0;
    t.getReleaseDate(day, month, year);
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

void ID3Tag::removeExtendedData(ID3_Tag& tag)
{
    for (const char* description : {kBPM, kBPMQuality, kKeyLyrics, kRating, kID, kRemixer, kProducer,
                                    kLastPlayed, kReleaseDate, kPeakDB, kPerceivedDB, kLoops, kCuePoints})
        addUserText(tag, description, "");
    addPrivateData(tag, nullptr, 0);
}
