// The base of the media library's decoder and encoder streams: the stream's description, its
// keyed metadata and the byte storage it works on.
#pragma once

#include "media/Metadata.h"

#include <cstdint>

namespace QV::GP
{
class IStorage;
}

namespace QV::MEDIA
{

class AudioStream : public Metadata
{
public:
    struct Info
    {
        bool valid = false; // filled from the stream's own data
        uint32_t sampleRate = 44100;
        uint32_t numSamples = 0; // sample frames per channel
        uint32_t channels = 2;
        uint32_t bitsPerSample = 16;
        uint32_t bitRate = 705600; // bits per second
        bool variableBitRate = false;
        uint32_t samplesPerBlock = 1024; // frames per coded block
        uint32_t numBlocks = 0;
        bool seekable = false;
    };

    AudioStream() = default;
    // Does not call deInit (a derived stream's deInit cannot run from here): the owner of a
    // stream calls it before deleting the stream; debug builds check that it did.
    virtual ~AudioStream();

    virtual bool seekToSample(uint32_t sample) = 0;
    virtual void setInfo(const Info& info) { m_info = info; }
    virtual bool init(QV::GP::IStorage* storage, bool randomAccess, bool ownsStorage);
    virtual void deInit();

    const Info& getInfo() const { return m_info; }
    QV::GP::IStorage* getStorage() const { return m_pStorage; }
    bool isInitialised() const { return m_bInitialised; }

protected:
    Info m_info;
    QV::GP::IStorage* m_pStorage = nullptr;
    bool m_bRandomAccess = false;
    bool m_bOwnsStorage = false;
    bool m_bInitialised = false;
};

} // namespace QV::MEDIA
