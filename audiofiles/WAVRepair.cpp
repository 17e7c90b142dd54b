/*
 * Brings the two sizes in a WAV header into line with the bytes the file holds. repairSizes()
 * walks the chunks up to the data chunk, taking the block alignment from the fmt chunk on the way,
 * then compares the counted size with the file's length. A repair overwrites two four-byte fields
 * in place; the samples are not touched and the file keeps its length.
 */
#include "audiofiles/WAVRepair.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>

namespace WAVRepair
{

namespace
{

uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void putLe32(unsigned char* p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Chunk ids are printable characters, spaces included as in "fmt ". This helps to tell a real
// chunk from sample bytes.
bool chunkId(const unsigned char* p)
{
    for (int i = 0; i < 4; ++i)
        if (!std::isprint(p[i]))
            return false;
    return true;
}

} // namespace

Result repairSizes(const std::filesystem::path& file, std::string& what)
{
    std::error_code error;
    const uint64_t fileSize = std::filesystem::file_size(file, error);
    // 44 bytes is the smallest usual header: 12 for RIFF and WAVE, 24 for the fmt chunk and 8 for
    // the head of the data chunk.
    if (error || fileSize < 44)
        return Result::eWhole;
    std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
    if (!stream)
        return Result::eWhole;
    unsigned char header[12];
    if (!stream.read(reinterpret_cast<char*>(header), 12) || std::memcmp(header, "RIFF", 4) != 0 ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return Result::eWhole;
    uint64_t at = 12;
    uint32_t blockAlign = 0;
    // Walk the chunks forward only, each inside the file.
    while (at + 8 <= fileSize)
    {
        unsigned char chunk[8];
        stream.seekg(static_cast<std::streamoff>(at));
        if (!stream.read(reinterpret_cast<char*>(chunk), 8))
            return Result::eWhole;
        const uint32_t size = le32(chunk + 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16)
        {
            unsigned char format[16];
            if (!stream.read(reinterpret_cast<char*>(format), 16))
                return Result::eWhole;
            // The block alignment stands at bytes 12 and 13 of the fmt chunk, low byte first.
            blockAlign = uint32_t(format[12]) | (uint32_t(format[13]) << 8);
        }
        else if (std::memcmp(chunk, "data", 4) == 0)
        {
            if (blockAlign == 0)
                return Result::eWhole;
            const uint64_t dataStart = at + 8;
            // Cannot go below zero, as the loop condition put the whole chunk head inside the
            // file.
            const uint64_t present = fileSize - dataStart;
            if (size == present)
                return Result::eWhole;
            if (size < present)
            {
                // Bytes behind the counted data: a chunk of a file written elsewhere stays as it is.
                const uint64_t next = dataStart + size + (size & 1);
                unsigned char after[8];
                stream.seekg(static_cast<std::streamoff>(next));
                // Both signs are needed to leave the file alone: a printable id and a size that
                // fits in the file. Sample bytes may look like one of them by chance.
                if (next + 8 <= fileSize && stream.read(reinterpret_cast<char*>(after), 8) && chunkId(after) &&
                    next + 8 + le32(after + 4) <= fileSize)
                    return Result::eWhole;
                // A read past the end leaves the stream in a failed state, in which the writes
                // below would do nothing.
                stream.clear();
            }
            // A partly written last frame is not counted: 1003 bytes at an alignment of 4 become
            // 1000.
            uint64_t whole = present - present % blockAlign;
            // RIFF counts in 32 bits: a longer file keeps what the sizes can say.
            const uint64_t limit = 0xFFFFFFFFull - dataStart;
            if (whole > limit)
                whole = limit - limit % blockAlign;
            // Reached when only part of a frame stands behind the counted data; the header is then
            // already right.
            if (whole == size)
                return Result::eWhole;
            unsigned char bytes[4];
            // The RIFF size leaves out its own first 8 bytes: 1000 bytes of samples starting at
            // offset 44 give 1036.
            putLe32(bytes, static_cast<uint32_t>(whole + dataStart - 8));
            stream.seekp(4);
            stream.write(reinterpret_cast<const char*>(bytes), 4);
            putLe32(bytes, static_cast<uint32_t>(whole));
            stream.seekp(static_cast<std::streamoff>(at + 4));
            stream.write(reinterpret_cast<const char*>(bytes), 4);
            stream.flush();
            what = "its header counted " + std::to_string(size) + " bytes of samples, it holds " +
                   std::to_string(whole);
            // Tested after the flush, so it covers both writes. The text in what is set in either
            // case.
            return stream ? Result::eRepaired : Result::eFailed;
        }
        // Moves at least 8 bytes on and is added in 64 bits, so the walk cannot turn back or stand
        // still.
        at += 8 + uint64_t(size) + (size & 1);
    }
    return Result::eWhole;
}

} // namespace WAVRepair
