#include "Base/GUI/Dialogs/CollectionJobs.h"

#include "Base/GUI/Dialogs/ConsistencyCheck.h"
#include "Base/GUI/Dialogs/RelocateJob.h"
#include "collection/ContentCollectionManager.h"

namespace Base::GUI::Dialogs
{

namespace
{

SmartPtr<ContentList> resultList(IAppBase* app, const SmartPtr<ContentList>& collection)
{
    SmartPtr<ContentCollectionManager> manager = collection->getContentCollectionManager();
    SmartPtr<ContentCollection> none;
    return ContentList::create(app, eContentListTypeSet, manager, none);
}

} // namespace

bool runConsistencyCheck(IAppBase* app, const SmartPtr<ContentList>& collection, bool report,
                         const CollectionReportDialog::Relocate& relocate)
{
    if (!collection)
        return false;
    SmartPtr<ContentList> missing = resultList(app, collection);
    SmartPtr<ContentList> analyze = resultList(app, collection);
    bool completed = false;
    {
        CheckFilesProgressDialog check(app, collection, missing, analyze);
        check.doDialog(app::DisqoraDialogBaseStatic::CreateData{String("Consistency Check")});
        completed = check.getResult();
    }
    if (completed && report)
    {
        CollectionReportDialog dialog(relocate, collection, missing, analyze);
        dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData{String("Consistency Report")});
    }
    return completed;
}

bool runRelocate(IAppBase* app, const QV::GP::FileName& folder, const SmartPtr<ContentList>& list)
{
    RelocateProgressDialog dialog(app, folder, list);
    dialog.doDialog(app::DisqoraDialogBaseStatic::CreateData{String("Relocate Files")});
    return dialog.getFound();
}

} // namespace Base::GUI::Dialogs
