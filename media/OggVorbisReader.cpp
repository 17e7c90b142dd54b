/*
 * Reads Ogg pages from a storage, picks one Vorbis stream in each link of a chain and hands out
 * its audio page by page, decoded or only counted. next pulls pages from nextOggPage; from a
 * link's first page on they go to gatherHeaders until one stream has three good headers and a
 * decoder, and after that to takePackets. m_link, m_stream and m_pDecoder describe the link being
 * read and change together. start comes first; restartLink and restartAt then move the reading to
 * a place already known.
 */
#include "media/OggVorbisReader.h"

#include "gp/src/IStorage.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace QV::MEDIA
{

namespace
{

constexpr uint32_t kReadBytes = 64 * 1024;
// Streams of one group of first pages gathered at once, and the bytes their headers may hold
// (comments can carry pictures); a file that asks for more gets no more.
constexpr size_t kMaxCandidates = 256;
constexpr size_t kMaxCandidateBytes = 32u << 20;
// An audio packet codes one block of at most 8192 frames: encoders write a few kilobytes for it, some
// tens at the highest rates and channel counts. A packet that grows past this is dropped as it
// comes, with the pages that go on with it, instead of being held whole.
constexpr long kMaxAudioPacketBytes = 1 << 20;
// Link decoders kept at once: a chain's links are read in turn, and a seek goes back into the link
// playing or to one of the last few.
constexpr size_t kKeptDecoders = 4;

// Built byte by byte, so neither the alignment of p nor the host's byte order matters: 44 AC 00 00
// gives 0xAC44, which is 44100.
uint32_t le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// TITLE and ARTIST of a comment header (names in any case, the first of each counts).
void readComments(const std::vector<uint8_t>& packet, std::string& title, std::string& artist)
{
    // Past the type byte and the word "vorbis"; gatherHeaders has checked that the packet holds
    // these 7 bytes.
    size_t at = 7;
    auto field = [&](const uint8_t*& text, size_t& length) {
        if (packet.size() < at + 4)
            return false;
        length = le32(packet.data() + at);
        at += 4;
        // at never passes the packet's size, so the subtraction cannot wrap, and a length beyond
        // the end stops the reading.
        if (length > packet.size() - at)
            return false;
        text = packet.data() + at;
        at += length;
        return true;
    };
    const uint8_t* text = nullptr;
    size_t length = 0;
    if (!field(text, length) || packet.size() < at + 4)
        return;
    uint32_t count = le32(packet.data() + at);
    at += 4;
    bool haveTitle = false, haveArtist = false;
    // The count is only what the file claims: a huge one ends at the first field that does not
    // fit. The field read before it, the vendor text, is skipped.
    for (; count > 0 && field(text, length); --count)
    {
        const auto* equals = static_cast<const uint8_t*>(std::memchr(text, '=', length));
        if (!equals)
            continue;
        // Split at the first equals sign: "Artist=A=B" gives the name "Artist" and the value
        // "A=B".
        const std::string name(text, equals);
        const std::string value(equals + 1, text + length);
        auto isNamed = [&name](const char* wanted) { return strcasecmp(name.c_str(), wanted) == 0; };
        if (!haveTitle && isNamed("TITLE"))
        {
            title = value;
            haveTitle = true;
        }
        else if (!haveArtist && isNamed("ARTIST"))
        {
            artist = value;
            haveArtist = true;
        }
    }
}

} // namespace

// One logical stream of a link's group of first pages, with the header packets read from it so
// far. A dead one stays in the list, so its later pages are known and ignored.
struct OggVorbisReader::Candidate
{
    uint32_t serial = 0;
    ogg_stream_state state{};
    bool owned = true; // the state is still the candidate's to clear
    bool dead = false;
    std::vector<std::vector<uint8_t>> headers;
};

OggVorbisReader::OggVorbisReader()
{
    ogg_sync_init(&m_sync);
}

OggVorbisReader::~OggVorbisReader()
{
    dropCandidates();
    if (m_bStreamInit)
        ogg_stream_clear(&m_stream);
    ogg_sync_clear(&m_sync);
}

// Does not seek: the storage must already stand at offset, or the page offsets given out are
// wrong. The kept decoders belong to the former source and go, and with them the target of
// m_pDecoder. m_bStreamInit stays, as m_stream still holds memory to be cleared later.
void OggVorbisReader::start(QV::GP::IStorage* storage, uint64_t offset)
{
    m_pStorage = storage;
    m_trouble.clear();
    m_troubleAt = 0;
    m_link.reset();
    m_kept.clear();
    m_pDecoder = nullptr;
    m_decodersOpened = 0;
    ogg_sync_reset(&m_sync);
    m_syncOffset = offset;
    m_bEnded = false;
    dropCandidates();
    m_bGathering = false;
    m_bAudio = false;
    m_linkCount = 0;
    m_bDiscardNext = false;
    m_bDamaged = false;
}

// Goes on at the first page of a link, whose headers are read again. The count is set to link
// because chooseStream raises it and takePackets reports it less one: with link 2 the next pages
// come out as link 2. The kept decoders stay for reuse.
void OggVorbisReader::restartLink(uint64_t offset, uint32_t link)
{
    m_pStorage->seek(static_cast<int64_t>(offset), QV::GP::IStorage::eSeekFromStart);
    ogg_sync_reset(&m_sync);
    m_syncOffset = offset;
    m_bEnded = false;
    dropCandidates();
    m_bGathering = false;
    m_bAudio = false;
    m_linkCount = link;
    m_bDiscardNext = false;
    m_bDamaged = false;
}

// Goes on in the middle of a link without reading its headers, which info supplies. The page at
// offset gives no frames and only primes the overlap; framesAfter is the link's frame count at
// that page's end, where the next page begins. If no decoder opens, m_bAudio stays false and next
// passes over pages up to the next link.
bool OggVorbisReader::restartAt(uint64_t offset, uint32_t link, std::shared_ptr<const Link> info,
                                uint64_t framesAfter, uint64_t linkBegin)
{
    m_pStorage->seek(static_cast<int64_t>(offset), QV::GP::IStorage::eSeekFromStart);
    ogg_sync_reset(&m_sync);
    m_syncOffset = offset;
    m_bEnded = false;
    dropCandidates();
    m_bGathering = false;
    m_bAudio = false;
    std::string reason;
    m_pDecoder = decoderFor(link, info, reason);
    if (!m_pDecoder)
        return false;
    m_link = std::move(info);
    m_linkCount = link + 1;
    if (m_bStreamInit)
        ogg_stream_reset_serialno(&m_stream, static_cast<int>(m_link->serial));
    else
        m_bStreamInit = ogg_stream_init(&m_stream, static_cast<int>(m_link->serial)) == 0;
    // A fresh stream takes its first page whatever its number, with no hole before it.
    ogg_stream_reset(&m_stream);
    m_bAudio = m_bStreamInit;
    m_bDiscardNext = true;
    m_framesAfterDiscard = framesAfter;
    m_bFirstAudioPage = false;
    m_prevGranule = -1;
    m_linkBegin = linkBegin;
    m_bDamaged = false;
    return m_bAudio;
}

// Finds the link's decoder among those kept, or opens one. The headers are compared besides the
// number and serial, so a decoder set up for other codebooks is not taken. The pointer is to the
// decoder itself, so it survives moves within m_kept and ends only when its entry is dropped.
VorbisPacketDecoder* OggVorbisReader::decoderFor(uint32_t link, const std::shared_ptr<const Link>& info,
                                                 std::string& reason)
{
    auto kept = std::find_if(m_kept.begin(), m_kept.end(), [&](const KeptDecoder& k) {
        return k.link == link && k.info->serial == info->serial &&
               k.info->headers.identification == info->headers.identification &&
               k.info->headers.setup == info->headers.setup;
    });
    if (kept != m_kept.end())
    {
        kept->lastUse = ++m_uses;
        kept->decoder->restart();
        return kept->decoder.get();
    }
    auto decoder = std::make_unique<VorbisPacketDecoder>();
    if (!decoder->open(info->headers, reason))
        return nullptr;
    ++m_decodersOpened;
    // Done after the new decoder has opened, so a refused stream pushes nobody out. The entry
    // unused for longest goes.
    if (m_kept.size() >= kKeptDecoders)
        m_kept.erase(std::min_element(m_kept.begin(), m_kept.end(), [](const KeptDecoder& a, const KeptDecoder& b) {
            return a.lastUse < b.lastUse;
        }));
    m_kept.push_back({link, info, std::move(decoder), ++m_uses});
    return m_kept.back().decoder.get();
}

// Keeps the first trouble since start; later ones are often only its consequences.
void OggVorbisReader::note(const std::string& what, uint64_t offset)
{
    if (!m_trouble.empty())
        return;
    m_trouble = what;
    m_troubleAt = offset;
}

// Keeps m_syncOffset at the storage position of the next byte libogg will look at: a page of 4500
// bytes at 1000 is reported at 1000 and leaves 5500. The page points into the sync buffer, so it
// is good only until the next call here.
OggVorbisReader::Step OggVorbisReader::nextOggPage(ogg_page& page, uint64_t& offset)
{
    for (;;)
    {
        const long n = ogg_sync_pageseek(&m_sync, &page);
        if (n > 0)
        {
            offset = m_syncOffset;
            m_syncOffset += static_cast<uint64_t>(n);
            return Step::Page;
        }
        if (n < 0)
        {
            note("the pages break", m_syncOffset);
            m_syncOffset += static_cast<uint64_t>(-n);
            m_bDamaged = true;
            continue;
        }
        // Tested after the page search, so pages still buffered when the source ended are given
        // out first.
        if (m_bEnded || !m_pStorage)
            return Step::End;
        char* buffer = ogg_sync_buffer(&m_sync, kReadBytes);
        if (!buffer)
            return Step::End;
        const uint32_t got = m_pStorage->read(buffer, kReadBytes);
        ogg_sync_wrote(&m_sync, static_cast<long>(got));
        if (got == 0)
        {
            // A progressive source that has nothing yet stays usable; a file at its end does not.
            if (m_pStorage->getState() == QV::GP::IStorage::eStateOk)
                return Step::NeedData;
            m_bEnded = true;
        }
    }
}

// A state handed to m_stream is no longer owned here; clearing it would free the buffers m_stream
// uses.
void OggVorbisReader::dropCandidates()
{
    for (auto& candidate : m_candidates)
        if (candidate->owned)
            ogg_stream_clear(&candidate->state);
    m_candidates.clear();
    m_candidateBytes = 0;
}

// m_groupOffset becomes the chosen link's startOffset. m_link keeps the old link until
// chooseStream replaces it.
void OggVorbisReader::newLink(ogg_page&, uint64_t offset)
{
    dropCandidates();
    m_bGathering = true;
    m_bAudio = false;
    m_groupOffset = offset;
}

// True only for the page that completes the third header of a stream the decoder accepts; the
// first stream to get there is the link's. That page may hold audio packets too, which next then
// takes from m_stream.
bool OggVorbisReader::gatherHeaders(ogg_page& page, uint64_t offset)
{
    const uint32_t serial = static_cast<uint32_t>(ogg_page_serialno(&page));
    auto found = std::find_if(m_candidates.begin(), m_candidates.end(),
                              [serial](const auto& c) { return c->serial == serial; });
    Candidate* candidate = found == m_candidates.end() ? nullptr : found->get();
    if (ogg_page_bos(&page))
    {
        // A stream begins once: a second first page of it is passed over.
        if (candidate || m_candidates.size() >= kMaxCandidates)
            return false;
        auto made = std::make_unique<Candidate>();
        made->serial = serial;
        ogg_stream_init(&made->state, static_cast<int>(serial));
        ogg_stream_reset(&made->state);
        candidate = made.get();
        m_candidates.push_back(std::move(made));
    }
    if (!candidate || candidate->dead)
        return false;
    // Summed over the whole group, so many streams together cannot hold more than one may.
    m_candidateBytes += static_cast<size_t>(page.body_len);
    if (m_candidateBytes > kMaxCandidateBytes)
    {
        note("its header packets are too large", offset);
        candidate->dead = true;
        return false;
    }
    if (ogg_stream_pagein(&candidate->state, &page) != 0)
        return false;
    ogg_packet packet;
    while (candidate->headers.size() < 3)
    {
        const int got = ogg_stream_packetout(&candidate->state, &packet);
        if (got == 0)
            return false;
        // Header types are odd: with 0, 1 or 2 headers read the next must be 1, 3 or 5.
        const auto type = static_cast<unsigned char>(1 + 2 * candidate->headers.size());
        if (got < 0 || packet.bytes < 7 || packet.packet[0] != type || std::memcmp(packet.packet + 1, "vorbis", 6) != 0)
        {
            // Not Vorbis, or its headers broken: the stream is not read.
            candidate->dead = true;
            // A stream that fails at its very first packet is simply another codec, which is no
            // trouble.
            if (!candidate->headers.empty())
                note("a stream's header packets are broken", offset);
            return false;
        }
        candidate->headers.emplace_back(packet.packet, packet.packet + packet.bytes);
    }
    std::shared_ptr<const Link> link = makeLink(*candidate);
    std::string reason;
    // m_linkCount is still the number this link will get, since chooseStream raises it afterwards.
    m_pDecoder = decoderFor(m_linkCount, link, reason);
    if (!m_pDecoder)
    {
        note("a stream is refused: " + reason, offset);
        candidate->dead = true;
        return false;
    }
    // This destroys the candidates, so candidate must not be used after it.
    chooseStream(*candidate, std::move(link));
    return true;
}

std::shared_ptr<const OggVorbisReader::Link> OggVorbisReader::makeLink(Candidate& candidate) const
{
    auto link = std::make_shared<Link>();
    link->headers = {std::move(candidate.headers[0]), std::move(candidate.headers[1]),
                     std::move(candidate.headers[2])};
    link->serial = candidate.serial;
    const std::vector<uint8_t>& id = link->headers.identification;
    // 28 bytes reach to the end of the last field read here, 24 + 4.
    if (id.size() >= 28)
    {
        // As the decoder takes them, which refuses the stream unless it can play them.
        link->channels = id[11];
        link->rate = le32(id.data() + 12);
        const auto upper = static_cast<int32_t>(le32(id.data() + 16));
        const auto nominal = static_cast<int32_t>(le32(id.data() + 20));
        const auto lower = static_cast<int32_t>(le32(id.data() + 24));
        // Rates are signed, and zero or less means not given. Equal bounds count as constant:
        // 128000 for both gives variableBitRate false.
        link->bitRate = nominal > 0 ? static_cast<uint32_t>(nominal) : 0;
        link->variableBitRate = upper != lower;
    }
    link->startOffset = m_groupOffset;
    readComments(link->headers.comment, link->title, link->artist);
    return link;
}

void OggVorbisReader::chooseStream(Candidate& candidate, std::shared_ptr<const Link> link)
{
    if (m_bStreamInit)
        ogg_stream_clear(&m_stream);
    // A plain copy that takes over the state's buffers. owned must be false before dropCandidates,
    // or they would be freed under m_stream.
    m_stream = candidate.state;
    candidate.owned = false;
    m_bStreamInit = true;
    m_link = std::move(link);
    ++m_linkCount;
    dropCandidates();
    m_bGathering = false;
    m_bAudio = true;
    m_linkFrames = 0;
    m_bFirstAudioPage = true;
    m_prevGranule = -1;
    m_linkBegin = 0;
    m_bDiscardNext = false;
}

// Takes all packets that end on the page, counts or decodes their frames and cuts them by the
// page's granule position. False when no packet ends here; a pending discard and the damage flag
// then wait for the next page.
bool OggVorbisReader::takePackets(ogg_page& page, Page& out, bool decode, bool headerPage)
{
    for (auto& plane : m_decoded)
        plane.clear();
    uint64_t made = 0;
    int packets = 0;
    ogg_packet packet;
    for (int got; (got = ogg_stream_packetout(&m_stream, &packet)) != 0;)
    {
        if (got < 0)
        {
            // Lost data: the next packet starts the overlap afresh, as after a seek.
            m_pDecoder->restart();
            m_bDamaged = true;
            continue;
        }
        ++packets;
        // Asked for undecoded packets too: the scan gets its lengths from this count alone.
        const uint32_t frames = m_pDecoder->frames(packet.packet, static_cast<size_t>(packet.bytes));
        // Of the page a seek starts at only the last packet counts, as the overlap of the next.
        if (decode && (!m_bDiscardNext || ogg_stream_packetpeek(&m_stream, nullptr) != 1))
            m_pDecoder->decode(packet.packet, static_cast<size_t>(packet.bytes), frames, m_decoded);
        made += frames;
    }
    if (packets == 0)
        return false;

    uint64_t front = 0, back = 0;
    const int64_t granule = ogg_page_granulepos(&page);
    const bool last = ogg_page_eos(&page) != 0;
    if (m_bDiscardNext)
    {
        // Everything is cut: with m_framesAfterDiscard 50000 the page reports framesBefore 50000
        // and 0 frames, and the next one begins at 50000.
        front = made;
        m_linkFrames = m_framesAfterDiscard;
        m_bDiscardNext = false;
    }
    else if (granule >= 0)
    {
        const auto position = static_cast<uint64_t>(granule);
        // The first page's position below its frames cuts the link's start; a last page's cuts
        // its end (and a link of one page only its end).
        if (m_bFirstAudioPage)
        {
            // 4096 frames made at position 4000 lose 96 at the front. At position 10000 nothing is
            // cut and the link begins at 5904.
            if (position < made)
                (last ? back : front) = made - position;
            m_linkBegin = position > made ? position - made : 0;
        }
        else if (last && m_prevGranule >= 0 && granule >= m_prevGranule &&
                 static_cast<uint64_t>(granule - m_prevGranule) <= made)
            back = made - static_cast<uint64_t>(granule - m_prevGranule);
        else if (last && position >= m_linkBegin + m_linkFrames && position - m_linkBegin < m_linkFrames + made)
            // The page before gave no usable position: the link's own start tells the end.
            back = m_linkFrames + made - (position - m_linkBegin);
    }
    if (granule >= 0)
    {
        m_bFirstAudioPage = false;
        m_prevGranule = granule;
    }
    if (last)
        m_bAudio = false;

    out.link = m_linkCount - 1;
    out.info = m_link;
    out.framesBefore = m_linkFrames;
    out.frames = made - front - back;
    out.linkBegin = m_linkBegin;
    // A seek to this page needs a packet that both begins and ends on it for the overlap. A
    // continued page that ends one packet has 1 - 1 = 0 of them; one that ends two will do.
    out.restartable = !headerPage && packets - (ogg_page_continued(&page) ? 1 : 0) >= 1;
    out.damagedBefore = m_bDamaged;
    m_bDamaged = false;
    m_linkFrames += out.frames;
    out.pcm.resize(decode ? m_pDecoder->channels() : 0);
    for (size_t ch = 0; ch < out.pcm.size(); ++ch)
    {
        std::vector<float>& plane = ch < m_decoded.size() ? m_decoded[ch] : out.pcm[ch];
        // Silence fills up what decoding did not give, so that the cuts at front and back fall
        // inside the plane.
        plane.resize(static_cast<size_t>(made), 0.0f);
        out.pcm[ch].assign(plane.begin() + static_cast<ptrdiff_t>(front),
                           plane.end() - static_cast<ptrdiff_t>(back));
    }
    return true;
}

// Once takePackets has emptied the stream, the bytes left in it are those of an unfinished packet.
// After the reset libogg skips the continued part of the next page, so the rest of that packet is
// dropped as well.
void OggVorbisReader::limitPacket(uint64_t offset)
{
    if (m_stream.body_fill - m_stream.body_returned <= kMaxAudioPacketBytes)
        return;
    note("an audio packet is too large", offset);
    ogg_stream_reset(&m_stream);
    m_pDecoder->restart();
    m_bDamaged = true;
}

// Returns only pages on which a packet of the chosen stream ends. After NeedData the state is
// whole, and a later call goes on from there.
OggVorbisReader::Step OggVorbisReader::next(Page& out, bool decode)
{
    for (;;)
    {
        ogg_page page;
        uint64_t offset = 0;
        const Step step = nextOggPage(page, offset);
        if (step != Step::Page)
            return step;
        bool headerPage = false;
        // Further first pages while gathering belong to the same group. Outside it one begins a
        // new link, even if the old one had no last page.
        if (ogg_page_bos(&page) && !m_bGathering)
            newLink(page, offset);
        if (m_bGathering)
        {
            if (!gatherHeaders(page, offset))
                continue;
            headerPage = true;
        }
        else if (!m_bAudio || static_cast<uint32_t>(ogg_page_serialno(&page)) != m_link->serial ||
                 ogg_stream_pagein(&m_stream, &page) != 0)
            continue;
        const bool took = takePackets(page, out, decode, headerPage);
        // Also needed when no packet was taken: a packet that runs over many pages grows exactly
        // then.
        limitPacket(offset);
        if (took)
        {
            out.offset = offset;
            out.bytes = static_cast<uint32_t>(page.header_len + page.body_len);
            return Step::Page;
        }
    }
}

} // namespace QV::MEDIA
