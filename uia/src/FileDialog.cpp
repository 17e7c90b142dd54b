/*
 * Lets the user choose a file to open, a name to save under or a folder, using the platform's
 * dialog. doModal is the way in: initMenuEntries turns the filter groups into popup entries,
 * runPlatformDialog hands them over as filters and stores the answer in m_chosenName and
 * m_iActiveEntry, and showsItem tests an item against the active entry. Entries and filters share
 * their indexes, so both lists must keep the same order. m_chosenName is empty whenever doModal
 * returns false.
 */
#include "uia/src/FileDialog.h"

#include "foundation/Log.h"
#include "gp/src/FileTypeManager.h"
#include "platform/filedialog/FileDialog.h"
#include "platform/files/MacCodes.h"
#include "uia/src/WindowImplBaseNative.h"

#include <cstring>

namespace QV::UIA
{

namespace
{

// A default-made entry, with neither group nor type, is the separator.
bool isSeparator(const FileDialog::MenuEntry& entry)
{
    return !entry.m_hGroup && entry.m_hType == nullptr;
}

} // namespace

FileDialog::FileDialog() = default;

FileDialog::~FileDialog() = default;

void FileDialog::reset()
{
    m_chosenName.reset();
    m_initialName.reset();
    m_collFilters.clear();
    m_collMenuEntries.clear();
    m_hSelectedFilter = nullptr;
    m_hSelectedType = nullptr;
    m_bAllFiles = false;
    m_caption.clear();
}

void FileDialog::setCaption(const char* caption)
{
    if (!caption)
    {
        m_caption.clear();
        return;
    }
    // The terminating null is stored too, so that data() can be used as a C string: "Open" takes 5
    // characters.
    size_t size = std::strlen(caption) + 1;
    m_caption.assign(caption, caption + size);
}

void FileDialog::addTypeFilter(const GP::FileTypeGroupHandle& group)
{
    m_collFilters.push_back(group);
}

// Rebuilds the popup entries for an action. A folder choice has none, and only opening can set
// m_bAllFiles.
void FileDialog::initMenuEntries(eFileAction action)
{
    m_collMenuEntries.clear();
    m_bAllFiles = false;
    if (action == eFA_CHOOSE_FOLDER)
        return;
    const GP::FileTypeGroupHandle allFiles = GP::FileTypeManager::getStdGroup(GP::eFG_ALL_FILES);

    if (action == eFA_OPEN)
    {
        // The groups first; a separator follows when the last of them has several types, whose
        // single types come after it.
        GP::FileTypeGroupHandle lastAdded;
        for (const GP::FileTypeGroupHandle& group : m_collFilters)
        {
            if (!group)
                continue;
            if (group == allFiles)
            {
                m_bAllFiles = true;
                continue;
            }
            if (group->getMembers().empty())
                continue;
            // The first type is stored along with the group, but entryTypes and entryName look at
            // the group first.
            m_collMenuEntries.push_back(MenuEntry{group, group->getMembers().front(), false});
            lastAdded = group;
        }
        // Groups of 1 and then 3 types give two group entries, a separator and three single types,
        // 6 entries in all.
        if (lastAdded && lastAdded->getMembers().size() > 1)
            m_collMenuEntries.push_back(MenuEntry{});
    }

    const bool save = action == eFA_SAVE;
    for (const GP::FileTypeGroupHandle& group : m_collFilters)
    {
        if (!group || group == allFiles)
            continue;
        // When opening, a group of one type is already covered by its group entry; saving has no
        // group entries, so there the lone type is listed.
        if (!save && group->getMembers().size() < 2)
            continue;
        for (GP::FileTypeHandle type : group->getMembers())
            m_collMenuEntries.push_back(MenuEntry{nullptr, type, save});
    }
}

std::vector<GP::FileTypeHandle> FileDialog::entryTypes(const MenuEntry& entry) const
{
    if (entry.m_hGroup)
        return entry.m_hGroup->getMembers();
    if (entry.m_hType)
        return {entry.m_hType};
    return {};
}

std::string FileDialog::entryName(const MenuEntry& entry) const
{
    if (isSeparator(entry))
        return "-";
    if (entry.m_hGroup)
        return entry.m_hGroup->m_strPlural;
    const GP::FileTypeDescr& type = GP::FileTypeManager::getTypeDescrFor(entry.m_hType);
    return entry.m_bSingular ? type.m_strSingular : type.m_strPlural;
}

std::vector<std::string> FileDialog::entryExtensions(const MenuEntry& entry) const
{
    std::vector<std::string> out;
    for (GP::FileTypeHandle type : entryTypes(entry))
        for (const std::string& ext : GP::FileTypeManager::getTypeDescrFor(type).m_collExtensions)
            out.push_back(ext);
    return out;
}

bool FileDialog::showsItem(const GP::FileName& item) const
{
    // The order of these tests matters: -1 shows everything, while with no entries even folders
    // depend on m_bAllFiles.
    if (m_iActiveEntry == -1)
        return true;
    if (m_collMenuEntries.empty())
        return m_bAllFiles;
    if (item.getMode() == GP::FileName::eMODE_DIR || item.getMode() == GP::FileName::eMODE_VOLUME)
        return true;
    if (item.getMode() != GP::FileName::eMODE_FILE)
        return false;
    if (m_iActiveEntry < 0 || static_cast<size_t>(m_iActiveEntry) >= m_collMenuEntries.size())
        return false;
    const std::vector<GP::FileTypeHandle> types = entryTypes(m_collMenuEntries[m_iActiveEntry]);
    // A separator has no types and so shows no file.
    if (types.empty())
        return false;

    // Every type code of every type is tried before any extension.
    uint32_t fileType = 0, creator = 0;
    // A code of 0 counts as none, and a code that matches no type still leaves the extension to
    // decide.
    if (plat::readMacCodes(item.getSystemPath(false), fileType, creator) && fileType != 0)
        for (GP::FileTypeHandle type : types)
            for (GP::FileTypeMacMagic magic : GP::FileTypeManager::getTypeDescrFor(type).m_collMacMagics)
                if (magic == fileType)
                    return true;

    // An extension matches after a dot only, so "clamp3" is no MP3 file.
    const std::string name = item.getName();
    for (GP::FileTypeHandle type : types)
        for (const std::string& ext : GP::FileTypeManager::getTypeDescrFor(type).m_collExtensions)
        {
            // The name must have room for the dot as well, which also keeps at - 1 from going
            // below 0.
            if (ext.empty() || name.size() < ext.size() + 1)
                continue;
            const size_t at = name.size() - ext.size();
            // With "mp3", "song.mp3" gives at = 5 and a dot at index 4, a match; "clamp3" gives at
            // = 3 and an 'a' at index 2.
            if (name[at - 1] == '.' && GP::FileName::compFileStr(name.substr(at), ext) == 0)
                return true;
        }
    return false;
}

bool FileDialog::runPlatformDialog(eFileAction action)
{
    plat::FileDialog::Request request;
    request.action = action == eFA_OPEN   ? plat::FileDialog::Action::Open
                     : action == eFA_SAVE ? plat::FileDialog::Action::Save
                                          : plat::FileDialog::Action::ChooseFolder;
    if (!m_caption.empty())
        request.title = m_caption.data();

    // Start in the initial name's folder; a file there also gives the name suggested for saving.
    if (m_initialName.getPath().size() >= 2)
    {
        GP::FileName folder(m_initialName, GP::FileName::eMODE_DIR);
        request.initialFolder = folder.getSystemPath(false);
    }
    if (m_initialName.getMode() == GP::FileName::eMODE_FILE)
        request.suggestedName = m_initialName.getName();

    // A save dialog with one type or none offers no format popup.
    const bool withPopup = action == eFA_OPEN || m_collMenuEntries.size() >= 2;
    // Without a popup no filters are sent and m_iActiveEntry ends as 0, so a lone save type, being
    // entry 0, is still applied below.
    if (withPopup)
    {
        // Separators are passed on as well, so that filter indexes equal indexes into
        // m_collMenuEntries.
        for (const MenuEntry& entry : m_collMenuEntries)
            request.filters.push_back(
                plat::FileDialog::Filter{entryName(entry), entryExtensions(entry), isSeparator(entry)});
        request.allFilesEntry = m_bAllFiles;
    }

    plat::FileDialog::Answer answer;
    std::string reason;
    // Only a chosen answer goes on; cancelling is silent, the other two results are logged.
    switch (plat::FileDialog::run(request, answer, reason))
    {
    case plat::FileDialog::Result::Chosen:
        break;
    case plat::FileDialog::Result::Cancelled:
        return false;
    case plat::FileDialog::Result::Unavailable:
        Log::log(Log::eWarning, String("File dialog: cannot be shown: ") + String(reason.c_str()));
        return false;
    case plat::FileDialog::Result::Failed:
        Log::log(Log::eError, String("File dialog: ") + String(reason.c_str()));
        return false;
    }

    // The popup entry active at the end: an entry of ours, or -1 for one the platform added.
    if (answer.filterIndex >= 0 && static_cast<size_t>(answer.filterIndex) < request.filters.size())
        m_iActiveEntry = answer.filterIndex;
    else
        m_iActiveEntry = request.allFilesEntry ? -1 : 0;

    if (action == eFA_SAVE)
    {
        // The file need not exist yet: the name is taken as text.
        m_chosenName = GP::FileName(GP::FileName::POSIX2HFSPath(answer.path));
        if (m_chosenName.getMode() != GP::FileName::eMODE_FILE)
        {
            Log::log(Log::eError, String("File dialog: no file name in ") + String(answer.path.c_str()));
            m_chosenName.reset();
            return false;
        }
        // Without entries the index 0 fails the size check and the name keeps the extension it
        // came with.
        if (m_iActiveEntry >= 0 && static_cast<size_t>(m_iActiveEntry) < m_collMenuEntries.size() &&
            m_collMenuEntries[m_iActiveEntry].m_hType)
        {
            // The type is set first because setExtFromType works from it.
            m_chosenName.setType(m_collMenuEntries[m_iActiveEntry].m_hType);
            m_chosenName.setExtFromType(false);
        }
        return true;
    }

    // Opening a file or choosing a folder needs an item that exists, unlike saving.
    if (!m_chosenName.setFullFromSystemPath(answer.path, false))
    {
        Log::log(Log::eError,
                 String("File dialog: the chosen item is not there: ") + String(answer.path.c_str()));
        return false;
    }
    GP::FileTypeManager::determineType(m_chosenName);
    return true;
}

bool FileDialog::doModal(eFileAction action, WindowBase* /*parent*/)
{
    m_chosenName.reset();
    if (action != eFA_OPEN && action != eFA_SAVE && action != eFA_CHOOSE_FOLDER)
        return false;
    // The entries must be built before runPlatformDialog, which copies them into the request.
    initMenuEntries(action);
    m_iActiveEntry = 0;
    // The desktop's dialog takes the mouse: the release of a button that opened it never reaches us.
    DETAIL::WindowImplBaseNative::cancelMouseCaptures(nullptr);
    if (runPlatformDialog(action))
        return true;
    // A failed run may already have touched the name, so it is emptied again.
    m_chosenName.reset();
    return false;
}

} // namespace QV::UIA
