// The tag readers and writers the track file operations call, one per tag format.
#pragma once

#include "foundation/SmartPtr.h"
#include "foundation/String.h"

#include <memory>

class ContentEntryTrack;

// The formats with tag support: MP3 (ID3), MP4 AAC, standard WAV and FLAC. Every other file
// type has none.
enum ETrackTagFormat
{
    eTrackTagFormatID3 = 0,
    eTrackTagFormatMP4 = 1,
    eTrackTagFormatWav = 2,
    eTrackTagFormatFLAC = 3,
    eTrackTagFormatCount = 4,
};

// The answer of a tag operation.
enum ETagResult
{
    eTagResultDone = 0,
    eTagResultFailed = 1, // no location, or the file cannot be opened, parsed or written
    eTagResultNotSupported = 2,
};

// One reader and writer of a tag format (ID3Tag, MP4QtTag, WavTag, FLACTag), made for one call.
// Both operations answer an ETagResult. The tag library installs a factory per format at start-up; a format
// without one is not supported.
class TrackTagHandler
{
public:
    virtual ~TrackTagHandler() = default;

    // Stores what it reads through the track's setters. restoreStripe: a track with a TrackID
    // and no stripe file gets one from stripe data carried in the tag.
    virtual int readTag(SmartPtr<ContentEntryTrack> track, bool extendedOnly, bool restoreStripe) = 0;
    // Without extendedOnly the standard fields are written too; without writeExtended the
    // application's extended data is removed from the file.
    virtual int writeTag(SmartPtr<ContentEntryTrack> track, bool writeExtended, bool includeStripe,
                         bool extendedOnly) = 0;

    using Factory = std::unique_ptr<TrackTagHandler> (*)();
    // Main thread, at start-up and shutdown (null removes the factory).
    static void setFactory(ETrackTagFormat format, Factory factory);
    // Null when the format has no factory.
    static std::unique_ptr<TrackTagHandler> create(ETrackTagFormat format);

    // The ID3v1 genre table belongs to the tag library; it installs its lookup here with the
    // factories, so the collection can name the genre numbers older list files carry.
    using GenreNamer = const char* (*)(int index);
    static void setGenreNamer(GenreNamer namer);
    // The name of ID3v1 genre number index; empty for a number without a name or while no lookup
    // is installed.
    static String getGenreName(int index);
};
