/*
 * Walks the list in order and has every track that has a file name write its tags into that file.
 * Each file is first shown in the window, which is also where a cancel is noticed. Results gather
 * in two atomic flags that only ever move away from success, so one bad file marks the whole job.
 */
#include "Base/GUI/Browser/WriteID3TagsProgressDialog.h"

#include "collection/ContentEntryTrack.h"
#include "collection/TrackTagHandler.h"
#include "gp/src/FileTypeManager.h"
#include "gp/src/ShownPath.h"

namespace Base::GUI::Browser
{

WriteID3TagsProgressDialog::WriteID3TagsProgressDialog(SmartPtr<ContentList> list)
    : Progress::ProgressDialog(0, nullptr), m_pList(std::move(list))
{
    enableProgressBar(kBarSteps);
    enableCancelButton(true);
}

WriteID3TagsProgressDialog::~WriteID3TagsProgressDialog()
{
    m_pList = SmartPtr<ContentList>();
}

bool WriteID3TagsProgressDialog::onFileAction(const QV::GP::FileName& file)
{
    setText(QV::GP::shownPath(file));
    yield();
    progress();
    return isCancelled();
}

void WriteID3TagsProgressDialog::run()
{
    if (!m_pList)
        return;
    const int count = m_pList->getEntryCount();
    for (int i = 0; i < count; ++i)
    {
        SmartPtr<ContentEntry> entry = m_pList->getEntry(i);
        ContentEntryTrack* track = ContentEntryTrack::fromEntry(entry);
        if (track == nullptr || !track->hasFileName())
            continue;
        QV::GP::FileName file = track->getFileName();
        QV::GP::FileTypeManager::determineType(file);
        // A cancel ends the job before this file is written; the flags then speak only for the
        // files before it.
        if (onFileAction(file))
            return;
        switch (track->writeFileTag(false))
        {
        case eTagResultFailed:
            m_bAllWritten = false;
            break;
        case eTagResultNotSupported:
            m_bUnsupported = true;
            break;
        default:
            break;
        }
    }
}

} // namespace Base::GUI::Browser
