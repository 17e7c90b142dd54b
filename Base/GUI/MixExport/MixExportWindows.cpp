/*
 * Runs each mix export window as one blocking call with the dialog as a local object. Both
 * functions first check that a dialog can be answered, then that the form was built, and return
 * false before running anything if either fails.
 */
#include "Base/GUI/MixExport/MixExportWindows.h"

#include "Base/GUI/MessageBox/DialogManager.h"
#include "Base/GUI/MixExport/MixExportDialog.h"
#include "Base/GUI/MixExport/MixExportProgressDialog.h"

namespace Base::GUI::MixExport
{

bool runMixExportDialog(const char* title, QV::GP::FileName& file, bool& cutTracks, bool& shown)
{
    // Cleared first, so both early returns report that no window was shown.
    shown = false;
    if (!Base::GUI::MessageBox::DialogManager::canBeAnswered())
        return false;
    MixExportDialog dialog;
    if (!dialog.isBuilt())
        return false;
    dialog.m_fileName = file;
    dialog.m_bCutIntoTracks = cutTracks;
    shown = dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData{String(title)});
    // Copied back before the result is checked, unlike file, which changes only on result 1.
    cutTracks = dialog.m_bCutIntoTracks;
    if (dialog.getResult() != 1)
        return false;
    file = dialog.m_fileName;
    return true;
}

bool runMixExportProgressDialog(const char* title, recording::MixRecorder& recorder)
{
    if (!Base::GUI::MessageBox::DialogManager::canBeAnswered())
        return false;
    MixExportProgressDialog dialog(&recorder);
    if (!dialog.isBuilt())
        return false;
    return dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData{String(title)});
}

} // namespace Base::GUI::MixExport
