// The relocate job: new places for the missing tracks of a list, searched under one folder. The
// first phase lets each missing track look for its own file under the folder, keeping its folder
// structure; when tracks are still missing, the second phase scans the folder's track files into
// a private list (nothing found joins the user's collection), reads their tags and matches each
// missing track by track id, then by title and artist.
//
// Matching compares the values themselves (never a search expression built from them), takes
// each found file for one track at most, and never a file that another track of the collection
// already stands for, so two tracks never merge into one. Worker thread of its progress dialog;
// every step on a track of the list holds its collection manager's write lock for that track.
#pragma once

#include "Base/GUI/Dialogs/FileProgress.h"
#include "Base/GUI/Progress/ProgressDialog.h"
#include "collection/ContentList.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"

class IAppBase;

namespace Base::GUI::Dialogs
{

class RelocateJob
{
public:
    // group: the track files the scan takes.
    RelocateJob(IAppBase* app, const QV::GP::FileName& folder, SmartPtr<ContentList> list,
                QV::GP::FileTypeGroupHandle group);

    // True when the second phase ran and found at least one track file.
    bool run(::ProgressDialog& dialog);

private:
    bool relocateInPlace(FileProgress& progress);
    void matchFound(FileProgress& progress, const SmartPtr<ContentList>& found);

    IAppBase* m_pApp;
    QV::GP::FileName m_searchFolder;
    SmartPtr<ContentList> m_pList;
    QV::GP::FileTypeGroupHandle m_hGroup;
};

// The job as a modal progress window (job id 0); the browser reads the found flag afterwards.
class RelocateProgressDialog : public Base::GUI::Progress::ProgressDialog
{
public:
    RelocateProgressDialog(IAppBase* app, const QV::GP::FileName& folder, SmartPtr<ContentList> list);
    void run() override;
    bool getFound() const { return m_bFound; }

private:
    RelocateJob m_job;
    bool m_bFound = false;
};

} // namespace Base::GUI::Dialogs
