// Adds the track files of a folder, and optionally of its sub-folders, to a list while a modal
// progress window shows which folder is being read and lets the user cancel. The list does the
// scan and tells this job about every item it passes.
//
// Threads: run and onProgress run on the window's worker; the list's operations take the
// collection's lock themselves, and the text and bar go through the progress window, which shows
// them on the main thread. The caller leaves the list alone while the job runs.
#pragma once

#include "Base/GUI/Progress/ProgressDialog.h"
#include "collection/ContentList.h"
#include "collection/ContentListSink.h"
#include "gp/src/FileName.h"

#include <string>

class IAppBase;

namespace Base::GUI::Browser
{

class ImportProgressDialog : public Progress::ProgressDialog, private ContentListSink
{
public:
    // Longer folder paths are not shown: they would not fit the window's text line.
    static constexpr size_t kMaxShownPath = 63;
    static constexpr unsigned kBarSteps = 100;
    static constexpr int kCallsPerStep = 10;

    ImportProgressDialog(IAppBase* app, const QV::GP::FileName& folder, int position, SmartPtr<ContentList>& list,
                         bool recursive);
    ~ImportProgressDialog() override;

    void run() override;
    // After the dialog: the entries added, or -1 when the user cancelled.
    int getResult() const;

private:
    void onProgress(const QV::GP::FileName& item, bool& abort) override;

    IAppBase* m_pApp;
    int m_iPosition;
    QV::GP::FileName m_folder;
    bool m_bRecursive;
    std::string m_strLastFolder;
    SmartPtr<ContentList> m_spList;
    int m_iCallCount = 0;
    int m_iResult = 0;
};

} // namespace Base::GUI::Browser
