// Shows the progress of one list file's load or store on the application's progress indicator.
#pragma once

#include "collection/ContentListManagerSink.h"
#include "foundation/String.h"
#include "gp/src/FileName.h"

class ProgressIndicator;

// Called on the thread that reads or writes the file. With deleteWhenDone it unregisters and
// deletes itself when the load or store of its file has ended, so its creator lets it go once
// it is registered.
class ProgressIndicatorEntrySerialize : public ContentListManagerSink
{
public:
    ProgressIndicatorEntrySerialize(ProgressIndicator* indicator, SmartPtr<ContentListManager> manager,
                                    bool deleteWhenDone, const String& label, const QV::GP::FileName& file);

    void onEntrySerialize(SmartPtr<ContentListManager> manager, SmartPtr<ContentList> list,
                          const QV::GP::FileName& file, SmartPtr<ContentEntry> entry, bool writing, int index,
                          int count) override;
    void onContentListSerialize(SmartPtr<ContentListManager> manager, SmartPtr<ContentList> list,
                                const QV::GP::FileName& file, bool writing, bool success) override;

private:
    ProgressIndicator* m_indicator;
    SmartPtr<ContentListManager> m_manager;
    bool m_deleteWhenDone;
    String m_label;
    QV::GP::FileName m_fileName;
};
