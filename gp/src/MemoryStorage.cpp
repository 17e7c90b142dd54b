/*
 * Offers a block of memory as a storage, either a buffer lent by the caller or one that it
 * allocates, grows and frees itself. Writes and area locks that run past the end go through
 * growFor(), which replaces an owned buffer by a larger one according to a fixed step or a factor.
 * The position stays between 0 and the size, and the arithmetic on the remaining room depends on
 * that. When growth is impossible, a write stores what still fits and leaves the error state.
 */
#include "gp/src/MemoryStorage.h"

#include <cstring>
#include <limits>
#include <new>

namespace QV::GP
{

namespace
{

// The float product converted as the growth rule wants: negative to 0, too large to the maximum.
uint32_t toU32Saturated(float value)
{
    // Written as a negation so that NaN ends up here too.
    if (!(value > 0.0f))
        return 0;
    // The bound is 2 to the power 32, which a float holds exactly. Converting a value this large
    // to uint32_t would be undefined.
    if (value >= 4294967296.0f)
        return std::numeric_limits<uint32_t>::max();
    return static_cast<uint32_t>(value);
}

} // namespace

MemoryStorage::~MemoryStorage()
{
    deInit();
}

bool MemoryStorage::init(eAccessMode mode, void* buffer, uint32_t size)
{
    deInit();
    // The buffer stays the caller's: m_bOwnsBuffer is false after deInit(), so it is neither freed
    // nor replaced by a larger one.
    m_pBuffer = static_cast<unsigned char*>(buffer);
    m_size = size;
    setAccessMode(mode);
    setState(eStateOk);
    return true;
}

bool MemoryStorage::init(eAccessMode mode, uint32_t initialSize, uint32_t growStep)
{
    deInit();
    m_growStep = growStep;
    return allocateOwned(mode, initialSize != 0 ? initialSize : growStep);
}

bool MemoryStorage::init(eAccessMode mode, uint32_t initialSize, float growFactor)
{
    deInit();
    // Growth multiplies the current size, so a start from zero could not get anywhere.
    if (initialSize == 0)
        return false;
    m_growFactor = growFactor;
    return allocateOwned(mode, initialSize);
}

bool MemoryStorage::allocateOwned(eAccessMode mode, uint32_t size)
{
    // The empty parentheses zero the new bytes. Size 0 is allowed and leaves a null buffer that
    // growth can replace later.
    unsigned char* buffer = size != 0 ? new (std::nothrow) unsigned char[size]() : nullptr;
    if (size != 0 && buffer == nullptr)
    {
        m_growStep = 0;
        m_growFactor = 0.0f;
        return false;
    }
    m_pBuffer = buffer;
    m_size = size;
    m_bOwnsBuffer = true;
    setAccessMode(mode);
    setState(eStateOk);
    return true;
}

void MemoryStorage::deInit()
{
    if (m_bOwnsBuffer)
        delete[] m_pBuffer;
    m_pBuffer = nullptr;
    m_bOwnsBuffer = false;
    m_bAreaLocked = false;
    m_size = 0;
    m_growStep = 0;
    m_growFactor = 0.0f;
    m_position = 0;
    markClosed();
}

// Makes room for extra bytes at the position and returns how many the caller may use: extra on
// success, otherwise the room left, with the error state set.
uint32_t MemoryStorage::growFor(uint32_t extra, bool callerWritesExtra)
{
    uint64_t needed = static_cast<uint64_t>(m_position) + extra;
    uint32_t roomLeft = m_size - static_cast<uint32_t>(m_position);
    // Moving the buffer would leave the pointer given out by lockArea() dangling, so a locked area
    // blocks growth.
    if (!m_bOwnsBuffer || m_bAreaLocked)
    {
        setState(eStateError);
        return roomLeft;
    }
    uint64_t newSize = m_size;
    if (m_growStep != 0)
    {
        // Rounds up to a multiple of the step: for 2500 bytes and a step of 1000, 3499 / 1000 is
        // 3, which gives 3000. The sum is 64-bit and cannot wrap.
        newSize = (needed + m_growStep - 1) / m_growStep * m_growStep;
    }
    else if (m_growFactor > 0.0f)
    {
        while (newSize < needed)
        {
            // The factor sets what is added, not the new total. From 100 bytes with factor 0.5 and
            // 180 needed, the size goes to 150 and then 225.
            uint32_t step = toU32Saturated(static_cast<float>(newSize) * m_growFactor);
            if (step == 0)
                break; // a factor this small can never reach the size needed
            newSize += step;
        }
    }
    // Positions are signed 32-bit values, so no buffer grows beyond their range.
    if (newSize < needed || newSize > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
    {
        setState(eStateError);
        return roomLeft;
    }
    // Not value-initialised: zeroing bytes that are written over at once costs as much as the copy.
    unsigned char* buffer = new (std::nothrow) unsigned char[newSize];
    if (buffer == nullptr)
    {
        setState(eStateError);
        return roomLeft;
    }
    // Only the bytes before the position are kept: the caller is about to write over the rest.
    if (m_position > 0)
        std::memcpy(buffer, m_pBuffer, static_cast<size_t>(m_position));
    // Zeroing starts after the bytes the caller promises to fill. At position 100 with 50 extra
    // and a new size of 200, bytes 150 to 199 are cleared; without that promise it starts at 100.
    const size_t written = static_cast<size_t>(m_position) + (callerWritesExtra ? extra : 0);
    std::memset(buffer + written, 0, static_cast<size_t>(newSize) - written);
    delete[] m_pBuffer;
    m_pBuffer = buffer;
    m_size = static_cast<uint32_t>(newSize);
    setState(eStateOk);
    return extra;
}

uint32_t MemoryStorage::write(const void* buffer, uint32_t count)
{
    if (!isUsable())
        return 0;
    if (static_cast<uint64_t>(m_position) + count > m_size)
        count = growFor(count, true);
    // An empty storage has a null buffer, which memcpy must not be given even for zero bytes.
    if (count > 0)
        std::memcpy(m_pBuffer + m_position, buffer, count);
    m_position += static_cast<int32_t>(count);
    // Filling the buffer exactly is not an error: the end state still allows the next write, which
    // then grows it. The test of isUsable() keeps an error from growFor() in place.
    if (static_cast<uint32_t>(m_position) >= m_size && isUsable())
        setState(eStateEndReached);
    return count;
}

uint32_t MemoryStorage::read(void* buffer, uint32_t count)
{
    if (!isUsable())
        return 0;
    // A read past the end hands over what is left and sets the error state, so a short record
    // shows up in the state.
    if (static_cast<uint64_t>(m_position) + count > m_size)
    {
        setState(eStateError);
        count = m_size - static_cast<uint32_t>(m_position);
    }
    if (count > 0)
        std::memcpy(buffer, m_pBuffer + m_position, count);
    m_position += static_cast<int32_t>(count);
    if (static_cast<uint32_t>(m_position) == m_size && getState() != eStateError)
        setState(eStateEndReached);
    return count;
}

int64_t MemoryStorage::getPos() const
{
    return isOpen() ? m_position : -1;
}

void MemoryStorage::seek(int64_t offset, eSeekMode origin)
{
    if (!isOpen())
        return;
    int64_t target;
    switch (origin)
    {
    case eSeekFromStart:
        target = offset;
        break;
    case eSeekFromCurrent:
        if (!isUsable())
            return;
        target = static_cast<int64_t>(m_position) + offset;
        break;
    case eSeekFromEnd:
        target = static_cast<int64_t>(m_size) + offset;
        break;
    default:
        target = m_position;
        break;
    }
    // The position just after the last byte is allowed. A refused seek leaves the position as it
    // was.
    if (target < 0 || target > m_size)
    {
        setState(eStateError);
        return;
    }
    m_position = static_cast<int32_t>(target);
    setState(target == m_size ? eStateEndReached : eStateOk);
}

bool MemoryStorage::reserve(uint32_t total)
{
    if (m_size >= total)
        return true;
    if (!m_bOwnsBuffer || m_bAreaLocked)
        return false;
    // Growth keeps the bytes before the position, so grow from the end of the buffer.
    int32_t position = m_position;
    // With the position at the end, growFor() keeps the whole content and needs exactly total
    // bytes.
    m_position = static_cast<int32_t>(m_size);
    uint32_t previousState = getState();
    growFor(total - m_size, false);
    m_position = position;
    bool grown = m_size >= total;
    // growFor() sets the ok state on success, which would hide an earlier end or error state.
    // After a failure its error state remains.
    if (grown)
        setState(previousState);
    return grown;
}

// Gives direct access to count bytes at the position without moving it. Bytes added by growth are
// not cleared within that range, so the caller has to fill them.
unsigned char* MemoryStorage::lockArea(uint32_t count)
{
    if (!isOpen())
        return nullptr;
    if (static_cast<uint64_t>(m_position) + count > m_size && growFor(count, true) < count)
        return nullptr;
    m_bAreaLocked = true;
    return m_pBuffer + m_position;
}

} // namespace QV::GP
