// The decoder stream for Ogg Vorbis over libvorbisfile, fed from the stream's storage. The TITLE and
// ARTIST comments of each logical stream become the stream's metadata. A file whose pages do not
// form one clean chain is never handed to the library's seeking: it is opened as a stream, and a
// seek decodes from the start up to the sample.
#pragma once

#include "media/AudioDecoderStream.h"
#include "media/OggHeaderGuard.h"

#include <cstddef>
#include <cstdint>

struct OggVorbis_File;

namespace QV::MEDIA
{

class OggVorbisDecoderStream : public AudioDecoderStream
{
public:
    static constexpr uint32_t kInitialBytes = 10240;

    OggVorbisDecoderStream() = default;
    ~OggVorbisDecoderStream() override = default;

    bool analyse() override;
    bool getMetaData(const char* key, void* data, uint32_t length) override { return false; }
    bool init(QV::GP::IStorage* storage, bool randomAccess, bool ownsStorage) override;
    void deInit() override;
    bool seekToSample(uint32_t sample) override;

    static AudioDecoderStream* createDecoder(const char* key, bool isExtension, void* userData);
    static void doRegister();
    static void doUnregister();

protected:
    uint32_t implGetSamples(QV::AB::AudioBlock& block) override;

private:
    bool updateInfoData();
    // Collects the first bytes and opens the library on them; true once open.
    bool openOggVorbisFile();
    // Once per file with random access: whether the library may seek in it.
    void checkPageChain();
    bool seekByDecoding(uint32_t sample);
    bool reopenAtStart();
    // Up to frames (at most 4,096) decoded frames, read on over holes; 0 or below at the end.
    long readFrames(float*** pcm, uint64_t frames);
    // A damaged file's length: decoded from the start once, then opened at the start again.
    void countDamagedLength();
    // Decodes and drops frames; false at the end of the data.
    bool skipSamples(uint64_t frames);
    void readComments();

    static size_t wrapperOggVorbisReadFunc(void* buffer, size_t size, size_t count, void* stream);
    static int wrapperOggVorbisSeekFunc(void* stream, int64_t offset, int whence);
    static int wrapperOggVorbisCloseFunc(void* stream);
    static long wrapperOggVorbisTellFunc(void* stream);

    OggVorbis_File* m_pVorbisFile = nullptr;
    // Every byte the library reads passes through it, the first block too.
    OggHeaderGuard m_guard;
    unsigned char m_initialBytes[kInitialBytes];
    uint32_t m_uInitialFill = 0;
    bool m_bOpened = false;
    bool m_bChainChecked = false;
    bool m_bDamaged = false;
    bool m_bDamageLogged = false;
    bool m_bLengthCounted = false;
    bool m_bCountingLength = false;
    uint64_t m_uBrokenAt = 0;
    uint64_t m_uDamagedTotal = 0; // the frames a damaged file delivers from its start
    uint64_t m_uDeliveredFrames = 0; // since the file was opened: a damaged file's position
    int32_t m_iLastSerial = -1;
};

} // namespace QV::MEDIA
