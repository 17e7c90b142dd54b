// The enumerations and the identity shared by every entry of the collection model.
#pragma once

#include "foundation/String.h"

#include <compare>
#include <cstdint>

// The kind of an entry; also the type part of its primary key.
enum EContentEntryTypes : std::int32_t
{
    eContentEntryTypeNone = 0, // an entry that has not been given a key yet
    eContentEntryTypeTrack = 1,
    eContentEntryTypeDir = 2,
    eContentEntryTypeList = 4,
};

// How much a change matters for saving. Ordered: a list keeps the highest level it was told.
enum EContentListDirtyState : std::int32_t
{
    eContentListDirtyStateTransient = 0, // never saved; never raises a list's level
    eContentListDirtyStateUsage = 1,     // saved, but not edited by the user
    eContentListDirtyStateEdited = 2,
};

// What changed. Every sender of an id uses the same dirty level (see getPropertyDirtyState).
enum EContentEntryProperties : std::int32_t
{
    eContentEntryPropertyAll = 0, // the whole entry (a track assignment)
    eContentEntryPropertyFlags = 1,
    eContentEntryPropertyID = 2,
    eContentEntryPropertyFileName = 3,
    eContentEntryPropertyTitle = 4,
    eContentEntryPropertyArtist = 5,
    eContentEntryPropertyAlbum = 6,
    eContentEntryPropertyGenre = 7,
    eContentEntryPropertyLabel = 8,
    eContentEntryPropertyComment = 9,
    eContentEntryPropertyKeyLyrics = 10,
    eContentEntryPropertyRating = 11,
    eContentEntryPropertyRemixer = 12,
    eContentEntryPropertyProducer = 13,
    eContentEntryPropertyMix = 14,
    eContentEntryPropertyCatalogNo = 15,
    eContentEntryPropertyKey = 16,
    eContentEntryPropertyBitRate = 17,
    eContentEntryPropertyBPM = 18,
    eContentEntryPropertyBPMQuality = 19,
    eContentEntryPropertyPeakDB = 20,
    eContentEntryPropertyPerceivedDB = 21,
    eContentEntryPropertyPlayTime = 22,
    eContentEntryPropertyPlayCount = 23,
    eContentEntryPropertyRanking = 24,
    eContentEntryPropertyTrackNumOf = 25,
    eContentEntryPropertyTrackNum = 26,
    eContentEntryPropertyImportDate = 27,
    eContentEntryPropertyLastPlayedDate = 28,
    eContentEntryPropertyReleaseDate = 29,
    eContentEntryPropertyPlayState = 30,
    eContentEntryPropertyPersistentFlags = 31,
    eContentEntryPropertyLastLoadedTime = 32,
    eContentEntryPropertyFileSize = 33,
    eContentEntryPropertyLastPlayedTime = 34,
    eContentEntryPropertyTrackstoreID = 35,
    eContentEntryPropertySubGenre = 36,
    eContentEntryPropertyColor = 37,
    eContentEntryPropertyArtwork = 38,
    eContentEntryPropertyVinylTrack = 39,
    eContentEntryPropertyISRCCode = 40,
    eContentEntryPropertyCount = 41,
};

// The level that goes with a property id wherever it is sent.
EContentListDirtyState getPropertyDirtyState(EContentEntryProperties property);

// The task of a progress report; the analysis of a track is the only one.
enum EContentEntryTask : std::int32_t
{
    eContentEntryTaskAnalysis = 0,
};

// The identity of an entry: its kind and the lower-cased full path of what it stands for.
// The callers lower-case the path; the key compares characters exactly.
struct ContentEntryPrimaryKey
{
    EContentEntryTypes m_type = eContentEntryTypeNone;
    String m_path;

    ContentEntryPrimaryKey() = default;
    ContentEntryPrimaryKey(EContentEntryTypes type, const String& path) : m_type(type), m_path(path) {}

    bool isValid() const { return m_type != eContentEntryTypeNone && !m_path.isEmpty(); }

    friend bool operator==(const ContentEntryPrimaryKey& a, const ContentEntryPrimaryKey& b)
    {
        return a.m_type == b.m_type && a.m_path.isEqual(b.m_path);
    }
    // By type, then by path character by character (signed 32-bit), a prefix first: the order of
    // the registry and of the list cache.
    friend std::strong_ordering operator<=>(const ContentEntryPrimaryKey& a, const ContentEntryPrimaryKey& b);
};
