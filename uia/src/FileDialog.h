// The standard dialogs that ask the user for a file to open, a name to save under, or a folder,
// filtered by groups of the file type registry. Modal, main thread only.
#pragma once

#include "gp/src/FileName.h"
#include "gp/src/FileTypes.h"

#include <cstdint>
#include <vector>

namespace plat
{
class FileDialog;
}

namespace QV::UIA
{

class WindowBase;

class FileDialog
{
public:
    enum eFileAction
    {
        eFA_OPEN = 0,
        eFA_SAVE = 1,
        eFA_CHOOSE_FOLDER = 2,
    };

    // One entry of the format popup: a group, a single type, or a separator (both null).
    struct MenuEntry
    {
        GP::FileTypeGroupHandle m_hGroup;
        GP::FileTypeHandle m_hType = nullptr; // a group entry's first type
        bool m_bSingular = false;
    };

    FileDialog();
    ~FileDialog();
    FileDialog(const FileDialog&) = delete;
    FileDialog& operator=(const FileDialog&) = delete;

    void reset();
    // Null removes the caption.
    void setCaption(const char* caption);
    // A group added twice is listed twice.
    void addTypeFilter(const GP::FileTypeGroupHandle& group);
    void setSelectedFilter(const GP::FileTypeGroupHandle& group) { m_hSelectedFilter = group; }
    GP::FileTypeGroupHandle getSelectedFilter() const { return m_hSelectedFilter; }
    void setSelectedType(const GP::FileTypeHandle& type) { m_hSelectedType = type; }
    GP::FileTypeHandle getSelectedType() const { return m_hSelectedType; }
    void setInitialFileOrDirectory(const GP::FileName& name) { m_initialName = name; }
    const GP::FileName& getFileName() const { return m_chosenName; }

    // Empties the chosen name and runs the dialog; true when an item was chosen. The parent is not
    // used on this platform.
    bool doModal(eFileAction action, WindowBase* parent);

    // The popup entries of the last dialog (rebuilt for every one) and the entry active at its end.
    const std::vector<MenuEntry>& getMenuEntries() const { return m_collMenuEntries; }
    int32_t getActiveEntry() const { return m_iActiveEntry; }
    bool hasAllFilesEntry() const { return m_bAllFiles; }

    // The open dialog's object filter under the active entry: whether the item is listed.
    bool showsItem(const GP::FileName& item) const;

private:
    void initMenuEntries(eFileAction action);
    std::string entryName(const MenuEntry& entry) const;
    std::vector<std::string> entryExtensions(const MenuEntry& entry) const;
    std::vector<GP::FileTypeHandle> entryTypes(const MenuEntry& entry) const;
    bool runPlatformDialog(eFileAction action);

    GP::FileName m_chosenName;
    GP::FileName m_initialName;
    std::vector<GP::FileTypeGroupHandle> m_collFilters;
    std::vector<MenuEntry> m_collMenuEntries;
    GP::FileTypeGroupHandle m_hSelectedFilter;
    GP::FileTypeHandle m_hSelectedType = nullptr;
    bool m_bAllFiles = false;
    std::vector<char> m_caption; // with its terminating NUL; empty when there is none
    int32_t m_iActiveEntry = 0;
};

} // namespace QV::UIA
