/*
 * Moves text and raw bytes between the toolkit and the platform clipboard. Reads go through
 * readClipBoardData, which picks the conversion by the destination's type, asks for the flavour's
 * size and then fetches that many bytes. Writes all end in putOne, which replaces what the
 * clipboard held. No state is kept here between calls.
 */
#include "uia/src/ClipBoard.h"

#include "platform/clipboard/Clipboard.h"

#include <cstring>
#include <vector>

namespace QV::UIA
{

namespace
{

// Reads one flavour into a destination; false, with the destination untouched, when the clipboard
// lacks the flavour or holds none of its bytes.
template <typename Destination> bool readClipBoardData(int32_t flavor, Destination& destination);

template <> bool readClipBoardData<std::string>(int32_t flavor, std::string& text)
{
    long size = 0;
    if (!plat::Clipboard::flavorSize(static_cast<uint32_t>(flavor), size) || size <= 0)
        return false;
    // From here on a failed read leaves text empty, not untouched.
    text.clear();
    std::vector<char> bytes(static_cast<size_t>(size) + 10);
    if (!plat::Clipboard::readFlavor(static_cast<uint32_t>(flavor), bytes.data(), size))
        return false;
    std::string out;
    out.reserve(static_cast<size_t>(size));
    // The loop is bounded by size, so the spare bytes of the buffer are not taken as text. The
    // bytes "a\rb" come out as "a\nb".
    for (long i = 0; i < size && bytes[i] != 0; ++i)
        out += bytes[i] == '\r' ? '\n' : bytes[i];
    text = std::move(out);
    return true;
}

bool readIntoStorage(int32_t flavor, GP::MemoryStorage& storage)
{
    long size = 0;
    if (!plat::Clipboard::flavorSize(static_cast<uint32_t>(flavor), size) || size <= 0)
        return false;
    // The storage is set up afresh for this size, so a failure after this point does not bring
    // back its earlier contents.
    storage.deInit();
    if (!storage.init(GP::IStorage::eAccessReadWrite, static_cast<uint32_t>(size) + 10, 1024u))
        return false;
    unsigned char* area = storage.lockArea(static_cast<uint32_t>(size));
    if (!area)
        return false;
    bool read = plat::Clipboard::readFlavor(static_cast<uint32_t>(flavor), area, size);
    storage.unlockArea();
    // Readers start at the first byte. As setData puts only the bytes before the position, a
    // storage passed straight on from here would put 0 bytes.
    if (read)
        storage.seek(0, GP::IStorage::eSeekFromStart);
    return read;
}

template <> bool readClipBoardData<GP::MemoryStorage>(int32_t flavor, GP::MemoryStorage& storage)
{
    return readIntoStorage(flavor, storage);
}

template <> bool readClipBoardData<GP::MemoryStream>(int32_t flavor, GP::MemoryStream& stream)
{
    return readIntoStorage(flavor, stream.getMemoryStorage());
}

int putOne(uint32_t flavor, const void* data, long size)
{
    int error = plat::Clipboard::clear();
    // A failed clear ends the call. If putFlavor fails instead, the earlier contents are already
    // gone.
    if (error != plat::Clipboard::kErrorNone)
        return error;
    return plat::Clipboard::putFlavor(flavor, data, size);
}

} // namespace

bool ClipBoard::containsText()
{
    return containsFormat(ClipBoardFormat(cTextFlavor));
}

bool ClipBoard::containsFormat(const ClipBoardFormat& format)
{
    // The size is not looked at: a flavour reported with 0 bytes counts as present, though getText
    // and getData return false for it.
    long size = 0;
    return plat::Clipboard::flavorSize(format.m_uType, size);
}

bool ClipBoard::getText(std::string& text)
{
    return readClipBoardData(static_cast<int32_t>(cTextFlavor), text);
}

bool ClipBoard::getData(const ClipBoardFormat& format, GP::MemoryStorage& storage)
{
    return readClipBoardData(static_cast<int32_t>(format.m_uType), storage);
}

bool ClipBoard::getData(const ClipBoardFormat& format, GP::MemoryStream& stream)
{
    return readClipBoardData(static_cast<int32_t>(format.m_uType), stream);
}

int ClipBoard::setText(const std::string& text)
{
    return putOne(cTextFlavor, text.data(), static_cast<long>(text.size()));
}

int ClipBoard::setText(const char* text)
{
    // Null counts as length 0, because strlen must not be given a null pointer.
    return putOne(cTextFlavor, text, text ? static_cast<long>(std::strlen(text)) : 0);
}

int ClipBoard::setData(const ClipBoardFormat& format, const void* data, uint32_t size)
{
    return putOne(format.m_uType, data, static_cast<long>(size));
}

int ClipBoard::setData(const ClipBoardFormat& format, GP::MemoryStorage& storage)
{
    // The position serves as the byte count: after writing 12 bytes from the start it is 12.
    const int pos = storage.getPos();
    return putOne(format.m_uType, storage.getBuffer(), pos > 0 ? pos : 0);
}

int ClipBoard::setData(const ClipBoardFormat& format, GP::MemoryStream& stream)
{
    return setData(format, stream.getMemoryStorage());
}

} // namespace QV::UIA
