/*
 * Copies one resource into a byte vector and lays a MemoryStorage over it, to which reads, writes
 * and seeks are forwarded. After each of these calls the inner storage's state is copied outward,
 * so callers see its errors on this object. With nothing loaded, transfers give 0 and the position
 * is -1.
 */
#include "gp/src/ResourceStorage.h"

#include "platform/files/ResourceFiles.h"

#include <cstring>

namespace QV::GP
{

ResourceStorage::~ResourceStorage()
{
    deInit();
}

bool ResourceStorage::init(const void* module, unsigned id, const char* type)
{
    deInit();
    if (!type || std::strlen(type) < 4)
        return false;
    // Packs the first four characters with the first one highest, so "abcd" gives 0x61626364;
    // further characters are ignored.
    uint32_t code = 0;
    for (int i = 0; i < 4; ++i)
        code = (code << 8) | static_cast<unsigned char>(type[i]);
    // Identifiers are 16-bit signed: 40000 is looked up as -25536.
    auto resId = static_cast<int16_t>(static_cast<uint16_t>(id));
    if (!plat::loadResource(static_cast<const plat::ResourceModule*>(module), code, resId, m_collData) ||
        m_collData.empty())
    {
        m_collData.clear();
        return false;
    }
    m_pMemory = std::make_unique<MemoryStorage>();
    m_pMemory->init(eAccessRead, m_collData.data(), static_cast<uint32_t>(m_collData.size()));
    setAccessMode(eAccessRead);
    setState(m_pMemory->getState());
    return isUsable();
}

void ResourceStorage::deInit()
{
    // The memory storage was given a pointer into the vector, so it goes first.
    m_pMemory.reset();
    m_collData.clear();
    markClosed();
}

uint32_t ResourceStorage::read(void* buffer, uint32_t count)
{
    if (!m_pMemory)
        return 0;
    uint32_t n = m_pMemory->read(buffer, count);
    setState(m_pMemory->getState());
    return n;
}

uint32_t ResourceStorage::write(const void* buffer, uint32_t count)
{
    if (!m_pMemory)
        return 0;
    uint32_t n = m_pMemory->write(buffer, count);
    setState(m_pMemory->getState());
    return n;
}

int64_t ResourceStorage::getPos() const
{
    return m_pMemory ? m_pMemory->getPos() : -1;
}

void ResourceStorage::seek(int64_t offset, eSeekMode origin)
{
    if (!m_pMemory)
        return;
    m_pMemory->seek(offset, origin);
    setState(m_pMemory->getState());
}

} // namespace QV::GP
