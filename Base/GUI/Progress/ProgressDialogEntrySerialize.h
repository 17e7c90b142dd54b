// Advances a progress window by one step for each entry the list manager reads or writes. A job
// that loads or stores a list registers one with the list manager for the length of that load or
// store and removes it afterwards.
#pragma once

#include "Base/GUI/Progress/ProgressDialog.h"
#include "collection/ContentListManagerSink.h"

namespace Base::GUI::Progress
{

class ProgressDialogEntrySerialize : public ContentListManagerSink
{
public:
    explicit ProgressDialogEntrySerialize(ProgressDialog* dialog) : m_pDialog(dialog) {}

    void onEntrySerialize(SmartPtr<ContentListManager>, SmartPtr<ContentList>, const QV::GP::FileName&,
                          SmartPtr<ContentEntry>, bool, int, int) override
    {
        if (m_pDialog)
            m_pDialog->progress();
    }

private:
    ProgressDialog* m_pDialog;
};

} // namespace Base::GUI::Progress
