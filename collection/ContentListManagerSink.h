// The observer of the list manager's file loads and stores.
#pragma once

#include "collection/ContentEntry.h"
#include "gp/src/FileName.h"

#include <cstddef>

class ContentList;
class ContentListManager;

// Called on the thread that reads or writes the file: the main thread for loads and stores made
// at once, the background thread for queued ones. onEntrySerialize runs while the list's model
// lock is held, so a sink must not wait for a thread that needs it.
class ContentListManagerSink
{
public:
    virtual ~ContentListManagerSink() = default;

    // One entry of the list's file body was read or written: index of count (while reading, the
    // index runs modulo the count the file announced).
    virtual void onEntrySerialize(SmartPtr<ContentListManager> manager, SmartPtr<ContentList> list,
                                  const QV::GP::FileName& file, SmartPtr<ContentEntry> entry, bool writing,
                                  int index, int count)
    {
    }
    // While a file is read, before its entries are taken in: built of the file's tracks are made.
    virtual void onTracksBuilt(SmartPtr<ContentListManager> manager, SmartPtr<ContentList> list,
                               const QV::GP::FileName& file, size_t built, size_t tracks)
    {
    }
    // A load or store of the file has ended.
    virtual void onContentListSerialize(SmartPtr<ContentListManager> manager, SmartPtr<ContentList> list,
                                        const QV::GP::FileName& file, bool writing, bool success)
    {
    }
};
