// The tag of FLAC files: the track fields kept in the file's Vorbis comments (title, artist, album,
// label, genre, rating, track number and count, release date).
#pragma once

#include "audiofiles/AudioFileTag.h"

#include <string>

class FLACTag : public AudioFileTag
{
public:
    FLACTag() = default;
    ~FLACTag() = default;

    // Every comment goes to the log (debug level); the flags are not used.
    int readTag(SmartPtr<ContentEntryTrack> track, bool analysisOnly, bool withStripes) override;
    // Writes the fields the track has; the flags are not used.
    int writeTag(SmartPtr<ContentEntryTrack> track, bool withExtended, bool withStripes,
                 bool analysisOnly) override;

    // A comment as the reader takes it: the bytes up to the first zero, at most 256.
    static std::string clipComment(const std::string& comment);

private:
    SmartPtr<ContentEntryTrack> m_track;
};
