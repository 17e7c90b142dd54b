// Exporting a list: every track file of the list is copied into one folder, and a playlist file
// written there lists the copies, so the folder can be carried to another machine as it is.
//
// Each copy is its own: a track whose file already lies in the folder is listed where it is (never
// copied onto itself, never deleted by a cancel); two tracks whose files share a name get two
// copies, the later one numbered ("Intro (2).mp3"), so no track is ever listed with another's
// file; a file that was in the folder before is replaced or kept only as the user answers. A
// cancel deletes the copies this export made and writes no playlist. A copy that failed and was
// ignored is listed, but the export does not count as done. Worker thread of its progress dialog;
// the questions block it until the user has answered on the main thread.
#pragma once

#include "Base/GUI/Progress/ProgressDialog.h"
#include "collection/ContentList.h"
#include "gp/src/FileName.h"
#include "gp/src/Message.h"

#include <functional>
#include <string>

class IAppBase;

namespace Base::GUI::Dialogs
{

class ListExportJob
{
public:
    // Asks the user; the button pressed.
    using Ask = std::function<QV::GP::Message::eButton(const std::string& text, QV::GP::Message::eType type)>;

    ListExportJob(IAppBase* app, const QV::GP::FileName& folder, SmartPtr<ContentList> list, bool writeTags,
                  Ask ask);

    // True when the playlist was written and every listed file is in the folder.
    bool run(::ProgressDialog& dialog);

    // The playlist's file name for the list's: ".qrb" appended unless it already ends so (any case).
    static std::string playlistName(const std::string& listName);

private:
    struct Walk;
    enum class Copy
    {
        done,
        kept,
        failed,
        cancelled
    };
    // The copy of one track file; a copy made is added to what a cancel deletes.
    Copy copyOne(Walk& walk, const std::string& source, const std::string& destination);
    Copy copyWithRetry(const std::string& source, const std::string& destination);

    IAppBase* m_pApp;
    QV::GP::FileName m_targetFolder;
    SmartPtr<ContentList> m_pList;
    bool m_bWriteTags;
    Ask m_ask;
};

// The job as a modal progress window (job id 0): a bar of 1000 steps and a cancel button; its
// questions go through the message service.
class ListExportProgressDialog : public Base::GUI::Progress::ProgressDialog
{
public:
    ListExportProgressDialog(IAppBase* app, const QV::GP::FileName& folder, SmartPtr<ContentList> list,
                             bool writeTags);
    void run() override;
    bool getExported() const { return m_bExported; }

private:
    ListExportJob m_job;
    bool m_bExported = false;
};

} // namespace Base::GUI::Dialogs
