// Reads an Ogg file page by page into the links of a chain and their Vorbis audio, decoded or only
// counted. A link starts with a group of first pages; of its streams the first whose three header
// packets the decoder takes carries the link's audio, every other stream is passed over. Positions
// count the frames the packets themselves make (see VorbisPacketDecoder.h), trimmed at a link's
// start and end as its first and last pages' positions say, so a scan that only counts and a read
// that decodes agree on every frame, whatever the pages claim. Lost or damaged pages drop their own
// audio and nothing else. Every step reads at least one byte or ends: no page can make it loop.
#pragma once

#include "media/VorbisPacketDecoder.h"

#include <ogg/ogg.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace QV::GP
{
class IStorage;
}

namespace QV::MEDIA
{

class OggVorbisReader
{
public:
    struct Link
    {
        VorbisPacketDecoder::Headers headers;
        uint32_t serial = 0;
        uint32_t rate = 0;
        uint32_t channels = 0;
        uint32_t bitRate = 0; // nominal, 0 when not given
        bool variableBitRate = false;
        uint64_t startOffset = 0; // the first page of the link's group of first pages
        std::string title, artist;
    };

    // One page of a link's audio.
    struct Page
    {
        uint64_t offset = 0;
        uint32_t bytes = 0;                   // the page's size in the file
        uint32_t link = 0;                    // counted from 0 in the order links start
        std::shared_ptr<const Link> info;
        uint64_t framesBefore = 0;            // the link's frames before this page's
        uint64_t frames = 0;                  // frames this page adds (after trimming)
        uint64_t linkBegin = 0;               // the page position of the link's first frame
        bool restartable = false;             // a packet starts and ends on it (see restartAt)
        bool damagedBefore = false;           // bytes were skipped or pages lost before it
        std::vector<std::vector<float>> pcm;  // the frames, decoded, when asked for
    };

    enum class Step
    {
        Page,     // a page of audio
        NeedData, // the storage has nothing more for now
        End,      // no more data
    };

    OggVorbisReader();
    ~OggVorbisReader();
    OggVorbisReader(const OggVorbisReader&) = delete;
    OggVorbisReader& operator=(const OggVorbisReader&) = delete;

    // Reads from the storage's position, which is `offset` in the file, as from a file's start.
    void start(QV::GP::IStorage* storage, uint64_t offset);
    // Reads on from a page a scan found restartable, in the link it belongs to, counting
    // `framesAfter` frames of that link up to the page's end: the page itself is decoded for the
    // overlap and delivers nothing. linkBegin: as the scan's pages of the link gave it.
    bool restartAt(uint64_t offset, uint32_t link, std::shared_ptr<const Link> info, uint64_t framesAfter,
                   uint64_t linkBegin);
    // Reads on from a link's first page, as number `link`.
    void restartLink(uint64_t offset, uint32_t link);

    Step next(Page& page, bool decode);

    // The link of the last page (null before the first link starts).
    const std::shared_ptr<const Link>& link() const { return m_link; }
    // A note of what was refused or damaged, for the log; empty when nothing was.
    const std::string& trouble() const { return m_trouble; }
    uint64_t troubleAt() const { return m_troubleAt; }
    // Link decoders set up since start: each costs the tables its setup header asks for, so a link
    // read after the scan, or sought in, reuses the one the scan made while it is kept.
    uint32_t decodersOpened() const { return m_decodersOpened; }

private:
    struct Candidate;
    struct KeptDecoder
    {
        uint32_t link = 0;
        std::shared_ptr<const Link> info;
        std::unique_ptr<VorbisPacketDecoder> decoder;
        uint64_t lastUse = 0;
    };

    // The next whole page and its offset; NeedData or End when none can be had.
    Step nextOggPage(ogg_page& page, uint64_t& offset);
    void newLink(ogg_page& page, uint64_t offset);
    // Header phase: gathers candidates' headers; true once a stream was chosen, its page paged in.
    bool gatherHeaders(ogg_page& page, uint64_t offset);
    // The link's decoder: the one kept for it, or a new one set up from its headers (kept in place of
    // the one used longest ago); null with the reason when the headers are refused.
    VorbisPacketDecoder* decoderFor(uint32_t link, const std::shared_ptr<const Link>& info, std::string& reason);
    std::shared_ptr<const Link> makeLink(Candidate& candidate) const;
    void chooseStream(Candidate& candidate, std::shared_ptr<const Link> link);
    void dropCandidates();
    // The audio packets of the chosen stream waiting in its stream state, into the page.
    bool takePackets(ogg_page& page, Page& out, bool decode, bool headerPage);
    void note(const std::string& what, uint64_t offset);
    // Drops the audio packet being gathered once it grows past any an encoder writes.
    void limitPacket(uint64_t offset);

    QV::GP::IStorage* m_pStorage = nullptr;
    ogg_sync_state m_sync{};
    uint64_t m_syncOffset = 0; // the file position of the next byte the sync looks at
    bool m_bEnded = false;

    std::vector<std::unique_ptr<Candidate>> m_candidates;
    size_t m_candidateBytes = 0;
    bool m_bGathering = false;
    uint64_t m_groupOffset = 0;

    std::shared_ptr<const Link> m_link;
    uint32_t m_linkCount = 0; // links started so far; the current one is m_linkCount - 1
    bool m_bAudio = false;    // the chosen stream is read (not ended)
    ogg_stream_state m_stream{};
    bool m_bStreamInit = false;
    std::vector<KeptDecoder> m_kept;
    VorbisPacketDecoder* m_pDecoder = nullptr; // the current link's, among the kept
    uint64_t m_uses = 0;
    uint32_t m_decodersOpened = 0;
    uint64_t m_linkFrames = 0;
    bool m_bFirstAudioPage = true;
    int64_t m_prevGranule = -1;
    uint64_t m_linkBegin = 0; // the page position of the link's first frame
    bool m_bDiscardNext = false;
    uint64_t m_framesAfterDiscard = 0;
    bool m_bDamaged = false;

    std::vector<std::vector<uint8_t>> m_packets;
    std::vector<uint32_t> m_frames;
    std::vector<std::vector<float>> m_decoded;
    std::string m_trouble;
    uint64_t m_troubleAt = 0;
};

} // namespace QV::MEDIA
