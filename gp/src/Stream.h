// Typed values in a chosen byte order over a storage that the stream does not own.
#pragma once

#include "gp/src/Endian.h"
#include "gp/src/IStorage.h"

#include <cstdint>
#include <string>

namespace QV::GP
{

// Reads never report failure themselves: a short read leaves the storage in state 3 (or 2) and the
// value read is 0. Callers read a record and then test the storage's state once. A stream may have
// no storage: writes then return 0 and reads give 0.
class Stream
{
public:
    explicit Stream(IStorage* storage = nullptr) : m_pStorage(storage) {}
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;
    virtual ~Stream() = default;

    // The old storage is not touched.
    void setStorage(IStorage* storage) { m_pStorage = storage; }
    IStorage* getStorage() const { return m_pStorage; }
    void setByteOrder(Endian::eByteOrder order) { m_eByteOrder = order; }
    Endian::eByteOrder getByteOrder() const { return m_eByteOrder; }

    // Every write returns the byte count the storage accepted for its last piece.
    uint32_t writeU8(unsigned char value);
    uint32_t writeS8(signed char value);
    uint32_t writeBoolean(bool value);
    uint32_t writeU16(uint16_t value);
    uint32_t writeS16(int16_t value);
    uint32_t writeU32(uint32_t value);
    uint32_t writeS32(int32_t value);
    uint32_t writeF32(float value);
    uint32_t writeF64(double value);
    uint32_t writeRaw(const void* buffer, uint32_t count);
    // One length byte, then at most 255 bytes without terminator; null writes the length 0.
    uint32_t writeShortCString(const char* text);
    // A 32-bit length in the stream's order, then the bytes.
    uint32_t writeString(const std::string& text);

    unsigned char readU8();
    signed char readS8();
    bool readBoolean();
    uint16_t readU16();
    int16_t readS16();
    uint32_t readU32();
    int32_t readS32();
    float readF32();
    double readF64();
    uint32_t readRaw(void* buffer, uint32_t count);
    // A zero-terminated copy that the caller frees with delete[].
    char* readShortCString();
    // Empty when the storage could not deliver the whole string.
    std::string readString();

private:
    uint32_t put(const void* bytes, uint32_t count);
    // True when all count bytes came; otherwise the buffer is zeroed.
    bool get(void* bytes, uint32_t count);

    IStorage* m_pStorage;
    Endian::eByteOrder m_eByteOrder = Endian::eLittleEndian;
};

} // namespace QV::GP
