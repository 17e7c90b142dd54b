// The tag classes move track data between a collection track and the tag inside its audio file: one
// class per kind of file, each made as a local for one readTag or writeTag call on the caller's thread
// (the collection jobs' background thread or the main thread). Results: 0 success, 1 failure.
#pragma once

#include "audiofiles/FileTag.h"
#include "foundation/SmartPtr.h"

class ContentEntryTrack;

class AudioFileTag : public FileTag
{
public:
    // analysisOnly: only the identifying and analysis values; withStripes: the waveform stripe data too.
    virtual int readTag(SmartPtr<ContentEntryTrack> track, bool analysisOnly, bool withStripes) = 0;
    // withExtended: the application's extended data is part of the write.
    virtual int writeTag(SmartPtr<ContentEntryTrack> track, bool withExtended, bool withStripes,
                         bool analysisOnly) = 0;

protected:
    // Never deleted through the base: tag objects are locals of their own class.
    ~AudioFileTag() = default;
};
