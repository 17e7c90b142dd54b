// The collection entry for one audio file: its metadata, cue and loop points, identifier and
// usage data. Shared through SmartPtr by the collection, the lists, the history and the decks.
#pragma once

#include "collection/ContentEntry.h"
#include "collection/ContentEntryTrackAnalyzer.h"
#include "collection/RelaxedField.h"
#include "collection/TrackID.h"
#include "collection/TrackLevels.h"
#include "collection/TrackSearchText.h"
#include "gp/src/FileName.h"

#include <array>
#include <atomic>
#include <vector>
#include <mutex>

class SearchPattern;

// Every operation first follows the forwarding chain and acts on the track at its end. Callers
// on the main thread, the decks' load thread and the background thread change it, and each
// notification goes out on the changing thread. The texts, the location and the audio identifier
// are read and written under the track's text lock, since a tag read, a relocation or the
// analysis on the background thread may replace one while the main thread shows it; their getters
// hand out copies. The numbers are
// relaxed atomic words, written under the text lock (which orders their writers) and read
// without it: the analysis and a deck's unload store them while the main thread and the decks
// read them. The bit words (flags, play state, persistent flags) are atomic, since threads set
// different bits of one word while others read it.
class ContentEntryTrack : public ContentEntry, public ContentEntryTrackAnalyzerSink
{
public:
    static constexpr int sc_nPoints = 10;

    // Milliseconds into the track; a negative position marks an empty slot.
    struct CuePoint
    {
        double m_position = -1.0;
        String m_label;
        int m_type = 0;
    };
    // Milliseconds; a negative start or end marks an empty slot.
    struct LoopPoint
    {
        double m_start = -1.0;
        double m_end = -1.0;
        int m_repeats = -1;
    };

    // State bits, never saved.
    enum EFlags : int
    {
        eFlagReadable = 0x01,
        eFlagStripe = 0x02,
        eFlagVerified = 0x10,
        eFlagStripeKnown = 0x20,
    };
    // Never saved.
    enum EPlayState : int
    {
        ePlayStatePlayed = 0x01,
        ePlayStateInPlaylist = 0x02,
        ePlayStatePreview = 0x04,
        ePlayStateDeckA = 0x10, // deck d is ePlayStateDeckA << d
        ePlayStateDeckB = 0x20,
        ePlayStateDeckC = 0x40,
        ePlayStateDeckD = 0x80,
    };
    // Saved with the track.
    enum EPersistFlags : int
    {
        ePersistFlagTagToRead = 0x01,
        // A process ended while reading the file (see ReadJournal.h): the background work passes
        // it over until a deck loads it.
        ePersistFlagAudioUnreadable = 0x02,
    };

    explicit ContentEntryTrack(IAppBase* app);
    ~ContentEntryTrack() override;

    // Clears the usage and analysis data, the points and the key and empties the location;
    // keeps the texts, the relative path and the identifier.
    void reset();

    // Copies every saved field, then tells the sinks once with property 0.
    ContentEntryTrack& operator=(const ContentEntryTrack& other);
    ContentEntry& operator=(const ContentEntry& other) override;
    // A new track equal to this one; null when none could be made.
    SmartPtr<ContentEntryTrack> copy() const;
    // Compares every saved field; transient state (flags, play state, force flag) is left out.
    using ContentEntry::isEqual;
    bool isEqual(const SmartPtr<ContentEntryTrack>& other) const;

    // Only another track can be forwarded to.
    bool setThis(ContentEntry* target) override;
    ContentEntryTrack* getTrack() const { return static_cast<ContentEntryTrack*>(getThis()); }
    // The entry as a track; null for an empty pointer or an entry of another type.
    static ContentEntryTrack* fromEntry(const SmartPtr<ContentEntry>& entry)
    {
        if (!entry || entry->getEntryType() != eContentEntryTypeTrack)
            return nullptr;
        return static_cast<ContentEntryTrack*>(entry.get());
    }

    static void setAnalyzer(ContentEntryTrackAnalyzer* analyzer);
    static ContentEntryTrackAnalyzer* getAnalyzer() { return m_pAnalyzer.load(std::memory_order_acquire); }

    EContentEntryTypes getEntryType() const override { return eContentEntryTypeTrack; }
    bool matchRegularExpression(const SearchExpression& expression) const override;
    // One comparison, its successors left out.
    bool matchSingleExpression(const SearchExpression& expression) const;
    // One field against one comparison; a comparison of the other value mode never matches.
    bool matchString(const String& value, const SearchExpression& expression) const;
    bool matchFloat(float value, const SearchExpression& expression) const;
    // Text fields (attribute codes, the file path among them) against one comparison, read in
    // place under one hold of the text lock: the first field whose match differs from all decides
    // (!all), else all. Called on the track at the end of the chain.
    bool matchTextFields(const int* attributes, size_t count, bool all, const SearchExpression& expression) const;
    // Ask the processor for what a search will read of the track, some tracks ahead of the
    // search: first the track's own words, then, once those have arrived, the folded texts they
    // point to. They read no field a lock guards.
    void prefetchForSearch(bool texts, bool numbers) const
    {
        prefetchThis();
        if (texts)
        {
            __builtin_prefetch(&m_textLock);
            __builtin_prefetch(&m_searchText);
        }
        if (numbers)
            __builtin_prefetch(&m_bpm);
    }
    // Appends the folded texts a search reads (TrackSearchText::appendTo) under the text lock;
    // source is the object they were read from (another track's when this one forwards).
    std::uint16_t copySearchText(std::string& out, const TrackSearchText*& source) const
    {
        ContentEntryTrack* self = getTrack();
        std::lock_guard lock(self->m_textLock);
        source = &self->m_searchText;
        return self->m_searchText.appendTo(out);
    }
    // The chain of a prepared expression; matchRegularExpression prepares it for one track, a
    // collection search once for all of them.
    bool matchPattern(const SearchPattern& pattern) const;
    // The track's ENTRY element of a QRB file; writers pass version 8, readers the file's VERSION.
    // The child readers and writers work on their own copy of the cursor.
    bool serialize(QV::XML::Node& node, bool writing, int version) override;
    bool serializeLocation(QV::XML::Node& node, bool writing);
    bool serializeAlbum(QV::XML::Node& node, bool writing);
    bool serializeInfo(QV::XML::Node& node, bool writing);
    bool serializeTempo(QV::XML::Node& node, bool writing);
    bool serializeLoudness(QV::XML::Node& node, bool writing);
    bool serializeCue(QV::XML::Node& node, bool writing);
    bool serializeLoop(QV::XML::Node& node, bool writing);
    // Whether the matching child element is to be written.
    bool hasLocationData() const;
    bool hasAlbumData() const;
    bool hasInfoData() const;
    bool hasTempoData() const;
    bool hasLoudnessData() const;
    bool hasCueData() const;
    bool hasLoopData() const;
    // The location named by a LOCATION element's VOLUME, DIR and FILE texts.
    static bool convertQRBPathToFileName(const String& volume, const String& dir, const String& file,
                                         QV::GP::FileName* name);
    // Sets the relative path from the base folder sharing the longest leading run of characters.
    void preProcessRelativeFileSearch(const std::vector<QV::GP::FileName>& baseFolders);
    bool analyze(bool force, const std::atomic<bool>* abort) override;
    bool isAnalyzed() override;
    bool verify() override;
    bool isVerified() override;
    bool isReadable(bool check) override;
    void onAnalyzerProgress(ContentEntryTrackAnalyzer* analyzer, float percent) override;

    // The operations on the audio file; they run on the calling thread (a collection job on the
    // background thread, a dialog's worker, the main thread) and store through the setters.
    // Finds a moved file (relative to the search folder, on the volumes, in the music folders)
    // and points the track at it once the file's audio identifier matches the track's.
    bool checkFile(const QV::GP::FileName* searchFolder);
    // A track of an audio CD ("TrackNN.cda"), on the given CD volume or its own.
    bool checkAudioTrack(const QV::GP::FileName* cdVolume);
    void checkReadability();
    // ETagResult codes (collection/TrackTagHandler.h).
    int readFileTag(bool extendedOnly);
    int writeFileTag(bool extendedOnly);
    bool determineTime();
    // checkAgain asks the stripe store even when the answer is known.
    bool hasStripe(bool checkAgain);
    void rebuildAnalyzeString();
    const String& getAnalyzeString();
    void determineSizeInKB();
    // Kilobytes, -1 when unknown; a size found now is announced and, with announce, -1 answered.
    int getFileSize(bool announce);

    // Cue and loop points: indexes 0-9, anything else fails and changes nothing. They tell nobody.
    bool getCuePoint(int index, CuePoint& point) const;
    bool setCuePoint(int index, const CuePoint& point);
    bool hasCuePoint(int index) const;
    bool removeCuePoint(int index);
    bool getLoopPoint(int index, LoopPoint& point) const;
    bool setLoopPoint(int index, const LoopPoint& point);
    bool hasLoopPoint(int index) const;
    bool removeLoopPoint(int index);

    // The properties. Every setter tells the sinks, with the value from before, only when the
    // stored value changed.
    void addFlag(int bits);
    void removeFlag(int bits);
    bool setReadable(bool readable);
    bool hasFlag(int bits) const { return (getTrack()->m_flags.load(std::memory_order_relaxed) & bits) != 0; }

    void setID(const TrackID& id);
    // A copy, taken under the text lock: the analysis sets the identifier on its own thread.
    TrackID getID() const { return getText(&ContentEntryTrack::m_id); }
    bool hasID() const
    {
        ContentEntryTrack* self = getTrack();
        std::lock_guard lock(self->m_textLock);
        return !self->m_id.isNull();
    }

    // Empties the size, re-keys the track to the lower-cased path and queues a Verifying job.
    // False, with a log line and nothing changed, for a name that is not UTF-8 text or holds
    // control bytes: the collection file stores names as text, so such a name would come back
    // as another one that points to no file.
    bool setFileName(const QV::GP::FileName& name);
    QV::GP::FileName getFileName() const { return getText(&ContentEntryTrack::m_fileName); }
    String getFileNameString() const;
    bool hasFileName() const;

    // The location below the matched search folder, beginning with ':'.
    String getRelativePath() const { return getText(&ContentEntryTrack::m_relativePath); }
    void setRelativePath(const String& path);

#define DISQORA_TEXT_PROPERTY(Name, member)                                                                  \
    void set##Name(const String& text);                                                                      \
    String get##Name() const                                                                                 \
    {                                                                                                        \
        return getText(&ContentEntryTrack::member);                                                          \
    }                                                                                                        \
    bool has##Name() const                                                                                   \
    {                                                                                                        \
        ContentEntryTrack* self = getTrack();                                                                \
        std::lock_guard lock(self->m_textLock);                                                              \
        return self->member.getLength() > 0;                                                                 \
    }
    DISQORA_TEXT_PROPERTY(Title, m_title)
    DISQORA_TEXT_PROPERTY(Artist, m_artist)
    DISQORA_TEXT_PROPERTY(Album, m_album)
    DISQORA_TEXT_PROPERTY(Genre, m_genre)
    DISQORA_TEXT_PROPERTY(Label, m_label)
    DISQORA_TEXT_PROPERTY(Comment, m_comment)
    DISQORA_TEXT_PROPERTY(KeyLyrics, m_keyLyrics)
    DISQORA_TEXT_PROPERTY(Rating, m_rating)
    DISQORA_TEXT_PROPERTY(Remixer, m_remixer)
    DISQORA_TEXT_PROPERTY(Producer, m_producer)
    DISQORA_TEXT_PROPERTY(Mix, m_mix)
    DISQORA_TEXT_PROPERTY(CatalogNo, m_catalogNo)
    DISQORA_TEXT_PROPERTY(TrackstoreID, m_trackstoreID)
    DISQORA_TEXT_PROPERTY(SubGenre, m_subGenre)
    DISQORA_TEXT_PROPERTY(Artwork, m_artwork)
    DISQORA_TEXT_PROPERTY(VinylTrack, m_vinylTrack)
    DISQORA_TEXT_PROPERTY(ISRCCode, m_isrcCode)
#undef DISQORA_TEXT_PROPERTY

    // The text fields a reader may take in place, without the copy a getter makes.
    enum ETextField : int
    {
        eTextTitle,
        eTextArtist,
        eTextAlbum,
        eTextGenre,
        eTextLabel,
        eTextComment,
        eTextKeyLyrics,
        eTextRating,
        eTextRemixer,
        eTextProducer,
        eTextMix,
        eTextCatalogNo,
    };
    // Calls read(const String&) with the field under the text lock; read must not call into
    // the track.
    // Asks the processor for what readTextInPlace reads first (the entry, its text lock and the
    // text's own fields), some tracks ahead of a walk over many.
    void prefetchText(ETextField field) const
    {
        prefetchThis();
        __builtin_prefetch(&m_textLock);
        __builtin_prefetch(&(this->*textMember(field)));
    }
    template <class F> void readTextInPlace(ETextField field, F&& read) const
    {
        ContentEntryTrack* self = getTrack();
        std::lock_guard lock(self->m_textLock);
        read(self->*textMember(field));
    }

    // The musical key, at most three characters; a longer text is cut.
    void setKey(const char* key);
    const char* getKey() const
    {
        return getTrack()->m_key.data();
    }
    bool hasKey() const;
    // The key's pitch class (C 0 ... B 11), -1 for no key or an unknown first letter.
    int getKeyNote() const;

    void setBitRate(int bitRate);
    int getBitRate() const
    {
        return getTrack()->m_bitRate;
    }
    bool hasBitRate() const
    {
        return getTrack()->m_bitRate != 0;
    }

    void setBPM(float bpm);
    float getBPM() const
    {
        return getTrack()->m_bpm;
    }
    bool hasBPM() const
    {
        return getTrack()->m_bpm > 0.0f;
    }
    // Limited to at most 1.0.
    void setBPMQuality(float quality);
    float getBPMQuality() const
    {
        return getTrack()->m_bpmQuality;
    }
    bool hasBPMQuality() const
    {
        return getTrack()->m_bpmQuality > 0.0f;
    }
    void setForceBPM(bool force)
    {
        getTrack()->m_forceBPM = force;
    }
    bool getForceBPM() const
    {
        return getTrack()->m_forceBPM;
    }

    // Both mark the analysis text stale, changed or not.
    void setPeakDB(float db);
    float getPeakDB() const
    {
        return getLevels().peakDB;
    }
    bool hasPeakDB() const
    {
        return getPeakDB() != 0.0f;
    }
    void setPerceivedDB(float db);
    float getPerceivedDB() const
    {
        return getLevels().perceivedDB;
    }
    bool hasPerceivedDB() const
    {
        return getPerceivedDB() != 0.0f;
    }
    // Both levels at once, without a lock and never waiting: the audio thread reads them for the
    // automatic gain while the analysis stores them.
    TrackLevels getLevels() const
    {
        return getTrack()->m_levels.load(std::memory_order_acquire);
    }

    // Asks the processor for the play time and the file size that a list counts of the track;
    // the track the entry forwards to should have arrived first (ContentEntry::prefetchForFill).
    void prefetchForCount() const
    {
        const ContentEntryTrack* self = getTrack();
        __builtin_prefetch(&self->m_playTime);
        __builtin_prefetch(&self->m_fileSize);
    }
    void setPlayTime(int seconds);
    int getPlayTime() const
    {
        return getTrack()->m_playTime;
    }
    bool hasPlayTime() const
    {
        return getTrack()->m_playTime >= 0;
    }

    void setPlayCount(int count);
    // Tells the sinks like setPlayCount, so that the lists and the collection file see the count.
    void incPlayCount()
    {
        setPlayCount(getPlayCount() + 1);
    }
    int getPlayCount() const
    {
        return getTrack()->m_playCount;
    }
    bool hasPlayCount() const
    {
        return getTrack()->m_playCount > 0;
    }

    void setRanking(int ranking);
    int getRanking() const
    {
        return getTrack()->m_ranking;
    }
    bool hasRanking() const
    {
        return getTrack()->m_ranking >= 0;
    }

    void setTrackNumOf(int count);
    int getTrackNumOf() const
    {
        return getTrack()->m_trackNumOf;
    }
    bool hasTrackNumOf() const
    {
        return getTrack()->m_trackNumOf > 0;
    }
    void setTrackNum(int number);
    int getTrackNum() const
    {
        return getTrack()->m_trackNum;
    }
    bool hasTrackNum() const
    {
        return getTrack()->m_trackNum > 0;
    }

    // Dates: day 1-31, month 1-12, year 1-3000, anything else stores no date (0). Packed as
    // year << 16 | month << 8 | day.
    static int packDate(int day, int month, int year);
    static void unpackDate(int packed, int& day, int& month, int& year);
    void setImportDate(int day, int month, int year);
    void setImportDatePacked(int packed);
    void getImportDate(int& day, int& month, int& year) const
    {
        unpackDate(getImportDatePacked(), day, month, year);
    }
    int getImportDatePacked() const
    {
        return getTrack()->m_importDate;
    }
    bool hasImportDate() const
    {
        return getTrack()->m_importDate > 0;
    }
    void setLastPlayedDate(int day, int month, int year);
    void setLastPlayedDatePacked(int packed);
    void getLastPlayedDate(int& day, int& month, int& year) const
    {
        unpackDate(getLastPlayedDatePacked(), day, month, year);
    }
    int getLastPlayedDatePacked() const
    {
        return getTrack()->m_lastPlayedDate;
    }
    bool hasLastPlayedDate() const
    {
        return getTrack()->m_lastPlayedDate > 0;
    }
    void setReleaseDate(int day, int month, int year);
    void getReleaseDate(int& day, int& month, int& year) const
    {
        unpackDate(getReleaseDatePacked(), day, month, year);
    }
    int getReleaseDatePacked() const
    {
        return getTrack()->m_releaseDate;
    }
    bool hasReleaseDate() const
    {
        return getTrack()->m_releaseDate > 0;
    }

    void setPlayState(int bits, bool on);
    int getPlayState() const
    {
        return getTrack()->m_playState.load(std::memory_order_relaxed);
    }
    bool hasPlayState(int bits) const
    {
        return (getPlayState() & bits) != 0;
    }

    void setPersistentFlags(int flags);
    void setPersistentFlag(int bits, bool on);
    int getPersistentFlags() const
    {
        return getTrack()->m_persistentFlags.load(std::memory_order_relaxed);
    }
    bool hasPersistentFlags() const
    {
        return getPersistentFlags() != 0;
    }
    bool hasPersistentFlag(int bits) const
    {
        return (getPersistentFlags() & bits) != 0;
    }

    // Seconds since midnight (local time) when a deck last took the track through the play cursor.
    void setLastLoadedTime(int seconds);
    int getLastLoadedTime() const
    {
        return getTrack()->m_lastLoadedTime;
    }
    bool hasLastLoadedTime() const
    {
        return getTrack()->m_lastLoadedTime >= 0;
    }

    // Kilobytes, -1 when not known.
    void setFileSize(int kilobytes);
    int getKnownFileSize() const
    {
        return getTrack()->m_fileSize;
    }
    bool hasFileSize() const
    {
        return getTrack()->m_fileSize >= 0;
    }

    void setLastPlayedTime(int time);
    int getLastPlayedTime() const
    {
        return getTrack()->m_lastPlayedTime;
    }
    bool hasLastPlayedTime() const
    {
        return getTrack()->m_lastPlayedTime >= 0;
    }

    void setColor(int color);
    int getColor() const
    {
        return getTrack()->m_color;
    }
    bool hasColor() const
    {
        return getTrack()->m_color >= 0;
    }

    // and ? a && b : a || b; combines the partial matches of a search.
    bool concatBool(bool conjunction, bool a, bool b) const
    {
        return conjunction ? (a && b) : (a || b);
    }

protected:
    // The analysis text the track list shows; rebuilt when stale.
    // Set by the analysis on its thread, cleared by the main thread's rebuild.
    std::atomic<bool> m_analyzeStringDirty{true};
    String m_analyzeString;

private:
    static String ContentEntryTrack::*textMember(ETextField field);
    // A copy of a text, the location or the identifier of the track at the end of the chain, taken
    // under its lock.
    template <class T> T getText(T ContentEntryTrack::*field) const
    {
        ContentEntryTrack* self = getTrack();
        std::lock_guard lock(self->m_textLock);
        return self->*field;
    }
    bool isCandidateOfThisTrack(const QV::GP::FileName& candidate);
    template <class T>
    void setProperty(T ContentEntryTrack::*field, const T& value, EContentEntryProperties id);
    template <class T>
    void setProperty(RelaxedField<T> ContentEntryTrack::*field, T value, EContentEntryProperties id);
    void setPackedDate(RelaxedField<int> ContentEntryTrack::*field, int packed, EContentEntryProperties id);
    using BitWord = std::atomic<int>;
    // Sets or clears bits of a bit word, or replaces it, in one atomic step; tells the sinks when
    // the word changed.
    void setBits(BitWord ContentEntryTrack::*field, int bits, bool on, EContentEntryProperties id);
    void setWord(BitWord ContentEntryTrack::*field, int value, EContentEntryProperties id);
    void tellWordChange(int before, int after, EContentEntryProperties id);
    void setLevel(float TrackLevels::*level, float db, EContentEntryProperties id);
    void copyFields(const ContentEntryTrack& other);
    // Refreshes the search form of a text a search reads; called under the text lock.
    void updateSearchText(const String ContentEntryTrack::*field);

    // Guards the String fields and m_fileName; never held while a sink is called.
    mutable std::mutex m_textLock;
    // The texts a search reads and the location, folded for matching; follows every change of
    // them. Next to the lock, so that a search touches few cache lines of the track.
    TrackSearchText m_searchText;
    QV::GP::FileName m_fileName;
    String m_relativePath;
    String m_title;
    String m_artist;
    String m_album;
    String m_label;
    String m_genre;
    String m_comment;
    String m_keyLyrics;
    String m_rating;
    String m_remixer;
    String m_producer;
    String m_mix;
    String m_catalogNo;
    RelaxedField<int> m_lastPlayedDate{0};
    RelaxedField<int> m_importDate{0};
    RelaxedField<int> m_releaseDate{0};
    RelaxedField<int> m_lastLoadedTime{-1};
    RelaxedField<int> m_bitRate{0};
    RelaxedField<float> m_bpm{0.0f};
    RelaxedField<float> m_bpmQuality{0.0f};
    RelaxedField<bool> m_forceBPM{false};
    RelaxedField<int> m_playTime{-1};
    RelaxedField<int> m_trackNum{0};
    RelaxedField<int> m_trackNumOf{0};
    // Written under the text lock, which orders the writers; read without it.
    std::atomic<TrackLevels> m_levels{};
    RelaxedField<int> m_playCount{0};
    RelaxedField<int> m_ranking{-1};
    BitWord m_persistentFlags{0};
    BitWord m_playState{0};
    BitWord m_flags{0};
    RelaxedField<int> m_fileSize{-1};
    RelaxedField<int> m_lastPlayedTime{-1};
    String m_trackstoreID;
    String m_subGenre;
    RelaxedField<int> m_color{-1};
    String m_artwork;
    String m_vinylTrack;
    String m_isrcCode;
    std::array<CuePoint, sc_nPoints> m_cuePoints;
    std::array<LoopPoint, sc_nPoints> m_loopPoints;
    TrackID m_id;
    std::array<char, 4> m_key{};

    static std::atomic<ContentEntryTrackAnalyzer*> m_pAnalyzer;
};
