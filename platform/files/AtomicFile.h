// Replaces a file as a whole: the new contents go to a temporary file in the same folder,
// which is flushed to the disk and then renamed over the old file. A crash, a full disk or
// a failed write leaves the old file as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat
{

class AtomicFile
{
public:
    AtomicFile() = default;
    ~AtomicFile(); // discards an uncommitted file
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Starts a new version of the file at path; the folder must exist.
    bool open(const std::string& path);
    bool isOpen() const { return m_fd >= 0; }
    // False on any short or failed write; the file is then spoilt and commit refuses it.
    bool write(const void* data, size_t count);
    // Moves the write position (whence as lseek); false on failure, which spoils the file.
    bool seek(long long offset, int whence);
    // The write position; -1 when not open.
    long long position() const;
    // Synchronises the temporary file and renames it over the target; false leaves the old file.
    bool commit();
    // Throws the new version away.
    void discard();

    // Gives the new version the mode 0600 whatever the old file's was: for files holding secrets.
    bool restrictToOwner();

    // Removes the temporaries that writes of the file at path left behind when the program was
    // killed before they were committed or discarded. Only for a caller that knows nobody else
    // writes the file now (it holds the folder's lock). The number of files removed.
    static size_t removeStale(const std::string& path);

    bool failed() const { return m_failed; }
    const std::string& targetPath() const { return m_target; }

private:
    int m_fd = -1;
    bool m_failed = false;
    std::string m_target;
    std::string m_temp;
};

} // namespace plat
