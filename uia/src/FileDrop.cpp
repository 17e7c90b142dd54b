/*
 * Turns a desktop file drop into one complete drag process inside a single call. The collector
 * gathers drop events until it reports a full drop; the paths are then filtered, typed and put
 * into heap data. DragDropManager receives that data as an external drag, which starts, moves,
 * drops and ends before handleDropEvent returns.
 */
#include "uia/src/FileDrop.h"

#include "foundation/Log.h"
#include "gp/src/FileTypeManager.h"
#include "uia/src/DragDropManager.h"

namespace QV::UIA::DETAIL
{

bool FileDrop::getDragFileNames(const std::vector<std::string>& paths, DragDropFileNameData* data)
{
    if (data)
        data->m_collFileNames.clear();
    bool found = false;
    for (const std::string& path : paths)
    {
        GP::FileName name;
        if (!name.setFullFromSystemPath(path, false))
        {
            Log::log(Log::eWarning, String("Drop: no such file: ") + String(path.c_str()));
            continue;
        }
        if (name.getMode() != GP::FileName::eMODE_FILE)
            continue;
        found = true;
        // Without data the call is a plain test, settled by the first usable file before any type
        // is determined.
        if (!data)
            return true;
        GP::FileTypeManager::determineType(name);
        data->m_collFileNames.push_back(name);
    }
    return found;
}

bool FileDrop::handleDropEvent(WindowBase* window, const plat::InputEvent& event, const GP::Point& position)
{
    if (m_collector.take(event) != plat::DropCollector::Step::Complete)
        return false;
    std::vector<std::string> paths = m_collector.files();
    // Emptied before the window check, so a drop without a window leaves no paths behind for the
    // next one.
    m_collector.clear();
    if (!window)
        return false;

    auto* data = new DragDropFileNameData;
    if (!getDragFileNames(paths, data))
    {
        delete data;
        return false;
    }
    DragDropManager::DragProcessDescr descr;
    descr.m_iMode = DragDropManager::eDM_EXTERNAL;
    descr.m_uFormat = DragDropManager::getStandardFormat(DragDropManager::eSF_FILE_NAMES);
    descr.m_pSourceWindow = window;
    descr.m_pData = data;
    // Passes ownership to the drag process; the delete above covers only the case where no drag
    // starts.
    descr.m_bDeleteData = 1;
    descr.m_iStartX = position.x;
    descr.m_iStartY = position.y;
    DragDropManager::startDragProcess(descr);

    // The desktop reports the drop only when it happens: entering, moving and dropping come at once.
    DragDropManager::onDrag(window, position);
    const bool dropped = DragDropManager::onDrop(window);
    DragDropManager::onFinish(window);
    DragDropManager::endDragProcess();
    return dropped;
}

} // namespace QV::UIA::DETAIL
