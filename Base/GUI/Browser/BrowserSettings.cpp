// The panel's settings: its parts asked in their order, the splitter, and the folders of the
// collection and the playlists followed when the preferences change them.
#include "Base/GUI/Browser/BrowserFormBase.h"

#include "Base/GUI/Browser/BrowserPageList.h"
#include "Base/GUI/Controls/SplitterControl.h"
#include "Base/GUI/MessageBox/DialogManager.h"
#include "app/api/IAppBase.h"
#include "collection/ContentListManager.h"
#include "controls/Settings.h"
#include "foundation/Log.h"
#include "gp/src/FileManager.h"

#include <cmath>
#include <ctime>
#include <filesystem>

namespace Base::GUI::Browser
{

namespace
{

const wchar_t* const kSplitterRatioKey = L"Browser.SplitterRatio";
const char* const kCollectionFile = "collection.qrb";

// The separator is added where it is missing, so that the last folder is not taken for a file name
// and a subfolder can be appended to the path directly. An empty setting stays empty, which
// moveCollectionTo takes as nothing to do.
QV::GP::FileName folderOf(const Value& value)
{
    std::string path = static_cast<const char*>(value.getString());
    if (!path.empty() && path.back() != QV::GP::FileName::cDIR_SEPERATOR)
        path += QV::GP::FileName::cDIR_SEPERATOR;
    return QV::GP::FileName(path);
}

// The same file name in another folder.
QV::GP::FileName movedTo(const QV::GP::FileName& file, const std::string& folder)
{
    QV::GP::FileName moved(folder);
    moved.setName(file.getName());
    return moved;
}

// Keeps a collection file that is about to be replaced as a dated backup beside it, named as the
// application names its own collection backups, so that its rescue finds it. False when it could
// not be copied.
bool backupCollection(const std::filesystem::path& file)
{
    const std::filesystem::path folder = file.parent_path() / "backup";
    std::error_code error;
    // A failure here is not tested: without the folder the copy at the end fails too, and that
    // gives the false.
    std::filesystem::create_directories(folder, error);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // Year, month, day, hour and minute make 12 digits, 13 bytes with the terminator.
    char stamp[16];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M", &local);
    const std::string body = file.stem().string() + stamp;
    std::filesystem::path backup = folder / (body + file.extension().string());
    // The stamp stops at the minute, and copy_file refuses a target that exists. A second backup
    // within one minute therefore gets "_2" after the stamp, a third "_3".
    for (int n = 2; std::filesystem::exists(backup, error); ++n)
        backup = folder / (body + "_" + std::to_string(n) + file.extension().string());
    return std::filesystem::copy_file(file, backup, error) && !error;
}

} // namespace

// Also runs after each settings change, so it must stand being repeated. The shortcuts are passed
// over until the collection is loaded; the other parts are asked regardless.
void BrowserFormBase::readSettings(const Settings& settings)
{
    if (m_pTree != nullptr)
        m_pTree->onReadSettings(settings);
    for (BrowserComponentBase* component : {m_pComponentA, m_pComponentB})
        if (component != nullptr)
            component->onReadSettings(settings);
    if (m_bCollectionLoaded)
        applyShortcuts(settings);
    for (BrowserComponentBase* page : m_vecPages)
        page->onReadSettings(settings);
    for (BrowserComponentBase* bar : m_vecControls)
        bar->onReadSettings(settings);
    Value value;
    if (settings.getModifiedEntry(String(kSplitterRatioKey), value))
    {
        // Both ends are excluded: 0.25 is taken, while 0, 1 or a NaN leaves the ratio of before,
        // which the splitter is then given again.
        const float ratio = value.getFloat();
        if (std::isfinite(ratio) && ratio > 0.0f && ratio < 1.0f)
            m_fSplitterRatio = ratio;
        if (m_pSplitter != nullptr)
            m_pSplitter->setSplitRatio(m_fSplitterRatio);
    }
    // Set once the parts have their settings; the layout is redone last, with the ratio already in
    // the splitter.
    m_bSettingsRead = true;
    resized();
}

void BrowserFormBase::writeSettings(Settings& settings)
{
    if (m_pTree != nullptr)
        m_pTree->onWriteSettings(settings);
    for (BrowserComponentBase* component : {m_pComponentA, m_pComponentB})
        if (component != nullptr)
            component->onWriteSettings(settings);
    writeShortcuts(settings);
    // The splitter's own ratio counts, since the member only changes when settings are read; the
    // member serves while there is no splitter. A ratio that is not finite is stored as 0.5.
    const float ratio = m_pSplitter != nullptr ? m_pSplitter->getSplitRatio() : m_fSplitterRatio;
    settings.setEntry(String(kSplitterRatioKey), Value(std::isfinite(ratio) ? ratio : 0.5f), true);
    for (BrowserComponentBase* page : m_vecPages)
        page->onWriteSettings(settings);
    for (BrowserComponentBase* bar : m_vecControls)
        bar->onWriteSettings(settings);
}

void BrowserFormBase::onSettingsRetrieve(IAppBase*, Settings& settings)
{
    writeSettings(settings);
}

// The files are moved first and the parts read their settings afterwards. Each folder is handled
// only when its entry is reported as modified, and a history list without a file name has nothing
// to move.
void BrowserFormBase::onSettingsChanged(IAppBase*, const Settings&, const Settings& newSettings)
{
    Value value;
    if (newSettings.getModifiedEntry(String("Browser.Dir.Playlists"), value) && m_spListManager &&
        m_spContentListHistory && !m_spContentListHistory->getFileName().getFull().empty())
    {
        const QV::GP::FileName& history = m_spContentListHistory->getFileName();
        m_spListManager->renameContentList(history, movedTo(history, folderOf(value).getPath() + "History:"), false,
                                           false);
    }
    if (newSettings.getModifiedEntry(String("Browser.Dir.Collection"), value))
        moveCollectionTo(folderOf(value));
    readSettings(newSettings);
}

// A collection file already in the new folder leads to a question. Yes loads that one; no backs it
// up and then moves the present collection over it. With no such file the collection moves at
// once. Without the application there is no question, and an existing file is treated as after a
// no.
void BrowserFormBase::moveCollectionTo(const QV::GP::FileName& folder)
{
    if (!m_spListManager || folder.getPath().empty())
        return;
    if (m_spContentListCollection)
    {
        QV::GP::FileName target(folder.getPath());
        target.setName(kCollectionFile);
        const bool exists = QV::GP::FileManager::existsFile(target);
        if (exists && m_pApp != nullptr &&
            MessageBox::DialogManager::doMessageBox("IDS_RELOAD_COLLECTION", MessageBox::DialogManager::eQuestion))
        {
            // The tree's selection is given up before the reload, so that no node stays selected
            // across the change of collection.
            if (m_pTree != nullptr)
                m_pTree->selectTreeNode(String(), false, false, true);
            m_pApp->reloadCollection();
        }
        else if (!exists || backupCollection(target.getSystemPath(false)))
            m_spListManager->renameContentList(m_spContentListCollection->getFileName(),
                                               movedTo(m_spContentListCollection->getFileName(), folder.getPath()),
                                               false, false);
        else
            // The other collection is never replaced without a copy of it.
            Log::logf(Log::eError, String("The collection in %s could not be backed up; it was left as it is and "
                                          "the collection stays in its folder."),
                      folder.getSystemPath(false).c_str());
    }
    // This list follows to the new folder under its own file name whichever way the collection
    // went, even when a failed backup kept the collection where it was.
    if (m_spContentListPlaylist)
        m_spListManager->renameContentList(m_spContentListPlaylist->getFileName(),
                                           movedTo(m_spContentListPlaylist->getFileName(), folder.getPath()), false,
                                           false);
}

} // namespace Base::GUI::Browser
