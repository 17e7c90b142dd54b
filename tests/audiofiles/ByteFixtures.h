// Hand-made file bytes for the tag and stream tests: fixed-order integers and RIFF framing.
#pragma once

#include <cstdint>
#include <string>

namespace bytefixtures
{

inline void appendBE16(std::string& s, uint32_t v)
{
    s += char((v >> 8) & 0xFF);
    s += char(v & 0xFF);
}

inline void appendBE32(std::string& s, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        s += char((v >> (8 * i)) & 0xFF);
}

inline void appendLE16(std::string& s, uint32_t v)
{
    s += char(v & 0xFF);
    s += char((v >> 8) & 0xFF);
}

inline void appendLE32(std::string& s, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s += char((v >> (8 * i)) & 0xFF);
}

inline std::string le32(uint32_t v)
{
    std::string s;
    appendLE32(s, v);
    return s;
}

inline std::string be32(uint32_t v)
{
    std::string s;
    appendBE32(s, v);
    return s;
}

inline std::string be64(uint64_t v)
{
    return be32(static_cast<uint32_t>(v >> 32)) + be32(static_cast<uint32_t>(v));
}

inline uint32_t readLE32At(const std::string& s, size_t at)
{
    return uint32_t(uint8_t(s[at])) | (uint32_t(uint8_t(s[at + 1])) << 8) |
           (uint32_t(uint8_t(s[at + 2])) << 16) | (uint32_t(uint8_t(s[at + 3])) << 24);
}

inline uint32_t readBE32At(const std::string& s, size_t at)
{
    return (uint32_t(uint8_t(s[at])) << 24) | (uint32_t(uint8_t(s[at + 1])) << 16) |
           (uint32_t(uint8_t(s[at + 2])) << 8) | uint32_t(uint8_t(s[at + 3]));
}

// A RIFF chunk, padded to an even length; claimedSize stands in the header instead of the body's
// size when given (a damaged or streamed file).
inline std::string riffChunk(const char* id, const std::string& body, uint32_t claimedSize = 0xFFFFFFFF)
{
    std::string s(id, 4);
    appendLE32(s, claimedSize == 0xFFFFFFFF ? static_cast<uint32_t>(body.size()) : claimedSize);
    s += body;
    if (body.size() & 1)
        s += '\0';
    return s;
}

// A RIFF WAVE file from its chunks.
inline std::string riffWave(const std::string& chunks)
{
    std::string s = "RIFF";
    appendLE32(s, static_cast<uint32_t>(4 + chunks.size()));
    return s + "WAVE" + chunks;
}

} // namespace bytefixtures
