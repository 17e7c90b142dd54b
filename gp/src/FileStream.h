// A byte-order stream that owns the file storage it reads and writes.
#pragma once

#include "gp/src/FileStorage.h"
#include "gp/src/Stream.h"

namespace QV::GP
{

class FileStream : public Stream
{
public:
    FileStream() : Stream(&m_storage) {}
    ~FileStream() override = default;

    bool open(const FileName& name, IStorage::eAccessMode mode) { return m_storage.open(name, mode); }
    int flush() { return m_storage.flush(); }
    void close() { m_storage.close(); }
    FileStorage& getFileStorage() { return m_storage; }

private:
    FileStorage m_storage;
};

} // namespace QV::GP
