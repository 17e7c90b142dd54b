// The resource container file: a header ("#QV#RsrcContnr#", byte-order marker, version 1), then
// entries of type, id, size and data back to back up to the end of the file. Read by mapping the
// whole file: entries are used where they lie, so mapResources hands the mapping to the resource
// map, which keeps it as long as it holds the entries. Written through a file stream. One thread
// at a time.
#pragma once

#include "gp/src/FileStream.h"

#include <cstdint>
#include <memory>

namespace QV::GP
{
class FileName;
class Stream;
} // namespace QV::GP

namespace QV::UIA
{

class ResourceMap;

extern const char* const s_arrMagic;

class ResourceContainer
{
public:
    enum eState : int32_t
    {
        eClosed = 0,
        eRead = 1,
        eWrite = 2,
        eAppend = 3
    };

    ResourceContainer() = default;
    ~ResourceContainer();
    ResourceContainer(const ResourceContainer&) = delete;
    ResourceContainer& operator=(const ResourceContainer&) = delete;

    // The folder of the application's resources, where containers named "<name>.vrc" lie.
    static std::string getResourceFolder();

    bool openRead(const char* name);
    bool openRead(const QV::GP::FileName& name);
    bool mapResources(ResourceMap& map);
    bool getResource(uint32_t type, uint32_t id, const void*& data, uint32_t& size, bool& found);

    bool openWrite(const QV::GP::FileName& fileName, bool append);
    bool addResource(uint32_t type, uint32_t id, const QV::GP::FileName& fileName);
    void addResource(uint32_t type, uint32_t id, const void* data, unsigned long size);
    bool writeHeader(QV::GP::Stream& stream);
    bool readHeader(QV::GP::Stream& stream, uint32_t& version);
    void close();

    eState getState() const { return m_eState; }

private:
    bool streamUsable();
    void unmap();

    eState m_eState = eClosed;
    uint32_t m_openFlag = 0;
    QV::GP::FileStream m_stream;
    const uint8_t* m_pMapping = nullptr;
    uint32_t m_mappingSize = 0;
    std::unique_ptr<uint8_t[]> m_copyBuffer;
    uint32_t m_copyCapacity = 0;
};

} // namespace QV::UIA
