// Encodes float blocks to Ogg Vorbis on a storage. A change of the stream's metadata ends the
// current logical stream and begins a new one whose comment header carries the new ARTIST and
// TITLE: a chained Ogg stream, as Internet radio players expect on a track change.
#pragma once

#include "gp/src/CachingStorage.h"
#include "media/AudioEncoderStream.h"

#include <cstdint>
#include <memory>
#include <random>

namespace QV::MEDIA
{

// One thread at a time uses an encoder (the recorder thread while streaming). The metadata may be
// changed from any thread: the test of its changed flag and the restart of the stream run under
// the metadata's lock.
class OggVorbisEncoderStream : public AudioEncoderStream
{
public:
    OggVorbisEncoderStream();
    ~OggVorbisEncoderStream() override;

    // Encodes the block's first min(info channels, block channels) channels. Returns its frame
    // count, or 0 when the cached output of the previous block could not be passed on or the
    // encoder refused the stream's rate, channels and bit rate (the next block tries again).
    uint32_t implPutSamples(const QV::AB::ConstAudioBlock& block) override;
    // An encoder does not seek: always false.
    bool seekToSample(uint32_t sample) override;
    // storage: the target; pages reach it through a 512 KiB write cache, at most one block late.
    bool init(QV::GP::IStorage* storage, bool randomAccess, bool ownsStorage) override;
    // Ends the logical stream and writes out everything cached.
    void deInit() override;

private:
    struct Codec;

    bool beginStream();
    void flushStream();
    void endStream();
    void writePage(const void* header, long headerBytes, const void* body, long bodyBytes);
    // A serial unlike the previous stream's, from this encoder's own generator.
    int nextSerial();

    static constexpr uint32_t sc_cacheBytes = 0x80000;

    bool m_begun = false;
    std::unique_ptr<Codec> m_codec;
    QV::GP::CachingStorage m_cache;
    std::mt19937 m_serials;
    bool m_bHasSerial = false;
    int m_lastSerial = 0;
};

} // namespace QV::MEDIA
