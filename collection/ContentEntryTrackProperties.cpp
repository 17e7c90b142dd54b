/*
 * Changes the stored properties of a track and tells the sinks about it. The public setters hand a
 * member pointer and a property id to a few shared helpers, which apply them to the entry that
 * getTrack() answers. Texts, numbers and levels are compared and stored under the text lock, flag
 * words in one atomic step without it. A notice goes out only for a real change and after the lock
 * is released. Setting the file name does more: it also resets the size, renews the primary key
 * and queues a verifying job.
 */
#include "collection/ContentEntryTrack.h"

#include "app/api/IAppBase.h"
#include "collection/Scheduler.h"
#include "foundation/Log.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace
{

// One overload for each kind of field, so that the templates below can turn any of them into a
// Value by the same call.
Value toValue(const String& text)
{
    return Value(text);
}
Value toValue(int number)
{
    return Value(number);
}
Value toValue(float number)
{
    return Value(number);
}

// Chosen before the template for texts. The template compares with !=, so a float that is not a
// number always counts as changed.
bool differs(const String& a, const String& b)
{
    return !a.isEqual(b);
}
template <class T> bool differs(const T& a, const T& b)
{
    return a != b;
}

// The same location: the same path text, or the same file once links are resolved. Names that
// do not resolve are compared by their text alone.
bool sameLocation(const QV::GP::FileName& a, const QV::GP::FileName& b)
{
    // The comparison of the texts comes first because it needs no look at the file system.
    if (a.getFull() == b.getFull())
        return true;
    // An empty result means that the name could not be resolved. Without the test for it, two
    // different unresolved names would both give an empty path and count as the same file.
    const std::string pathA = a.getSystemPath(true);
    return !pathA.empty() && pathA == b.getSystemPath(true);
}

} // namespace

// For texts. The value is stored even when it is equal; only the search text and the notice depend
// on a change.
template <class T>
void ContentEntryTrack::setProperty(T ContentEntryTrack::*field, const T& value, EContentEntryProperties id)
{
    // The member pointer is applied to self, so the field of the track behind this entry is
    // changed, not the entry's own.
    ContentEntryTrack* self = getTrack();
    Value old;
    bool changed = false;
    {
        std::lock_guard lock(self->m_textLock);
        // The old value only goes to the sinks, which a track being read from a file does not tell.
        if (!self->isSerializing())
            old = toValue(self->*field);
        changed = differs(self->*field, value);
        self->*field = value;
        // Only texts take part in the search. The update stays under the same lock, so that the
        // search text and the field change together.
        if constexpr (std::is_same_v<T, String>)
            if (changed)
                self->updateSearchText(field);
    }
    // Outside the lock, because a sink may read the track in answer, and getters such as
    // getFileNameString() take the same lock.
    if (changed)
        self->notifyChanged(getPropertyDirtyState(id), id, old);
}

// A number: read and compared whole, stored under the text lock, which orders the writers.
template <class T>
void ContentEntryTrack::setProperty(RelaxedField<T> ContentEntryTrack::*field, T value, EContentEntryProperties id)
{
    ContentEntryTrack* self = getTrack();
    Value old;
    bool changed = false;
    {
        std::lock_guard lock(self->m_textLock);
        // Read once, so that the comparison and the old value for the sinks come from the same
        // number.
        const T before = self->*field;
        if (!self->isSerializing())
            old = toValue(before);
        changed = differs(before, value);
        self->*field = value;
    }
    if (changed)
        self->notifyChanged(getPropertyDirtyState(id), id, old);
}

// Stores the packed number as it is; the range is checked only in packDate().
void ContentEntryTrack::setPackedDate(RelaxedField<int> ContentEntryTrack::*field, int packed, EContentEntryProperties id)
{
    setProperty(field, packed, id);
}

// One atomic step each: a deck's load thread and the main thread set different flags of one
// track, each keeps the other's, and readers on any thread see a whole word.
void ContentEntryTrack::setBits(BitWord ContentEntryTrack::*field, int bits, bool on, EContentEntryProperties id)
{
    ContentEntryTrack* self = getTrack();
    BitWord& word = self->*field;
    // fetch_or and fetch_and return the word from before the step, and the new one is worked out
    // from it. With 5 before and bits 3, switching on gives 7 and switching off gives 4. Reading
    // the word separately could mix in another thread's change.
    const int before = on ? word.fetch_or(bits) : word.fetch_and(~bits);
    self->tellWordChange(before, on ? (before | bits) : (before & ~bits), id);
}

// Replaces the whole word, so bits that are not in the value are lost; setBits() is the one that
// keeps them.
void ContentEntryTrack::setWord(BitWord ContentEntryTrack::*field, int value, EContentEntryProperties id)
{
    ContentEntryTrack* self = getTrack();
    self->tellWordChange((self->*field).exchange(value), value, id);
}

void ContentEntryTrack::tellWordChange(int before, int after, EContentEntryProperties id)
{
    // Setting a flag that is already set, or clearing one that is not, stays silent.
    if (before == after)
        return;
    // The old value only goes to the sinks, which a track being read from a file does not tell.
    notifyChanged(getPropertyDirtyState(id), id, isSerializing() ? Value() : toValue(before));
}

void ContentEntryTrack::addFlag(int bits)
{
    setBits(&ContentEntryTrack::m_flags, bits, true, eContentEntryPropertyFlags);
}

void ContentEntryTrack::removeFlag(int bits)
{
    setBits(&ContentEntryTrack::m_flags, bits, false, eContentEntryPropertyFlags);
}

// The answer is always true and does not tell whether the flag changed.
bool ContentEntryTrack::setReadable(bool readable)
{
    setBits(&ContentEntryTrack::m_flags, eFlagReadable, readable, eContentEntryPropertyFlags);
    return true;
}

// The stripe state is not renewed here. A caller that changes the identifier has to call
// hasStripe(true) afterwards, as analyze() does.
void ContentEntryTrack::setID(const TrackID& id)
{
    ContentEntryTrack* self = getTrack();
    bool changed = false;
    {
        std::lock_guard lock(self->m_textLock);
        changed = self->m_id != id;
        self->m_id = id;
    }
    // The sinks get 0 in place of the old identifier, so they learn that it changed but not from
    // what.
    if (changed)
        self->notifyChanged(eContentListDirtyStateUsage, eContentEntryPropertyID, Value(0));
}

// Returns false only for a name that the collection cannot keep, and then nothing has been
// changed. A name for the same location returns true without a notice or a job. An empty name is
// accepted and clears the present one.
bool ContentEntryTrack::setFileName(const QV::GP::FileName& name)
{
    ContentEntryTrack* self = getTrack();
    const QV::GP::FileName current = self->getFileName();
    const bool wasSet = !current.getFull().empty();
    const bool isSet = !name.getFull().empty();
    if ((!wasSet && !isSet) || (wasSet && isSet && sameLocation(current, name)))
        return true;
    // The collection file keeps tabs and line breaks (as character references); other control
    // characters and bytes that are not UTF-8 cannot stand in it.
    std::string text = name.getFull();
    // Removed from the copy only, so that the test below does not object to them; the name that
    // gets stored keeps them.
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\t' || c == '\n' || c == '\r'; }),
               text.end());
    // Escaping changes the text exactly when it holds something that cannot be kept, so any
    // difference means the name is refused.
    if (Log::escapeOutside(text) != text)
    {
        Log::logf(Log::eWarning,
                  String("The file %s has a name that is not UTF-8 text or holds control characters; the collection "
                         "cannot keep it. Rename the file to add it."),
                  Log::escapeOutside(name.getSystemPath(false).empty() ? name.getFull() : name.getSystemPath(false)).c_str());
        return false;
    }
    // The known size belongs to the old file. -1 makes getFileSize() measure again.
    self->setFileSize(-1);
    const Value oldPath = self->isSerializing() ? Value() : Value(String(current.getFull().c_str()));
    {
        std::lock_guard lock(self->m_textLock);
        self->m_fileName = name;
        // The path in the search text changes under the same lock as the name, so the two stay in
        // step.
        self->m_searchText.setPath(name.getFull());
    }
    self->notifyChanged(eContentListDirtyStateEdited, eContentEntryPropertyFileName, oldPath);

    ContentEntryPrimaryKey key(self->getEntryType(), String(name.getFull().c_str()));
    // The key holds the path in lower case, so names that differ only in case get the same key.
    key.m_path.toLower();
    self->setPrimaryKey(key);

    // Queued last, so that the job finds the new name and key in place. Without an application or
    // a scheduler the name is still set.
    if (self->m_app)
        if (Scheduler* scheduler = self->m_app->getScheduler())
            scheduler->addJob(SmartPtr<ContentEntry>(self), eJobTypeVerifying, -1, true);
    return true;
}

// Maps a field number to its member, so that code can go through the searchable texts by number. A
// new ETextField needs a case here.
String ContentEntryTrack::*ContentEntryTrack::textMember(ETextField field)
{
    switch (field)
    {
    case eTextTitle: return &ContentEntryTrack::m_title;
    case eTextArtist: return &ContentEntryTrack::m_artist;
    case eTextAlbum: return &ContentEntryTrack::m_album;
    case eTextGenre: return &ContentEntryTrack::m_genre;
    case eTextLabel: return &ContentEntryTrack::m_label;
    case eTextComment: return &ContentEntryTrack::m_comment;
    case eTextKeyLyrics: return &ContentEntryTrack::m_keyLyrics;
    case eTextRating: return &ContentEntryTrack::m_rating;
    case eTextRemixer: return &ContentEntryTrack::m_remixer;
    case eTextProducer: return &ContentEntryTrack::m_producer;
    case eTextMix: return &ContentEntryTrack::m_mix;
    case eTextCatalogNo: return &ContentEntryTrack::m_catalogNo;
    }
    // A value outside the list gets the title, so the result is never a null pointer.
    return &ContentEntryTrack::m_title;
}

// Copied under the lock and returned by value, because another thread may replace the name at any
// moment.
String ContentEntryTrack::getFileNameString() const
{
    ContentEntryTrack* self = getTrack();
    std::lock_guard lock(self->m_textLock);
    return String(self->m_fileName.getFull().c_str());
}

bool ContentEntryTrack::hasFileName() const
{
    ContentEntryTrack* self = getTrack();
    std::lock_guard lock(self->m_textLock);
    return !self->m_fileName.getFull().empty();
}

// Stored without a notice to the sinks. checkFile() uses this folder to find a moved file.
void ContentEntryTrack::setRelativePath(const String& path)
{
    ContentEntryTrack* self = getTrack();
    std::lock_guard lock(self->m_textLock);
    self->m_relativePath = path;
}

// Title with m_title, for example, becomes setTitle(), which hands that member to the
// setProperty() for texts. The macro is undefined after the list.
#define DISQORA_TEXT_SETTER(Name, member, id)                                                                \
    void ContentEntryTrack::set##Name(const String& text)                                                    \
    {                                                                                                        \
        setProperty(&ContentEntryTrack::member, text, id);                                                   \
    }
// The last five, from TrackstoreID on, have no case in textMember().
DISQORA_TEXT_SETTER(Title, m_title, eContentEntryPropertyTitle)
DISQORA_TEXT_SETTER(Artist, m_artist, eContentEntryPropertyArtist)
DISQORA_TEXT_SETTER(Album, m_album, eContentEntryPropertyAlbum)
DISQORA_TEXT_SETTER(Genre, m_genre, eContentEntryPropertyGenre)
DISQORA_TEXT_SETTER(Label, m_label, eContentEntryPropertyLabel)
DISQORA_TEXT_SETTER(Comment, m_comment, eContentEntryPropertyComment)
DISQORA_TEXT_SETTER(KeyLyrics, m_keyLyrics, eContentEntryPropertyKeyLyrics)
DISQORA_TEXT_SETTER(Rating, m_rating, eContentEntryPropertyRating)
DISQORA_TEXT_SETTER(Remixer, m_remixer, eContentEntryPropertyRemixer)
DISQORA_TEXT_SETTER(Producer, m_producer, eContentEntryPropertyProducer)
DISQORA_TEXT_SETTER(Mix, m_mix, eContentEntryPropertyMix)
DISQORA_TEXT_SETTER(CatalogNo, m_catalogNo, eContentEntryPropertyCatalogNo)
DISQORA_TEXT_SETTER(TrackstoreID, m_trackstoreID, eContentEntryPropertyTrackstoreID)
DISQORA_TEXT_SETTER(SubGenre, m_subGenre, eContentEntryPropertySubGenre)
DISQORA_TEXT_SETTER(Artwork, m_artwork, eContentEntryPropertyArtwork)
DISQORA_TEXT_SETTER(VinylTrack, m_vinylTrack, eContentEntryPropertyVinylTrack)
DISQORA_TEXT_SETTER(ISRCCode, m_isrcCode, eContentEntryPropertyISRCCode)
#undef DISQORA_TEXT_SETTER

void ContentEntryTrack::setKey(const char* key)
{
    ContentEntryTrack* self = getTrack();
    // A null pointer counts as an empty key.
    if (!key)
        key = "";
    // Compared over the text and its terminator, at most four bytes: a text longer than three
    // characters always counts as a change.
    bool changed = false;
    for (int i = 0; i < 4; ++i)
    {
        // Ends at the first difference or at the common terminator, so nothing behind the end of
        // the text is read. "Am" over "Am" compares A, m and the terminator and finds no change.
        if (self->m_key[i] != key[i])
        {
            changed = true;
            break;
        }
        if (key[i] == 0)
            break;
    }
    // Starts filled with zeros and takes three characters at most, so the fourth byte always ends
    // the text: "Abmin" is kept as "Abm".
    std::array<char, 4> stored{};
    for (int i = 0; i < 3 && key[i] != 0; ++i)
        stored[i] = key[i];
    self->m_key = stored;
    if (changed)
        self->notifyChanged(eContentListDirtyStateEdited, eContentEntryPropertyKey, Value(0));
}

bool ContentEntryTrack::hasKey() const
{
    const std::array<char, 4>& key = getTrack()->m_key;
    return key[0] != 0 || key[1] != 0 || key[2] != 0 || key[3] != 0;
}

// Gives the semitone above C, 0 to 11, or -1 when the key does not begin with a capital A to G.
// Only the first two characters count, so "Abm" gives 9 - 1 = 8, the same as "Ab".
int ContentEntryTrack::getKeyNote() const
{
    const std::array<char, 4>& key = getTrack()->m_key;
    static const int s_notes[] = {9, 11, 0, 2, 4, 5, 7}; // A to G
    if (key[0] < 'A' || key[0] > 'G')
        return -1;
    int note = s_notes[key[0] - 'A'];
    if (key[1] == 'b')
        --note;
    else if (key[1] == '#')
        ++note;
    // Wraps round the octave at both ends: "Cb" gives 0 - 1 = -1 and so 11, "B#" gives 11 + 1 = 12
    // and so 0.
    return note < 0 ? note + 12 : note % 12;
}

void ContentEntryTrack::setBitRate(int bitRate)
{
    // A reader that cannot tell the rate answers -1, which older files also stored: not known.
    setProperty(&ContentEntryTrack::m_bitRate, std::max(bitRate, 0), eContentEntryPropertyBitRate);
}

void ContentEntryTrack::setBPM(float bpm)
{
    setProperty(&ContentEntryTrack::m_bpm, bpm, eContentEntryPropertyBPM);
}

void ContentEntryTrack::setBPMQuality(float quality)
{
    // Only the upper end is limited: 1.3 is stored as 1, a negative quality stays as it is.
    setProperty(&ContentEntryTrack::m_bpmQuality, quality > 1.0f ? 1.0f : quality,
                eContentEntryPropertyBPMQuality);
}

void ContentEntryTrack::setLevel(float TrackLevels::*level, float db, EContentEntryProperties id)
{
    ContentEntryTrack* self = getTrack();
    Value old;
    bool changed = false;
    {
        std::lock_guard lock(self->m_textLock);
        // Both levels are kept in one atomic value, so readers without the lock get a pair that
        // belongs together. Changing one means loading the pair, changing it and storing it whole;
        // the lock keeps a second writer from undoing the other level in between. It also orders
        // the writers, so a relaxed load is enough.
        TrackLevels levels = self->m_levels.load(std::memory_order_relaxed);
        if (!self->isSerializing())
            old = toValue(levels.*level);
        changed = differs(levels.*level, db);
        levels.*level = db;
        self->m_levels.store(levels, std::memory_order_release);
    }
    if (changed)
        self->notifyChanged(getPropertyDirtyState(id), id, old);
}

void ContentEntryTrack::setPeakDB(float db)
{
    // Marked on the track behind this entry, since getAnalyzeString() builds the text there. It is
    // marked even when the level turns out to be the same.
    getTrack()->m_analyzeStringDirty = true;
    setLevel(&TrackLevels::peakDB, db, eContentEntryPropertyPeakDB);
}

void ContentEntryTrack::setPerceivedDB(float db)
{
    getTrack()->m_analyzeStringDirty = true;
    setLevel(&TrackLevels::perceivedDB, db, eContentEntryPropertyPerceivedDB);
}

void ContentEntryTrack::setPlayTime(int seconds)
{
    setProperty(&ContentEntryTrack::m_playTime, seconds, eContentEntryPropertyPlayTime);
}

void ContentEntryTrack::setPlayCount(int count)
{
    setProperty(&ContentEntryTrack::m_playCount, count, eContentEntryPropertyPlayCount);
}

void ContentEntryTrack::setRanking(int ranking)
{
    setProperty(&ContentEntryTrack::m_ranking, ranking, eContentEntryPropertyRanking);
}

void ContentEntryTrack::setTrackNumOf(int count)
{
    setProperty(&ContentEntryTrack::m_trackNumOf, count, eContentEntryPropertyTrackNumOf);
}

void ContentEntryTrack::setTrackNum(int number)
{
    setProperty(&ContentEntryTrack::m_trackNum, number, eContentEntryPropertyTrackNum);
}

// The year is in the highest bits, so packed dates sort by time as plain numbers. 24 December 2003
// gives 2003 * 65536 + 12 * 256 + 24 = 131271704. Anything out of range gives 0, no date. The
// length of the month is not looked at, so 31 February passes.
int ContentEntryTrack::packDate(int day, int month, int year)
{
    if (day < 1 || day > 31 || month < 1 || month > 12 || year < 1 || year > 3000)
        return 0;
    return year << 16 | month << 8 | day;
}

// The reverse of packDate(): 131271704 gives 24, 12 and 2003 again. 0 gives 0 for all three, which
// callers must take as no date.
void ContentEntryTrack::unpackDate(int packed, int& day, int& month, int& year)
{
    day = packed & 0xFF;
    month = (packed >> 8) & 0xFF;
    year = packed >> 16;
}

// A date out of range is stored as 0, so it clears the present one.
void ContentEntryTrack::setImportDate(int day, int month, int year)
{
    setPackedDate(&ContentEntryTrack::m_importDate, packDate(day, month, year),
                  eContentEntryPropertyImportDate);
}

// For a number that is already packed; it is not checked again.
void ContentEntryTrack::setImportDatePacked(int packed)
{
    setPackedDate(&ContentEntryTrack::m_importDate, packed, eContentEntryPropertyImportDate);
}

void ContentEntryTrack::setLastPlayedDate(int day, int month, int year)
{
    setPackedDate(&ContentEntryTrack::m_lastPlayedDate, packDate(day, month, year),
                  eContentEntryPropertyLastPlayedDate);
}

void ContentEntryTrack::setLastPlayedDatePacked(int packed)
{
    setPackedDate(&ContentEntryTrack::m_lastPlayedDate, packed, eContentEntryPropertyLastPlayedDate);
}

void ContentEntryTrack::setReleaseDate(int day, int month, int year)
{
    setPackedDate(&ContentEntryTrack::m_releaseDate, packDate(day, month, year),
                  eContentEntryPropertyReleaseDate);
}

// Changes only the given bits and keeps the others.
void ContentEntryTrack::setPlayState(int bits, bool on)
{
    setBits(&ContentEntryTrack::m_playState, bits, on, eContentEntryPropertyPlayState);
}

// Replaces all persistent flags at once; setPersistentFlag() changes single ones.
void ContentEntryTrack::setPersistentFlags(int flags)
{
    setWord(&ContentEntryTrack::m_persistentFlags, flags, eContentEntryPropertyPersistentFlags);
}

void ContentEntryTrack::setPersistentFlag(int bits, bool on)
{
    setBits(&ContentEntryTrack::m_persistentFlags, bits, on, eContentEntryPropertyPersistentFlags);
}

void ContentEntryTrack::setLastLoadedTime(int seconds)
{
    setProperty(&ContentEntryTrack::m_lastLoadedTime, seconds, eContentEntryPropertyLastLoadedTime);
}

// -1 stands for not known; setFileName() sets it when the track is pointed at another file.
void ContentEntryTrack::setFileSize(int kilobytes)
{
    setProperty(&ContentEntryTrack::m_fileSize, kilobytes, eContentEntryPropertyFileSize);
}

void ContentEntryTrack::setLastPlayedTime(int time)
{
    setProperty(&ContentEntryTrack::m_lastPlayedTime, time, eContentEntryPropertyLastPlayedTime);
}

void ContentEntryTrack::setColor(int color)
{
    setProperty(&ContentEntryTrack::m_color, color, eContentEntryPropertyColor);
}
