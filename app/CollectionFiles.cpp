/*
 * Makes dated copies of a file in the backup folder beside it, finds and rotates them by the date
 * in their names, and tells whether two files or two states of a file are the same. Rotated
 * backups and tagged copies share one copying routine, which gives a copy its final name only once
 * it has been checked, and one listing, which then serves to drop the oldest. The file names are
 * the only record, so each listing reads the folder anew.
 */
#include "app/CollectionFiles.h"

#include "Base/GUI/DialogBase/UserTexts.h"
#include "foundation/Log.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string_view>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

bool isDigits(const std::string& text)
{
    // The empty test is needed because all_of is true for an empty range: a name ending in a bare
    // "_" must not count as numbered.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

constexpr size_t kBlock = 1 << 20;

// Reads until the buffer is full or the file ends: the count read, or -1 on an error.
ssize_t readFull(int fd, char* buffer, size_t size)
{
    size_t done = 0;
    while (done < size)
    {
        const ssize_t got = read(fd, buffer + done, size - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return -1;
        if (got == 0)
            break;
        done += size_t(got);
    }
    return ssize_t(done);
}

// The hash of a file's bytes, taken block by block: both sides of a comparison read whole blocks
// from the start, so equal bytes always give equal hashes.
struct BlockHash
{
    std::size_t value = 0;
    long long size = 0;
    void add(const char* bytes, size_t count)
    {
        // Multiplying the old value makes the order of the blocks count. The split counts as well:
        // the same bytes cut into other blocks give another value, so hashes compare only when
        // taken with buffers of the same size.
        value = (value * 1099511628211ull) ^ std::hash<std::string_view>{}(std::string_view(bytes, count));
        size += (long long)count;
    }
};

bool hashFile(int fd, std::vector<char>& buffer, BlockHash& hash)
{
    for (;;)
    {
        const ssize_t got = readFull(fd, buffer.data(), buffer.size());
        if (got < 0)
            return false;
        // An empty last block is left out, since adding it would change the value: a file of
        // exactly 2 MiB gives two full blocks and then a read of 0, which only ends the loop.
        if (got > 0)
            hash.add(buffer.data(), size_t(got));
        if (size_t(got) < buffer.size())
            return true;
    }
}

bool writeAll(int fd, const char* bytes, size_t count)
{
    while (count > 0)
    {
        const ssize_t put = write(fd, bytes, count);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes += put;
        count -= size_t(put);
    }
    return true;
}

// Copies into a new file of the folder, never over an existing one: the bytes go to a hidden
// temporary first, are put on the disk and read back, and only a copy of the source's length and
// hash takes the name. EEXIST's text in error when the name is taken.
bool copyNew(const std::string& from, const fs::path& folder, const std::string& name, std::string& error)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
    {
        error = std::strerror(errno);
        return false;
    }
    // The temporary lies in the target folder because a rename cannot cross file systems. mkostemp
    // replaces the six X in place, so pattern holds the real name afterwards for the rename and
    // the unlink.
    std::string pattern = (folder / ("." + name + ".XXXXXX")).string();
    const int out = mkostemp(pattern.data(), O_CLOEXEC);
    if (out < 0)
    {
        error = std::strerror(errno);
        close(in);
        return false;
    }
    std::vector<char> buffer(kBlock);
    BlockHash source;
    BlockHash copy;
    bool ok = true;
    error.clear();
    struct stat info{};
    if (fstat(in, &info) == 0)
        fchmod(out, info.st_mode & 0777);
    for (;;)
    {
        const ssize_t got = readFull(in, buffer.data(), buffer.size());
        if (got < 0 || (got > 0 && !writeAll(out, buffer.data(), size_t(got))))
        {
            ok = false;
            break;
        }
        if (got > 0)
            source.add(buffer.data(), size_t(got));
        if (size_t(got) < buffer.size())
            break;
    }
    // Without this the rename could reach the disk before the bytes, leaving a finished name on an
    // incomplete file after a power cut.
    if (ok && fsync(out) != 0)
        ok = false;
    if (!ok)
        error = std::strerror(errno);
    // What the disk gives back must be what was read, whole: a short or spoilt copy never counts.
    if (ok && (lseek(out, 0, SEEK_SET) != 0 || !hashFile(out, buffer, copy) || copy.size != source.size ||
               copy.value != source.value || (fstat(in, &info) == 0 && info.st_size != source.size)))
    {
        // The last of the tests compares the source's present length with the bytes read, so a
        // source that grew or was cut during the copy is refused too.
        ok = false;
        error = "the copy does not read back as its source";
    }
    close(in);
    if (close(out) != 0 && ok)
    {
        ok = false;
        error = std::strerror(errno);
    }
    // RENAME_NOREPLACE makes test and rename one step: a file that took the name after the caller
    // looked gives EEXIST instead of being replaced, and the caller goes on to the next number.
    if (ok && renameat2(AT_FDCWD, pattern.c_str(), AT_FDCWD, (folder / name).c_str(), RENAME_NOREPLACE) != 0)
    {
        ok = false;
        error = std::strerror(errno);
    }
    if (!ok)
        unlink(pattern.c_str());
    else
        CollectionFiles::syncFolder(folder.string());
    return ok;
}

} // namespace

void CollectionFiles::syncFolder(const std::string& folder)
{
    // A rename changes the folder, not the file, so the folder itself is synced; one that cannot
    // be opened is passed over silently.
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
    {
        fsync(fd);
        close(fd);
    }
}

std::vector<CollectionFiles::Backup> CollectionFiles::findBackups(const std::string& folder, const std::string& body,
                                                                  const std::string& extension, const std::string& tag)
{
    std::vector<Backup> found;
    const std::string tagged = tag.empty() ? std::string() : "-" + tag;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        if (!it->is_regular_file(error))
            continue;
        const std::string name = it->path().filename().string();
        // The length test comes first because the calls below rely on at least twelve characters
        // between body and extension, plus the tag. With body "collection" and tag "elsewhere", a
        // name made of "collection", twelve digits and "-elsewhere_2.qrb" leaves the rest "_2" and
        // so sequence 2.
        if (name.size() < body.size() + 12 + tagged.size() + extension.size() || name.compare(0, body.size(), body) != 0 ||
            name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
            continue;
        const std::string middle = name.substr(body.size(), name.size() - body.size() - extension.size());
        Backup backup;
        backup.path = it->path().string();
        backup.stamp = middle.substr(0, 12);
        // With no tag the second test passes for any name; "-elsewhere" then stays in the rest and
        // fails the "_" test below, which keeps tagged copies out of the rotation of plain
        // backups.
        if (!isDigits(backup.stamp) || middle.compare(12, tagged.size(), tagged) != 0)
            continue;
        const std::string rest = middle.substr(12 + tagged.size());
        if (!rest.empty())
        {
            // At most five digits follow the underscore, so stoi cannot overflow.
            if (rest[0] != '_' || !isDigits(rest.substr(1)) || rest.size() > 6)
                continue;
            backup.sequence = std::stoi(rest.substr(1));
        }
        found.push_back(std::move(backup));
    }
    // Stamps are all twelve digits long, year first, so text order is time order. The unnumbered
    // backup of a minute has sequence 0 and comes first; "_10" follows "_9" because numbers
    // compare as integers.
    std::sort(found.begin(), found.end(), [](const Backup& a, const Backup& b)
              { return a.stamp != b.stamp ? a.stamp < b.stamp : a.sequence < b.sequence; });
    return found;
}

bool CollectionFiles::compareFileContent(const std::string& a, const std::string& b)
{
    std::ifstream first(a, std::ios::binary);
    std::ifstream second(b, std::ios::binary);
    std::istreambuf_iterator<char> endOf;
    std::istreambuf_iterator<char> x = first ? std::istreambuf_iterator<char>(first) : endOf;
    std::istreambuf_iterator<char> y = second ? std::istreambuf_iterator<char>(second) : endOf;
    for (; x != endOf && y != endOf; ++x, ++y)
        if (*x != *y)
            return false;
    return x == endOf && y == endOf;
}

bool CollectionFiles::backupFile(const QV::GP::FileName& file, int maxBackups, bool skipIfUnchanged,
                                 const std::tm& localTime)
{
    const fs::path source = file.getSystemPath(false);
    const fs::path folder = source.parent_path() / kBackupFolder;
    std::error_code error;
    fs::create_directories(folder, error);
    if (!fs::is_directory(folder, error))
    {
        Log::logf(Log::eWarning, String("%s (%s)"),
                  UserTexts::text("IDS_COULD_NOT_CREATE_BACKUPDIR", "Could not create the backup folder.").c_str(),
                  folder.c_str());
        return false;
    }
    const std::string body = source.stem().string();
    const std::string extension = source.extension().string();
    std::vector<Backup> backups = findBackups(folder.string(), body, extension);
    // Only the newest backup is compared; when it equals the source, the call succeeds without a
    // new copy and without rotation.
    if (!backups.empty() && skipIfUnchanged && compareFileContent(source.string(), backups.back().path))
        return true;

    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d", localTime.tm_year + 1900, localTime.tm_mon + 1,
                  localTime.tm_mday, localTime.tm_hour, localTime.tm_min);
    // A second backup within the same minute gets a number rather than replacing the first.
    std::string copyError;
    bool copied = false;
    for (int sequence = 0; sequence < 1000 && !copied; ++sequence)
    {
        const std::string name =
            body + stamp + (sequence ? "_" + std::to_string(sequence) : std::string()) + extension;
        if (fs::exists(fs::symlink_status(folder / name, error)))
            continue;
        copied = copyNew(source.string(), folder, name, copyError);
        // Only a taken name is worth another number; a full disk or an unreadable source would
        // fail the same way each time.
        if (!copied && copyError != std::strerror(EEXIST))
            break;
    }
    if (!copied)
    {
        Log::logf(Log::eWarning, String("%s (%s: %s)"),
                  UserTexts::text("IDS_COULD_NOT_COPY_TO_BACKUP", "Could not copy the file to the backup folder.")
                      .c_str(),
                  source.c_str(), copyError.c_str());
        return false;
    }
    // Listed again so the new copy counts. With ten backups and a limit of nine, i = 0 removes the
    // oldest (10 > 9) and i = 1 stops (9 > 9 is false). A limit of 0 or less removes nothing.
    backups = findBackups(folder.string(), body, extension);
    for (std::size_t i = 0; maxBackups > 0 && backups.size() - i > std::size_t(maxBackups); ++i)
        if (!fs::remove(backups[i].path, error))
            Log::logf(Log::eWarning, String("Cannot remove the old backup %s."), backups[i].path.c_str());
    return true;
}

bool CollectionFiles::backupFileDaily(const QV::GP::FileName& file, int maxBackups, const std::tm& localTime)
{
    const fs::path source = file.getSystemPath(false);
    const std::vector<Backup> backups =
        findBackups((source.parent_path() / kBackupFolder).string(), source.stem().string(), source.extension().string());
    char day[16];
    std::snprintf(day, sizeof day, "%04d%02d%02d", localTime.tm_year + 1900, localTime.tm_mon + 1, localTime.tm_mday);
    // The first eight digits of a stamp are its day. An unchanged file gets no backup from the
    // call below, so later calls on the same day compare it again.
    if (!backups.empty() && backups.back().stamp.compare(0, 8, day) == 0)
        return true;
    return backupFile(file, maxBackups, true, localTime);
}

std::string CollectionFiles::keepDatedCopy(const std::string& path, const std::string& tag, const std::tm& localTime,
                                           int maxCopies, const std::string& from)
{
    const fs::path source = path;
    // Folder and name come from path even when the bytes come from another file, so a version
    // moved aside is still filed under the name it had.
    const fs::path folder = source.parent_path() / kBackupFolder;
    std::error_code error;
    fs::create_directories(folder, error);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d", localTime.tm_year + 1900, localTime.tm_mon + 1,
                  localTime.tm_mday, localTime.tm_hour, localTime.tm_min);
    const std::string body = source.stem().string();
    const std::string extension = source.extension().string();
    std::string copyError = "no free name";
    std::string kept;
    for (int sequence = 0; sequence < 1000 && kept.empty(); ++sequence)
    {
        const std::string name =
            body + stamp + "-" + tag + (sequence ? "_" + std::to_string(sequence) : std::string()) + extension;
        if (fs::exists(fs::symlink_status(folder / name, error)))
            continue;
        if (copyNew(from.empty() ? path : from, folder, name, copyError))
            kept = (folder / name).string();
        else if (copyError != std::strerror(EEXIST))
            break;
    }
    if (kept.empty())
    {
        Log::logf(Log::eWarning, String("%s cannot be copied into %s: %s."), path.c_str(), folder.c_str(),
                  copyError.c_str());
        return kept;
    }
    const std::vector<Backup> copies = findBackups(folder.string(), body, extension, tag);
    for (std::size_t i = 0; maxCopies > 0 && copies.size() - i > std::size_t(maxCopies); ++i)
        if (fs::remove(copies[i].path, error))
            Log::logf(Log::eInfo, String("Removed the old copy %s: the %d newest are kept."), copies[i].path.c_str(),
                      maxCopies);
    return kept;
}

size_t CollectionFiles::removeStaleCopies(const std::string& backupFolder)
{
    size_t removed = 0;
    std::error_code error;
    for (fs::directory_iterator it(backupFolder, error), end; !error && it != end; it.increment(error))
    {
        // copyNew's temporaries: "." + name + "." + six characters of mkostemp.
        const std::string name = it->path().filename().string();
        struct stat info{};
        // The shortest match is nine characters: dot, one character of name, dot, six characters.
        // lstat does not follow links, so a link is never taken for a regular file, and files of
        // other users are left alone.
        if (name.size() < 9 || name[0] != '.' || name[name.size() - 7] != '.' ||
            lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != getuid())
            continue;
        if (fs::remove(it->path(), error))
            ++removed;
        error.clear();
    }
    return removed;
}

std::string CollectionFiles::findKeptAside(const std::string& path)
{
    std::error_code error;
    std::string found;
    if (fs::exists(fs::symlink_status(path + ".bad", error)))
        found = path + ".bad";
    // keepAside numbers from 2 upwards without gaps.
    for (int n = 2; n < 100; ++n)
    {
        const std::string name = path + ".bad" + std::to_string(n);
        if (!fs::exists(fs::symlink_status(name, error)))
            break;
        found = name;
    }
    return found;
}

CollectionFiles::FileStamp CollectionFiles::FileStamp::of(const std::string& path)
{
    FileStamp stamp;
    struct stat info{};
    // A missing file keeps the default stamp with exists false, so two missing files compare equal
    // and a file that appears compares different. stat follows links, so the stamp is that of the
    // target.
    if (stat(path.c_str(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modifiedNs = (long long)info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
    return stamp;
}

CollectionFiles::Digest CollectionFiles::Digest::of(const std::string& path)
{
    Digest digest;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return digest;
    std::vector<char> buffer(kBlock);
    BlockHash hash;
    // Digests compare with one another because each is taken with a buffer of kBlock bytes. After
    // a read error the partial size and hash are dropped, so unreadable files compare equal to one
    // another; read tells them from readable ones.
    digest.read = hashFile(fd, buffer, hash);
    close(fd);
    digest.size = digest.read ? hash.size : 0;
    digest.hash = digest.read ? hash.value : 0;
    return digest;
}
