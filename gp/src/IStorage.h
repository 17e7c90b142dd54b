// A byte store with a position, an access mode and a sticky state. Positions and offsets are 64-bit:
// long recordings and mixes pass 2 and 4 GiB.
#pragma once

#include <cstdint>

namespace QV::GP
{

// Every storage keeps these rules:
// - states 1 (ok) and 2 (end reached) allow reading and writing; in any other state read and write
//   return 0 and do nothing;
// - a relative seek is refused unless the state is 1 or 2; seeks from the start or the end are carried
//   out in any state of an open storage, and a successful one clears the error state;
// - a failure never throws: it sets state 3, which stays until a successful absolute seek or a new open.
// Callers read or write a whole record and then test the state once.
class IStorage
{
public:
    enum eAccessMode : int32_t
    {
        eAccessNone = 0,
        eAccessRead = 1,
        eAccessWrite = 2,
        eAccessReadWrite = 3
    };

    enum eSeekMode : int32_t
    {
        eSeekFromStart = 0,
        eSeekFromCurrent = 1,
        eSeekFromEnd = 2
    };

    enum eState : uint32_t
    {
        eStateClosed = 0,
        eStateOk = 1,
        eStateEndReached = 2,
        eStateError = 3
    };

    // Bit 0 of the flags word marks a block-compressed container.
    static constexpr uint32_t kFlagCompressedContainer = 1;

    IStorage() = default;
    IStorage(const IStorage&) = delete;
    IStorage& operator=(const IStorage&) = delete;
    virtual ~IStorage() = default;

    virtual bool isOpen() const { return m_state != eStateClosed; }
    // Both return the number of bytes actually moved.
    virtual uint32_t read(void* buffer, uint32_t count) = 0;
    virtual uint32_t write(const void* buffer, uint32_t count) = 0;
    // -1 when closed.
    virtual int64_t getPos() const = 0;
    virtual void seek(int64_t offset, eSeekMode origin) = 0;

    eAccessMode getAccessMode() const { return m_eAccessMode; }
    uint32_t getState() const { return m_state; }
    uint32_t getFlags() const { return m_flags; }
    // True in states 1 and 2, where reads and writes are allowed.
    bool isUsable() const { return m_state == eStateOk || m_state == eStateEndReached; }
    bool canRead() const { return m_eAccessMode == eAccessRead || m_eAccessMode == eAccessReadWrite; }
    bool canWrite() const { return m_eAccessMode == eAccessWrite || m_eAccessMode == eAccessReadWrite; }

protected:
    void setState(uint32_t state) { m_state = state; }
    void setAccessMode(eAccessMode mode) { m_eAccessMode = mode; }
    void setFlags(uint32_t flags) { m_flags = flags; }
    // Back to mode 0 and state 0.
    void markClosed()
    {
        m_eAccessMode = eAccessNone;
        m_state = eStateClosed;
    }

private:
    eAccessMode m_eAccessMode = eAccessNone;
    uint32_t m_state = eStateClosed;
    uint32_t m_flags = 0;
};

} // namespace QV::GP
