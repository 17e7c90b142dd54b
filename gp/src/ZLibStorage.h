// Deflates what is written into the storage below and inflates what is read from it.
#pragma once

#include "gp/src/EmulatedSeekingStorage.h"

#include <cstdint>
#include <memory>

namespace QV::GP
{

// One storage is used either for reading or for writing; both zlib streams exist from init on.
// Written data is one standard zlib stream (level 9, default window), finished by write(nullptr, 0),
// by a seek or by deInit. Positions count uncompressed bytes.
class ZLibStorage : public EmulatedSeekingStorage
{
public:
    static constexpr uint32_t kBufferSize = 32768;

    struct ZStreamState;

    ZLibStorage();
    ~ZLibStorage() override;

    // The compressed data starts at the position the storage below has now; it must stay valid
    // until deInit, which writes the end of an unfinished stream into it.
    bool init(IStorage* below);
    void deInit();

    // A read that asks for more than the stream holds stops at its end: the bytes produced are
    // returned and the state becomes 3 (2 when the request ended exactly at the end).
    uint32_t read(void* buffer, uint32_t count) override;
    uint32_t write(const void* buffer, uint32_t count) override;
    int64_t getPos() const override;
    void seek(int64_t offset, eSeekMode origin) override;
    void rewind() override;

    static bool initZStream(ZStreamState& state, bool deflate);
    static void resetZStream(ZStreamState& state, bool deflate);
    static void disposeZStream(ZStreamState& state, bool deflate);

private:
    std::unique_ptr<ZStreamState> m_pInflater;
    std::unique_ptr<ZStreamState> m_pDeflater;
    IStorage* m_pBelow = nullptr;
    int32_t m_position = 0;
    uint32_t m_start = 0;
    bool m_bUnfinished = false;
    bool m_bInflateEnded = false;
};

} // namespace QV::GP
