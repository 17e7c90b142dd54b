#include "Base/GUI/Dialogs/FileProgress.h"

namespace Base::GUI::Dialogs
{

bool FileProgress::onFileAction(const QV::GP::FileName& file)
{
    const std::string path = file.getPath();
    if (!m_bShown || path != m_strLastPath)
    {
        m_bShown = true;
        m_strLastPath = path;
        m_dialog.setProgressLabel(String((m_strTextPrefix + path).c_str()));
    }
    if (++m_iFileCount >= 10)
    {
        m_iFileCount = 0;
        m_dialog.progress();
    }
    return m_dialog.isCancelled();
}

} // namespace Base::GUI::Dialogs
