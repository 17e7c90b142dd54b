/*
 * Carries out file and folder operations on FileName objects and keeps no state between calls.
 * Most operations first turn the name into a POSIX path, treat an empty path as failure, and then
 * call the system or the platform layer. Renames go through one helper that refuses to replace an
 * existing item, while copies build a new version and do replace the destination; a move uses the
 * first and falls back on the second. The getters for standard folders share systemFolder() for
 * the base and appendFolders() for what is added to it. Failure is reported by the return value
 * alone.
 */
#include "gp/src/FileManager.h"

#include "gp/src/FileTypeManager.h"

#include "platform/files/AtomicFile.h"
#include "platform/files/ColonPath.h"
#include "platform/files/MacCodes.h"
#include "platform/files/Nodes.h"
#include "platform/files/StandardFolders.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <vector>

namespace QV::GP
{

namespace
{

// Like the platform's own rename, this never replaces an item that is already there.
bool renameNoReplace(const std::string& from, const std::string& to)
{
    // With this flag the kernel checks and renames in one step, so another process cannot put an
    // item in place in between.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these two codes lead to the fallback. Others are real answers, and errno must reach the
    // caller as it is: moveFileTo() looks for EXDEV in it.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the no-replace flag: check first, then rename.
    struct stat st;
    // lstat does not follow links, so even a link whose target is gone counts as an item that is
    // there.
    if (::lstat(to.c_str(), &st) == 0)
        return false;
    return ::rename(from.c_str(), to.c_str()) == 0;
}

// Gives the parent of a path: "/a/b" gives "/a", "/a" gives "/", and a bare "a" gives ".".
std::string folderOf(const std::string& posix)
{
    size_t slash = posix.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : posix.substr(0, slash);
}

std::string join(const std::string& folder, const std::string& name)
{
    // The root already ends in a slash; adding another would give "//name", which would not match
    // the same path written with one slash.
    return folder == "/" ? "/" + name : folder + "/" + name;
}

// Copies the bytes of a regular file into a new version of the destination, checking every
// read and write and the final size, and replaces the destination only when all went well.
bool copyBytes(const std::string& from, const std::string& to)
{
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat st;
    // Asked of the open descriptor, so kind and size belong to the very file being read. A folder
    // can also be opened read-only, which is why the kind is tested.
    if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode))
    {
        ::close(in);
        return false;
    }
    plat::AtomicFile out;
    if (!out.open(to))
    {
        ::close(in);
        return false;
    }
    std::vector<char> buffer(64 * 1024);
    off_t total = 0;
    bool ok = true;
    for (;;)
    {
        ssize_t n = ::read(in, buffer.data(), buffer.size());
        // A signal interrupted the read before any bytes arrived; it is simply repeated.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        if (!out.write(buffer.data(), static_cast<size_t>(n)))
        {
            ok = false;
            break;
        }
        total += n;
    }
    ::close(in);
    // A different total means the source grew or shrank during the copy. The function then returns
    // without commit().
    if (!ok || total != st.st_size)
        return false;
    return out.commit();
}

// Looks up a standard folder and puts it into the name as a path. The name is reset only after
// every check has passed, so on failure it keeps what the caller had in it.
bool systemFolder(plat::StandardFolder which, FileName& out, bool create)
{
    std::string posix = plat::standardFolderPath(which);
    if (posix.empty())
        return false;
    // mkdir makes only the last level, so a missing parent is a failure. Mode 0700 keeps the new
    // folder to its owner.
    if (create && plat::nodeKind(posix) == plat::NodeKind::None && ::mkdir(posix.c_str(), 0700) != 0)
        return false;
    std::string colon = FileName::POSIX2HFSPath(posix);
    if (colon.empty())
        return false;
    out.reset();
    out.setPath(colon);
    return true;
}

// Works on the text of the path alone: no separator is added between the parts, and no folder is
// created or looked for. A null or empty subfolder adds nothing.
void appendFolders(FileName& out, bool inMakerFolder, const char* subFolder)
{
    if (inMakerFolder)
        out.setPath(out.getPath() + FileManager::cMAKER_FOLDER);
    if (subFolder && *subFolder)
        out.setPath(out.getPath() + subFolder);
}

} // namespace

bool FileManager::existsFile(const FileName& name)
{
    switch (plat::nodeKind(name.getSystemPath(false)))
    {
    case plat::NodeKind::File:
        return true;
    case plat::NodeKind::Folder:
        // A folder also counts when the name is in file mode; createFile() then reports success
        // without creating anything.
        return name.getMode() == FileName::eMODE_FILE;
    default:
        return false;
    }
}

bool FileManager::existsDir(const FileName& name)
{
    if (name.getFull().empty())
        return false;
    // Rebuilt from the path part only, so for the name of a file the question is whether the
    // folder around it exists.
    FileName folder;
    folder.setPath(name.getPath());
    return plat::nodeKind(folder.getSystemPath(true)) == plat::NodeKind::Folder;
}

bool FileManager::createFile(const FileName& name)
{
    if (name.getMode() != FileName::eMODE_FILE || !name.getType())
        return false;
    // An existing file is a success and keeps its content, as the truncating open below is not
    // reached.
    if (existsFile(name))
        return true;
    std::string posix = name.getSystemPath(false);
    if (posix.empty())
        return false;
    int fd = ::open(posix.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    ::close(fd);
    // The result is not looked at: the file counts as created even when its codes could not be
    // written.
    plat::writeMacCodes(posix, FileTypeManager::getDefaultMacMagic(name.getType()),
                        FileTypeManager::m_sApplicationSignature);
    return true;
}

bool FileManager::createDir(const FileName& name)
{
    if (existsDir(name))
        return true;
    FileName folder;
    folder.setPath(name.getPath());
    std::string posix = folder.getSystemPath(false);
    // Makes one level only, so the parent must exist. The process's umask narrows the 0777.
    return !posix.empty() && ::mkdir(posix.c_str(), 0777) == 0;
}

bool FileManager::copyFileTo(const FileName& source, const FileName& destination, bool)
{
    // A working copy, because determineType() sets the type on the name it is given and the
    // caller's source is const. The type found is then handed to the destination.
    FileName from(source.getFull());
    FileTypeManager::determineType(from);
    FileName to(destination.getFull());
    to.setType(from.getType());
    if (to.getMode() != FileName::eMODE_FILE)
        return false;
    std::string fromPath = from.getSystemPath(true);
    std::string toPath = to.getSystemPath(false);
    if (fromPath.empty() || toPath.empty() || !copyBytes(fromPath, toPath))
        return false;
    // Codes are written only for a known type and after the bytes are in place; whether that works
    // does not change the result.
    if (to.getType())
        plat::writeMacCodes(toPath, FileTypeManager::getDefaultMacMagic(to.getType()),
                            FileTypeManager::m_sApplicationSignature);
    return true;
}

bool FileManager::moveFileTo(const FileName& source, const FileName& destination)
{
    // The source goes only once the copy is complete and on the disk.
    auto copyThenDelete = [&] { return copyFileTo(source, destination, true) && deleteFile(source); };
    // A rename cannot cross volumes. The copy taken instead replaces an existing destination,
    // whereas the rename further down refuses to.
    if (source.getVolume() != destination.getVolume())
        return copyThenDelete();

    std::string from = source.getSystemPath(false);
    FileName folder;
    folder.setPath(destination.getPath());
    std::string toFolder = folder.getSystemPath(false);
    std::string name = destination.getName();
    if (from.empty() || toFolder.empty() || name.empty())
        return false;
    std::string to = join(toFolder, plat::componentToPosix(name));
    // Moving a file onto itself succeeds here; the rename below would refuse it because the
    // destination exists.
    if (to == from)
        return true;
    // When this fails, the final return tests the errno it left, so no other call may come between
    // them. The nodeKind() test there keeps the no-replace rule, which the copy would not keep by
    // itself.
    if (renameNoReplace(from, to))
        return true;
    // One volume can span several file systems (a tmpfs mounted inside it).
    return errno == EXDEV && plat::nodeKind(to, false) == plat::NodeKind::None && copyThenDelete();
}

bool FileManager::renameFileTo(const FileName& source, const FileName& newName)
{
    std::string from = source.getSystemPath(false);
    // Either probe finding a file is enough. Folders are refused here and have renameDirTo().
    if (plat::nodeKind(from, false) != plat::NodeKind::File && plat::nodeKind(from) != plat::NodeKind::File)
        return false;
    std::string name = plat::componentToPosix(newName.getName());
    if (name.empty())
        return false;
    // Only the name part of newName is used, so the file stays in its folder: "/a/b.txt" with the
    // new name "c.txt" becomes "/a/c.txt".
    std::string to = join(folderOf(from), name);
    return to == from || renameNoReplace(from, to);
}

bool FileManager::deleteFile(const FileName& name)
{
    std::string posix = name.getSystemPath(false);
    // std::remove deletes a file or an empty folder, which lets removeDir() rely on this method. A
    // folder that still holds something makes it fail.
    return !posix.empty() && std::remove(posix.c_str()) == 0;
}

bool FileManager::renameDirTo(const FileName& folder, const FileName& newName)
{
    // The new name of a folder arrives as the path part. One separator at its end is dropped; one
    // that remains means several levels, which a rename within the same parent cannot express.
    std::string text = newName.getPath();
    if (!text.empty() && text.back() == FileName::cDIR_SEPERATOR)
        text.pop_back();
    if (text.empty() || text.find(FileName::cDIR_SEPERATOR) != std::string::npos)
        return false;
    std::string from = folder.getSystemPath(false);
    if (from.empty() || from == "/" || plat::nodeKind(from) != plat::NodeKind::Folder)
        return false;
    return renameNoReplace(from, join(folderOf(from), plat::componentToPosix(text)));
}

bool FileManager::removeDir(const FileName& name)
{
    return deleteFile(name);
}

bool FileManager::getFileAttributes(const FileName& name, FileAttributes& attributes)
{
    std::string posix = name.getSystemPath(true);
    plat::NodeInfo info;
    if (posix.empty() || !plat::nodeInfo(posix, info))
        return false;
    attributes.m_created = DateTime::makeFrom(static_cast<long>(info.created));
    attributes.m_modified = DateTime::makeFrom(static_cast<long>(info.modified));
    attributes.m_accessed = DateTime::makeFrom(static_cast<long>(info.accessed));
    // Space taken on disk, not file length, rounded to the nearest 1024 bytes: 4096 gives 4, 512
    // gives 1 and 511 gives 0.
    attributes.m_nSize = static_cast<int32_t>((info.allocatedBytes + 512) / 1024);
    int32_t flags = 0;
    if (!plat::permitsWrite(posix))
        flags |= FileAttributes::eREAD_ONLY;
    size_t slash = posix.find_last_of('/');
    // A last component that starts with a dot marks a hidden item. The length test covers a path
    // that ends in a slash, where no character follows.
    if (slash != std::string::npos && slash + 1 < posix.size() && posix[slash + 1] == '.')
        flags |= FileAttributes::eINVISIBLE;
    if (info.isFolder && !plat::canEnterFolder(posix))
        flags |= FileAttributes::eNO_ACCESS;
    if (info.ownedByUser)
        flags |= FileAttributes::eOWNED;
    attributes.m_nFlags = flags;
    return true;
}

bool FileManager::setFileAccess(const FileName& name, eReadOnlyFlag flag)
{
    std::string posix = name.getSystemPath(true);
    struct stat st;
    if (posix.empty() || ::stat(posix.c_str(), &st) != 0)
        return false;
    bool readOnly = !plat::permitsWrite(posix);
    // Already in the wanted state: success, with the mode left alone.
    if (readOnly == (flag == eREAD_ONLY))
        return true;
    // Locking takes every write permission away and keeps the rest of the mode; unlocking gives
    // the owner write permission back, so a 644 file comes back 644.
    const mode_t mode = st.st_mode & 07777;
    // The earlier mode is not remembered, so 664 locks to 444 and unlocks to 644, without the
    // group's write permission.
    return ::chmod(posix.c_str(), flag == eREAD_ONLY ? (mode & ~mode_t(0222)) : (mode | S_IWUSR)) == 0;
}

bool FileManager::createLinkTo(const FileName& target, const FileName& destination)
{
    // A target that is not in file mode passes only when the destination is in neither file nor
    // directory mode.
    if (target.getMode() != FileName::eMODE_FILE &&
        (destination.getMode() == FileName::eMODE_FILE || destination.getMode() == FileName::eMODE_DIR))
        return false;
    std::string targetPath = target.getSystemPath(true);
    if (plat::nodeKind(targetPath) == plat::NodeKind::None)
        return false;
    // In a folder the link is named after its target, so "Song" gives "Song Alias"; otherwise the
    // destination's own name gets the ending.
    FileName alias(destination);
    if (destination.getMode() == FileName::eMODE_DIR)
        alias.setName(target.getName() + " Alias");
    else
        alias.setName(destination.getName() + " Alias");
    return plat::createLink(targetPath, alias.getSystemPath(false));
}

bool FileManager::getUserHomeDir(FileName& out)
{
    return systemFolder(plat::StandardFolder::Home, out, false);
}

bool FileManager::getUserMusicDir(FileName& out)
{
    return systemFolder(plat::StandardFolder::Music, out, false);
}

bool FileManager::getUserPicturesDir(FileName& out)
{
    return systemFolder(plat::StandardFolder::Pictures, out, false);
}

bool FileManager::getUserDocumentsDir(FileName& out, const char* subFolder)
{
    if (!systemFolder(plat::StandardFolder::Documents, out, false))
        return false;
    appendFolders(out, false, subFolder);
    return true;
}

bool FileManager::getUserAudioPlugInDir(FileName& out, const char* subFolder)
{
    if (!systemFolder(plat::StandardFolder::AudioPlugIns, out, false))
        return false;
    appendFolders(out, false, subFolder);
    return true;
}

bool FileManager::getUserApplicationDataDir(FileName& out, bool inMakerFolder, const char* subFolder)
{
    if (!systemFolder(plat::StandardFolder::ApplicationData, out, false))
        return false;
    appendFolders(out, inMakerFolder, subFolder);
    return true;
}

bool FileManager::getCommonDocumentsDir(FileName& out, const char* subFolder)
{
    if (!systemFolder(plat::StandardFolder::SharedData, out, false))
        return false;
    appendFolders(out, false, subFolder);
    return true;
}

bool FileManager::getCommonAudioPlugInDir(FileName& out, const char* subFolder)
{
    if (!systemFolder(plat::StandardFolder::SharedAudioPlugIns, out, false))
        return false;
    appendFolders(out, false, subFolder);
    return true;
}

// Starts from the same shared folder as getCommonDocumentsDir() and getSharedProgramFilesDir().
// Without the maker folder and with equal subfolders, it gives the same path as the former.
bool FileManager::getCommonApplicationDataDir(FileName& out, bool inMakerFolder, const char* subFolder)
{
    if (!systemFolder(plat::StandardFolder::SharedData, out, false))
        return false;
    appendFolders(out, inMakerFolder, subFolder);
    return true;
}

bool FileManager::getSharedProgramFilesDir(FileName& out, bool inMakerFolder)
{
    if (!systemFolder(plat::StandardFolder::SharedData, out, false))
        return false;
    appendFolders(out, inMakerFolder, nullptr);
    return true;
}

bool FileManager::getProgramFilesDir(FileName& out, bool inMakerFolder, const char* subFolder)
{
    if (!systemFolder(plat::StandardFolder::Programs, out, false))
        return false;
    appendFolders(out, inMakerFolder, subFolder);
    return true;
}

// Unlike the other getters, this one creates its folder when it is missing and empties the name
// first, so after a failure the name is reset rather than unchanged.
bool FileManager::getTmpDir(FileName& out)
{
    out.reset();
    return systemFolder(plat::StandardFolder::Temporary, out, true);
}

bool FileManager::getCurDir(FileName& out)
{
    out.reset();
    return false;
}

bool FileManager::setCurDir(const FileName&)
{
    return false;
}

bool FileManager::getTmpFileName(FileName&)
{
    return false;
}

} // namespace QV::GP
