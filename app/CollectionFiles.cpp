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
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{

bool isDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Copies into a new file (never over an existing one) and puts the bytes on the disk.
bool copyNew(const std::string& from, const std::string& to, std::string& error)
{
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0)
    {
        error = std::strerror(errno);
        return false;
    }
    const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (out < 0)
    {
        error = std::strerror(errno);
        close(in);
        return false;
    }
    char buffer[65536];
    bool ok = true;
    for (;;)
    {
        const ssize_t got = read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            ok = got == 0;
            break;
        }
        for (ssize_t done = 0; ok && done < got;)
        {
            const ssize_t put = write(out, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR)
                continue;
            ok = put > 0;
            done += put > 0 ? put : 0;
        }
        if (!ok)
            break;
    }
    if (ok && fsync(out) != 0)
        ok = false;
    if (!ok)
        error = std::strerror(errno);
    close(in);
    if (close(out) != 0 && ok)
    {
        ok = false;
        error = std::strerror(errno);
    }
    if (!ok)
        unlink(to.c_str());
    return ok;
}

} // namespace

std::vector<CollectionFiles::Backup> CollectionFiles::findBackups(const std::string& folder, const std::string& body,
                                                                  const std::string& extension)
{
    std::vector<Backup> found;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        if (!it->is_regular_file(error))
            continue;
        const std::string name = it->path().filename().string();
        if (name.size() < body.size() + 12 + extension.size() || name.compare(0, body.size(), body) != 0 ||
            name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
            continue;
        const std::string middle = name.substr(body.size(), name.size() - body.size() - extension.size());
        Backup backup;
        backup.path = it->path().string();
        backup.stamp = middle.substr(0, 12);
        if (!isDigits(backup.stamp))
            continue;
        const std::string rest = middle.substr(12);
        if (!rest.empty())
        {
            if (rest[0] != '_' || !isDigits(rest.substr(1)) || rest.size() > 6)
                continue;
            backup.sequence = std::stoi(rest.substr(1));
        }
        found.push_back(std::move(backup));
    }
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
        const fs::path target = folder / name;
        if (fs::exists(fs::symlink_status(target, error)))
            continue;
        copied = copyNew(source.string(), target.string(), copyError);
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
    if (!backups.empty() && backups.back().stamp.compare(0, 8, day) == 0)
        return true;
    return backupFile(file, maxBackups, true, localTime);
}

std::string CollectionFiles::keepDatedCopy(const std::string& path, const std::string& tag, const std::tm& localTime,
                                           const std::string& from)
{
    const fs::path source = path;
    const fs::path folder = source.parent_path() / kBackupFolder;
    std::error_code error;
    fs::create_directories(folder, error);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d%02d%02d", localTime.tm_year + 1900, localTime.tm_mon + 1,
                  localTime.tm_mday, localTime.tm_hour, localTime.tm_min);
    std::string copyError = "no free name";
    for (int sequence = 0; sequence < 1000; ++sequence)
    {
        const fs::path target = folder / (source.stem().string() + stamp + "-" + tag +
                                          (sequence ? "_" + std::to_string(sequence) : std::string()) +
                                          source.extension().string());
        if (fs::exists(fs::symlink_status(target, error)))
            continue;
        if (copyNew(from.empty() ? path : from, target.string(), copyError))
            return target.string();
        if (copyError != std::strerror(EEXIST))
            break;
    }
    Log::logf(Log::eWarning, String("%s cannot be copied into %s: %s."), path.c_str(), folder.c_str(), copyError.c_str());
    return std::string();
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
    if (stat(path.c_str(), &info) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modifiedNs = (long long)info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec;
    return stamp;
}
