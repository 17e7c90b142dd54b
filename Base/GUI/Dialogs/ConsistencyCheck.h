// The consistency check of a list (the collection): for every track it trims the blanks around
// artist, release, label and genre, looks for the track's file, and sorts the track into the
// missing list (no file found) or the to-analyze list (a file, but no waveform stripe).
// Runs on the worker thread of its progress dialog; the result lists are the caller's.
#pragma once

#include "Base/GUI/Dialogs/FileProgress.h"
#include "Base/GUI/Progress/ProgressDialog.h"
#include "collection/ContentList.h"

#include <string>

class IAppBase;

namespace Base::GUI::Dialogs
{

class ConsistencyCheck
{
public:
    ConsistencyCheck(SmartPtr<ContentList> list, SmartPtr<ContentList> missing, SmartPtr<ContentList> analyze);

    // True when the walk was not cancelled. Entries added to the list meanwhile are not visited.
    bool run(::ProgressDialog& dialog);
    // The text without leading and trailing U+0020; tabs and other white space stay.
    static std::string removeWhiteSpaces(const std::string& text);

private:
    SmartPtr<ContentList> m_pCollectionList;
    SmartPtr<ContentList> m_pMissingList;
    SmartPtr<ContentList> m_pAnalyzeList;
};

// The check as a modal progress window (job id 0); its result is the check's.
class CheckFilesProgressDialog : public Base::GUI::Progress::ProgressDialog
{
public:
    CheckFilesProgressDialog(IAppBase* app, SmartPtr<ContentList> list, SmartPtr<ContentList> missing,
                             SmartPtr<ContentList> analyze);
    void run() override;
    bool getResult() const { return m_bResult; }

private:
    ConsistencyCheck m_check;
    bool m_bResult = false;
};

} // namespace Base::GUI::Dialogs
