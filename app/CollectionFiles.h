// The collection file's backups: dated copies in the folder "backup" beside the file.
#pragma once

#include "gp/src/FileName.h"

#include <ctime>
#include <string>
#include <vector>

class CollectionFiles
{
public:
    static constexpr const char* kCollectionFile = "collection.qrb";
    static constexpr const char* kCollectionNewFile = "collectionNew.qrb";
    // The browser's current playlist, beside the collection.
    static constexpr const char* kCurrentPlaylistFile = "Playlist.qrb";
    static constexpr const char* kBackupFolder = "backup";
    static constexpr int kMaxCollectionBackups = 9;
    // The versions another program wrote while this one ran, kept before a store replaced them.
    // Each is a whole collection (some 240 MB at 200,000 tracks); the newest few are what a user
    // may want back, older ones were followed by later edits of the same program.
    static constexpr int kMaxElsewhereCopies = 3;
    static constexpr const char* kElsewhereTag = "elsewhere";

    // One backup: its file and the order key from its name (the twelve date digits, then the
    // number that keeps two backups of one minute apart).
    struct Backup
    {
        std::string path;
        std::string stamp;
        int sequence = 0;
    };

    // The backups of the file's name body in the folder, oldest first: ordered by the date in
    // their names, never by file times, which copies and restores change. With a tag, the dated
    // copies kept under that tag instead (body + date + "-" + tag).
    static std::vector<Backup> findBackups(const std::string& folder, const std::string& body,
                                           const std::string& extension, const std::string& tag = {});
    // Copies the file into its "backup" folder as body + YYYYMMDDhhmm (+ "_N" when that name is
    // taken) + extension, at the given local time, then removes the oldest backups only as far as
    // needed to keep maxBackups. With skipIfUnchanged, nothing is copied when the newest backup
    // holds the same bytes. The copy is written under a hidden temporary name, put on the disk and
    // read back against its source before it takes the backup's name, so a crash or a short write
    // never leaves a cut file that counts as a backup. False, with a warning logged, when the
    // folder cannot be created or the copy fails; nothing is removed then.
    static bool backupFile(const QV::GP::FileName& file, int maxBackups, bool skipIfUnchanged,
                           const std::tm& localTime);
    // Puts a rename on the disk: the folder that holds both names.
    static void syncFolder(const std::string& folder);
    // True when both files hold the same bytes; a file that cannot be opened counts as ended.
    static bool compareFileContent(const std::string& a, const std::string& b);
    // A backup of the file unless one was made on the day of localTime; the same skip for
    // unchanged bytes and the same limit as backupFile.
    static bool backupFileDaily(const QV::GP::FileName& file, int maxBackups, const std::tm& localTime);
    // Copies the file into its "backup" folder as body + YYYYMMDDhhmm + "-" + tag (+ "_N") +
    // extension, written and checked as a backup is: a dated copy kept apart from the rotated
    // backups, which never remove it; the oldest copies of the same tag go beyond maxCopies. The
    // copy's path, or empty (with a warning logged) when it could not be made. With source, the
    // bytes come from that file (the old version of path, moved aside).
    static std::string keepDatedCopy(const std::string& path, const std::string& tag, const std::tm& localTime,
                                     int maxCopies, const std::string& source = {});
    // Removes the hidden temporaries of copies into the backup folder that a killed process left.
    // Only for a caller holding the data folder's lock. The number removed.
    static size_t removeStaleCopies(const std::string& backupFolder);
    // The last name a damaged file was kept aside under ("<path>.bad", ".bad2", ...), or empty.
    static std::string findKeptAside(const std::string& path);

    // What tells a file apart from a replaced or rewritten one: its inode, size and change time.
    struct FileStamp
    {
        bool exists = false;
        unsigned long long device = 0;
        unsigned long long inode = 0;
        long long size = 0;
        long long modifiedNs = 0;
        static FileStamp of(const std::string& path);
        bool operator==(const FileStamp& other) const = default;
    };

    // What a file holds, in short: its length and a hash of its bytes. Two files of equal
    // digests hold the same bytes but for a hash collision.
    struct Digest
    {
        bool read = false;
        long long size = 0;
        std::size_t hash = 0;
        static Digest of(const std::string& path);
        bool operator==(const Digest& other) const = default;
    };
};
