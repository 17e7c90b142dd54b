// The decoder stream for Ogg Vorbis, fed from the stream's storage: the pages are read by
// OggVorbisReader, the audio decoded by libavcodec (VorbisPacketDecoder). With random access the
// whole file is scanned once at the start (pages and packets, no decoding): the length is what the
// packets make, and a seek starts decoding at the last page before its frame and decodes to the
// frame. A chain plays link after link at the first link's rate and channel count: other links are
// resampled and their channels mixed, so every link keeps its own length in time. The TITLE and
// ARTIST comments of each link become the stream's metadata when it plays.
#pragma once

#include "media/AudioDecoderStream.h"
#include "media/OggVorbisReader.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct SwrContext;

namespace QV::MEDIA
{

class OggVorbisDecoderStream : public AudioDecoderStream
{
public:
    OggVorbisDecoderStream() = default;
    ~OggVorbisDecoderStream() override;

    bool analyse() override;
    bool getMetaData(const char* key, void* data, uint32_t length) override { return false; }
    bool init(QV::GP::IStorage* storage, bool randomAccess, bool ownsStorage) override;
    void deInit() override;
    bool seekToSample(uint32_t sample) override;
    // The open step analyse begins with: with random access the whole file is scanned once, else
    // the stream is read up to its first link's audio. False while that cannot be done (a stream
    // whose first link has not come yet tries again at the next call).
    bool openOggVorbisFile();
    std::string trouble() const override;
    // Link decoders set up since init (see OggVorbisReader::decodersOpened).
    uint32_t decodersOpened() const { return m_reader.decodersOpened(); }

    static AudioDecoderStream* createDecoder(const char* key, bool isExtension, void* userData);
    static void doRegister();
    static void doUnregister();

protected:
    uint32_t implGetSamples(QV::AB::AudioBlock& block) override;

private:
    struct Link
    {
        std::shared_ptr<const OggVorbisReader::Link> info;
        uint32_t number = 0;       // the reader's count of the link
        uint64_t nativeFrames = 0; // at the link's own rate
        uint64_t frames = 0;       // at the stream's rate
        uint64_t start = 0;        // the stream's frames before the link
        uint64_t begin = 0;        // the page position of its first frame
        uint64_t bytes = 0;        // of its audio pages in the file
        // Pages a seek may start at: their offsets and the link's frames up to their end.
        std::vector<std::pair<uint64_t, uint64_t>> restarts;
    };

    bool scan();
    void updateInfo(const OggVorbisReader::Link& first);
    // Reads pages until the queue holds frames; false at the end (or when a source has nothing yet).
    bool refill();
    // Queues a page's frames from `from` on, in the stream's channels and rate.
    void queue(const OggVorbisReader::Page& page, uint64_t from);
    void startLink(const OggVorbisReader::Page& page);
    // Completes the link's frames to its length (random access) and ends its resampling.
    void finishLink();
    void append(std::vector<std::vector<float>>& planes, size_t count);
    const Link* findLink(uint32_t number) const;
    void clearQueue();

    OggVorbisReader m_reader;
    uint64_t m_base = 0; // the storage position of the file's first byte
    bool m_bScanned = false;
    bool m_bAnalysed = false;
    std::vector<Link> m_links;
    uint32_t m_outRate = 0;
    uint32_t m_outChannels = 0;

    // The link playing and what it has delivered at the stream's rate.
    bool m_bInLink = false;
    uint32_t m_current = 0;
    const Link* m_pCurrent = nullptr;
    uint64_t m_linkOut = 0;
    SwrContext* m_pResampler = nullptr;

    std::vector<std::vector<float>> m_queue;
    size_t m_queueAt = 0;
    std::vector<std::vector<float>> m_mapped;
    std::vector<std::vector<float>> m_resampled;
};

} // namespace QV::MEDIA
