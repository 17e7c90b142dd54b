// Moves a progress window's bar with each entry the list manager reads or writes: a write fills it
// with the share of the list's entries written, from empty to full over the whole list; a read (whose
// file bytes may have filled part of the bar already) steps it by one for each entry. A job that loads or stores a list registers one with the list manager for the length of
// that load or store and removes it afterwards.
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
                          SmartPtr<ContentEntry>, bool writing, int index, int count) override
    {
        if (!m_pDialog)
            return;
        if (writing && count > 0 && index >= 0)
            m_pDialog->setProgressFraction(unsigned(index), unsigned(count));
        else
            m_pDialog->progress();
    }

private:
    ProgressDialog* m_pDialog;
};

} // namespace Base::GUI::Progress
