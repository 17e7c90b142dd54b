#include "audiofiles/ID3Tag.h"

#include "audiofiles/ID3File.h"
#include "audiofiles/ID3Frames.h"
#include "audiofiles/ID3Inflate.h"
#include "audiofiles/ID3Render.h"
#include "foundation/Log.h"
#include "audiofiles/TagWriteLock.h"
#include "collection/ContentEntryTrack.h"
#include "foundation/String.h"

#include <id3/field.h>
#include <id3/misc_support.h>
#include <id3/readers.h>
#include <id3/tag.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace
{

// The ID3v1 genres with their extensions, as the tag library spells them.
const char* const pchID3GenreStrings[] = {
    "Blues",
    "Classic Rock",
    "Country",
    "Dance",
    "Disco",
    "Funk",
    "Grunge",
    "Hip-Hop",
    "Jazz",
    "Metal",
    "New Age",
    "Oldies",
    "Other",
    "Pop",
    "R&B",
    "Rap",
    "Reggae",
    "Rock",
    "Techno",
    "Industrial",
    "Alternative",
    "Ska",
    "Death Metal",
    "Pranks",
    "Soundtrack",
    "Euro-Techno",
    "Ambient",
    "Trip-Hop",
    "Vocal",
    "Jazz+Funk",
    "Fusion",
    "Trance",
    "Classical",
    "Instrumental",
    "Acid",
    "House",
    "Game",
    "Sound Clip",
    "Gospel",
    "Noise",
    "AlternRock",
    "Bass",
    "Soul",
    "Punk",
    "Space",
    "Meditative",
    "Instrumental Pop",
    "Instrumental Rock",
    "Ethnic",
    "Gothic",
    "Darkwave",
    "Techno-Industrial",
    "Electronic",
    "Pop-Folk",
    "Eurodance",
    "Dream",
    "Southern Rock",
    "Comedy",
    "Cult",
    "Gangsta",
    "Top 40",
    "Christian Rap",
    "Pop/Funk",
    "Jungle",
    "Native American",
    "Cabaret",
    "New Wave",
    "Psychedelic",
    "Rave",
    "Showtunes",
    "Trailer",
    "Lo-Fi",
    "Tribal",
    "Acid Punk",
    "Acid Jazz",
    "Polka",
    "Retro",
    "Musical",
    "Rock & Roll",
    "Hard Rock",
    "Folk",
    "Folk-Rock",
    "National Folk",
    "Swing",
    "Fast Fusion",
    "Bebob",
    "Latin",
    "Revival",
    "Celtic",
    "Bluegrass",
    "Avantgarde",
    "Gothic Rock",
    "Progressive Rock",
    "Psychedelic Rock",
    "Symphonic Rock",
    "Slow Rock",
    "Big Band",
    "Chorus",
    "Easy Listening",
    "Acoustic",
    "Humour",
    "Speech",
    "Chanson",
    "Opera",
    "Chamber Music",
    "Sonata",
    "Symphony",
    "Booty Bass",
    "Primus",
    "Porn Groove",
    "Satire",
    "Slow Jam",
    "Club",
    "Tango",
    "Samba",
    "Folklore",
    "Ballad",
    "Power Ballad",
    "Rhythmic Soul",
    "Freestyle",
    "Duet",
    "Punk Rock",
    "Drum Solo",
    "A capella",
    "Euro-House",
    "Dance Hall",
    "Goa",
    "Drum & Bass",
    "Club-House",
    "Hardcore",
    "Terror",
    "Indie",
    "Britpop",
    "Negerpunk",
    "Polsk Punk",
    "Beat",
    "Christian Gangsta Rap",
    "Heavy Metal",
    "Black Metal",
    "Crossover",
    "Contemporary Christian",
    "Christian Rock ",
    "Merengue",
    "Salsa",
    "Trash Metal",
    "Anime",
    "Jpop",
    "Synthpop",
};
constexpr int kGenres = int(sizeof pchID3GenreStrings / sizeof pchID3GenreStrings[0]);
static_assert(kGenres == 148);

// What ID3_GetGenreNum answers for a genre text without a number in parentheses.
constexpr size_t kNoGenreNumber = 0xFF;

// The description id3lib gives the comment of an ID3v1 tag.
constexpr const char* kV1CommentDescription = "ID3v1 Comment";

// Everything but the quick mode bit: ID3v1 and ID3v2.
constexpr flags_t kTagTypes = ID3TT_ID3V1 | ID3TT_ID3V2;

std::string formatNumber(const char* pattern, int value)
{
    char text[32];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

String cleanedText(const ID3_Frame* frame)
{
    if (!frame)
        return String();
    // Characters 1-31 become spaces and a text of nothing but spaces becomes empty; over characters,
    // so that a UTF-16 text keeps those beyond Latin-1.
    const String raw = ID3Frames::text(*frame);
    std::wstring wide;
    bool onlySpaces = true;
    for (int i = 0; i < raw.getLength(); ++i)
    {
        wchar_t c = raw[i];
        if (c >= 1 && c <= 31)
            c = L' ';
        onlySpaces = onlySpaces && c == L' ';
        wide += c;
    }
    return onlySpaces ? String() : String(wide.c_str());
}

uint32 fieldNumber(const ID3_Frame& frame, ID3_FieldID id)
{
    const ID3_Field* field = frame.GetField(id);
    return field ? field->Get() : 0;
}

// Our own POPM when there is one, else the first of another program.
ID3_Frame* findPopularimeter(const ID3_Tag& tag)
{
    const std::vector<ID3_Frame*> frames = ID3Frames::all(tag, ID3FID_POPULARIMETER);
    for (ID3_Frame* frame : frames)
    {
        if (ID3Frames::latin1(ID3Frames::text(*frame, ID3FN_EMAIL)) == ID3Tag::sc_pchOwner)
            return frame;
    }
    return frames.empty() ? nullptr : frames.front();
}

// The whole tag of the file: its ID3v2 tag and its ID3v1 tag, never the audio between them.
bool linkTag(const std::string& path, ID3_Tag& tag, ID3FileLayout& layout)
{
    if (!readID3Layout(path, layout))
        return false;
    const std::string bytes = ID3Inflate::prepare(layout.head, path.c_str()) + layout.tail;
    ID3_MemoryReader reader(bytes.data(), bytes.size());
    tag.Link(reader, kTagTypes);
    return true;
}

} // namespace

const char* const ID3Tag::sc_pchOwner = "tags@disqora.com";

const char* ID3Tag::getGenreString(int index)
{
    return index >= 0 && index < kGenres ? pchID3GenreStrings[index] : "";
}

int ID3Tag::getGenreID(const String& name)
{
    const std::string text = static_cast<const char*>(name);
    for (int i = 0; i < kGenres; ++i)
    {
        if (text == pchID3GenreStrings[i])
            return i;
    }
    return -1;
}

void ID3Tag::parseDateField(const char* text, int& first, int& second, int& third)
{
    first = -1;
    second = third = 0;
    if (!text || !std::isdigit(uint8_t(*text)))
        return;
    int* const numbers[] = {&first, &second, &third};
    for (int* number : numbers)
    {
        *number = 0;
        for (int digits = 0; digits < 4 && std::isdigit(uint8_t(*text)); ++digits)
            *number = *number * 10 + (*text++ - '0');
        if (*text == 0)
            return;
        ++text; // the separator, whatever it is
    }
}

// Reading

int ID3Tag::readTag(SmartPtr<ContentEntryTrack> track, bool analysisOnly, bool withStripes)
{
    m_track = track;
    if (!m_track || !m_track->hasFileName())
        return 1;
    ContentEntryTrack& t = *m_track;
    ID3_Tag tag;
    ID3FileLayout layout;
    // A file that cannot be read has no tags to take: nothing changes.
    if (!linkTag(t.getFileName().getSystemPath(true), tag, layout))
        return 0;

    if (const String title = cleanedText(tag.Find(ID3FID_TITLE)); title.getLength() > 0)
        t.setTitle(title);
    if (const String album = cleanedText(tag.Find(ID3FID_ALBUM)); album.getLength() > 0)
        t.setAlbum(album);
    for (const ID3_FrameID id : {ID3FID_LEADARTIST, ID3FID_BAND, ID3FID_CONDUCTOR, ID3FID_COMPOSER})
    {
        if (const ID3_Frame* frame = tag.Find(id))
        {
            if (const String artist = cleanedText(frame); artist.getLength() > 0)
                t.setArtist(artist);
            break;
        }
    }
    readIdentifier(tag);
    if (analysisOnly)
        return 0;

    if (const ID3_Frame* frame = tag.Find(ID3FID_PUBLISHER))
        t.setLabel(cleanedText(frame));
    if (const ID3_Frame* frame = tag.Find(ID3FID_COMPOSER))
        t.setProducer(cleanedText(frame));

    int number = 0, count = 0;
    if (const ID3_Frame* frame = tag.Find(ID3FID_TRACKNUM))
        std::sscanf(ID3Frames::latin1(ID3Frames::text(*frame)).c_str(), "%d/%d", &number, &count);
    if (number > 0)
        t.setTrackNum(number);
    t.setTrackNumOf(count);

    if (const ID3_Frame* frame = tag.Find(ID3FID_CONTENTTYPE))
    {
        const size_t genre = ID3_GetGenreNum(&tag);
        if (genre != kNoGenreNumber && genre < size_t(kGenres) && *getGenreString(int(genre)))
            t.setGenre(String(getGenreString(int(genre))));
        else
            t.setGenre(cleanedText(frame));
    }

    for (const ID3_Frame* frame : ID3Frames::all(tag, ID3FID_COMMENT))
    {
        if (ID3Frames::text(*frame, ID3FN_DESCRIPTION).getLength() == 0)
        {
            t.setComment(cleanedText(frame));
            break;
        }
    }

    if (const ID3_Frame* frame = tag.Find(ID3FID_BPM))
    {
        const std::string text = ID3Frames::latin1(ID3Frames::text(*frame));
        char* end = nullptr;
        const unsigned long value = std::strtoul(text.c_str(), &end, 10);
        if (end != text.c_str() && value != 0)
        {
            float bpm = float(value);
            while (bpm > 200.0f)
                bpm *= 0.1f;
            t.setBPM(bpm);
            t.setBPMQuality(1.0f);
        }
    }
    if (const ID3_Frame* frame = tag.Find(ID3FID_INITIALKEY))
    {
        std::string key = ID3Frames::latin1(ID3Frames::text(*frame));
        if (key == "o")
            key = "off";
        t.setKey(key.substr(0, 3).c_str());
    }

    readExtendedEarly(tag, withStripes);

    if (!t.hasReleaseDate())
    {
        if (const ID3_Frame* frame = tag.Find(ID3FID_YEAR))
        {
            const int year = std::atoi(ID3Frames::latin1(ID3Frames::text(*frame)).c_str());
            if (year != 0)
                t.setReleaseDate(1, 1, year);
        }
    }
    readLastPlayed(tag);

    if (const ID3_Frame* frame = findPopularimeter(tag))
    {
        t.setPlayCount(int(fieldNumber(*frame, ID3FN_COUNTER)));
        t.setRanking(int(fieldNumber(*frame, ID3FN_RATING)));
    }
    if (const ID3_Frame* frame = tag.Find(ID3FID_PLAYCOUNTER))
        t.setPlayCount(int(fieldNumber(*frame, ID3FN_COUNTER)));

    readExtendedLate(tag);
    return 0;
}

// Writing

int ID3Tag::writeTag(SmartPtr<ContentEntryTrack> track, bool withExtended, bool withStripes,
                     bool analysisOnly)
{
    m_track = track;
    if (!m_track || !m_track->hasFileName())
        return 1;
    const QV::GP::FileName name = m_track->getFileName();
    const std::string path = name.getSystemPath(true);
    TagWriteLock lock(path);
    ID3_Tag tag;
    ID3FileLayout layout;
    if (!linkTag(path, tag, layout))
        return 1;

    if (!analysisOnly)
        writeStandardFrames(tag);
    const ContentEntryTrack& t = *m_track;
    if (t.getBPMQuality() == 1.0f)
        addFrame(tag, ID3FID_BPM, formatNumber("%i", int(t.getBPM() + 0.5f)));
    if (withExtended)
        writeExtendedData(tag, withStripes);
    else
        removeExtendedData(tag);
    return update(tag, layout);
}

void ID3Tag::writeStandardFrames(ID3_Tag& tag)
{
    const ContentEntryTrack& t = *m_track;
    ID3_RemoveTitles(&tag);
    if (t.hasTitle())
        ID3Frames::addText(tag, ID3FID_TITLE, ID3Frames::latin1(t.getTitle()));
    ID3_RemoveAlbums(&tag);
    if (t.hasAlbum())
        ID3Frames::addText(tag, ID3FID_ALBUM, ID3Frames::latin1(t.getAlbum()));
    ID3_RemoveArtists(&tag);
    if (t.hasArtist())
        ID3Frames::addText(tag, ID3FID_LEADARTIST, ID3Frames::latin1(t.getArtist()));
    addFrame(tag, ID3FID_PUBLISHER, ID3Frames::latin1(t.getLabel()));
    addFrame(tag, ID3FID_COMPOSER, ID3Frames::latin1(t.getProducer()));

    // The track number as text, so that numbers beyond a byte stay whole.
    int count = t.getTrackNumOf();
    if (count == 0)
    {
        int oldNumber = 0, oldCount = 0;
        if (const ID3_Frame* frame = tag.Find(ID3FID_TRACKNUM))
            std::sscanf(ID3Frames::latin1(ID3Frames::text(*frame)).c_str(), "%i/%i", &oldNumber, &oldCount);
        count = oldCount >= t.getTrackNum() ? oldCount : 0;
    }
    std::string trackText;
    if (t.getTrackNum() > 0)
        trackText = count > 0 ? formatNumber("%i", t.getTrackNum()) + "/" + formatNumber("%i", count)
                              : formatNumber("%i", t.getTrackNum());
    addFrame(tag, ID3FID_TRACKNUM, trackText);

    if (const int genre = getGenreID(t.getGenre()); genre >= 0)
    {
        ID3_RemoveGenres(&tag);
        ID3Frames::addText(tag, ID3FID_CONTENTTYPE, formatNumber("(%i)", genre));
    }
    else
    {
        addFrame(tag, ID3FID_CONTENTTYPE, ID3Frames::latin1(t.getGenre()));
    }

    // Only the comment without description is the track's; other programs' comments stay. The one
    // id3lib makes of an ID3v1 comment goes too: the ID3v1 tag is written anew from ours.
    for (ID3_Frame* frame : ID3Frames::all(tag, ID3FID_COMMENT))
    {
        const std::string description = ID3Frames::latin1(ID3Frames::text(*frame, ID3FN_DESCRIPTION));
        if (description.empty() || description == kV1CommentDescription)
            ID3Frames::remove(tag, frame);
    }
    if (t.hasComment())
    {
        ID3_Frame* frame = ID3Frames::addText(tag, ID3FID_COMMENT, ID3Frames::latin1(t.getComment()));
        frame->GetField(ID3FN_LANGUAGE)->Set("eng");
        frame->GetField(ID3FN_DESCRIPTION)->Set("");
    }

    int day = 0, month = 0, year = 0;
    t.getReleaseDate(day, month, year);
    addFrame(tag, ID3FID_YEAR, year > 0 ? formatNumber("%i", year) : std::string());

    // Our own rating; the ratings of other programs stay.
    for (ID3_Frame* frame : ID3Frames::all(tag, ID3FID_POPULARIMETER))
    {
        if (ID3Frames::latin1(ID3Frames::text(*frame, ID3FN_EMAIL)) == sc_pchOwner)
            ID3Frames::remove(tag, frame);
    }
    ID3_Frame* popularimeter = new ID3_Frame(ID3FID_POPULARIMETER);
    popularimeter->GetField(ID3FN_EMAIL)->Set(sc_pchOwner);
    popularimeter->GetField(ID3FN_RATING)->Set(uint32(std::clamp(t.getRanking(), 0, 255)));
    popularimeter->GetField(ID3FN_COUNTER)->Set(uint32(std::max(t.getPlayCount(), 0)));
    tag.AttachFrame(popularimeter);
    ID3Frames::removeAll(tag, ID3FID_PLAYCOUNTER);
    ID3_Frame* counter = new ID3_Frame(ID3FID_PLAYCOUNTER);
    counter->GetField(ID3FN_COUNTER)->Set(uint32(std::max(t.getPlayCount(), 0)));
    tag.AttachFrame(counter);

    std::string key = t.hasKey() ? std::string(t.getKey()) : std::string();
    if (key == "off")
        key = "o";
    addFrame(tag, ID3FID_INITIALKEY, key);
}

int ID3Tag::update(ID3_Tag& tag, const ID3FileLayout& layout)
{
    const QV::GP::FileName name = m_track->getFileName();
    if (!prepareWriteTag(name))
    {
        Log::warnf("%s: cannot be written; its ID3 tags stay as they were",
                         name.getSystemPath(true).c_str());
        return 1;
    }
    if (!rewriteID3File(name, layout, renderID3v2(tag), renderID3v1(tag)))
        return 1;
    closeWriteTag(name);
    return 0;
}

void ID3Tag::addFrame(ID3_Tag& tag, int frameID, const std::string& text)
{
    removeTag(tag, frameID);
    if (!text.empty())
        ID3Frames::addText(tag, ID3_FrameID(frameID), text);
}

void ID3Tag::removeTag(ID3_Tag& tag, int frameID)
{
    ID3Frames::removeAll(tag, ID3_FrameID(frameID));
}
