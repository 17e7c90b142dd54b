// A stripe store in memory for the tag tests, installed for the life of the object.
#pragma once

#include "collection/StripeManager.h"
#include "collection/TrackID.h"

#include <cstring>
#include <map>
#include <string>

// Holds stripes as byte strings in a public map, so tests can fill, clear and compare them
// directly. The constructor makes the object the StripeManager instance and the destructor sets
// the instance to null, so the lives of two such objects must not overlap.
class MemoryStripes : public StripeManager
{
public:
    MemoryStripes() { StripeManager::setInstance(this); }
    ~MemoryStripes() override { StripeManager::setInstance(nullptr); }

    static std::string key(const TrackID& id) { return std::string(id.getBytes(), TrackID::sc_nSize); }

    bool existsStripeFile(const TrackID& id) override { return m_files.count(key(id)) > 0; }
    bool createStripeData(const TrackID& id, const QV::GP::ResizableArray<char>& data) override
    {
        m_files[key(id)] = std::string(data.getReadBuffer(), data.getSize());
        return true;
    }
    bool getStripeData(const TrackID& id, QV::GP::ResizableArray<char>& data, TrackID*) override
    {
        // Emptied first, so a failed lookup leaves no old bytes behind; a null ID fails even if
        // stored.
        data.lossyResize(0);
        const auto found = m_files.find(key(id));
        if (id.isNull() || found == m_files.end())
            return false;
        data.lossyResize(found->second.size());
        std::memcpy(data.getWriteBuffer(), found->second.data(), found->second.size());
        return true;
    }

    std::map<std::string, std::string> m_files;
};
