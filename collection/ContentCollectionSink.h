// The observers of one collection: the lists built on it and the browser.
#pragma once

#include "collection/ContentEntryTypes.h"
#include "foundation/SmartPtr.h"
#include "foundation/Value.h"

class ContentEntry;

// Additions and removals are told on the thread that made them (a removal while the collection
// holds the registry lock for writing); changes arrive on the main thread only, replayed by the
// collection manager's propagateCallbacks.
class ContentCollectionSink
{
public:
    virtual ~ContentCollectionSink() = default;

    virtual void onContentCollectionEntryAdded(SmartPtr<ContentEntry>& entry) = 0;
    virtual void onContentCollectionEntryRemoved(SmartPtr<ContentEntry>& entry) = 0;
    virtual void onContentCollectionEntryReplace(SmartPtr<ContentEntry>& oldEntry,
                                                 SmartPtr<ContentEntry>& newEntry) = 0;
    virtual void onContentCollectionEntryChanged(SmartPtr<ContentEntry>& entry, EContentListDirtyState level,
                                                 EContentEntryProperties property, const Value& oldValue) = 0;
};
