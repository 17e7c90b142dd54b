// Moves a progress window's bar with each entry the list manager reads or writes. A write fills it
// with the share of the list's entries written, from empty to full over the whole list. A read
// starts where the file's bytes left it (readFrom): the tracks being built fill most of what is
// left, the entries being taken in the rest, and the bar never moves back. A job that loads or
// stores a list registers one with the list manager for the length of that load or store and
// removes it afterwards.
#pragma once

#include "Base/GUI/Progress/ProgressDialog.h"
#include "collection/ContentListManagerSink.h"

#include <algorithm>
#include <cstdint>

namespace Base::GUI::Progress
{

class ProgressDialogEntrySerialize : public ContentListManagerSink
{
public:
    // readFrom: where a read's entries begin on the bar the dialog has enabled.
    explicit ProgressDialogEntrySerialize(ProgressDialog* dialog, unsigned readFrom = 0)
        : m_pDialog(dialog), m_range(dialog ? dialog->getProgressRange() : 0), m_readFrom(std::min(readFrom, m_range)),
          m_builtTo(m_readFrom + (m_range - m_readFrom) * 3 / 4)
    {
    }

    void onTracksBuilt(SmartPtr<ContentListManager>, SmartPtr<ContentList>, const QV::GP::FileName&, size_t built,
                       size_t tracks) override
    {
        m_tracks = tracks;
        advance(m_readFrom, m_builtTo, built, tracks);
    }

    void onEntrySerialize(SmartPtr<ContentListManager>, SmartPtr<ContentList>, const QV::GP::FileName&,
                          SmartPtr<ContentEntry>, bool writing, int index, int count) override
    {
        if (!m_pDialog)
            return;
        if (writing)
        {
            if (count > 0 && index >= 0)
                m_pDialog->setProgressFraction(unsigned(index), unsigned(count));
            return;
        }
        // The index of a read runs modulo the count the file announced, which may be wrong: the
        // entries taken are counted here against the tracks built, or else that count.
        ++m_taken;
        advance(m_builtTo, m_range, m_taken, m_tracks > 0 ? m_tracks : size_t(std::max(count, 1)));
    }

private:
    void advance(unsigned from, unsigned to, size_t done, size_t total)
    {
        if (!m_pDialog || total == 0)
            return;
        const unsigned value = from + unsigned(uint64_t(to - from) * std::min(done, total) / total);
        if (value > m_pDialog->getProgress())
            m_pDialog->setProgress(value);
    }

    ProgressDialog* m_pDialog;
    unsigned m_range;
    unsigned m_readFrom;
    unsigned m_builtTo;
    size_t m_tracks = 0;
    size_t m_taken = 0;
};

} // namespace Base::GUI::Progress
