// The decoder stream for Ogg Vorbis over libvorbisfile, fed from the stream's storage. The TITLE and
// ARTIST comments of each logical stream become the stream's metadata.
#pragma once

#include "media/AudioDecoderStream.h"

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
    void readComments();

    static size_t wrapperOggVorbisReadFunc(void* buffer, size_t size, size_t count, void* stream);
    static int wrapperOggVorbisSeekFunc(void* stream, int64_t offset, int whence);
    static int wrapperOggVorbisCloseFunc(void* stream);
    static long wrapperOggVorbisTellFunc(void* stream);

    OggVorbis_File* m_pVorbisFile = nullptr;
    unsigned char m_initialBytes[kInitialBytes];
    uint32_t m_uInitialFill = 0;
    bool m_bOpened = false;
    int32_t m_iLastSerial = -1;
};

} // namespace QV::MEDIA
