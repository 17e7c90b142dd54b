// The way to write a file that holds user data (collection, playlists, settings, mappings,
// mixes): the new contents go to a hidden file in the same folder and replace the old file
// only at commit, after every write succeeded and the bytes are on the disk. A crash, a full
// disk or a failed write leaves the old file exactly as it was. One thread at a time.
#pragma once

#include "gp/src/FileName.h"
#include "gp/src/IStorage.h"
#include "gp/src/Stream.h"

#include "platform/files/AtomicFile.h"

namespace QV::GP
{

class AtomicFileStorage : public IStorage
{
public:
    AtomicFileStorage() = default;
    ~AtomicFileStorage() override; // discards an uncommitted file

    // Write mode only; the name must be a file name whose folder exists.
    bool open(const FileName& name);
    // Replaces the file and closes the storage. False when any write failed or the file could
    // not be synchronised or renamed; the old file is then untouched.
    bool commit();
    // Closes without replacing anything.
    void close();

    // The new contents are write-only: read returns 0.
    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t write(const void* buffer, uint32_t count) override;
    int64_t getPos() const override;
    void seek(int64_t offset, eSeekMode origin) override;

    const FileName& getName() const { return m_name; }

private:
    FileName m_name;
    plat::AtomicFile m_file;
};

// A stream that owns an atomic file storage.
class AtomicFileStream : public Stream
{
public:
    AtomicFileStream() : Stream(&m_storage) {}
    bool open(const FileName& name) { return m_storage.open(name); }
    bool commit() { return m_storage.commit(); }
    void close() { m_storage.close(); }
    AtomicFileStorage& getStorage() { return m_storage; }

private:
    AtomicFileStorage m_storage;
};

} // namespace QV::GP
