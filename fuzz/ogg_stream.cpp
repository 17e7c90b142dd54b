// OggVorbisDecoderStream: bytes read through the decoder interface, with and without random access,
// as they come and with every page's checksum made right. Mutated pages fail their checksums and are
// dropped as damage: re-framed, the same bytes also reach the page reader's links, headers and seeks
// and the decoder as well-formed but hostile pages and packets.
#include "fuzz/AudioRead.h"
#include "fuzz/FuzzInput.h"

#include "media/OggVorbisDecoderStream.h"

#include <ogg/ogg.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

// Each whole page found by its capture pattern gets its checksum set; other bytes stay as they are.
std::vector<uint8_t> withChecksumsSet(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> bytes(data, data + size);
    constexpr size_t header = 27;
    size_t at = 0;
    while (at + header <= bytes.size())
    {
        uint8_t* page = bytes.data() + at;
        if (std::memcmp(page, "OggS", 4) != 0 || page[4] != 0 || at + header + page[26] > bytes.size())
        {
            ++at;
            continue;
        }
        const size_t headerBytes = header + page[26];
        size_t body = 0;
        for (size_t i = 0; i < page[26]; ++i)
            body += page[header + i];
        if (at + headerBytes + body > bytes.size())
            break;
        ogg_page view{page, static_cast<long>(headerBytes), page + headerBytes, static_cast<long>(body)};
        ogg_page_checksum_set(&view);
        at += headerBytes + body;
    }
    return bytes;
}

void readBoth(const uint8_t* data, size_t size)
{
    for (const bool randomAccess : {true, false})
    {
        fuzzinput::Stream input(data, size);
        QV::MEDIA::OggVorbisDecoderStream stream;
        if (!stream.init(input.storage(), randomAccess, false))
            continue;
        fuzzinput::readDecoderStream(stream);
        stream.deInit();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    readBoth(data, size);
    const std::vector<uint8_t> reframed = withChecksumsSet(data, size);
    if (size > 0 && std::memcmp(reframed.data(), data, size) != 0)
        readBoth(reframed.data(), reframed.size());
    return 0;
}
