/*
 * Passes both tag operations to the implementation given at construction and answers 1, the
 * failure result, when there is none.
 */
#include "audiofiles/WMATag.h"

#include "collection/ContentEntryTrack.h"

int WMATag::readTag(SmartPtr<ContentEntryTrack> track, bool analysisOnly, bool withStripes)
{
    return m_pImplementation ? m_pImplementation->readTag(track, analysisOnly, withStripes) : 1;
}

int WMATag::writeTag(SmartPtr<ContentEntryTrack> track, bool withExtended, bool withStripes, bool analysisOnly)
{
    return m_pImplementation ? m_pImplementation->writeTag(track, withExtended, withStripes, analysisOnly) : 1;
}
