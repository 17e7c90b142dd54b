// The columns of the track list: what a list shows, sorts by and exports for each item.
#pragma once

#include <cstdint>

enum EContentListColumns : std::int32_t
{
    eContentListColumnStatus = 0,
    eContentListColumnNumber = 1, // "#": the position, counted from 1
    eContentListColumnTitle = 2,
    eContentListColumnArtist = 3,
    eContentListColumnTime = 4,
    eContentListColumnBPM = 5,
    eContentListColumnTrack = 6,
    eContentListColumnRelease = 7, // the album
    eContentListColumnLabel = 8,
    eContentListColumnGenre = 9,
    eContentListColumnKey = 10,
    eContentListColumnComment = 11,
    eContentListColumnLyrics = 12,
    eContentListColumnComment2 = 13, // the rating text
    eContentListColumnFile = 14,
    eContentListColumnAnalyzed = 15,
    eContentListColumnRemixer = 16,
    eContentListColumnProducer = 17,
    eContentListColumnMix = 18,
    eContentListColumnCatalogNo = 19,
    eContentListColumnReleaseDate = 20,
    eContentListColumnBitrate = 21,
    eContentListColumnRating = 22, // the ranking as stars
    eContentListColumnPlayCount = 23,
    eContentListColumnNone = 24,
    eContentListColumnLastPlayed = 25,
    eContentListColumnImportDate = 26,
    // History lists only.
    eContentListColumnStartTime = 27,
    eContentListColumnDuration = 28,
    eContentListColumnDeck = 29,
};
