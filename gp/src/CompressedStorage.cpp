/*
 * Turns a stream of writes into a main header followed by blocks, and reads such blocks back as
 * one continuous stream. write opens a block through beginBlock and passes data to m_pLayer, which
 * is either the zlib layer over m_range or m_range itself; finishBlock closes the layer and fills
 * in the block's header. Reading goes through readHeader and attachCompressionStorage, with
 * m_bBlockCurrent marking a loaded block and m_bBlockOpen one being written. m_position counts raw
 * bytes, whereas m_headerPos and m_containerStart are positions in the underlying storage. init
 * must succeed before use, and deInit ends the last block.
 */
#include "gp/src/CompressedStorage.h"

#include "gp/src/ZLibStorage.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace QV::GP
{

const char CompressedStorage::s_arrMagic[16] = {'#', 'Q', 'V', '#', 'C', 'S', '#', 'D',
                                                'o', 'c', 'u', 'm', 'e', 'n', 't', '#'};

namespace
{

constexpr uint32_t kMainHeaderSize = 60;
constexpr uint32_t kBlockHeaderSize = 24;
constexpr uint32_t kOldBlockHeaderSize = 20;

// Written byte by byte, so the file is little-endian on any host: 0x01020304 becomes 04 03 02 01.
void put32(unsigned char* at, uint32_t value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
    at[2] = static_cast<unsigned char>(value >> 16);
    at[3] = static_cast<unsigned char>(value >> 24);
}

uint32_t get32(const unsigned char* at)
{
    return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
           (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
}

// Header words as read, little-endian first; a big-endian file shows them byte-reversed.
uint32_t fromOrder(uint32_t littleEndianValue, Endian::eByteOrder order)
{
    return order == Endian::eBigEndian ? Endian::swap32(littleEndianValue) : littleEndianValue;
}

} // namespace

CompressedStorage::CompressedStorage()
{
    setFlags(kFlagCompressedContainer);
}

CompressedStorage::~CompressedStorage()
{
    deInit();
}

// Only sets fields: it neither deletes the underlying storage nor touches m_range and m_pZLib, so
// detachCompressionStorage and any delete must come first, as in deInit.
void CompressedStorage::resetFields()
{
    m_pUnderlying = nullptr;
    m_pLayer = nullptr;
    m_bOwnsUnderlying = false;
    m_bBlockOpen = false;
    m_headerPos = 0;
    m_headerSize = 0;
    m_blockStart = 0;
    m_blockHeader = DataHeaderV2();
    m_eMethod = eMethodNone;
    m_writtenInBlock = 0;
    m_bBlockCurrent = false;
    m_bMainHeaderDone = false;
    m_position = 0;
    m_chunkType = kDefaultChunkType;
    m_mainHeader = CompleteMainHeader();
    m_eByteOrder = Endian::eLittleEndian;
    std::memset(m_expectedName, 0, sizeof m_expectedName);
    m_expectedVersion = 0;
    m_containerStart = 0;
}

bool CompressedStorage::init(IStorage* underlying, const char* documentName, uint32_t documentVersion,
                             bool ownsUnderlying)
{
    deInit();
    if (underlying == nullptr)
        return false;
    m_pUnderlying = underlying;
    m_bOwnsUnderlying = ownsUnderlying;
    m_mainHeader.common.magic = kMainMagic;
    m_mainHeader.common.version = 2;
    std::memcpy(m_mainHeader.kind, s_arrMagic, sizeof s_arrMagic);
    // The name field is all zeros after deInit, so a shorter name ends up zero padded and a null
    // one leaves it blank. A name of 32 bytes or more has no terminator, so names must be compared
    // over the whole field, not as C strings.
    if (documentName != nullptr)
        std::memcpy(m_mainHeader.name, documentName, strnlen(documentName, kNameSize));
    m_mainHeader.documentVersion = documentVersion;
    // Kept apart from m_mainHeader, because readMainHeader overwrites that with what the file
    // says.
    std::memcpy(m_expectedName, m_mainHeader.name, kNameSize);
    m_expectedVersion = documentVersion;
    m_eMethod = eMethodZLib;
    m_position = 0;
    m_containerStart = static_cast<uint32_t>(std::max<int64_t>(underlying->getPos(), 0));
    setAccessMode(underlying->getAccessMode());
    setState(underlying->getState());
    return true;
}

void CompressedStorage::deInit()
{
    if (m_pUnderlying != nullptr)
    {
        // Finishing the block still writes to the underlying storage, so it comes before the
        // delete.
        finishBlock();
        detachCompressionStorage();
        if (m_bOwnsUnderlying)
            delete m_pUnderlying;
    }
    resetFields();
    markClosed();
}

bool CompressedStorage::beginBlock()
{
    if (m_bBlockOpen)
        return true;
    // The flag is also set once readHeader has met a main header, so the container does not get a
    // second one.
    if (!m_bMainHeaderDone)
    {
        unsigned char header[kMainHeaderSize] = {};
        put32(header, m_mainHeader.common.magic);
        put32(header + 4, m_mainHeader.common.version);
        std::memcpy(header + 8, m_mainHeader.kind, 16);
        std::memcpy(header + 24, m_mainHeader.name, kNameSize);
        put32(header + 56, m_mainHeader.documentVersion);
        if (m_pUnderlying->write(header, kMainHeaderSize) != kMainHeaderSize)
            return false;
        m_bMainHeaderDone = true;
    }
    int headerPos = m_pUnderlying->getPos();
    if (headerPos < 0)
        return false;
    m_headerPos = static_cast<uint32_t>(headerPos);
    m_blockStart = m_position;
    // A placeholder: the real header is written when the block is finished and its sizes are known.
    const unsigned char placeholder[kBlockHeaderSize] = {};
    if (m_pUnderlying->write(placeholder, kBlockHeaderSize) != kBlockHeaderSize)
        return false;
    if (!attachCompressionStorage(0))
        return false;
    m_bBlockOpen = true;
    m_writtenInBlock = 0;
    return true;
}

bool CompressedStorage::finishBlock()
{
    if (!m_bBlockOpen)
        return true;
    m_bBlockOpen = false;
    // Deleting the zlib layer finishes its stream, the last bytes of the block's data.
    detachCompressionStorage();
    bool ok = m_pUnderlying->isUsable();
    int64_t end = m_pUnderlying->getPos();
    ok = ok && end >= static_cast<int64_t>(m_headerPos) + kBlockHeaderSize;
    if (ok)
    {
        unsigned char header[kBlockHeaderSize];
        put32(header, kBlockMagic);
        put32(header + 4, 2);
        put32(header + 8, m_chunkType);
        put32(header + 12, m_eMethod);
        // Everything between the header and the end is stored data: a header at 60 and an end at
        // 184 give 184 - 60 - 24 = 100.
        put32(header + 16, static_cast<uint32_t>(end - m_headerPos - kBlockHeaderSize));
        put32(header + 20, static_cast<uint32_t>(m_writtenInBlock));
        m_pUnderlying->seek(static_cast<int>(m_headerPos), eSeekFromStart);
        ok = m_pUnderlying->isUsable() && m_pUnderlying->write(header, kBlockHeaderSize) == kBlockHeaderSize;
        // Goes back to the end even if the header write failed, so that a following block lands
        // after this one and not over its data.
        m_pUnderlying->seek(static_cast<int>(end), eSeekFromStart);
        ok = ok && m_pUnderlying->isUsable();
    }
    if (!ok)
        setState(eStateError);
    return ok;
}

// Puts the layer that turns stored bytes into raw ones, or the reverse, at the underlying
// storage's current position, so the block header must already be read or reserved. storedSize is
// 0 when writing, as the size is not known until finishBlock. With method 'none' the range itself
// is the layer.
bool CompressedStorage::attachCompressionStorage(uint32_t storedSize)
{
    detachCompressionStorage();
    int position = m_pUnderlying->getPos();
    if (position < 0 || !m_range.init(static_cast<uint32_t>(position), storedSize, m_pUnderlying, false))
        return false;
    if (m_eMethod == eMethodNone)
    {
        m_pLayer = &m_range;
        return true;
    }
    m_pZLib = std::make_unique<ZLibStorage>();
    if (!m_pZLib->init(&m_range))
    {
        m_pZLib.reset();
        m_range.deInit();
        return false;
    }
    m_pLayer = m_pZLib.get();
    return true;
}

void CompressedStorage::detachCompressionStorage()
{
    // The zlib layer works through m_range and finishes its stream when deleted, so it must go
    // before the range is closed.
    m_pZLib.reset();
    m_range.deInit();
    m_pLayer = nullptr;
}

bool CompressedStorage::readUnderlying(void* buffer, uint32_t count)
{
    return m_pUnderlying->read(buffer, count) == count && m_pUnderlying->isUsable();
}

// Recognises the magic in either byte order and sets m_eByteOrder from it, which the rest of the
// header is then decoded with. An unknown magic leaves m_eByteOrder as it was.
bool CompressedStorage::readCommonHeader(HeaderCommon& common)
{
    unsigned char bytes[8];
    if (!readUnderlying(bytes, 8))
        return false;
    const uint32_t magic = get32(bytes);
    Endian::eByteOrder order;
    if (magic == kOldMagic || magic == Endian::swap32(kOldMagic))
    {
        order = magic == kOldMagic ? Endian::eLittleEndian : Endian::eBigEndian;
        common.magic = kOldMagic;
        common.version = bytes[4]; // one byte, then three ignored
    }
    else if (magic == kMainMagic || magic == kBlockMagic || magic == Endian::swap32(kMainMagic) ||
             magic == Endian::swap32(kBlockMagic))
    {
        order = (magic == kMainMagic || magic == kBlockMagic) ? Endian::eLittleEndian : Endian::eBigEndian;
        common.magic = fromOrder(magic, order);
        const uint32_t version = get32(bytes + 4);
        // A word that reads 1 as little-endian counts as version 1 in either order. Otherwise it
        // is converted: a big-endian 2 reads as 0x02000000 and swaps to 2.
        common.version = version == 1 ? 1 : fromOrder(version, order);
    }
    else
        return false;
    m_eByteOrder = order;
    return true;
}

bool CompressedStorage::readMainHeader()
{
    unsigned char bytes[kMainHeaderSize - 8];
    if (!readUnderlying(bytes, sizeof bytes))
        return false;
    std::memcpy(m_mainHeader.kind, bytes, 16);
    std::memcpy(m_mainHeader.name, bytes + 16, kNameSize);
    m_mainHeader.documentVersion = fromOrder(get32(bytes + 48), m_eByteOrder);
    return true;
}

// Loads the block header at the underlying storage's position, reading the main header on the way
// if it stands there. On success the underlying storage is at the block's stored bytes, ready for
// attachCompressionStorage, and m_eMethod has become the block's method. On failure
// m_bBlockCurrent is unchanged, but m_headerPos and m_blockStart may have moved.
bool CompressedStorage::readHeader()
{
    m_blockStart = m_position;
    int headerPos = m_pUnderlying->getPos();
    if (headerPos < 0)
        return false;
    m_headerPos = static_cast<uint32_t>(headerPos);
    HeaderCommon common;
    if (!readCommonHeader(common))
        return false;
    if (common.magic == kMainMagic)
    {
        // Only the container's first header may be its main header.
        if (m_headerPos != m_containerStart)
            return false;
        m_mainHeader.common = common;
        if (!readMainHeader())
            return false;
        m_bMainHeaderDone = true;
        // The block's own header starts after the main one, at 60 for a container at 0; seek and
        // skipReadBlock work out the block's end from here.
        m_headerPos = static_cast<uint32_t>(m_pUnderlying->getPos());
        if (!readCommonHeader(common) || common.magic == kMainMagic)
            return false;
    }
    DataHeaderV2 header;
    if (common.version == 1)
    {
        unsigned char bytes[12];
        if (!readUnderlying(bytes, sizeof bytes))
            return false;
        // Old blocks give the method as one byte, 0 for stored and 1 for zlib. With the 8 common
        // bytes these 12 make the 20 of kOldBlockHeaderSize.
        if (bytes[0] > 1)
            return false;
        header.method = bytes[0] == 0 ? eMethodNone : eMethodZLib;
        header.chunkType = kDefaultChunkType;
        header.storedSize = fromOrder(get32(bytes + 4), m_eByteOrder);
        header.rawSize = fromOrder(get32(bytes + 8), m_eByteOrder);
        m_headerSize = kOldBlockHeaderSize;
    }
    else if (common.version == 2)
    {
        unsigned char bytes[16];
        if (!readUnderlying(bytes, sizeof bytes))
            return false;
        header.chunkType = fromOrder(get32(bytes), m_eByteOrder);
        header.method = fromOrder(get32(bytes + 4), m_eByteOrder);
        header.storedSize = fromOrder(get32(bytes + 8), m_eByteOrder);
        header.rawSize = fromOrder(get32(bytes + 12), m_eByteOrder);
        if (header.method != eMethodNone && header.method != eMethodZLib)
            return false;
        m_headerSize = kBlockHeaderSize;
    }
    else
        return false;
    // Stored bytes are the raw bytes: any other size is a damaged header.
    if (header.method == eMethodNone && header.storedSize != header.rawSize)
        return false;
    m_blockHeader = header;
    m_eMethod = static_cast<eCompressionMethod>(header.method);
    m_bBlockCurrent = true;
    return true;
}

uint32_t CompressedStorage::write(const void* buffer, uint32_t count)
{
    if (!isUsable())
        return 0;
    if (!beginBlock())
    {
        setState(eStateError);
        return 0;
    }
    // A write of nothing only begins the block (a zlib layer would take it as its finishing call).
    if (count == 0)
        return 0;
    uint32_t written = m_pLayer->write(buffer, count);
    // Counted even when the write falls short, so that m_position and the raw size in the header
    // match what the layer accepted.
    m_writtenInBlock += static_cast<int32_t>(written);
    m_position += written;
    if (written != count)
        setState(eStateError);
    return written;
}

uint32_t CompressedStorage::read(void* buffer, uint32_t count)
{
    if (!isUsable())
        return 0;
    if (m_bBlockOpen && !finishBlock())
    {
        setState(eStateError);
        return 0;
    }
    if (count == 0)
        return 0;
    unsigned char* out = static_cast<unsigned char*>(buffer);
    uint32_t delivered = 0;
    // Each pass serves one block. With 30 bytes left in the block and count 50, the first pass
    // reads 30 and closes the block, the second loads the next header and reads 20.
    while (delivered < count)
    {
        if (!m_bBlockCurrent)
        {
            if (!readHeader())
                break;
            if (!attachCompressionStorage(m_blockHeader.storedSize))
            {
                m_bBlockCurrent = false;
                break;
            }
        }
        const uint32_t remaining = m_blockStart + m_blockHeader.rawSize - m_position;
        const uint32_t wanted = std::min(remaining, count - delivered);
        const uint32_t got = wanted > 0 ? m_pLayer->read(out + delivered, wanted) : 0;
        m_position += got;
        delivered += got;
        // Also true for an empty block, where both are 0, so the loop moves on to the next header.
        if (got == remaining)
        {
            detachCompressionStorage();
            m_bBlockCurrent = false;
        }
        if (got < wanted)
            break;
    }
    // Callers read a record and test the state, so running out of data must show there.
    if (delivered < count)
        setState(eStateError);
    return delivered;
}

int64_t CompressedStorage::getPos() const
{
    return isOpen() ? static_cast<int>(m_position) : -1;
}

void CompressedStorage::seek(int64_t offset, eSeekMode origin)
{
    if (!isOpen() || m_pUnderlying == nullptr)
        return;
    if (origin == eSeekFromCurrent && !isUsable())
        return;
    if (origin == eSeekFromEnd)
        return;
    if (m_bBlockOpen && !finishBlock())
    {
        setState(eStateError);
        return;
    }
    int64_t target = origin == eSeekFromStart     ? offset
                     : origin == eSeekFromCurrent ? static_cast<int64_t>(m_position) + offset
                                                  : m_position;
    if (target < 0 || target > INT_MAX)
    {
        setState(eStateError);
        return;
    }
    if (isUsable())
    {
        if (target == m_position)
            return;
        // Only forwards, and strictly inside the block: a target equal to the block's end belongs
        // to the next block and takes the long way below.
        if (m_bBlockCurrent && target > m_position &&
            target < static_cast<int64_t>(m_blockStart) + m_blockHeader.rawSize)
        {
            m_pLayer->seek(static_cast<int>(target - m_position), eSeekFromCurrent);
            if (!m_pLayer->isUsable())
            {
                setState(eStateError);
                return;
            }
            m_position = static_cast<uint32_t>(target);
            setState(eStateOk);
            return;
        }
    }
    // Start again from the first header: from the container's own start, which need not be the
    // start of the underlying storage.
    detachCompressionStorage();
    m_bBlockCurrent = false;
    m_position = 0;
    m_pUnderlying->seek(static_cast<int>(m_containerStart), eSeekFromStart);
    if (!m_pUnderlying->isUsable())
    {
        setState(eStateError);
        return;
    }
    // Walks the headers without decompressing the blocks it passes. With raw sizes 100 and 50 and
    // target 120, the first block ends at 100 and is skipped; the second covers 100 to 149, and
    // its layer is moved to 20. Target 150 skips both, and with no header left readHeader fails
    // while m_position equals the target.
    for (;;)
    {
        if (!readHeader())
        {
            // Landing exactly after the last block is the end of the data, not an error.
            setState(m_position == target ? eStateEndReached : eStateError);
            return;
        }
        const int64_t blockEnd = static_cast<int64_t>(m_blockStart) + m_blockHeader.rawSize;
        if (blockEnd <= target)
        {
            const int64_t next = static_cast<int64_t>(m_headerPos) + m_headerSize + m_blockHeader.storedSize;
            m_bBlockCurrent = false;
            if (next > INT_MAX)
            {
                setState(eStateError);
                return;
            }
            m_pUnderlying->seek(static_cast<int>(next), eSeekFromStart);
            // readHeader takes m_blockStart from m_position, so this must be set before the next
            // pass.
            m_position = static_cast<uint32_t>(blockEnd);
            if (!m_pUnderlying->isUsable())
            {
                setState(eStateError);
                return;
            }
            continue;
        }
        if (!attachCompressionStorage(m_blockHeader.storedSize))
        {
            m_bBlockCurrent = false;
            setState(eStateError);
            return;
        }
        m_pLayer->seek(static_cast<int>(target - m_blockStart), eSeekFromStart);
        if (!m_pLayer->isUsable())
        {
            setState(eStateError);
            return;
        }
        m_position = static_cast<uint32_t>(target);
        setState(eStateOk);
        return;
    }
}

CompressedStorage::eCompressionMethod CompressedStorage::setCompressionMethod(eCompressionMethod method)
{
    if (method == m_eMethod)
        return m_eMethod;
    // finishBlock records m_eMethod in the block's header, so the method may change only
    // afterwards; if finishing fails, the old one stays.
    if (!finishBlock())
    {
        setState(eStateError);
        return m_eMethod;
    }
    m_eMethod = method;
    return m_eMethod;
}

void CompressedStorage::setWriteBlockChunkType(uint32_t chunkType)
{
    // The open block keeps the old chunk type, since finishBlock writes m_chunkType into its
    // header.
    finishBlock();
    m_chunkType = chunkType;
}

bool CompressedStorage::resetWriteBlockChunkTypeToDefault()
{
    bool finished = finishBlock();
    m_chunkType = kDefaultChunkType;
    return finished;
}

// Loads the first header if none has been read and leaves that block attached, so a following read
// continues with it. documentVersion is filled in before the name and version are judged, so it is
// also set for -3 and -4. With 5 expected, a document of version 3 passes and one of version 6
// gives -4.
int CompressedStorage::checkReadVersions(uint32_t& documentVersion)
{
    documentVersion = 0;
    if (!isOpen())
        return -1;
    if (!m_bMainHeaderDone && !m_bBlockCurrent)
    {
        if (!readHeader())
            return -1;
        if (!attachCompressionStorage(m_blockHeader.storedSize))
        {
            m_bBlockCurrent = false;
            setState(eStateError);
        }
    }
    if (m_mainHeader.common.version == 1)
        return 0;
    if (std::memcmp(m_mainHeader.kind, s_arrMagic, sizeof s_arrMagic) != 0)
        return -1;
    if (m_mainHeader.common.version != 2)
        return -2;
    documentVersion = m_mainHeader.documentVersion;
    if (std::memcmp(m_mainHeader.name, m_expectedName, kNameSize) != 0)
        return -3;
    if (documentVersion > m_expectedVersion)
        return -4;
    return 1;
}

// Looks ahead without using up data: the loaded block stays current for the next read, and
// repeated calls return the same type without reading another header.
uint32_t CompressedStorage::getReadBlockMagic()
{
    if (isOpen() && !m_bBlockCurrent && m_pUnderlying->canRead() && getState() == eStateOk)
    {
        if (!readHeader())
            return eMethodNone;
        if (!attachCompressionStorage(m_blockHeader.storedSize))
        {
            m_bBlockCurrent = false;
            return eMethodNone;
        }
    }
    return m_bBlockCurrent ? m_blockHeader.chunkType : static_cast<uint32_t>(eMethodNone);
}

uint32_t CompressedStorage::getReadBlockSize()
{
    getReadBlockMagic();
    return m_bBlockCurrent ? m_blockHeader.rawSize : 0;
}

void CompressedStorage::skipReadBlock()
{
    if (m_pUnderlying == nullptr || !m_pUnderlying->canRead())
        return;
    if (!m_bBlockCurrent && !readHeader())
        return;
    // Worked out from the header, so it is the block's end however much of the block has been
    // read.
    const int64_t next = static_cast<int64_t>(m_headerPos) + m_headerSize + m_blockHeader.storedSize;
    detachCompressionStorage();
    m_bBlockCurrent = false;
    if (next > INT_MAX)
    {
        setState(eStateError);
        return;
    }
    m_pUnderlying->seek(static_cast<int>(next), eSeekFromStart);
}

// Stops at the block's end, unlike read, and does not set the state itself. A count above what is
// left delivers the rest, ends the block and returns false.
bool CompressedStorage::readFromCurrentBlock(void* buffer, uint32_t count)
{
    if (!m_bBlockCurrent || m_pLayer == nullptr)
        return false;
    const uint32_t remaining = m_blockStart + m_blockHeader.rawSize - m_position;
    const uint32_t wanted = std::min(remaining, count);
    const uint32_t got = wanted > 0 ? m_pLayer->read(buffer, wanted) : 0;
    m_position += got;
    if (got == remaining)
    {
        detachCompressionStorage();
        m_bBlockCurrent = false;
    }
    return got == count;
}

Endian::eByteOrder CompressedStorage::getByteOrder()
{
    // Fetches the header only in read mode; otherwise the answer is the order readCommonHeader
    // last found, or little-endian after init.
    if (isOpen() && getAccessMode() == eAccessRead && !m_bMainHeaderDone && !m_bBlockCurrent)
    {
        if (!readHeader() || !attachCompressionStorage(m_blockHeader.storedSize))
        {
            m_bBlockCurrent = false;
            setState(eStateError);
        }
    }
    return m_eByteOrder;
}

} // namespace QV::GP
