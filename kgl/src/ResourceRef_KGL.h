// The id of a picture or font that a record names, and what its holder loaded for it. The reference
// loads and releases nothing itself: its holder asks the manager through `load` and `release`, and
// the reference remembers the id it holds a count for, so that every count taken is given back
// exactly once, by the id it was taken with, whatever the id became in between.
#pragma once

#include "gp/src/Stream.h"
#include "kgl/src/RecordIO_KGL.h"

#include <cstdint>

namespace QV::KGL::DETAIL
{

class ResourceRefBase
{
public:
    // Added to every non-zero id read from a reference record; 0 unless set.
    static void setResourceImportOffset(uint32_t offset) { s_uResourceImportOffset = offset; }
    static uint32_t s_uResourceImportOffset;
};

template <class R, class Manager> class ResourceRef : public ResourceRefBase
{
public:
    ResourceRef() = default;
    virtual ~ResourceRef() = default;
    // A copy would hold a count it never took.
    ResourceRef(const ResourceRef&) = delete;
    ResourceRef& operator=(const ResourceRef&) = delete;

    // The record: U32 reference version (not interpreted), U32 id. The loaded resource stays.
    bool read(QV::GP::Stream& stream)
    {
        stream.readU32();
        uint32_t id = stream.readU32();
        if (id != 0 && s_uResourceImportOffset != 0)
            id += s_uResourceImportOffset;
        m_uID = id;
        return isStreamGood(stream);
    }
    bool write(QV::GP::Stream& stream) const
    {
        stream.writeU32(1);
        stream.writeU32(m_uID);
        return isStreamGood(stream);
    }

    uint32_t getID() const { return m_uID; }
    // Changes the id only; a held count stays with the id it was taken for.
    void setID(uint32_t id) { m_uID = id; }
    R* get() const { return m_pResource; }
    bool isLoaded() const { return m_pResource != nullptr; }
    // Whether a count is held (also when the manager could not create the resource).
    bool isHeld() const { return m_bHeld; }
    uint32_t getHeldID() const { return m_uHeldID; }

    // Takes a count for the current id when none is held; the result may be null.
    R* load(Manager& manager, bool flag)
    {
        if (!m_bHeld && m_uID != 0)
        {
            m_pResource = manager.allocResource(m_uID, flag);
            m_uHeldID = m_uID;
            m_bHeld = true;
        }
        return m_pResource;
    }
    // Gives back the held count, by the id it was taken for.
    void release(Manager& manager)
    {
        if (m_bHeld)
            manager.releaseResource(m_uHeldID);
        m_bHeld = false;
        m_uHeldID = 0;
        m_pResource = nullptr;
    }
    // Shows a resource that belongs to someone else; a held count stays held until `release`.
    void setExternal(R* resource) { m_pResource = resource; }

private:
    uint32_t m_uID = 0;
    R* m_pResource = nullptr;
    uint32_t m_uHeldID = 0;
    bool m_bHeld = false;
};

} // namespace QV::KGL::DETAIL
