#include "Base/GUI/Dialogs/FileProgress.h"

#include "gp/src/FileName.h"
#include "gp/src/ShownPath.h"

namespace Base::GUI::Dialogs
{

bool FileProgress::onFileAction(const QV::GP::FileName& file)
{
    const std::string path = file.getPath();
    if (!m_bShown || path != m_strLastPath)
    {
        m_bShown = true;
        m_strLastPath = path;
        // The folder as the system names it: the colon form stays inside the program.
        QV::GP::FileName folder;
        folder.trySetFull(path);
        m_dialog.setProgressLabel(String((m_strTextPrefix + QV::GP::shownPath(folder)).c_str()));
    }
    if (++m_iFileCount >= 10)
    {
        m_iFileCount = 0;
        m_dialog.progress();
    }
    return m_dialog.isCancelled();
}

} // namespace Base::GUI::Dialogs
