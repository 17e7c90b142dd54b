// A storage over a file named by a FileName, through the C library's buffered files.
// One thread at a time.
#pragma once

#include "gp/src/FileName.h"
#include "gp/src/IStorage.h"

#include <cstdio>
#include <vector>

namespace QV::GP
{

class FileStorage : public IStorage
{
public:
    FileStorage() = default;
    ~FileStorage() override;

    // Write mode replaces the file in place; files holding user data go through
    // AtomicFileStorage instead, which never leaves them half-written.
    bool open(const FileName& name, eAccessMode mode);
    void close();
    int flush();

    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t write(const void* buffer, uint32_t count) override;
    int64_t getPos() const override;
    void seek(int64_t offset, eSeekMode origin) override;

    const FileName& getName() const { return m_name; }

private:
    FileName m_name;
    FILE* m_pFile = nullptr;
    std::vector<char> m_buffer; // the file's buffer while it is open for reading
};

} // namespace QV::GP
