// A file written in pieces at their offsets; whatever lies between them is a hole that costs no
// disk. For files of gigabytes in the tests of large files.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>

class SparseFile
{
public:
    explicit SparseFile(const std::filesystem::path& path)
        : m_fd(::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644))
    {
        EXPECT_GE(m_fd, 0) << path;
    }
    ~SparseFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SparseFile(const SparseFile&) = delete;
    SparseFile& operator=(const SparseFile&) = delete;

    void put(uint64_t at, const std::string& bytes)
    {
        EXPECT_EQ(::pwrite(m_fd, bytes.data(), bytes.size(), static_cast<off_t>(at)),
                  static_cast<ssize_t>(bytes.size()));
    }
    void size(uint64_t total) { EXPECT_EQ(::ftruncate(m_fd, static_cast<off_t>(total)), 0); }

    // count bytes of the file at at (fewer at its end).
    static std::string read(const std::filesystem::path& path, uint64_t at, size_t count)
    {
        std::string bytes(count, '\0');
        const int fd = ::open(path.c_str(), O_RDONLY);
        const ssize_t got = fd < 0 ? -1 : ::pread(fd, bytes.data(), count, static_cast<off_t>(at));
        if (fd >= 0)
            ::close(fd);
        bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
        return bytes;
    }

private:
    int m_fd;
};
