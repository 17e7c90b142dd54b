/*
 * Turns an entry type code into a newly allocated entry of the matching class; any other type
 * gives null, so callers must check.
 */
#include "collection/ContentEntry.h"
#include "collection/ContentEntryDir.h"
#include "collection/ContentEntryTrack.h"

SmartPtr<ContentEntry> ContentEntry::create(IAppBase* app, EContentEntryTypes type)
{
    switch (type)
    {
    case eContentEntryTypeTrack:
        return SmartPtr<ContentEntry>(new ContentEntryTrack(app));
    case eContentEntryTypeDir:
        return SmartPtr<ContentEntry>(new ContentEntryDir(app));
    default:
        return nullptr;
    }
}
