// The observer of every entry of the model; each operation does nothing unless overridden.
#pragma once

#include "collection/ContentEntry.h"

// Called on the thread that made the change: the main thread, the background thread, the decks'
// load thread or an import thread. Never called with the notifier's lock held.
class ContentEntrySink
{
public:
    virtual ~ContentEntrySink() = default;

    virtual void onEntryPrimaryKeyChanged(const ContentEntryPrimaryKey& oldKey, SmartPtr<ContentEntry> entry)
    {
    }
    // value is the property's value before the change.
    virtual void onEntryChanged(SmartPtr<ContentEntry> entry, EContentListDirtyState level,
                                EContentEntryProperties property, const Value& value)
    {
    }
    // A track's analysis progress as a percentage, 0 to 100, on the analysing thread.
    virtual void onProgress(SmartPtr<ContentEntry> entry, EContentEntryTask task, float percent) {}
    virtual void onEntryAddedToContentList(SmartPtr<ContentEntry>& entry, SmartPtr<ContentList>& list) {}
    virtual void onEntryRemovedFromContentList(SmartPtr<ContentEntry>& entry, SmartPtr<ContentList>& list) {}
};
