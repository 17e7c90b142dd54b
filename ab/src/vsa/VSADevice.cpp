/*
 * Answers property calls by looking the name up in one of three tables that derived classes fill,
 * and passes change notices to the host's registered procedure. A null name is treated like an
 * unknown one.
 */
#include "ab/src/vsa/VSADevice.h"

namespace QV::AB
{

VSADevice::VSADevice(long kind) : m_kind(kind) {}

long VSADevice::getPropertyInfo(const char* name, long* size, long* settable)
{
    const auto it = name != nullptr ? m_infoTable.find(name) : m_infoTable.end();
    return it == m_infoTable.end() ? kVSAUnknownProperty : it->second(size, settable);
}

long VSADevice::setProperty(const char* name, void* value, long size)
{
    const auto it = name != nullptr ? m_setTable.find(name) : m_setTable.end();
    return it == m_setTable.end() ? kVSAUnknownProperty : it->second(value, size);
}

long VSADevice::getProperty(const char* name, void* value, long* size)
{
    const auto it = name != nullptr ? m_getTable.find(name) : m_getTable.end();
    return it == m_getTable.end() ? kVSAUnknownProperty : it->second(value, size);
}

// Does nothing without a table, an entry or a procedure. The procedure runs on the calling thread,
// before this returns.
void VSADevice::notify(const char* name) const
{
    if (m_notifyTable == nullptr)
        return;
    const auto it = m_notifyTable->find(name);
    if (it != m_notifyTable->end() && it->second.proc != nullptr)
        it->second.proc(name, m_id, it->second.user1, it->second.user2);
}

} // namespace QV::AB
