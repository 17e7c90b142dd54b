// The panel's track editing: the editor page in place of the list page and back, and the
// write-tags command.
#include "Base/GUI/Browser/BrowserControlsList.h"
#include "Base/GUI/Browser/BrowserControlsTrackEdit.h"
#include "Base/GUI/Browser/BrowserFormBase.h"
#include "Base/GUI/Browser/BrowserPageList.h"
#include "Base/GUI/Browser/BrowserPageTrackEdit.h"
#include "Base/GUI/Browser/WriteID3TagsProgressDialog.h"

namespace Base::GUI::Browser
{

// Switches from the list page to the editor, and only from there. A missing or empty list, or
// selectedOnly with nothing selected, leaves the panel as it was.
void BrowserFormBase::enterTrackEditMode(bool selectedOnly, bool locationEditable)
{
    if (m_bTrackEditMode || !m_pPageTrackEdit || !m_pPageList || m_pCurrPage != m_pPageList.get())
        return;
    const SmartPtr<ContentList> list = m_pPageList->getCurrContentList();
    if (!list || list->getEntryCount() == 0)
        return;
    if (selectedOnly && list->getTopSelection() < 0)
        return;
    // The editor page receives its list before it becomes the current page, so it is never shown
    // with the list of an earlier edit.
    m_pPageTrackEdit->setCurrContentList(list, selectedOnly, locationEditable);
    setCurrPage(m_pPageTrackEdit.get());
    setCurrControls(m_pControlsTrackEdit.get());
    m_bTrackEditMode = true;
}

void BrowserFormBase::leaveTrackEditMode()
{
    if (!m_bTrackEditMode)
        return;
    // Cleared before the pages change, so a nested call returns at once.
    m_bTrackEditMode = false;
    setCurrPage(m_pPageList.get());
    setCurrControls(m_pControlsList.get());
}

bool BrowserFormBase::writeFileTags(const SmartPtr<ContentList>& list)
{
    WriteID3TagsProgressDialog job(list);
    job.doDialog(app::DisqoraDialogBaseStatic::CreateData{String("Writing Tags")});
    // The result is read only after doDialog() has returned.
    return job.succeeded();
}

} // namespace Base::GUI::Browser
