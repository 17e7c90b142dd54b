// The block-compressed container: a main header naming the document, then blocks each holding a
// piece of the byte stream, deflated or stored as is.
#pragma once

#include "gp/src/Endian.h"
#include "gp/src/FourCharCode.h"
#include "gp/src/IStorage.h"
#include "gp/src/RangeLimitingStorage.h"

#include <cstdint>
#include <memory>

namespace QV::GP
{

class ZLibStorage;

// File format (every 32-bit field little-endian when written; big-endian files are read too):
//   main header, 60 bytes: '-qv-', version 2, "#QV#CS#Document#", name (32 bytes, zero padded),
//   document version;
//   blocks until the end: 'data', version 2, chunk type, method ('zlib' or 'none'), stored size,
//   raw size, then the stored bytes (a complete zlib stream for 'zlib').
// Old containers (version 1) have no main header and blocks beginning with '-QV-'.
// To its user the container is a storage whose positions count uncompressed bytes. Seeks go
// forwards inside a block by decompressing; anything else starts again from the container's start.
class CompressedStorage : public IStorage
{
public:
    enum eCompressionMethod : uint32_t
    {
        eMethodZLib = fourCC("zlib"),
        eMethodNone = fourCC("none")
    };

    static constexpr uint32_t kMainMagic = fourCC("-qv-");
    static constexpr uint32_t kBlockMagic = fourCC("data");
    static constexpr uint32_t kOldMagic = fourCC("-QV-");
    static constexpr uint32_t kDefaultChunkType = fourCC("gnrc");
    static constexpr uint32_t kNameSize = 32;
    static const char s_arrMagic[16];

    struct HeaderCommon
    {
        uint32_t magic = 0;
        uint32_t version = 0;
    };

    struct CompleteMainHeader
    {
        HeaderCommon common;
        char kind[16] = {};
        char name[kNameSize] = {};
        uint32_t documentVersion = 0;
    };

    struct DataHeaderV2
    {
        uint32_t chunkType = 0;
        uint32_t method = 0;
        uint32_t storedSize = 0;
        uint32_t rawSize = 0;
    };

    CompressedStorage();
    ~CompressedStorage() override;

    // The container begins at the underlying storage's position now. Writing: nothing reaches the
    // underlying storage before the first write. The name is cut to 32 bytes.
    bool init(IStorage* underlying, const char* documentName, uint32_t documentVersion, bool ownsUnderlying);
    // Finishes an open block (writing its header), so it must run before the underlying storage closes.
    void deInit();

    uint32_t write(const void* buffer, uint32_t count) override;
    // A read that ends short (the data or a header ran out, or a block was damaged) sets state 3.
    uint32_t read(void* buffer, uint32_t count) override;
    int64_t getPos() const override;
    // Seeks from the end are not possible and change nothing.
    void seek(int64_t offset, eSeekMode origin) override;

    // Returns the method in force afterwards; a different one finishes the open block first.
    eCompressionMethod setCompressionMethod(eCompressionMethod method);
    eCompressionMethod getCompressionMethod() const { return m_eMethod; }
    void setWriteBlockChunkType(uint32_t chunkType);
    bool resetWriteBlockChunkTypeToDefault();

    // 1 readable, 0 old format, -1 not a container of this kind or unreadable, -2 unsupported
    // container version, -3 another document, -4 a newer document version than expected.
    int checkReadVersions(uint32_t& documentVersion);
    // The chunk type of the current block (reading the next header when none is current), or 'none'.
    uint32_t getReadBlockMagic();
    uint32_t getReadBlockSize();
    void skipReadBlock();
    bool readFromCurrentBlock(void* buffer, uint32_t count);
    Endian::eByteOrder getByteOrder();
    IStorage* getUnderlyingStorage() const { return m_pUnderlying; }

private:
    bool beginBlock();
    bool finishBlock();
    bool attachCompressionStorage(uint32_t storedSize);
    void detachCompressionStorage();
    bool readCommonHeader(HeaderCommon& common);
    bool readMainHeader();
    bool readHeader();
    bool readUnderlying(void* buffer, uint32_t count);
    void resetFields();

    RangeLimitingStorage m_range;
    std::unique_ptr<ZLibStorage> m_pZLib;
    IStorage* m_pUnderlying = nullptr;
    IStorage* m_pLayer = nullptr;
    bool m_bOwnsUnderlying = false;
    bool m_bBlockOpen = false;
    uint32_t m_headerPos = 0;
    uint32_t m_headerSize = 0;
    uint32_t m_blockStart = 0;
    DataHeaderV2 m_blockHeader;
    eCompressionMethod m_eMethod = eMethodNone;
    int32_t m_writtenInBlock = 0;
    bool m_bBlockCurrent = false;
    bool m_bMainHeaderDone = false;
    uint32_t m_position = 0;
    uint32_t m_chunkType = kDefaultChunkType;
    CompleteMainHeader m_mainHeader;
    Endian::eByteOrder m_eByteOrder = Endian::eLittleEndian;
    char m_expectedName[kNameSize] = {};
    uint32_t m_expectedVersion = 0;
    // Where the container begins in the underlying storage: it may follow other data there.
    uint32_t m_containerStart = 0;
};

} // namespace QV::GP
