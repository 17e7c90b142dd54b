// Keeps two tag writes of one file apart: the collection jobs (background thread) and the dialogs
// (main thread) may both write a file's tag, and each write reads the old file and replaces it as a
// whole, so a second write running alongside would lose the first one's changes. Held for the whole
// read-modify-replace of a write; writes of different files do not wait for each other.
#pragma once

#include <string>

class TagWriteLock
{
public:
    // Waits until no other write of the file (by its path, links resolved) is running.
    explicit TagWriteLock(const std::string& path);
    ~TagWriteLock();
    TagWriteLock(const TagWriteLock&) = delete;
    TagWriteLock& operator=(const TagWriteLock&) = delete;

private:
    std::string m_path;
};
