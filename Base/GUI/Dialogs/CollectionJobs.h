// The entry points the browser's collection commands call: each runs its dialog modally on the
// main thread and returns when it has closed.
#pragma once

#include "Base/GUI/Dialogs/CollectionReportDialog.h"
#include "collection/ContentList.h"
#include "gp/src/FileName.h"

class IAppBase;

namespace Base::GUI::Dialogs
{

// Checks the list (the collection) and, when the check ran to its end and report is set, shows
// the report; relocate is the browser's relocate command for the report's button. False when the
// check was cancelled.
bool runConsistencyCheck(IAppBase* app, const SmartPtr<ContentList>& collection, bool report,
                         const CollectionReportDialog::Relocate& relocate);
// Relocates the missing tracks of the list under the folder; the found flag of the job.
bool runRelocate(IAppBase* app, const QV::GP::FileName& folder, const SmartPtr<ContentList>& list);

} // namespace Base::GUI::Dialogs
