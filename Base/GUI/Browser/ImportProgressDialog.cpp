/*
 * Runs a folder import as a cancellable job. run registers the job as a sink of the list only
 * while addDirectory works, and the list calls back onProgress, which updates the text and bar and
 * hands a cancel back through `abort`. getResult reports the outcome afterwards.
 */
#include "Base/GUI/Browser/ImportProgressDialog.h"

#include "app/api/IAppBase.h"
#include "foundation/DisqoraFileTypes.h"

namespace Base::GUI::Browser
{

ImportProgressDialog::ImportProgressDialog(IAppBase* app, const QV::GP::FileName& folder, int position,
                                           SmartPtr<ContentList>& list, bool recursive)
    : ProgressDialog(0, nullptr), m_pApp(app), m_iPosition(position), m_folder(folder), m_bRecursive(recursive),
      m_spList(list)
{
    enableProgressBar(kBarSteps);
    enableCancelButton(true);
}

ImportProgressDialog::~ImportProgressDialog() = default;

void ImportProgressDialog::run()
{
    DisqoraFileTypes* types = m_pApp != nullptr ? m_pApp->getFileTypes() : nullptr;
    // Without a list or file types nothing is scanned and the result stays 0.
    if (!m_spList || types == nullptr)
        return;
    m_spList->addCallbackSink(this);
    const int added = m_spList->addDirectory(m_folder, m_iPosition, m_bRecursive, types->m_hGroupTracks);
    m_spList->removeCallbackSink(this);
    m_iResult = added;
}

int ImportProgressDialog::getResult() const
{
    // A cancel hides the count, even if entries were added before it.
    return m_bCancelled.load(std::memory_order_acquire) ? -1 : m_iResult;
}

void ImportProgressDialog::onProgress(const QV::GP::FileName& item, bool& abort)
{
    // The folder as the user knows it: its POSIX path.
    const std::string folder = QV::GP::FileName(item, QV::GP::FileName::eMODE_DIR).getSystemPath(false);
    // A path of 64 bytes or more leaves the previous folder's text standing.
    if (folder.size() <= kMaxShownPath && folder != m_strLastFolder)
    {
        m_strLastFolder = folder;
        setText(folder);
    }
    if (++m_iCallCount >= kCallsPerStep)
    {
        m_iCallCount = 0;
        progress();
    }
    abort = isCancelled();
}

} // namespace Base::GUI::Browser
