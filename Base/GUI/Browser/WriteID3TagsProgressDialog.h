// The browser's write-tags job: writes the tags of every track of a list into its audio file, one
// file after the other, behind a progress window, and tells whether every one was written.
//
// Threads: run and onFileAction on the window's worker thread, everything else on the main
// thread. The job changes no entry: it reads each track's tags under the track's own text lock,
// and the lines each write logs reach the browser through its log queue.
#pragma once

#include "Base/GUI/Progress/ProgressDialog.h"
#include "collection/ContentList.h"
#include "gp/src/FileName.h"

#include <atomic>

namespace Base::GUI::Browser
{

class WriteID3TagsProgressDialog : public Progress::ProgressDialog
{
public:
    static constexpr unsigned kBarSteps = 1000;

    explicit WriteID3TagsProgressDialog(SmartPtr<ContentList> list);
    ~WriteID3TagsProgressDialog() override;

    void run() override;
    // Shows the file and steps the bar; true when the job is to stop.
    virtual bool onFileAction(const QV::GP::FileName& file);

    bool allWritten() const { return m_bAllWritten.load(); }
    bool unsupported() const { return m_bUnsupported.load(); }
    // Every file written and none of a type without tags.
    bool succeeded() const { return allWritten() && !unsupported(); }

private:
    SmartPtr<ContentList> m_pList;
    std::atomic<bool> m_bAllWritten{true};
    std::atomic<bool> m_bUnsupported{false};
};

} // namespace Base::GUI::Browser
