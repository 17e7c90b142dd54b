// The track's state answers about its audio file. The operations that open the file (readability
// check, tags, analysis, stripes, size) come with the track file operations and take over here.
#include "collection/ContentEntryTrack.h"

bool ContentEntryTrack::verify()
{
    getTrack()->removeFlag(eFlagVerified);
    return true;
}

bool ContentEntryTrack::isVerified()
{
    return getTrack()->hasFlag(eFlagVerified);
}

bool ContentEntryTrack::isReadable(bool check)
{
    return getTrack()->hasFlag(eFlagReadable);
}

bool ContentEntryTrack::isAnalyzed()
{
    return getTrack()->hasFlag(eFlagStripe);
}

bool ContentEntryTrack::analyze(bool force, volatile bool* abort)
{
    return false;
}

void ContentEntryTrack::onAnalyzerProgress(ContentEntryTrackAnalyzer* analyzer, float fraction)
{
    ContentEntry::notifyProgress(SmartPtr<ContentEntry>(getTrack()), eContentEntryTaskAnalysis, fraction);
}
