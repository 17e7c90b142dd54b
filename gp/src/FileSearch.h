// Lists the items of a folder one per call, depth first (a folder before its contents, its
// contents before its later siblings), filtered by file type, leaving out dot-named items.
// One thread at a time; not restartable.
#pragma once

#include "gp/src/FileName.h"
#include "gp/src/FileTypes.h"

#include <string>
#include <vector>

namespace QV::GP
{

class FileSearch
{
public:
    enum eFlags : uint32_t
    {
        eRECURSIVE = 1,       // descend into every folder found
        eRESOLVE_ALIASES = 2, // report a link as its target; links are left out otherwise
    };

    // filter: the catch-all type reports files and folders, the folder type folders only,
    // any other type files of exactly that type.
    FileSearch(FileTypeHandle filter, const FileName& folder, unsigned flags);

    // False once the search is over, and on every later call.
    bool findNext(FileName& item, int* depth = nullptr);

    // The start folder and 99 below it; deeper folders are not entered.
    static constexpr int cMAX_LEVELS = 100;

private:
    struct Level
    {
        std::string m_strFolder; // POSIX path
        std::vector<std::string> m_collNames;
        size_t m_nNext = 0;
        bool m_bToOpen = true;
    };

    unsigned m_nFlags;
    FileTypeHandle m_hFilter;
    std::vector<Level> m_collLevels;
};

} // namespace QV::GP
