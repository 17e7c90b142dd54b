/*
 * Builds, resets, copies and compares track entries and stores their cue and loop points. The
 * copying, comparing and point methods work on getTrack(), the end of the forwarding chain, so two
 * different entries can stand for one track. copy() takes a blank track from the factory and
 * assigns to it; assignment carries over identifier and file name, leaves the other fields to
 * copyFields, and tells the sinks last. The text lock is not recursive, so a method that takes it
 * must not be called while it is held.
 */
#include "collection/ContentEntryTrack.h"

#include "collection/LogAddress.h"
#include "foundation/Log.h"

#include <cstdint>

// One analyzer serves all tracks; null until setAnalyzer is called.
std::atomic<ContentEntryTrackAnalyzer*> ContentEntryTrack::m_pAnalyzer{nullptr};

ContentEntryTrack::ContentEntryTrack(IAppBase* app) : ContentEntry(app)
{
    Log::logf(Log::eDebug, L"ContentEntryTrack (%08xh) created", logAddress(this));
    reset();
}

ContentEntryTrack::~ContentEntryTrack()
{
    Log::logf(Log::eDebug, L"ContentEntryTrack (%08xh) destroyed", logAddress(this));
}

// On a forwarding entry this clears the track at the end of the chain, not the entry's own fields.
void ContentEntryTrack::reset()
{
    ContentEntryTrack* self = getTrack();
    self->setFileName(QV::GP::FileName());
    self->m_lastPlayedDate = self->m_importDate = self->m_releaseDate = 0;
    self->m_bitRate = self->m_trackNum = self->m_trackNumOf = self->m_playCount = 0;
    self->m_playState.store(0);
    self->m_flags.store(0);
    self->m_persistentFlags.store(0);
    // Here -1 means unknown, because 0 is a real value: hasPlayTime, hasRanking and hasColor test
    // for >= 0, while the dates and counts above use 0 for none.
    self->m_playTime = self->m_lastLoadedTime = self->m_ranking = -1;
    self->m_fileSize = self->m_lastPlayedTime = self->m_color = -1;
    self->m_bpm = self->m_bpmQuality = 0.0f;
    // Both levels go in as one atomic value, so a reader without the lock cannot see one old and
    // one cleared.
    self->m_levels.store(TrackLevels{}, std::memory_order_release);
    self->m_forceBPM = false;
    self->m_analyzeStringDirty = true;
    self->m_analyzeString = String();
    for (int i = 0; i < sc_nPoints; ++i)
    {
        self->removeCuePoint(i);
        self->removeLoopPoint(i);
    }
    // Fills the terminator as well, so getKey() returns an empty C string.
    self->m_key.fill(0);
}

// getTrack() casts the end of the chain to a track without checking, so this test is what keeps
// that cast valid. A folder entry as target gives false and leaves the forwarding as it was; null
// and this entry itself go on to the base.
bool ContentEntryTrack::setThis(ContentEntry* target)
{
    if (target && target != this && target->getEntryType() != eContentEntryTypeTrack)
    {
        Log::logf(Log::eWarning, L"ContentEntryTrack (%08xh): refused to forward to an entry of type %i.",
                  logAddress(this), static_cast<int>(target->getEntryType()));
        return false;
    }
    return ContentEntry::setThis(target);
}

// Keeps the bare pointer without owning it. The release store pairs with the acquire load in
// getAnalyzer(), so a thread that sees the pointer also sees the analyzer fully set up.
void ContentEntryTrack::setAnalyzer(ContentEntryTrackAnalyzer* analyzer)
{
    m_pAnalyzer.store(analyzer, std::memory_order_release);
}

// Picks the copy by the source's type: a track goes to the track overload with all its fields, any
// other entry gives only its base part.
ContentEntry& ContentEntryTrack::operator=(const ContentEntry& other)
{
    ContentEntryTrack* self = getTrack();
    if (other.getEntryType() == eContentEntryTypeTrack)
        *self = static_cast<const ContentEntryTrack&>(other);
    else
        self->ContentEntry::operator=(other);
    return *this;
}

ContentEntryTrack& ContentEntryTrack::operator=(const ContentEntryTrack& other)
{
    ContentEntryTrack* self = getTrack();
    const ContentEntryTrack* source = other.getTrack();
    // Two entries can forward to the same track; going on would make copyFields lock one mutex
    // twice.
    if (self == source)
        return *this;
    self->ContentEntry::operator=(static_cast<const ContentEntry&>(*source));
    // A track without an identifier does not wipe the identifier of the same file.
    if (source->hasID() || self->getFileNameString() != source->getFileNameString())
    {
        // getID() takes and releases the source's lock before this track's lock is taken, so the
        // two are not nested. With a different file name even a null identifier is copied, since
        // the old one belongs to another file.
        const TrackID id = source->getID();
        std::lock_guard lock(self->m_textLock);
        self->m_id = id;
    }
    // Must follow the name comparison above, which needs the old name, and precede copyFields,
    // which does not copy the name but sets the file size to the source's.
    self->setFileName(source->getFileName());
    self->copyFields(*source);
    // copyFields has released both locks by now, so a sink may call the locking getters.
    self->notifyChanged(eContentListDirtyStateEdited, eContentEntryPropertyAll, Value(0));
    return *this;
}

// Expects two different tracks, both already at the end of their chains. File name and identifier
// are left to the assignment operator.
void ContentEntryTrack::copyFields(const ContentEntryTrack& other)
{
    // Both locks at once (deadlock-free order), so that a merge on one thread and a copy the
    // other way round on another cannot hold one each.
    std::scoped_lock lock(m_textLock, other.m_textLock);
    m_relativePath = other.m_relativePath;
    m_title = other.m_title;
    m_artist = other.m_artist;
    m_album = other.m_album;
    m_label = other.m_label;
    m_genre = other.m_genre;
    m_comment = other.m_comment;
    m_keyLyrics = other.m_keyLyrics;
    m_rating = other.m_rating;
    m_remixer = other.m_remixer;
    m_producer = other.m_producer;
    m_mix = other.m_mix;
    m_catalogNo = other.m_catalogNo;
    // Runs after the texts are assigned and still under the lock, so that a search cannot meet a
    // new text with an old search form. A further searchable text needs an entry here too.
    for (const String ContentEntryTrack::*field :
         {&ContentEntryTrack::m_title, &ContentEntryTrack::m_artist, &ContentEntryTrack::m_album,
          &ContentEntryTrack::m_label, &ContentEntryTrack::m_genre, &ContentEntryTrack::m_comment,
          &ContentEntryTrack::m_keyLyrics, &ContentEntryTrack::m_rating, &ContentEntryTrack::m_remixer,
          &ContentEntryTrack::m_producer, &ContentEntryTrack::m_mix, &ContentEntryTrack::m_catalogNo})
        updateSearchText(field);
    m_trackstoreID = other.m_trackstoreID;
    m_subGenre = other.m_subGenre;
    m_artwork = other.m_artwork;
    m_vinylTrack = other.m_vinylTrack;
    m_isrcCode = other.m_isrcCode;
    m_lastPlayedDate = other.m_lastPlayedDate;
    m_importDate = other.m_importDate;
    m_releaseDate = other.m_releaseDate;
    m_bpm = other.m_bpm;
    m_bpmQuality = other.m_bpmQuality;
    m_levels.store(other.m_levels.load(std::memory_order_acquire), std::memory_order_release);
    m_bitRate = other.m_bitRate;
    m_playTime = other.m_playTime;
    m_trackNum = other.m_trackNum;
    m_trackNumOf = other.m_trackNumOf;
    m_playCount = other.m_playCount;
    m_ranking = other.m_ranking;
    // Play state and flags are copied although they are never saved, so a copy starts with the
    // source's readable and deck bits; isEqual ignores them.
    m_playState.store(other.m_playState.load());
    m_flags.store(other.m_flags.load());
    m_persistentFlags.store(other.m_persistentFlags.load());
    m_lastLoadedTime = other.m_lastLoadedTime;
    m_fileSize = other.m_fileSize;
    m_lastPlayedTime = other.m_lastPlayedTime;
    m_color = other.m_color;
    // The point methods take no lock, which is why they can be called while both text locks are
    // held.
    for (int i = 0; i < sc_nPoints; ++i)
    {
        CuePoint cue;
        other.getCuePoint(i, cue);
        setCuePoint(i, cue);
        LoopPoint loop;
        other.getLoopPoint(i, loop);
        setLoopPoint(i, loop);
    }
    m_key = other.m_key;
}

SmartPtr<ContentEntryTrack> ContentEntryTrack::copy() const
{
    const ContentEntryTrack* self = getTrack();
    SmartPtr<ContentEntry> entry = ContentEntry::create(self->m_app, eContentEntryTypeTrack);
    if (!entry)
        return nullptr;
    SmartPtr<ContentEntryTrack> track(static_cast<ContentEntryTrack*>(entry.get()));
    *track = *self;
    return track;
}

// Goes from identity to base, file name, texts, numbers and points, and stops at the first
// difference. Entries that forward to one track are equal at once, which also keeps the double
// lock below from taking one mutex twice.
bool ContentEntryTrack::isEqual(const SmartPtr<ContentEntryTrack>& other) const
{
    const ContentEntryTrack* a = getTrack();
    if (!other)
        return false;
    const ContentEntryTrack* b = other->getTrack();
    if (a == b)
        return true;
    if (!ContentEntry::isEqual(SmartPtr<ContentEntry>(other)))
        return false;
    if (a->getFileNameString() != b->getFileNameString())
        return false;
    const String ContentEntryTrack::*texts[] = {
        &ContentEntryTrack::m_title,        &ContentEntryTrack::m_artist,   &ContentEntryTrack::m_album,
        &ContentEntryTrack::m_label,        &ContentEntryTrack::m_genre,    &ContentEntryTrack::m_comment,
        &ContentEntryTrack::m_keyLyrics,    &ContentEntryTrack::m_rating,   &ContentEntryTrack::m_remixer,
        &ContentEntryTrack::m_producer,     &ContentEntryTrack::m_mix,      &ContentEntryTrack::m_catalogNo,
        &ContentEntryTrack::m_trackstoreID, &ContentEntryTrack::m_subGenre, &ContentEntryTrack::m_artwork,
        &ContentEntryTrack::m_vinylTrack,   &ContentEntryTrack::m_isrcCode,
    };
    {
        // Held for the texts only: getFileNameString() above and getID() below take the same locks
        // themselves.
        std::scoped_lock lock(a->m_textLock, b->m_textLock);
        for (auto text : texts)
            if (!(a->*text).isEqual(b->*text))
                return false;
    }
    const RelaxedField<int> ContentEntryTrack::*numbers[] = {
        &ContentEntryTrack::m_lastPlayedDate,  &ContentEntryTrack::m_lastLoadedTime,
        &ContentEntryTrack::m_importDate,      &ContentEntryTrack::m_releaseDate,
        &ContentEntryTrack::m_bitRate,         &ContentEntryTrack::m_playTime,
        &ContentEntryTrack::m_trackNum,        &ContentEntryTrack::m_trackNumOf,
        &ContentEntryTrack::m_playCount,       &ContentEntryTrack::m_ranking,
        &ContentEntryTrack::m_lastPlayedTime,  &ContentEntryTrack::m_color,
    };
    for (auto number : numbers)
        if (a->*number != b->*number)
            return false;
    if (a->m_persistentFlags.load() != b->m_persistentFlags.load())
        return false;
    // Exact comparison without tolerance: 128.0 and 128.01 BPM make two tracks unequal.
    if (a->m_bpm != b->m_bpm || a->m_bpmQuality != b->m_bpmQuality || a->getLevels() != b->getLevels())
        return false;
    if (a->getID() != b->getID() || a->m_key != b->m_key)
        return false;
    for (int i = 0; i < sc_nPoints; ++i)
    {
        const CuePoint& ca = a->m_cuePoints[i];
        const CuePoint& cb = b->m_cuePoints[i];
        // Compares stored values, not whether the slot is set: positions -1 and -2 both mean
        // empty, yet they count as different.
        if (ca.m_position != cb.m_position || !ca.m_label.isEqual(cb.m_label) || ca.m_type != cb.m_type)
            return false;
        const LoopPoint& la = a->m_loopPoints[i];
        const LoopPoint& lb = b->m_loopPoints[i];
        if (la.m_start != lb.m_start || la.m_end != lb.m_end || la.m_repeats != lb.m_repeats)
            return false;
    }
    return true;
}

// True means only that the index is valid; an empty slot is also returned, with a negative
// position. On failure point is left untouched.
bool ContentEntryTrack::getCuePoint(int index, CuePoint& point) const
{
    // The unsigned cast checks both ends at once: -1 becomes a huge number and fails just as 10
    // does.
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(sc_nPoints))
        return false;
    point = getTrack()->m_cuePoints[index];
    return true;
}

bool ContentEntryTrack::setCuePoint(int index, const CuePoint& point)
{
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(sc_nPoints))
        return false;
    getTrack()->m_cuePoints[index] = point;
    return true;
}

// Position 0.0 counts as set, so a cue at the very start of the track is kept apart from an empty
// slot.
bool ContentEntryTrack::hasCuePoint(int index) const
{
    return static_cast<unsigned>(index) < static_cast<unsigned>(sc_nPoints) &&
           getTrack()->m_cuePoints[index].m_position >= 0.0;
}

// Overwrites the slot with a default point, dropping label and type too; true even if it was
// already empty.
bool ContentEntryTrack::removeCuePoint(int index)
{
    return setCuePoint(index, CuePoint());
}

bool ContentEntryTrack::getLoopPoint(int index, LoopPoint& point) const
{
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(sc_nPoints))
        return false;
    point = getTrack()->m_loopPoints[index];
    return true;
}

// Stores the loop as given; a negative start or end therefore empties the slot for hasLoopPoint.
bool ContentEntryTrack::setLoopPoint(int index, const LoopPoint& point)
{
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(sc_nPoints))
        return false;
    getTrack()->m_loopPoints[index] = point;
    return true;
}

// Needs both ends: 0.0 to 4000.0 is a loop, 1000.0 to -1.0 is not.
bool ContentEntryTrack::hasLoopPoint(int index) const
{
    if (static_cast<unsigned>(index) >= static_cast<unsigned>(sc_nPoints))
        return false;
    const LoopPoint& loop = getTrack()->m_loopPoints[index];
    return loop.m_start >= 0.0 && loop.m_end >= 0.0;
}

bool ContentEntryTrack::removeLoopPoint(int index)
{
    return setLoopPoint(index, LoopPoint());
}
