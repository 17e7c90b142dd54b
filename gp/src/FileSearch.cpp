/*
 * Walks a folder tree with a stack of levels instead of recursive calls, so a search can stop
 * after one item and go on at the next call. The constructor only stacks the start folder.
 * findNext lists a folder when it first reaches its level, tries the names in turn and drops the
 * level once they are used up.
 */
#include "gp/src/FileSearch.h"

#include "gp/src/FileTypeManager.h"

#include "platform/files/FolderListing.h"
#include "platform/files/Nodes.h"

namespace QV::GP
{

FileSearch::FileSearch(FileTypeHandle filter, const FileName& folder, unsigned flags)
    : m_nFlags(flags), m_hFilter(filter)
{
    Level start;
    // A search may start at a link to a folder.
    start.m_strFolder = folder.getSystemPath(true);
    m_collLevels.push_back(std::move(start));
}

bool FileSearch::findNext(FileName& item, int* depth)
{
    item.reset();
    FileTypeHandle any = FileTypeManager::getStdType(eFT_UNKNOWN);
    FileTypeHandle folderType = FileTypeManager::getStdType(eFT_DIRECTORY);
    bool resolve = (m_nFlags & eRESOLVE_ALIASES) != 0;

    while (!m_collLevels.empty())
    {
        Level& level = m_collLevels.back();
        if (level.m_bToOpen)
        {
            level.m_bToOpen = false;
            if (level.m_strFolder.empty() || !plat::listFolder(level.m_strFolder, level.m_collNames))
            {
                // A sub-folder that cannot be read is left out with its contents.
                m_collLevels.pop_back();
                continue;
            }
        }
        if (level.m_nNext >= level.m_collNames.size())
        {
            m_collLevels.pop_back();
            continue;
        }
        const std::string& name = level.m_collNames[level.m_nNext++];
        if (name.empty() || name[0] == '.')
            continue;
        std::string path = level.m_strFolder == "/" ? "/" + name : level.m_strFolder + "/" + name;
        if (!resolve && plat::isLink(path))
            continue;
        if (plat::nodeKind(path) == plat::NodeKind::Folder && !plat::canEnterFolder(path))
            continue;
        if (!item.setFullFromSystemPath(path, resolve))
            continue;

        // Items of the start folder have depth 0. The value counts only when the call answers
        // true, as filtered items set it too.
        int levelIndex = static_cast<int>(m_collLevels.size()) - 1;
        if (depth)
            *depth = levelIndex;
        if (item.getMode() == FileName::eMODE_DIR)
        {
            // A folder found at index 98 is still stacked, one at 99 is not. With links resolved,
            // this also ends a descent through a link back to an enclosing folder.
            if ((m_nFlags & eRECURSIVE) && levelIndex + 1 < cMAX_LEVELS)
            {
                Level sub;
                sub.m_strFolder = item.getSystemPath(true);
                // May move the levels in memory, so level and name must not be used afterwards.
                m_collLevels.push_back(std::move(sub));
            }
            if (m_hFilter == any || m_hFilter == folderType)
                return true;
            item.reset();
            continue;
        }
        if (m_hFilter != folderType && (m_hFilter == any || m_hFilter == item.getType()))
            return true;
        item.reset();
    }
    return false;
}

} // namespace QV::GP
