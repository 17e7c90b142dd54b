// The tag of Windows Media Audio files: both operations are passed on to the implementation that
// reads and writes such tags. This platform has none, so no part of the program makes a WMATag;
// without an implementation both operations fail.
#pragma once

#include "audiofiles/AudioFileTag.h"

class WMATag : public AudioFileTag
{
public:
    // The implementation stays the caller's and must outlive the tag.
    explicit WMATag(AudioFileTag* implementation = nullptr) : m_pImplementation(implementation) {}
    ~WMATag() = default;

    // The implementation's result, the track and flags passed on unchanged; 1 without one.
    int readTag(SmartPtr<ContentEntryTrack> track, bool analysisOnly, bool withStripes) override;
    int writeTag(SmartPtr<ContentEntryTrack> track, bool withExtended, bool withStripes,
                 bool analysisOnly) override;

private:
    AudioFileTag* m_pImplementation;
};
