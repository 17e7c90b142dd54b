#include "media/OggVorbisDecoderStream.h"

#include "gp/src/IStorage.h"
#include "foundation/Log.h"
#include "media/AudioStreamFactory.h"
#include "media/OggPageChain.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace QV::MEDIA
{

using QV::GP::IStorage;

namespace
{

const char* const arrOggMIMETypes[] = {"audio/x-ogg", "application/ogg", "application/x-ogg"};

} // namespace

size_t OggVorbisDecoderStream::wrapperOggVorbisReadFunc(void* buffer, size_t size, size_t count, void* stream)
{
    auto* self = static_cast<OggVorbisDecoderStream*>(stream);
    if (!self->m_pStorage)
        return 0;
    return self->m_guard.read(buffer, static_cast<uint32_t>(std::min<size_t>(count, 0x7FFFFFFF)));
}

int OggVorbisDecoderStream::wrapperOggVorbisSeekFunc(void* stream, int64_t offset, int whence)
{
    auto* self = static_cast<OggVorbisDecoderStream*>(stream);
    if (!self->m_bRandomAccess || !self->m_pStorage || whence < 0 || whence > 2)
        return -1;
    // The storage has read ahead of what the library has been handed: a move from the current
    // place counts from the library's place.
    if (whence == SEEK_CUR)
        self->m_pStorage->seek(static_cast<int>(static_cast<int64_t>(self->m_guard.tell()) + offset),
                               IStorage::eSeekFromStart);
    else
        self->m_pStorage->seek(static_cast<int>(offset), static_cast<IStorage::eSeekMode>(whence));
    if (!self->m_pStorage->isUsable())
        return -1;
    self->m_guard.restart(self->m_pStorage, static_cast<uint64_t>(self->m_pStorage->getPos()));
    return 0;
}

int OggVorbisDecoderStream::wrapperOggVorbisCloseFunc(void*)
{
    return 0; // the storage is released by deInit
}

long OggVorbisDecoderStream::wrapperOggVorbisTellFunc(void* stream)
{
    auto* self = static_cast<OggVorbisDecoderStream*>(stream);
    return self->m_pStorage ? static_cast<long>(self->m_guard.tell()) : -1;
}

bool OggVorbisDecoderStream::openOggVorbisFile()
{
    if (m_bOpened)
        return true;
    if (!m_pVorbisFile || !m_pStorage)
        return false;
    bool ended = false;
    if (m_uInitialFill < kInitialBytes)
    {
        const uint32_t want = kInitialBytes - m_uInitialFill;
        const uint32_t got = m_guard.read(m_initialBytes + m_uInitialFill, want);
        m_uInitialFill += got;
        // A short read from a storage that has stopped (end reached or failed) means no more bytes
        // are coming: a file shorter than the initial block opens on what it has. A progressive
        // source that simply has nothing yet stays in state 1 and is asked again later.
        ended = got < want && m_pStorage->getState() != IStorage::eStateOk;
    }
    if (m_uInitialFill < kInitialBytes && !(ended && m_uInitialFill > 0))
        return false;
    checkPageChain();
    // Without a seek function the library takes the file for a stream and never seeks in it.
    ov_callbacks callbacks = {&wrapperOggVorbisReadFunc, m_bDamaged ? nullptr : &wrapperOggVorbisSeekFunc,
                              &wrapperOggVorbisCloseFunc, &wrapperOggVorbisTellFunc};
    // The storage is in an error state after the short read; the library's first seek repairs it.
    if (ended && m_bRandomAccess)
    {
        m_pStorage->seek(static_cast<int>(m_uInitialFill), IStorage::eSeekFromStart);
        m_guard.restart(m_pStorage, m_uInitialFill);
    }
    if (ov_open_callbacks(this, m_pVorbisFile, reinterpret_cast<const char*>(m_initialBytes),
                          static_cast<long>(m_uInitialFill), callbacks) == 0)
    {
        // Said once a damaged file turns out to be Ogg Vorbis after all; other files are refused
        // by their readers with their own words.
        if (m_bDamaged && !m_bDamageLogged)
            Log::warnf("Ogg Vorbis: the pages break at byte %llu; the file is read from its start, and seeking "
                       "in it is slow",
                       static_cast<unsigned long long>(m_uBrokenAt));
        m_bDamageLogged = m_bDamaged;
        m_bOpened = true;
        if (m_bDamaged && !m_bLengthCounted && !m_bCountingLength)
        {
            countDamagedLength();
            m_bLengthCounted = true;
            return m_bOpened;
        }
        return true;
    }
    if (m_uInitialFill == kInitialBytes || ended)
        m_uInitialFill = 0;
    return false;
}

void OggVorbisDecoderStream::checkPageChain()
{
    if (m_bChainChecked || !m_bRandomAccess)
        return;
    m_bChainChecked = true;
    const OggPageChain chain = checkOggPageChain(*m_pStorage);
    m_pStorage->seek(static_cast<int>(m_uInitialFill), IStorage::eSeekFromStart);
    m_guard.restart(m_pStorage, m_uInitialFill);
    if (chain.clean)
        return;
    m_bDamaged = true;
    m_uBrokenAt = chain.brokenAt;
}

bool OggVorbisDecoderStream::reopenAtStart()
{
    ov_clear(m_pVorbisFile);
    m_bOpened = false;
    m_uInitialFill = 0;
    m_uDeliveredFrames = 0;
    m_pStorage->seek(0, IStorage::eSeekFromStart);
    m_guard.restart(m_pStorage, 0);
    return openOggVorbisFile();
}

long OggVorbisDecoderStream::readFrames(float*** pcm, uint64_t frames)
{
    int section = 0;
    const int most = static_cast<int>(std::min<uint64_t>(frames, 4096));
    long n;
    // A hole (a damaged or missing page) is where the library dropped what it could not decode; the
    // audio goes on after it.
    while ((n = ov_read_float(m_pVorbisFile, pcm, most, &section)) == OV_HOLE)
    {
    }
    return n;
}

void OggVorbisDecoderStream::countDamagedLength()
{
    // The pages' own positions count the audio lost in the damage as well: the length is what a
    // read from the start delivers.
    m_bCountingLength = true;
    uint64_t frames = 0;
    float** pcm = nullptr;
    for (long n; (n = readFrames(&pcm, 4096)) > 0;)
        frames += static_cast<uint64_t>(n);
    m_uDamagedTotal = frames;
    reopenAtStart();
    m_bCountingLength = false;
}

bool OggVorbisDecoderStream::skipSamples(uint64_t frames)
{
    while (frames > 0)
    {
        float** pcm = nullptr;
        const long n = readFrames(&pcm, frames);
        if (n <= 0)
            return false;
        frames -= static_cast<uint64_t>(n);
        m_uDeliveredFrames += static_cast<uint64_t>(n);
    }
    return true;
}

bool OggVorbisDecoderStream::seekByDecoding(uint32_t sample)
{
    if (sample > m_uDamagedTotal)
        return false;
    // Positions count the frames delivered: the library's own clock jumps over damaged pages.
    const uint64_t before = m_uDeliveredFrames;
    if (sample < before && !reopenAtStart())
        return false;
    if (skipSamples(sample - m_uDeliveredFrames))
        return true;
    // The data ended first: decoding goes on where it stood.
    if (reopenAtStart())
        skipSamples(before);
    return false;
}

bool OggVorbisDecoderStream::updateInfoData()
{
    vorbis_info* vi = ov_info(m_pVorbisFile, -1);
    if (!vi)
        return false;
    m_info.valid = true;
    m_info.sampleRate = static_cast<uint32_t>(vi->rate);
    const ogg_int64_t total = m_bDamaged ? static_cast<ogg_int64_t>(m_uDamagedTotal) : ov_pcm_total(m_pVorbisFile, -1);
    m_info.numSamples = total > 0 ? static_cast<uint32_t>(std::min<ogg_int64_t>(total, UINT32_MAX)) : 0;
    m_info.channels = static_cast<uint32_t>(vi->channels);
    m_info.bitsPerSample = 16;
    m_info.bitRate = static_cast<uint32_t>(vi->bitrate_nominal > 0 ? vi->bitrate_nominal : 0);
    m_info.variableBitRate = vi->bitrate_lower != vi->bitrate_upper;
    m_info.seekable = m_bDamaged || ov_seekable(m_pVorbisFile) != 0;
    return true;
}

bool OggVorbisDecoderStream::analyse()
{
    return openOggVorbisFile() && updateInfoData();
}

bool OggVorbisDecoderStream::seekToSample(uint32_t sample)
{
    if (!openOggVorbisFile())
        return false;
    if (m_bDamaged)
        return seekByDecoding(sample);
    const ogg_int64_t before = ov_pcm_tell(m_pVorbisFile);
    if (ov_pcm_seek(m_pVorbisFile, sample) == 0)
        return true;
    // A refused seek (beyond the end, a damaged page) leaves decoding where it was.
    if (before >= 0)
        ov_pcm_seek(m_pVorbisFile, before);
    return false;
}

void OggVorbisDecoderStream::readComments()
{
    vorbis_comment* comment = ov_comment(m_pVorbisFile, -1);
    if (!comment)
        return;
    // Field names are case-insensitive ("title=" is as common as "TITLE="); the first field of a
    // name counts.
    bool haveTitle = false;
    bool haveArtist = false;
    for (int i = 0; i < comment->comments; ++i)
    {
        const char* text = comment->user_comments[i];
        if (!text)
            continue;
        const char* equals = std::strchr(text, '=');
        if (!equals)
            continue;
        const size_t nameLength = static_cast<size_t>(equals - text);
        auto isNamed = [&](const char* name) {
            return nameLength == std::strlen(name) && strncasecmp(text, name, nameLength) == 0;
        };
        if (!haveTitle && isNamed("TITLE"))
        {
            addMetadata("QV-TrackName", equals + 1);
            haveTitle = true;
        }
        else if (!haveArtist && isNamed("ARTIST"))
        {
            addMetadata("QV-TrackArtist", equals + 1);
            haveArtist = true;
        }
    }
}

uint32_t OggVorbisDecoderStream::implGetSamples(QV::AB::AudioBlock& block)
{
    if (!openOggVorbisFile())
        return 0;
    const int32_t serial = static_cast<int32_t>(ov_serialnumber(m_pVorbisFile, -1));
    if (serial != m_iLastSerial)
    {
        readComments();
        m_iLastSerial = serial;
    }
    float** pcm = nullptr;
    const long n = readFrames(&pcm, block.getNumFrames());
    if (n <= 0)
        return 0;
    m_uDeliveredFrames += static_cast<uint64_t>(n);
    if (!m_info.valid)
        updateInfoData();
    // The channel count of the section just read: a chained stream may change it.
    vorbis_info* vi = ov_info(m_pVorbisFile, -1);
    const uint32_t channels = vi ? static_cast<uint32_t>(vi->channels) : m_info.channels;
    const uint32_t c = std::min(block.getNumChannels(), channels);
    for (uint32_t ch = 0; ch < c; ++ch)
        if (float* out = block.getChannel(ch))
            std::memcpy(out, pcm[ch], static_cast<size_t>(n) * sizeof(float));
    return static_cast<uint32_t>(n);
}

bool OggVorbisDecoderStream::init(QV::GP::IStorage* storage, bool randomAccess, bool ownsStorage)
{
    AudioStream::init(storage, randomAccess, ownsStorage);
    if (!m_pVorbisFile)
        m_pVorbisFile = new OggVorbis_File{};
    m_bOpened = false;
    m_uInitialFill = 0;
    m_bChainChecked = false;
    m_bDamaged = false;
    m_bDamageLogged = false;
    m_bLengthCounted = false;
    m_bCountingLength = false;
    m_uDamagedTotal = 0;
    m_uBrokenAt = 0;
    m_uDeliveredFrames = 0;
    m_guard.clear();
    m_guard.restart(storage, storage && randomAccess ? static_cast<uint64_t>(storage->getPos()) : 0);
    m_bInitialised = true;
    return true;
}

void OggVorbisDecoderStream::deInit()
{
    if (!m_bInitialised)
        return;
    if (m_bOpened)
    {
        ov_clear(m_pVorbisFile);
        m_bOpened = false;
        m_uInitialFill = 0;
    }
    AudioStream::deInit();
    delete m_pVorbisFile;
    m_pVorbisFile = nullptr;
}

AudioDecoderStream* OggVorbisDecoderStream::createDecoder(const char*, bool, void*)
{
    return new OggVorbisDecoderStream;
}

void OggVorbisDecoderStream::doRegister()
{
    for (const char* type : arrOggMIMETypes)
        AudioStreamFactory::registerDecoderStream("Ogg Vorbis", type, false, &createDecoder, 128);
    AudioStreamFactory::registerDecoderStream("Ogg Vorbis", "ogg", true, &createDecoder, 128);
}

void OggVorbisDecoderStream::doUnregister()
{
    for (const char* type : arrOggMIMETypes)
        AudioStreamFactory::unregisterDecoderStream(type, false, &createDecoder);
    AudioStreamFactory::unregisterDecoderStream("ogg", true, &createDecoder);
}

} // namespace QV::MEDIA
