#include "collection/ContentEntry.h"
#include "collection/ContentEntryDir.h"

SmartPtr<ContentEntry> ContentEntry::create(IAppBase* app, EContentEntryTypes type)
{
    switch (type)
    {
    case eContentEntryTypeDir:
        return SmartPtr<ContentEntry>(new ContentEntryDir(app));
    default:
        return nullptr;
    }
}
