// What the collection jobs show while they walk files: the folder of the current file after a
// prefix, whenever the folder changes, and one step of a wrapping bar every tenth file, so the bar
// shows activity rather than a share of the work. Worker thread of the job.
#pragma once

#include "app/api/ProgressDialog.h"
#include "gp/src/FileName.h"

#include <string>

namespace Base::GUI::Dialogs
{

class FileProgress
{
public:
    explicit FileProgress(::ProgressDialog& dialog) : m_dialog(dialog) {}

    void setPrefix(const std::string& prefix) { m_strTextPrefix = prefix; }
    // Shows progress for one file; true when the user has cancelled.
    bool onFileAction(const QV::GP::FileName& file);
    ::ProgressDialog& dialog() { return m_dialog; }

private:
    ::ProgressDialog& m_dialog;
    std::string m_strLastPath;
    std::string m_strTextPrefix;
    bool m_bShown = false;
    int m_iFileCount = 0;
};

} // namespace Base::GUI::Dialogs
