/*
 * Moves data between a ContentEntryTrack and the ID3 tags of its file. Reading and writing both
 * keep the track in m_track for their helper methods and let ID3Parse bring the file's tags
 * together as one ID3v2 tag. readTag copies frames into the track; some values have several
 * sources, so the order of its steps decides which one wins. writeTag changes the parsed tag in
 * place, which keeps the frames it does not touch, and update renders the result as an ID3v2 and
 * an ID3v1 tag. Genre numbers and the key "off" are converted on reading and converted back on
 * writing.
 */
#include "audiofiles/ID3Tag.h"

#include "audiofiles/ID3File.h"
#include "audiofiles/ID3Frames.h"
#include "audiofiles/ID3Parse.h"
#include "audiofiles/ID3Render.h"
#include "foundation/Log.h"
#include "audiofiles/TagWriteLock.h"
#include "collection/ContentEntryTrack.h"
#include "foundation/String.h"

#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/popularimeterframe.h>
#include <taglib/unknownframe.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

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
// An entry's position is the genre number stored in files, so entries must not be moved or
// removed. renderID3v1 repeats the count 148 as a literal.
constexpr int kGenres = int(sizeof pchID3GenreStrings / sizeof pchID3GenreStrings[0]);
static_assert(kGenres == 148);

// The description id3lib gave the comment of an ID3v1 tag, found in tags it wrote.
constexpr const char* kV1CommentDescription = "ID3v1 Comment";

// The pattern must hold exactly one int conversion. Text beyond 31 characters would be cut, which
// the short patterns used here never reach.
std::string formatNumber(const char* pattern, int value)
{
    char text[32];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// A null frame gives an empty string, so the result of ID3Frames::first can be passed straight in.
// "A", a line feed and "B" become "A B", while a tab followed by a space becomes empty. Spaces
// around other text are kept.
String cleanedText(const TagLib::ID3v2::Frame* frame)
{
    if (!frame)
        return String();
    // Characters 1-31 become spaces and a text of nothing but spaces becomes empty; over characters,
    // so that a text keeps those beyond Latin-1.
    const String raw = ID3Frames::text(*frame);
    std::wstring wide;
    bool onlySpaces = true;
    for (int i = 0; i < raw.getLength(); ++i)
    {
        wchar_t c = raw[i];
        if (c >= 1 && c <= 31)
            c = L' ';
        // Tested after the replacement above, so that control characters count as spaces too.
        onlySpaces = onlySpaces && c == L' ';
        wide += c;
    }
    return onlySpaces ? String() : String(wide.c_str());
}

// Meant for frames whose text is then parsed as a number or a short code. A null frame gives an
// empty string, in which atoi finds 0.
std::string latin1Text(const TagLib::ID3v2::Frame* frame)
{
    return frame ? ID3Frames::latin1(ID3Frames::text(*frame)) : std::string();
}

// A play counter of any width, as far as an int holds it.
int counterValue(const TagLib::ByteVector& bytes)
{
    // The bytes are read with the highest first: 00 00 01 02 gives 258.
    unsigned long long value = 0;
    for (const char byte : bytes)
    {
        value = (value << 8) | uint8_t(byte);
        // Leaving at the first value beyond INT_MAX also keeps the next shift from overflowing,
        // however long the counter is.
        if (value > unsigned(INT_MAX))
            return INT_MAX;
    }
    return int(value);
}

// TagLib hands a PCNT frame over as an UnknownFrame, whose data is the counter without the frame
// header. A frame of another class counts as 0.
int playCounter(const TagLib::ID3v2::Frame& frame)
{
    const auto* unknown = dynamic_cast<const TagLib::ID3v2::UnknownFrame*>(&frame);
    return unknown ? counterValue(unknown->data()) : 0;
}

TagLib::ID3v2::Frame* newPlayCounter(int count)
{
    // TagLib has no class of its own for the counter: the frame is built from its bytes.
    TagLib::ByteVector bytes("PCNT", 4);
    // The header is the four-letter ID, a size of 4 and two empty flag bytes, followed by the four
    // counter bytes, 14 bytes in all. A size this small has the same bytes whether it is read as a
    // plain or a synchsafe number.
    bytes.append(TagLib::ByteVector::fromUInt(4));
    bytes.append(TagLib::ByteVector(2, '\0'));
    // A negative count would turn into a huge unsigned one, so it is stored as 0.
    bytes.append(TagLib::ByteVector::fromUInt(unsigned(std::max(count, 0))));
    return new TagLib::ID3v2::UnknownFrame(bytes);
}

// Null when the frame is of another class, which callers have to check.
TagLib::ID3v2::PopularimeterFrame* popularimeter(TagLib::ID3v2::Frame* frame)
{
    return dynamic_cast<TagLib::ID3v2::PopularimeterFrame*>(frame);
}

// Our own POPM when there is one, else the first of another program.
const TagLib::ID3v2::PopularimeterFrame* findPopularimeter(const TagLib::ID3v2::Tag& tag)
{
    const TagLib::ID3v2::PopularimeterFrame* found = nullptr;
    for (TagLib::ID3v2::Frame* frame : ID3Frames::all(tag, "POPM"))
    {
        if (const auto* popm = popularimeter(frame))
        {
            // Our frame ends the search wherever it stands in the tag; a frame of another program
            // is only remembered, in case ours does not come.
            if (popm->email() == ID3Tag::sc_pchOwner)
                return popm;
            if (!found)
                found = popm;
        }
    }
    return found;
}

std::string utf8(const String& text)
{
    return static_cast<const char*>(text);
}

const TagLib::ID3v2::CommentsFrame* comment(const TagLib::ID3v2::Frame* frame)
{
    return dynamic_cast<const TagLib::ID3v2::CommentsFrame*>(frame);
}

} // namespace

// Marks the POPM frame that is ours: reading prefers the frame with exactly this email and writing
// replaces it. With a changed value, the ratings already in files would be treated as those of
// another program.
const char* const ID3Tag::sc_pchOwner = "tags@disqora.com";

// An index out of range gives an empty string and never null, so readTag can look at the first
// character without a check.
const char* ID3Tag::getGenreString(int index)
{
    return index >= 0 && index < kGenres ? pchID3GenreStrings[index] : "";
}

// The name must match exactly, including case: "Rock" gives 17 and "rock" gives -1.
// writeStandardFrames then stores an unmatched name as text.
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

// Splits up to three numbers at single separator characters without judging their order or range:
// "17.5.2004" gives 17, 5 and 2004. A text that does not start with a digit leaves first at -1,
// which tells it from a real 0. Numbers the text does not reach are 0.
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
        // Four digits at most, so the number stays below 10000.
        for (int digits = 0; digits < 4 && std::isdigit(uint8_t(*text)); ++digits)
            *number = *number * 10 + (*text++ - '0');
        if (*text == 0)
            return;
        // The end of the text was ruled out just above, so this step cannot pass the terminator.
        ++text; // the separator, whatever it is
    }
}

// Takes "2004", "2004-05" or "2004-05-17", with the length deciding how many parts are read. Parts
// not reached stay 0. A wrong separator gives false, but the parts before it are already set, so
// callers must go by the result and not by the values.
bool ID3Tag::parseTimeStamp(const char* text, int& year, int& month, int& day)
{
    year = month = day = 0;
    const size_t length = text ? std::strlen(text) : 0;
    if (length <= 3)
        return false;
    const auto number = [text](size_t from, size_t count)
    {
        int value = 0;
        for (size_t i = from; i < from + count && std::isdigit(uint8_t(text[i])); ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    year = number(0, 4);
    // Up to six characters there is no whole month yet, so the year alone counts and what follows
    // it is not looked at.
    if (length <= 6)
        return true;
    if (text[4] != '-')
        return false;
    month = number(5, 2);
    if (length <= 9)
        return true;
    if (text[7] != '-')
        return false;
    day = number(8, 2);
    return true;
}

// Reading

int ID3Tag::readTag(SmartPtr<ContentEntryTrack> track, bool analysisOnly, bool withStripes)
{
    // Kept in the member because the helper methods called below get only the tag. A missing track
    // or file name returns 1; from there on the result is 0.
    m_track = track;
    if (!m_track || !m_track->hasFileName())
        return 1;
    ContentEntryTrack& t = *m_track;
    ID3Parse parse;
    // A file that cannot be read has no tags to take: nothing changes.
    if (!parse.link(t.getFileName().getSystemPath(true)))
        return 0;
    // The tag and its frames belong to parse, so the frame pointers below are good only inside
    // this call.
    const TagLib::ID3v2::Tag& tag = parse.tag();

    // Title, album and artist are replaced only by a text that is not blank; otherwise the track
    // keeps what it had.
    if (const String title = cleanedText(ID3Frames::first(tag, "TIT2")); title.getLength() > 0)
        t.setTitle(title);
    if (const String album = cleanedText(ID3Frames::first(tag, "TALB")); album.getLength() > 0)
        t.setAlbum(album);
    for (const char* id : {"TPE1", "TPE2", "TPE3", "TCOM"})
    {
        if (const TagLib::ID3v2::Frame* frame = ID3Frames::first(tag, id))
        {
            if (const String artist = cleanedText(frame); artist.getLength() > 0)
                t.setArtist(artist);
            // The first frame present decides, even when its text is blank; later ones are not
            // tried.
            break;
        }
    }
    readIdentifier(tag);
    // An analysis read ends here, with title, album, artist and identifier taken and the rest of
    // the track untouched.
    if (analysisOnly)
        return 0;

    // Unlike the title, a label or producer frame that is present but blank empties the track's
    // field.
    if (const TagLib::ID3v2::Frame* frame = ID3Frames::first(tag, "TPUB"))
        t.setLabel(cleanedText(frame));
    if (const TagLib::ID3v2::Frame* frame = ID3Frames::first(tag, "TCOM"))
        t.setProducer(cleanedText(frame));

    int number = 0, count = 0;
    // "3/12" gives 3 and 12, while "3" leaves the count at 0. The count is set either way, so a
    // tag without one clears the track's.
    if (const TagLib::ID3v2::Frame* frame = ID3Frames::first(tag, "TRCK"))
        std::sscanf(latin1Text(frame).c_str(), "%d/%d", &number, &count);
    if (number > 0)
        t.setTrackNum(number);
    t.setTrackNumOf(count);

    if (const TagLib::ID3v2::Frame* frame = ID3Frames::first(tag, "TCON"))
    {
        const int genre = ID3Frames::genreNumber(*frame);
        // A known number becomes its name, so "(17)Rock" gives "Rock". Other values, such as a
        // free text or a number past the table, are taken as the frame's text.
        if (genre >= 0 && genre < kGenres && *getGenreString(genre))
            t.setGenre(String(getGenreString(genre)));
        else
            t.setGenre(cleanedText(frame));
    }

    for (const TagLib::ID3v2::Frame* frame : ID3Frames::all(tag, "COMM"))
    {
        const TagLib::ID3v2::CommentsFrame* c = comment(frame);
        if (c && c->description().isEmpty())
        {
            t.setComment(cleanedText(frame));
            break;
        }
    }

    if (const TagLib::ID3v2::Frame* frame = ID3Frames::first(tag, "TBPM"))
    {
        const std::string text = latin1Text(frame);
        char* end = nullptr;
        const unsigned long value = std::strtoul(text.c_str(), &end, 10);
        // When no digits were read, end still points at the start of the text. A frame like that,
        // or one holding 0, leaves the track's tempo alone.
        if (end != text.c_str() && value != 0)
        {
            float bpm = float(value);
            // Brings values written without their decimal point back into range: 1280 becomes 128,
            // while 200 itself stays.
            while (bpm > 200.0f)
                bpm *= 0.1f;
            t.setBPM(bpm);
            // writeTag writes a TBPM frame only at exactly this quality, so a tempo read here is
            // written again.
            t.setBPMQuality(1.0f);
        }
    }
    if (const TagLib::ID3v2::Frame* frame = ID3Frames::first(tag, "TKEY"))
    {
        std::string key = latin1Text(frame);
        if (key == "o")
            key = "off";
        t.setKey(key.substr(0, 3).c_str());
    }

    readExtendedEarly(tag, withStripes);

    // A release date the track already has is kept, because the tag gives only a year, stored as
    // the first of January. From "2004-05-17" atoi takes 2004.
    if (!t.hasReleaseDate())
    {
        // The recording time of ID3v2.4 (TagLib gives an ID3v2.3 year that name too), else the year.
        const TagLib::ID3v2::Frame* frame = ID3Frames::first(tag, "TDRC");
        if (!frame)
            frame = ID3Frames::first(tag, "TYER");
        if (const int year = std::atoi(latin1Text(frame).c_str()); year != 0)
            t.setReleaseDate(1, 1, year);
    }
    readLastPlayed(tag);

    if (const TagLib::ID3v2::PopularimeterFrame* frame = findPopularimeter(tag))
    {
        // The counter is unsigned, and beyond INT_MAX it would turn negative as an int.
        t.setPlayCount(int(std::min(frame->counter(), unsigned(INT_MAX))));
        t.setRanking(frame->rating());
    }
    // Read after the POPM frame on purpose of order: when both are present, this count replaces
    // that one.
    if (const TagLib::ID3v2::Frame* frame = ID3Frames::first(tag, "PCNT"))
        t.setPlayCount(playCounter(*frame));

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
    // Created before the tags are parsed and destroyed after parse, so reading, changing and
    // rewriting the file all fall within its lifetime.
    TagWriteLock lock(path);
    ID3Parse parse;
    // Stops before any change when the tags could not be read, since writing the then empty tag
    // would lose the frames in the file.
    if (!parse.link(path))
        return 1;
    TagLib::ID3v2::Tag& tag = parse.tag();

    if (!analysisOnly)
        writeStandardFrames(tag);
    const ContentEntryTrack& t = *m_track;
    // Rounded to a whole number, so 127.6 is written as 128. At any other quality the TBPM frame
    // in the file stays as it is.
    if (t.getBPMQuality() == 1.0f)
        addFrame(tag, "TBPM", formatNumber("%i", int(t.getBPM() + 0.5f)));
    if (withExtended)
        writeExtendedData(tag, withStripes);
    else
        removeExtendedData(tag);
    return update(tag, parse.layout());
}

void ID3Tag::writeStandardFrames(TagLib::ID3v2::Tag& tag)
{
    const ContentEntryTrack& t = *m_track;
    addFrame(tag, "TIT2", t.hasTitle() ? utf8(t.getTitle()) : std::string());
    addFrame(tag, "TALB", t.hasAlbum() ? utf8(t.getAlbum()) : std::string());
    // readTag and renderID3v1 turn to these frames when TPE1 is missing, so left in place they
    // could bring back an artist the track no longer has.
    for (const char* id : {"TPE2", "TPE3"})
        removeTag(tag, id);
    addFrame(tag, "TPE1", t.hasArtist() ? utf8(t.getArtist()) : std::string());
    addFrame(tag, "TPUB", utf8(t.getLabel()));
    addFrame(tag, "TCOM", utf8(t.getProducer()));

    // The track number as text, so that numbers beyond a byte stay whole.
    int count = t.getTrackNumOf();
    // A track without a count takes over the one in the file, which must be read before addFrame
    // removes the old TRCK. With "3/12" in the file, track 5 becomes "5/12", but track 14 becomes
    // "14", because 12 would be too small a count.
    if (count == 0)
    {
        int oldNumber = 0, oldCount = 0;
        if (const TagLib::ID3v2::Frame* frame = ID3Frames::first(tag, "TRCK"))
            std::sscanf(latin1Text(frame).c_str(), "%i/%i", &oldNumber, &oldCount);
        count = oldCount >= t.getTrackNum() ? oldCount : 0;
    }
    std::string trackText;
    if (t.getTrackNum() > 0)
        trackText = count > 0 ? formatNumber("%i", t.getTrackNum()) + "/" + formatNumber("%i", count)
                              : formatNumber("%i", t.getTrackNum());
    addFrame(tag, "TRCK", trackText);

    const int genre = getGenreID(t.getGenre());
    // Rock is written as "(17)", the form genreNumber reads back.
    addFrame(tag, "TCON", genre >= 0 ? formatNumber("(%i)", genre) : utf8(t.getGenre()));

    // Only the comment without description is the track's; other programs' comments stay, but not
    // one an older writer made of an ID3v1 comment: the ID3v1 tag is written anew from ours.
    for (TagLib::ID3v2::Frame* frame : ID3Frames::all(tag, "COMM"))
    {
        const TagLib::ID3v2::CommentsFrame* c = comment(frame);
        if (!c || c->description().isEmpty() || c->description() == kV1CommentDescription)
            ID3Frames::remove(tag, frame);
    }
    if (t.hasComment())
    {
        // The description is left empty, which is how readTag and renderID3v1 recognise the
        // track's comment.
        auto* frame = new TagLib::ID3v2::CommentsFrame(TagLib::String::Latin1);
        frame->setLanguage("eng");
        frame->setText(ID3Frames::tagLibUTF8(utf8(t.getComment())));
        tag.addFrame(frame);
    }

    // Rendered as the year of an ID3v2.3 tag.
    int day = 0, month = 0, year = 0;
    t.getReleaseDate(day, month, year);
    // readTag falls back to TYER when there is no TDRC, so an old one would bring back a year that
    // was cleared.
    removeTag(tag, "TYER");
    addFrame(tag, "TDRC", year > 0 ? formatNumber("%i", year) : std::string());

    // Our own rating; the ratings of other programs stay.
    for (TagLib::ID3v2::Frame* frame : ID3Frames::all(tag, "POPM"))
    {
        const auto* popm = popularimeter(frame);
        if (!popm || popm->email() == sc_pchOwner)
            ID3Frames::remove(tag, frame);
    }
    auto* popm = new TagLib::ID3v2::PopularimeterFrame();
    popm->setEmail(sc_pchOwner);
    // The rating is a single byte in the frame, hence the limit of 255.
    popm->setRating(std::clamp(t.getRanking(), 0, 255));
    popm->setCounter(unsigned(std::max(t.getPlayCount(), 0)));
    tag.addFrame(popm);
    removeTag(tag, "PCNT");
    // The count goes into PCNT as well as POPM. Both have to be written, because readTag lets PCNT
    // win and an outdated one would hide the new count.
    tag.addFrame(newPlayCounter(t.getPlayCount()));

    std::string key = t.hasKey() ? std::string(t.getKey()) : std::string();
    // The reverse of the replacement in readTag.
    if (key == "off")
        key = "o";
    addFrame(tag, "TKEY", key);
}

// The layout has to come from the parse that gave the tag, as the two describe the same file. Both
// tags are rendered from the same frames, so the ID3v1 tag follows each change made to the ID3v2
// tag. Returns 0 only when the file was rewritten.
int ID3Tag::update(TagLib::ID3v2::Tag& tag, const ID3FileLayout& layout)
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

// Removing first makes this a replacement, so a kind never ends up with two frames. An empty text
// therefore deletes the frame, which is how cleared track fields leave the file.
void ID3Tag::addFrame(TagLib::ID3v2::Tag& tag, const char* frameID, const std::string& text)
{
    removeTag(tag, frameID);
    if (!text.empty())
        ID3Frames::addText(tag, frameID, text);
}

void ID3Tag::removeTag(TagLib::ID3v2::Tag& tag, const char* frameID)
{
    ID3Frames::removeAll(tag, frameID);
}
