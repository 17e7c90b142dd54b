// The decoder stream for MPEG audio Layer III. It finds, checks and reads whole frames itself and
// keeps a table of frame positions; the platform's frame decoder turns one frame into floats.
#pragma once

#include "media/AudioDecoderStream.h"

#include <cstdint>
#include <vector>

namespace plat::mp3
{
struct FrameDecoder;
}

namespace QV::MEDIA
{

struct MPEGFrameInfo
{
    uint32_t header = 0; // the last four bytes read, first byte most significant
    uint32_t frameLength = 0;
    uint32_t bodyLength = 0;
    uint64_t position = 0; // byte offset of the header in the storage
    uint32_t samplesPerFrame = 0;
    uint32_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t bitRate = 0;
    uint32_t bytesToRead = 0;
    uint32_t bytesRead = 0;
};

struct MPEGFrame
{
    static constexpr uint32_t kMaxBody = 8192;
    MPEGFrameInfo info;
    unsigned char bytes[4 + kMaxBody];
};

class MP3DecoderStream : public AudioDecoderStream
{
public:
    MP3DecoderStream() = default;
    ~MP3DecoderStream() override = default;

    bool analyse() override;
    bool getMetaData(const char* key, void* data, uint32_t length) override { return false; }
    bool init(QV::GP::IStorage* storage, bool randomAccess, bool ownsStorage) override;
    void deInit() override;
    bool seekToSample(uint32_t sample) override;

    static AudioDecoderStream* createDecoder(const char* key, bool isExtension, void* userData);
    static void doRegister();
    static void doUnregister();

    // Applies the Layer III header rules to info.header and fills the frame's sizes and rates.
    static bool decodeHeader(MPEGFrameInfo& info);
    // Starts decoding afresh where the storage stands, dropping the first skip samples; the next
    // frame found is confirmed again before it is taken.
    void reset(uint32_t skip);
    // The header bits a confirmed stream's frames must show (a whole header may be given: only
    // the bits the search compares are kept) and, from the channel mode, whether it is mono.
    // Whether the stream counts as confirmed is not changed.
    void setSyncword(uint32_t word);

protected:
    uint32_t implGetSamples(QV::AB::AudioBlock& block) override;

private:
    bool findNextFrame(MPEGFrameInfo& info);
    bool readFrame(MPEGFrame& frame);
    bool updateInfoData(const MPEGFrameInfo& info);
    // Where the audio frames end: before a trailing ID3v1 tag, else the storage's size.
    void findDataEnd();
    // True when the frame just found is a Xing, Info or VBRI header; the storage is left unmoved.
    bool isVBRHeaderFrame(const MPEGFrameInfo& info);
    bool storageUsable() const;

    plat::mp3::FrameDecoder* m_pKitDecoder = nullptr;
    bool m_bKitInfoReady = false;
    uint32_t m_uPrebufferFill = 0;
    unsigned char m_prebuffer[8192];
    float m_pcm[2304];
    uint32_t m_uPcmAvailable = 0;
    uint32_t m_uPcmPosition = 0;
    uint32_t m_uReadState = 0; // 0 no frame started, 1 reading a body, 2 frame complete
    std::vector<uint64_t> m_seekTable;
    MPEGFrame m_frame;
    uint32_t m_uSamplesToSkip = 0;
    uint32_t m_uFrameCounter = 0;
    bool m_bSynced = false;
    uint32_t m_uSyncWord = 0;
    bool m_bSyncMono = false;
    // The storage offset of a VBR header frame, which is neither counted nor decoded; -1 for none.
    int64_t m_iVBRFramePos = -1;
    // No frame may reach beyond this offset; 0 while unknown.
    uint64_t m_uDataEnd = 0;
};

} // namespace QV::MEDIA
