// The track's ENTRY element of the QRB collection and list files, and the location helpers that
// go with it.
#include "collection/ContentEntryTrack.h"
#include "collection/TrackTagHandler.h"

#include "qvxml/src/Atom.h"
#include "qvxml/src/Document.h"
#include "qvxml/src/Node.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

namespace
{

// Cue and loop points carry their slot in an attribute that older readers pass over; without it
// the points are numbered densely in document order.
constexpr const char* sc_slotAttribute = "SLOT";

// Numbers are written as the Atom writes them, without making one.
void writeInt(QV::XML::Node& node, const char* name, int value)
{
    // The buffer has the length the Atom names for number text, so the three number writers need
    // no allocation and no length of their own.
    char text[QV::XML::Atom::sc_nNumberText];
    QV::XML::Atom::formatInt(value, text);
    node.addAttribute(name, text);
}

// Used for the tempo, its quality and the loudness levels. readFloat is the counterpart and drops
// a value that is not finite, so such a number would not survive a round trip.
void writeFloat(QV::XML::Node& node, const char* name, float value)
{
    char text[QV::XML::Atom::sc_nNumberText];
    QV::XML::Atom::formatFloat(value, text);
    node.addAttribute(name, text);
}

// Cue and loop positions go through here rather than through writeFloat, so that they keep double
// precision in the file.
void writeDouble(QV::XML::Node& node, const char* name, double value)
{
    char text[QV::XML::Atom::sc_nNumberText];
    QV::XML::Atom::formatDouble(value, text);
    node.addAttribute(name, text);
}

// Texts go out as Unicode, so that every character survives.
void writeText(QV::XML::Node& node, const wchar_t* name, const String& text)
{
    node.addWCharAttribute(name, text.getBuffer());
}

// Writes a packed date as year/month/day without leading zeros: 5 March 2004 becomes "2004/3/5".
// Year 0 or a month or day out of range gives "---". A month or day of 0 passes, so a date that
// knows only its year goes out as "2004/0/0".
void writeDate(QV::XML::Node& node, const char* name, int packed)
{
    int day = 0;
    int month = 0;
    int year = 0;
    ContentEntryTrack::unpackDate(packed, day, month, year);
    // The dashes stay in place unless the date passes the test below. readDate finds no number in
    // them and yields 0/0/0, so an unset date reads back as unset fields.
    char text[48] = "---";
    if (year != 0 && month >= 0 && month <= 12 && day >= 0 && day <= 31)
    {
        // to_chars writes no terminator and returns the end of what it wrote, hence the chained
        // end pointer and the final '\0'. Each number may take up to 12 characters, which with two
        // slashes and the terminator makes 39 of the 48.
        char* end = std::to_chars(text, text + 12, year).ptr;
        *end++ = '/';
        end = std::to_chars(end, end + 12, month).ptr;
        *end++ = '/';
        end = std::to_chars(end, end + 12, day).ptr;
        *end = '\0';
    }
    node.addAttribute(name, text);
}

// Leaves value alone and returns false when the attribute is absent. Callers rely on this: they
// reuse one variable for many attributes and call a setter only on true, or let a default stand by
// ignoring the result.
bool readInt(const QV::XML::Node& node, const char* name, int& value)
{
    QV::XML::Atom atom;
    if (!node.getAttribute(name, atom))
        return false;
    value = atom.getInt();
    return true;
}

bool readFloat(const QV::XML::Node& node, const char* name, float& value)
{
    QV::XML::Atom atom;
    // Infinity or NaN would poison every computation on the value: such a number counts as absent.
    if (!node.getAttribute(name, atom) || !std::isfinite(atom.getFloat()))
        return false;
    value = atom.getFloat();
    return true;
}

// The same rule as readFloat, tested at double precision: absent, infinite and NaN all return
// false and leave value as it was. A point whose position is unusable thus keeps the default of
// its struct.
bool readDouble(const QV::XML::Node& node, const char* name, double& value)
{
    QV::XML::Atom atom;
    if (!node.getAttribute(name, atom) || !std::isfinite(atom.getDouble()))
        return false;
    value = atom.getDouble();
    return true;
}

// Reads the wide form that writeText produces. On false the text keeps what it held, which matters
// to callers that pass one String through several reads.
bool readText(const QV::XML::Node& node, const wchar_t* name, String& text)
{
    std::wstring value;
    if (!node.getWCharAttribute(name, value))
        return false;
    text = value.c_str();
    return true;
}

// Day, month and year of a "%d/%d/%d" date (year first); fields that do not parse stay 0.
bool readDate(const QV::XML::Node& node, const char* name, int& day, int& month, int& year)
{
    QV::XML::Atom atom;
    if (!node.getAttribute(name, atom))
        return false;
    // Cleared only once the attribute is known to exist, because sscanf leaves the fields it
    // cannot fill untouched. Without this a short date such as "2004" would inherit the month and
    // day of the date read before it.
    day = month = year = 0;
    std::sscanf(atom.getString().c_str(), "%d/%d/%d", &year, &month, &day);
    return true;
}

// The slot a point element names, or fallback when it names none or one out of range.
int readSlot(const QV::XML::Node& node, int fallback)
{
    // The range test protects the fixed slots from a number in the file: with SLOT missing,
    // negative or at sc_nPoints and above, the caller's running count is used instead.
    int slot = -1;
    if (readInt(node, sc_slotAttribute, slot) && slot >= 0 && slot < ContentEntryTrack::sc_nPoints)
        return slot;
    return fallback;
}

} // namespace

// The has...Data group decides which child elements serialize writes. An element whose test fails
// is left out entirely, and since reading starts from a reset track, absence restores the empty
// state.
bool ContentEntryTrack::hasLocationData() const
{
    return hasFileName();
}

bool ContentEntryTrack::hasAlbumData() const
{
    return hasTrackNumOf() || hasTrackNum() || hasAlbum();
}

// Has to name each field that serializeInfo writes. A field added there but not here would be lost
// for a track that has nothing else to put into INFO.
bool ContentEntryTrack::hasInfoData() const
{
    return hasBitRate() || hasGenre() || hasLabel() || hasComment() || hasKeyLyrics() || hasRating() ||
           hasRemixer() || hasProducer() || hasMix() || hasCatalogNo() || hasKey() || hasPlayCount() ||
           hasPlayTime() || hasRanking() || hasImportDate() || hasLastPlayedDate() || hasReleaseDate() ||
           hasPersistentFlags() || hasFileSize() || hasLastPlayedTime() || hasTrackstoreID() ||
           hasSubGenre() || hasColor() || hasArtwork() || hasVinylTrack() || hasISRCCode();
}

bool ContentEntryTrack::hasTempoData() const
{
    return hasBPM() || hasBPMQuality();
}

bool ContentEntryTrack::hasLoudnessData() const
{
    return hasPeakDB() || hasPerceivedDB();
}

// One used slot is enough, at whatever index, since slots may have gaps.
bool ContentEntryTrack::hasCueData() const
{
    for (int i = 0; i < sc_nPoints; ++i)
        if (hasCuePoint(i))
            return true;
    return false;
}

bool ContentEntryTrack::hasLoopData() const
{
    for (int i = 0; i < sc_nPoints; ++i)
        if (hasLoopPoint(i))
            return true;
    return false;
}

// Writes the track into an ENTRY element or fills it from one. Writing returns true. Reading
// returns false when the identifier cannot be decoded, a part fails or the entry has no child
// elements, yet what was read up to then stays in the track. The version matters only for reading.
bool ContentEntryTrack::serialize(QV::XML::Node& node, bool writing, int version)
{
    // An entry can stand for another track. The work is then done on the one getTrack returns,
    // since the code below uses the members directly. The part methods repeat the test because
    // they do the same.
    if (ContentEntryTrack* self = getTrack(); self != this)
        return self->serialize(node, writing, version);

    // A Node refers to its element rather than holding it: attributes added through this copy land
    // in the caller's element. The copy also lets the reading code step to children without moving
    // the caller's node.
    QV::XML::Node entry = node;
    if (writing)
    {
        // Read in place under one hold of the text lock.
        {
            // The hold ends with this block, before the children are written, because
            // serializeLocation and serializeInfo take the same lock themselves.
            std::lock_guard lock(m_textLock);
            if (!m_id.isNull())
                entry.addAttribute("AUDIO_ID", QV::XML::Document::binaryToBase64(
                                                   reinterpret_cast<const unsigned char*>(m_id.getBytes()),
                                                   TrackID::sc_nSize)
                                                   .c_str());
            if (m_title.getLength() > 0)
                writeText(entry, L"TITLE", m_title);
            if (m_artist.getLength() > 0)
                writeText(entry, L"ARTIST", m_artist);
        }

        // Pairs an element name with the test for its data and the method that writes it.
        struct Child
        {
            const char* name;
            bool (ContentEntryTrack::*has)() const;
            bool (ContentEntryTrack::*write)(QV::XML::Node&, bool);
        };
        // The order here is the order of the elements in the file. The reading loop goes by name
        // and accepts them in another order.
        static constexpr Child children[] = {
            {"LOCATION", &ContentEntryTrack::hasLocationData, &ContentEntryTrack::serializeLocation},
            {"ALBUM", &ContentEntryTrack::hasAlbumData, &ContentEntryTrack::serializeAlbum},
            {"INFO", &ContentEntryTrack::hasInfoData, &ContentEntryTrack::serializeInfo},
            {"TEMPO", &ContentEntryTrack::hasTempoData, &ContentEntryTrack::serializeTempo},
            {"LOUDNESS", &ContentEntryTrack::hasLoudnessData, &ContentEntryTrack::serializeLoudness},
            {"CUE", &ContentEntryTrack::hasCueData, &ContentEntryTrack::serializeCue},
            {"LOOPS", &ContentEntryTrack::hasLoopData, &ContentEntryTrack::serializeLoop},
        };
        for (const Child& child : children)
        {
            if (!(this->*child.has)())
                continue;
            QV::XML::Node element;
            // Attaches the new element first and hands it back through the last argument, so the
            // writer fills an element that is already part of the entry.
            entry.addChild(child.name, nullptr, &element);
            (this->*child.write)(element, true);
        }
        return true;
    }

    // The setters below run only for attributes that are present, so without this the track would
    // keep old values for the absent ones.
    reset();
    bool result = true;
    QV::XML::Atom atom;
    if (entry.getAttribute("AUDIO_ID", atom))
    {
        TrackID id;
        // A failed decode may have filled part of the bytes, so the identifier is cleared before
        // it is set. Reading goes on with the other data, and only the result reports the failure.
        result = atom.getBinary(reinterpret_cast<unsigned char*>(id.getBytes()), TrackID::sc_nSize);
        if (!result)
            id.reset();
        setID(id);
    }
    String text;
    if (readText(entry, L"TITLE", text))
        setTitle(text);
    if (readText(entry, L"ARTIST", text))
        setArtist(text);

    QV::XML::Node child = entry;
    // An entry without children has no location either and is reported as failed, although its
    // identifier, title and artist have been set by now.
    if (!child.toChild())
        return false;
    // A file size read before the location would be emptied by it; it is applied again at the end.
    int fileSize = -1;
    bool hasSize = false;
    do
    {
        if (child.isName("LOCATION"))
            result = serializeLocation(child, false) && result;
        else if (child.isName("ALBUM"))
            result = serializeAlbum(child, false) && result;
        else if (child.isName("INFO"))
        {
            // The call stands to the left of && here and in the other branches, so that an earlier
            // failure does not skip it: one bad part must not cost the track the rest.
            result = serializeInfo(child, false) && result;
            // Reads the attribute a second time into a local, as the elements may come in an order
            // where LOCATION follows INFO. With readInt on the left, a later INFO is read too and
            // its size wins.
            hasSize = readInt(child, "FILESIZE", fileSize) || hasSize;
        }
        else if (child.isName("TEMPO"))
        {
            // serializeTempo has already turned percent into a fraction. A quality of 80 in a
            // version 7 file arrives as 0.8 and is halved to 0.4. Values of 1 or more stay as they
            // are; they mark a tempo that the analyser keeps.
            result = serializeTempo(child, false) && result;
            // Files before version 8 counted the quality on a scale of 0 to 200 percent.
            if (version <= 7 && getBPMQuality() < 1.0f)
                setBPMQuality(getBPMQuality() * 0.5f);
        }
        else if (child.isName("LOUDNESS"))
            result = serializeLoudness(child, false) && result;
        else if (child.isName("CUE"))
            result = serializeCue(child, false) && result;
        else if (child.isName("LOOPS"))
            result = serializeLoop(child, false) && result;
    } while (child.toNext());
    if (hasSize)
        setFileSize(fileSize);
    return result;
}

bool ContentEntryTrack::serializeLocation(QV::XML::Node& node, bool writing)
{
    if (ContentEntryTrack* self = getTrack(); self != this)
        return self->serializeLocation(node, writing);

    QV::XML::Node element = node;
    if (writing)
    {
        // The name is UTF-8 text (setFileName takes no other) and goes out as it stands. The DIR
        // text is the directory with '/' between the folders. A folder name that holds a '/' (a
        // ':' of the file system's own name) gets a ':' there, so the two swap places both ways;
        // both are ASCII, so they are swapped byte by byte.
        std::lock_guard lock(m_textLock);
        // Inside the program ':' separates folders and '/' may be part of a name. A directory
        // "Music:AC/DC" is therefore written as "Music/AC:DC", and convertQRBPathToFileName turns
        // it back.
        std::string dir = m_fileName.getDir();
        for (char& c : dir)
            c = c == ':' ? '/' : c == '/' ? ':' : c;
        element.addAttribute("DIR", dir.c_str());
        element.addAttribute("FILE", m_fileName.getName().c_str());
        element.addAttribute("VOLUME", m_fileName.getVolume().c_str());
        return true;
    }
    String volume;
    String dir;
    String file;
    // Stays empty unless all three attributes are there, and is set even then, so an incomplete
    // LOCATION clears the track's file name instead of leaving an old one. The method still
    // returns true.
    QV::GP::FileName location;
    if (readText(element, L"VOLUME", volume) && readText(element, L"DIR", dir) &&
        readText(element, L"FILE", file))
        convertQRBPathToFileName(volume, dir, file, &location);
    setFileName(location);
    return true;
}

// Joins the three texts without adding separators, so dir must bring its own at both ends. Volume
// "Disk:1", directory "/Music/AC:DC/" and file "a:b.mp3" give "Disk-1:Music:AC/DC:a-b.mp3". With a
// null name nothing is done and the result is true.
bool ContentEntryTrack::convertQRBPathToFileName(const String& volume, const String& dir, const String& file,
                                                 QV::GP::FileName* name)
{
    if (!name)
        return true;
    // Neither the volume nor the file name may add a folder to the path. The separators are
    // ASCII, so they are swapped in the UTF-8 text byte by byte.
    std::string path(static_cast<const char*>(volume));
    // A ':' left in the volume would read as a folder separator. Working on bytes is sound because
    // the bytes of a multi-byte UTF-8 character are all 0x80 or above and cannot equal ':' or '/'.
    std::replace(path.begin(), path.end(), ':', '-');
    // Marks where the directory begins, so that the swap below leaves a '/' in the volume name
    // alone.
    const std::size_t dirStart = path.size();
    path += static_cast<const char*>(dir);
    for (std::size_t i = dirStart; i < path.size(); ++i)
        path[i] = path[i] == ':' ? '/' : path[i] == '/' ? ':' : path[i];
    // Taken before the file name is appended: the replacement must cover the file name only, or it
    // would turn the directory's separators into dashes as well.
    const std::size_t fileStart = path.size();
    path += static_cast<const char*>(file);
    std::replace(path.begin() + static_cast<std::ptrdiff_t>(fileStart), path.end(), ':', '-');
    // A collection names its tracks by the thousand: the name is split without asking the file
    // system, whose answers the verification pass gathers later.
    name->setFullAsFile(path);
    return true;
}

// Stores the part of the track's directory that lies below the best matching base folder, with a
// leading ':'. When no base matches, or the list is empty, the stored path is just ":".
void ContentEntryTrack::preProcessRelativeFileSearch(const std::vector<QV::GP::FileName>& baseFolders)
{
    if (ContentEntryTrack* self = getTrack(); self != this)
        return self->preProcessRelativeFileSearch(baseFolders);

    String dir(m_fileName.getDir().c_str());
    int best = 0;
    for (const QV::GP::FileName& base : baseFolders)
    {
        const int common = dir.match(String(base.getDir().c_str()), 0, true);
        // The longest match wins, so of two nested base folders the inner one is taken and the
        // remaining path is the shortest.
        if (common > best)
            best = common;
    }
    String relative(L":");
    if (best > 0)
    {
        // The match length is used as the number of characters to drop. With ":Music:House:" and a
        // best of 7, "House:" remains and the stored path is ":House:".
        dir.cutLeft(best);
        relative += dir;
    }
    m_relativePath = relative;
}

bool ContentEntryTrack::serializeAlbum(QV::XML::Node& node, bool writing)
{
    if (ContentEntryTrack* self = getTrack(); self != this)
        return self->serializeAlbum(node, writing);

    QV::XML::Node element = node;
    if (writing)
    {
        if (hasTrackNumOf())
            writeInt(element, "OF_TRACKS", m_trackNumOf);
        if (hasTrackNum())
            writeInt(element, "TRACK", m_trackNum);
        if (hasAlbum())
            writeText(element, L"TITLE", m_album);
        return true;
    }
    // One variable serves both numbers: it is passed on only after readInt has reported a fresh
    // value. An absent attribute leaves its field as it is.
    int number = 0;
    if (readInt(element, "OF_TRACKS", number))
        setTrackNumOf(number);
    if (readInt(element, "TRACK", number))
        setTrackNum(number);
    String text;
    if (readText(element, L"TITLE", text))
        setAlbum(text);
    return true;
}

namespace
{

// Ties an attribute name to the setter that takes its text, so that reading a further text needs
// only a table row. The writing side has its own table in serializeInfo, which must name the same
// attributes.
struct InfoText
{
    const wchar_t* name;
    void (ContentEntryTrack::*set)(const String&);
};

// The texts of INFO, read in the order in which they stand between the numbers.
constexpr InfoText sc_infoTexts1[] = {
    {L"GENRE", &ContentEntryTrack::setGenre},
    {L"LABEL", &ContentEntryTrack::setLabel},
    {L"COMMENT", &ContentEntryTrack::setComment},
    {L"KEY_LYRICS", &ContentEntryTrack::setKeyLyrics},
    {L"RATING", &ContentEntryTrack::setRating},
    {L"REMIXER", &ContentEntryTrack::setRemixer},
    {L"PRODUCER", &ContentEntryTrack::setProducer},
    {L"MIX", &ContentEntryTrack::setMix},
    {L"CATALOG_NO", &ContentEntryTrack::setCatalogNo},
};
// Separate from the first table because these are read after the numbers and dates, and separate
// from the third because COLOR is read in between.
constexpr InfoText sc_infoTexts2[] = {
    {L"TRACKSTORE_ID", &ContentEntryTrack::setTrackstoreID},
    {L"SUBGENRE", &ContentEntryTrack::setSubGenre},
};
constexpr InfoText sc_infoTexts3[] = {
    {L"ARTWORK", &ContentEntryTrack::setArtwork},
    {L"VINYLTRACK", &ContentEntryTrack::setVinylTrack},
    {L"ISRC", &ContentEntryTrack::setISRCCode},
};

// The array length is deduced from the table, so rows can be added without a count to maintain.
// The setter runs only for texts that are present.
template <size_t N>
void readTexts(ContentEntryTrack& track, const QV::XML::Node& node, const InfoText (&texts)[N])
{
    String value;
    for (const InfoText& text : texts)
        if (readText(node, text.name, value))
            (track.*text.set)(value);
}

} // namespace

bool ContentEntryTrack::serializeInfo(QV::XML::Node& node, bool writing)
{
    if (ContentEntryTrack* self = getTrack(); self != this)
        return self->serializeInfo(node, writing);

    QV::XML::Node element = node;
    if (writing)
    {
        if (hasBitRate())
            writeInt(element, "BITRATE", m_bitRate);
        // The texts are read in place under one hold of the text lock, rather than copied out
        // under a hold each; the element sorts its attributes by name, whatever their order here.
        {
            // Names the data members instead of getters, which is what allows the single hold of
            // the lock. It covers the fourteen attributes of the three reading tables; one missing
            // here would be read but not saved.
            static constexpr std::pair<const wchar_t*, String ContentEntryTrack::*> texts[] = {
                {L"GENRE", &ContentEntryTrack::m_genre},
                {L"LABEL", &ContentEntryTrack::m_label},
                {L"COMMENT", &ContentEntryTrack::m_comment},
                {L"KEY_LYRICS", &ContentEntryTrack::m_keyLyrics},
                {L"RATING", &ContentEntryTrack::m_rating},
                {L"REMIXER", &ContentEntryTrack::m_remixer},
                {L"PRODUCER", &ContentEntryTrack::m_producer},
                {L"MIX", &ContentEntryTrack::m_mix},
                {L"CATALOG_NO", &ContentEntryTrack::m_catalogNo},
                {L"TRACKSTORE_ID", &ContentEntryTrack::m_trackstoreID},
                {L"SUBGENRE", &ContentEntryTrack::m_subGenre},
                {L"ARTWORK", &ContentEntryTrack::m_artwork},
                {L"VINYLTRACK", &ContentEntryTrack::m_vinylTrack},
                {L"ISRC", &ContentEntryTrack::m_isrcCode},
            };
            std::lock_guard lock(m_textLock);
            for (const auto& [name, member] : texts)
                if ((this->*member).getLength() > 0)
                    writeText(element, name, this->*member);
        }
        if (hasKey())
            element.addAttribute("KEY", getKey());
        if (hasPlayCount())
            writeInt(element, "PLAYCOUNT", m_playCount);
        if (hasPlayTime())
            writeInt(element, "PLAYTIME", m_playTime);
        if (hasRanking())
            writeInt(element, "RANKING", m_ranking);
        // The three dates are held packed in an int. writeDate unpacks them, while the reading
        // side passes day, month and year to the setters separately.
        if (hasImportDate())
            writeDate(element, "IMPORT_DATE", m_importDate);
        if (hasLastPlayedDate())
            writeDate(element, "LAST_PLAYED", m_lastPlayedDate);
        if (hasReleaseDate())
            writeDate(element, "RELEASE_DATE", m_releaseDate);
        if (hasPersistentFlags())
            writeInt(element, "FLAGS", m_persistentFlags.load());
        // The size known now: writing a list never touches the tracks' files.
        if (hasFileSize())
            writeInt(element, "FILESIZE", m_fileSize);
        if (hasLastPlayedTime())
            writeInt(element, "LASTPLAYEDTIME", m_lastPlayedTime);
        if (hasColor())
            writeInt(element, "COLOR", m_color);
        return true;
    }

    int number = 0;
    if (readInt(element, "BITRATE", number))
        setBitRate(number);
    // Older files name the genre by its ID3v1 number: the low byte, signed, so 128 and above name
    // none. GENRE, read next, wins when both are there.
    if (readInt(element, "GENRE_ID", number))
        setGenre(TrackTagHandler::getGenreName(static_cast<int8_t>(number & 0xFF)));
    readTexts(*this, element, sc_infoTexts1);
    QV::XML::Atom atom;
    if (element.getAttribute("KEY", atom))
        setKey(atom.getString().c_str());
    if (readInt(element, "PLAYCOUNT", number))
        setPlayCount(number);
    if (readInt(element, "PLAYTIME", number))
        setPlayTime(number);
    if (readInt(element, "RANKING", number))
        setRanking(number);
    // Shared by the three dates below. readDate clears them whenever it finds its attribute, so no
    // part of one date reaches the next.
    int day = 0;
    int month = 0;
    int year = 0;
    if (readDate(element, "IMPORT_DATE", day, month, year))
        setImportDate(day, month, year);
    if (readDate(element, "LAST_PLAYED", day, month, year))
        setLastPlayedDate(day, month, year);
    if (readDate(element, "RELEASE_DATE", day, month, year))
        setReleaseDate(day, month, year);
    if (readInt(element, "FLAGS", number))
        setPersistentFlags(number);
    // Sets the size for a caller that reads INFO alone. When the whole entry is read, serialize
    // applies it once more after the location.
    if (readInt(element, "FILESIZE", number))
        setFileSize(number);
    if (readInt(element, "LASTPLAYEDTIME", number))
        setLastPlayedTime(number);
    readTexts(*this, element, sc_infoTexts2);
    if (readInt(element, "COLOR", number))
        setColor(number);
    readTexts(*this, element, sc_infoTexts3);
    return true;
}

bool ContentEntryTrack::serializeTempo(QV::XML::Node& node, bool writing)
{
    if (ContentEntryTrack* self = getTrack(); self != this)
        return self->serializeTempo(node, writing);

    QV::XML::Node element = node;
    if (writing)
    {
        if (hasBPM())
            writeFloat(element, "BPM", m_bpm);
        // The quality is a fraction in memory and a percentage in the file: 0.85 is written as 85
        // and multiplied by 0.01 on reading.
        if (hasBPMQuality())
            writeFloat(element, "BPM_QUALITY", m_bpmQuality * 100.0f);
        return true;
    }
    float value = 0.0f;
    if (readFloat(element, "BPM", value))
        setBPM(value);
    if (readFloat(element, "BPM_QUALITY", value))
        setBPMQuality(value * 0.01f);
    return true;
}

bool ContentEntryTrack::serializeLoudness(QV::XML::Node& node, bool writing)
{
    if (ContentEntryTrack* self = getTrack(); self != this)
        return self->serializeLoudness(node, writing);

    QV::XML::Node element = node;
    if (writing)
    {
        // Both levels come from one call, and the tests use that copy instead of hasPeakDB and
        // hasPerceivedDB, so the value tested is the value written. A level of 0 counts as unset
        // and is left out.
        const TrackLevels levels = getLevels();
        if (levels.peakDB != 0.0f)
            writeFloat(element, "PEAK_DB", levels.peakDB);
        if (levels.perceivedDB != 0.0f)
            writeFloat(element, "PERCEIVED_DB", levels.perceivedDB);
        return true;
    }
    float value = 0.0f;
    if (readFloat(element, "PEAK_DB", value))
        setPeakDB(value);
    if (readFloat(element, "PERCEIVED_DB", value))
        setPerceivedDB(value);
    return true;
}

// Writes one POINT for each used slot. Reading takes POINT children or, when CUE has no children
// at all, the older attributes POINT1 to POINT5, of which the last two describe a loop.
bool ContentEntryTrack::serializeCue(QV::XML::Node& node, bool writing)
{
    if (ContentEntryTrack* self = getTrack(); self != this)
        return self->serializeCue(node, writing);

    QV::XML::Node element = node;
    if (writing)
    {
        for (int i = 0; i < sc_nPoints; ++i)
        {
            if (!hasCuePoint(i))
                continue;
            const CuePoint& cue = m_cuePoints[i];
            QV::XML::Node point;
            element.addChild("POINT", nullptr, &point);
            writeText(point, L"LABEL", cue.m_label);
            writeInt(point, "TYPE", cue.m_type);
            writeDouble(point, "POS", cue.m_position);
            // Empty slots are skipped, so the slot has to be stored: cues in slots 0 and 3 would
            // otherwise come back as 0 and 1.
            writeInt(point, sc_slotAttribute, i);
        }
        return true;
    }

    QV::XML::Node child = element;
    if (child.toChild())
    {
        int n = 0;
        do
        {
            // In a do-while loop continue jumps to the condition, so toNext still runs and a
            // foreign element is stepped over. It does not raise n either.
            if (!child.isName("POINT"))
                continue;
            // A fresh point each time, so an attribute missing here keeps its default and not the
            // value of the point before.
            CuePoint cue;
            readText(child, L"LABEL", cue.m_label);
            readInt(child, "TYPE", cue.m_type);
            readDouble(child, "POS", cue.m_position);
            setCuePoint(readSlot(child, n), cue);
            // Counts each POINT, also those that name their slot, so the fallback is the point's
            // place among the POINT elements.
            ++n;
        } while (child.toNext());
        return true;
    }

    // The older form: fixed points as attributes of CUE itself.
    static const struct
    {
        const wchar_t* label;
        int type;
    } legacyCues[] = {{L"Cue", 0}, {L"Fade In", 1}, {L"Fade Out", 2}};
    // Rises only for points that are present, so the slots fill without gaps: a CUE with POINT2
    // alone puts a "Fade In" of type 1 into slot 0.
    int n = 0;
    for (int i = 0; i < 3; ++i)
    {
        char name[16];
        std::snprintf(name, sizeof name, "POINT%i", i + 1);
        CuePoint cue;
        if (!readDouble(element, name, cue.m_position))
            continue;
        cue.m_label = legacyCues[i].label;
        cue.m_type = legacyCues[i].type;
        setCuePoint(n++, cue);
    }
    // The loop is kept only if both ends are 0 or more; otherwise loop slot 0 is not touched.
    // Since serialize writes CUE before LOOPS, a loop from LOOPS is set after this one.
    LoopPoint loop;
    readDouble(element, "POINT4", loop.m_start);
    readDouble(element, "POINT5", loop.m_end);
    if (loop.m_start >= 0.0 && loop.m_end >= 0.0)
        setLoopPoint(0, loop);
    return true;
}

// Handles loops as serializeCue handles cues: used slots only, each with its slot number. There is
// no older attribute form here.
bool ContentEntryTrack::serializeLoop(QV::XML::Node& node, bool writing)
{
    if (ContentEntryTrack* self = getTrack(); self != this)
        return self->serializeLoop(node, writing);

    QV::XML::Node element = node;
    if (writing)
    {
        for (int i = 0; i < sc_nPoints; ++i)
        {
            if (!hasLoopPoint(i))
                continue;
            const LoopPoint& loop = m_loopPoints[i];
            QV::XML::Node point;
            element.addChild("LOOP", nullptr, &point);
            writeDouble(point, "START", loop.m_start);
            writeDouble(point, "END", loop.m_end);
            writeInt(point, "REPEATS", loop.m_repeats);
            writeInt(point, sc_slotAttribute, i);
        }
        return true;
    }

    QV::XML::Node child = element;
    // A LOOPS element without children is simply an empty list and no failure, unlike an ENTRY
    // without children.
    if (!child.toChild())
        return true;
    int n = 0;
    do
    {
        if (!child.isName("LOOP"))
            continue;
        // Starts from the defaults of LoopPoint, which stand for START, END or REPEATS when the
        // attribute is absent or, for the two positions, not finite.
        LoopPoint loop;
        readDouble(child, "START", loop.m_start);
        readDouble(child, "END", loop.m_end);
        readInt(child, "REPEATS", loop.m_repeats);
        setLoopPoint(readSlot(child, n), loop);
        ++n;
    } while (child.toNext());
    return true;
}
