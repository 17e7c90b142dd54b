#include "media/OggPageChain.h"

#include "gp/src/IStorage.h"

#include <ogg/ogg.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace QV::MEDIA
{

namespace
{

constexpr uint32_t kHeaderBytes = 27;
constexpr uint32_t kMaxPageBytes = kHeaderBytes + 255 + 255 * 255;

uint32_t readFully(QV::GP::IStorage& storage, unsigned char* to, uint32_t count)
{
    uint32_t got = 0;
    while (got < count)
    {
        const uint32_t n = storage.read(to + got, count - got);
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

// A capture pattern anywhere but at the start is where the library could sync on a page of the
// file's own making.
bool hidesAPage(const unsigned char* bytes, uint32_t count)
{
    static const unsigned char capture[4] = {'O', 'g', 'g', 'S'};
    const unsigned char* end = bytes + count;
    return std::search(bytes + 1, end, capture, capture + 4) != end;
}

bool checksumMatches(unsigned char* page, uint32_t headerBytes, uint32_t bodyBytes)
{
    unsigned char stored[4];
    std::memcpy(stored, page + 22, 4);
    ogg_page view{page, static_cast<long>(headerBytes), page + headerBytes, static_cast<long>(bodyBytes)};
    ogg_page_checksum_set(&view);
    const bool same = std::memcmp(stored, page + 22, 4) == 0;
    std::memcpy(page + 22, stored, 4);
    return same;
}

} // namespace

OggPageChain checkOggPageChain(QV::GP::IStorage& storage)
{
    OggPageChain chain;
    storage.seek(0, QV::GP::IStorage::eSeekFromStart);
    if (!storage.isUsable())
        return chain;
    std::vector<unsigned char> page(kMaxPageBytes);
    uint64_t offset = 0;
    for (;;)
    {
        const uint32_t header = readFully(storage, page.data(), kHeaderBytes);
        if (header == 0)
        {
            chain.clean = offset > 0;
            break;
        }
        uint32_t have = header;
        uint32_t want = kHeaderBytes;
        bool whole = header == kHeaderBytes && std::memcmp(page.data(), "OggS", 4) == 0 && page[4] == 0;
        if (whole)
        {
            want += page[26];
            have += readFully(storage, page.data() + have, want - have);
            whole = have == want;
        }
        uint32_t body = 0;
        if (whole)
        {
            for (uint32_t i = 0; i < page[26]; ++i)
                body += page[kHeaderBytes + i];
            want += body;
            have += readFully(storage, page.data() + have, want - have);
            whole = have == want;
        }
        if (!whole)
        {
            // A cut-off last page (an interrupted download) is harmless unless it hides one.
            const bool cutOff = have < want && std::memcmp(page.data(), "OggS", std::min(have, 4u)) == 0;
            chain.clean = cutOff && offset > 0 && !hidesAPage(page.data(), have);
            if (!chain.clean)
                chain.brokenAt = offset;
            break;
        }
        if (!checksumMatches(page.data(), want - body, body) || hidesAPage(page.data(), want))
        {
            chain.brokenAt = offset;
            break;
        }
        offset += want;
    }
    return chain;
}

} // namespace QV::MEDIA
