// A storage splitter: reads and writes go to a main storage, and the bytes they actually moved
// are copied to the storages listening to reads or to writes (a tap on a mix file's stream).
#pragma once

#include "gp/src/IStorage.h"

#include <mutex>
#include <vector>

namespace recording
{

class StorageHub : public QV::GP::IStorage
{
public:
    enum EListen : unsigned
    {
        eListenRead = 1,
        eListenWrite = 2,
    };

    // The hub takes the main storage's access mode, and after each read, write and seek its
    // state; false for none. The storages stay the caller's.
    bool init(QV::GP::IStorage* main);

    // flags: eListenRead, eListenWrite or both. Each set holds a storage once.
    void addListener(QV::GP::IStorage* listener, unsigned flags);
    void removeListener(QV::GP::IStorage* listener, unsigned flags);

    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t write(const void* buffer, uint32_t count) override;
    // 0 without a main storage.
    int64_t getPos() const override;
    void seek(int64_t offset, eSeekMode origin) override;

private:
    void copyTo(const std::vector<QV::GP::IStorage*>& listeners, const void* bytes, uint32_t count);

    QV::GP::IStorage* m_pMain = nullptr;
    std::mutex m_lock;
    std::vector<QV::GP::IStorage*> m_readListeners;
    std::vector<QV::GP::IStorage*> m_writeListeners;
};

} // namespace recording
