// What the fuzz targets share: the input as a readable memory stream or as a file on disk.
#pragma once

#include "gp/src/FileName.h"
#include "gp/src/MemoryStream.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace fuzzinput
{

// A private copy of the input behind a read-only memory stream.
class Stream
{
public:
    Stream(const uint8_t* data, size_t size) : m_bytes(data, data + size)
    {
        m_stream.init(QV::GP::IStorage::eAccessRead, m_bytes.empty() ? nullptr : m_bytes.data(),
                      static_cast<uint32_t>(m_bytes.size()));
    }
    QV::GP::MemoryStream& stream() { return m_stream; }
    QV::GP::IStorage* storage() { return m_stream.getStorage(); }

private:
    std::vector<uint8_t> m_bytes;
    QV::GP::MemoryStream m_stream;
};

// The input written to a file named input<extension> in a folder of this process; the folder and
// whatever the code under test left in it (a renamed damaged file, a backup) go with the object.
class File
{
public:
    File(const uint8_t* data, size_t size, const std::string& extension)
    {
        const char* tmp = std::getenv("TMPDIR");
        m_folder = std::filesystem::path(tmp && *tmp ? tmp : "/tmp") /
                   ("disqora-fuzz-" + std::to_string(::getpid()));
        std::error_code error;
        std::filesystem::create_directories(m_folder, error);
        m_path = (m_folder / ("input" + extension)).string();
        if (FILE* f = std::fopen(m_path.c_str(), "wb"))
        {
            if (size)
                std::fwrite(data, 1, size, f);
            std::fclose(f);
        }
    }
    ~File()
    {
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    const std::string& path() const { return m_path; }
    const std::filesystem::path& folder() const { return m_folder; }
    // The colon path the program's own file names use.
    std::string colonPath() const { return QV::GP::FileName::POSIX2HFSPath(m_path); }

private:
    std::filesystem::path m_folder;
    std::string m_path;
};

} // namespace fuzzinput
