/*
 * Passes the load or store notifications of one list file on to the progress indicator and ends
 * the object when that file is done. The entry notification moves the bar, and the list
 * notification resets it. With m_deleteWhenDone set, that last call also unregisters the sink and
 * deletes it.
 */
#include "collection/ProgressIndicatorEntrySerialize.h"

#include "app/api/ProgressIndicator.h"
#include "collection/ContentList.h"
#include "collection/ContentListManager.h"
#include "foundation/Log.h"

#include <cstdint>

ProgressIndicatorEntrySerialize::ProgressIndicatorEntrySerialize(ProgressIndicator* indicator,
                                                                 SmartPtr<ContentListManager> manager,
                                                                 bool deleteWhenDone, const String& label,
                                                                 const QV::GP::FileName& file)
    : m_indicator(indicator), m_manager(manager), m_deleteWhenDone(deleteWhenDone), m_label(label),
      m_fileName(file)
{
}

void ProgressIndicatorEntrySerialize::onEntrySerialize(SmartPtr<ContentListManager>,
                                                       SmartPtr<ContentList> list, const QV::GP::FileName&,
                                                       SmartPtr<ContentEntry>, bool, int index, int count)
{
    // The match is on the list's own file name, not on the file argument, so entries of other
    // lists leave the indicator alone.
    if (!list || !m_indicator || !(list->getFileName() == m_fileName))
        return;
    m_indicator->setProgressLabel(m_label);
    m_indicator->setProgressRange(count);
    m_indicator->setProgress(index);
}

void ProgressIndicatorEntrySerialize::onContentListSerialize(SmartPtr<ContentListManager>,
                                                             SmartPtr<ContentList>,
                                                             const QV::GP::FileName& file, bool, bool)
{
    // The success flag is left unnamed and ignored: a failed load or store ends here in the same
    // way as a good one.
    if (!(file == m_fileName))
        return;
    // A null indicator skips just the reset; the deletion below still happens.
    if (m_indicator)
    {
        m_indicator->setProgressLabel(String());
        m_indicator->setProgress(0);
    }
    if (!m_deleteWhenDone)
        return;
    // The manager applies the removal when its notification ends, and never calls this sink again.
    if (m_manager)
        m_manager->removeCallbackSink(this);
    Log::logf(Log::eDebug, L"ProgressIndicatorEntrySerialize (%08xh) destroyed !",
              static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(this)));
    // Comes last because no member may be touched afterwards; the object must have been made with
    // new.
    delete this;
}
