#include "media/OggVorbisDecoderStream.h"

#include "foundation/Log.h"
#include "gp/src/IStorage.h"
#include "media/AudioStreamFactory.h"

extern "C"
{
#include <libavutil/channel_layout.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <string>

namespace QV::MEDIA
{

namespace
{

const char* const arrOggMIMETypes[] = {"audio/x-ogg", "application/ogg", "application/x-ogg"};

// A link whose rate is more than this many times the stream's, or less than its share, is passed
// over: converted, one of its pages could grow to gigabytes.
constexpr uint32_t kMaxRateRatio = 16;

bool playableAt(uint32_t rate, uint32_t streamRate)
{
    return rate <= uint64_t(streamRate) * kMaxRateRatio && streamRate <= uint64_t(rate) * kMaxRateRatio;
}

} // namespace

OggVorbisDecoderStream::~OggVorbisDecoderStream()
{
    swr_free(&m_pResampler);
}

bool OggVorbisDecoderStream::init(QV::GP::IStorage* storage, bool randomAccess, bool ownsStorage)
{
    AudioStream::init(storage, randomAccess, ownsStorage);
    m_base = storage && randomAccess && storage->getPos() > 0 ? static_cast<uint64_t>(storage->getPos()) : 0;
    m_reader.start(storage, m_base);
    m_bScanned = false;
    m_bAnalysed = false;
    m_links.clear();
    m_outRate = 0;
    m_outChannels = 0;
    m_bInLink = false;
    m_pCurrent = nullptr;
    m_linkOut = 0;
    swr_free(&m_pResampler);
    clearQueue();
    m_bInitialised = true;
    return true;
}

void OggVorbisDecoderStream::deInit()
{
    if (!m_bInitialised)
        return;
    m_reader.start(nullptr, 0);
    swr_free(&m_pResampler);
    clearQueue();
    m_links.clear();
    AudioStream::deInit();
}

void OggVorbisDecoderStream::clearQueue()
{
    m_queue.assign(m_outChannels, {});
    m_queueAt = 0;
}

bool OggVorbisDecoderStream::scan()
{
    OggVorbisReader::Page page;
    for (;;)
    {
        const OggVorbisReader::Step step = m_reader.next(page, false);
        if (step != OggVorbisReader::Step::Page)
            break;
        if (m_links.empty() || m_links.back().number != page.link)
        {
            m_links.emplace_back();
            m_links.back().info = page.info;
            m_links.back().number = page.link;
        }
        Link& link = m_links.back();
        link.nativeFrames = page.framesBefore + page.frames;
        link.begin = page.linkBegin;
        link.bytes += page.bytes;
        if (page.restartable && (link.restarts.empty() || link.restarts.back().second <= link.nativeFrames))
            link.restarts.emplace_back(page.offset, link.nativeFrames);
    }
    // Said only of a file that holds sound after all: other files are refused by their readers with
    // their own words.
    if (!m_reader.trouble().empty() && !m_links.empty())
        Log::warnf("Ogg Vorbis: %s at byte %llu; what cannot be read there is left out", m_reader.trouble().c_str(),
                   static_cast<unsigned long long>(m_reader.troubleAt()));
    if (m_links.empty())
        return false;
    m_outRate = m_links.front().info->rate;
    m_outChannels = m_links.front().info->channels;
    const uint32_t rate = m_outRate;
    m_links.erase(std::remove_if(m_links.begin(), m_links.end(),
                                 [rate](const Link& link) { return !playableAt(link.info->rate, rate); }),
                  m_links.end());
    uint64_t start = 0;
    for (Link& link : m_links)
    {
        link.start = start;
        link.frames = link.info->rate == m_outRate
                          ? link.nativeFrames
                          : static_cast<uint64_t>(static_cast<long double>(link.nativeFrames) * m_outRate /
                                                  link.info->rate + 0.5L);
        start += link.frames;
    }
    // From the start again, with the decoders the scan set up.
    m_reader.restartLink(m_base, 0);
    return true;
}

void OggVorbisDecoderStream::updateInfo(const OggVorbisReader::Link& first)
{
    m_info.valid = true;
    m_info.sampleRate = m_outRate;
    m_info.channels = m_outChannels;
    m_info.bitsPerSample = 16;
    m_info.variableBitRate = first.variableBitRate;
    m_info.seekable = m_bScanned;
    const uint64_t total = m_bScanned ? m_links.back().start + m_links.back().frames : 0;
    m_info.numSamples = static_cast<uint32_t>(std::min<uint64_t>(total, UINT32_MAX));
    // A scanned file's rate is what its audio pages really take; the header's nominal rate is only
    // the encoder's aim, and most files are encoded to a quality rather than a rate.
    uint64_t bytes = 0;
    for (const Link& link : m_links)
        bytes += link.bytes;
    if (total > 0 && bytes > 0)
        m_info.bitRate = static_cast<uint32_t>(
            std::min<long double>(static_cast<long double>(bytes) * 8.0L * m_outRate / total + 0.5L, UINT32_MAX));
    else
        m_info.bitRate = first.bitRate;
}

bool OggVorbisDecoderStream::openOggVorbisFile()
{
    if (!m_bInitialised || !m_pStorage)
        return false;
    if (!m_bRandomAccess)
    {
        // A stream is read on from where its first link's audio starts.
        return m_bInLink || refill();
    }
    if (m_bScanned)
        return true;
    if (!scan())
        return false;
    m_bScanned = true;
    clearQueue();
    return true;
}

std::string OggVorbisDecoderStream::trouble() const
{
    if (m_reader.trouble().empty())
        return {};
    return m_reader.trouble() + " (at byte " + std::to_string(m_reader.troubleAt()) + ")";
}

bool OggVorbisDecoderStream::analyse()
{
    if (m_bAnalysed)
        return true;
    if (!openOggVorbisFile())
        return false;
    updateInfo(m_bRandomAccess ? *m_links.front().info : *m_pCurrent->info);
    m_bAnalysed = true;
    return true;
}

const OggVorbisDecoderStream::Link* OggVorbisDecoderStream::findLink(uint32_t number) const
{
    auto found = std::lower_bound(m_links.begin(), m_links.end(), number,
                                  [](const Link& link, uint32_t n) { return link.number < n; });
    return found != m_links.end() && found->number == number ? &*found : nullptr;
}

void OggVorbisDecoderStream::startLink(const OggVorbisReader::Page& page)
{
    finishLink();
    m_current = page.link;
    m_bInLink = true;
    m_linkOut = 0;
    if (m_bScanned)
        m_pCurrent = findLink(page.link);
    else
    {
        m_links.assign(1, Link{});
        m_links.back().info = page.info;
        m_links.back().number = page.link;
        m_pCurrent = &m_links.back();
        if (m_outRate == 0)
        {
            m_outRate = page.info->rate;
            m_outChannels = page.info->channels;
            clearQueue();
        }
    }
    if (m_pCurrent && page.info->rate != m_outRate)
    {
        AVChannelLayout layout;
        av_channel_layout_default(&layout, static_cast<int>(m_outChannels));
        swr_alloc_set_opts2(&m_pResampler, &layout, AV_SAMPLE_FMT_FLTP, static_cast<int>(m_outRate), &layout,
                            AV_SAMPLE_FMT_FLTP, static_cast<int>(page.info->rate), 0, nullptr);
        if (m_pResampler && swr_init(m_pResampler) < 0)
            swr_free(&m_pResampler);
        av_channel_layout_uninit(&layout);
    }
    if (!page.info->title.empty())
        addMetadata("QV-TrackName", page.info->title.c_str());
    if (!page.info->artist.empty())
        addMetadata("QV-TrackArtist", page.info->artist.c_str());
}

void OggVorbisDecoderStream::append(std::vector<std::vector<float>>& planes, size_t count)
{
    if (m_bScanned && m_pCurrent)
        count = static_cast<size_t>(std::min<uint64_t>(count, m_pCurrent->frames - std::min(m_linkOut, m_pCurrent->frames)));
    if (count == 0)
        return;
    // Frames already handed out are dropped before the queue grows.
    if (m_queueAt > 0)
    {
        for (auto& plane : m_queue)
            plane.erase(plane.begin(), plane.begin() + static_cast<ptrdiff_t>(m_queueAt));
        m_queueAt = 0;
    }
    for (uint32_t ch = 0; ch < m_outChannels; ++ch)
        m_queue[ch].insert(m_queue[ch].end(), planes[ch].begin(), planes[ch].begin() + static_cast<ptrdiff_t>(count));
    m_linkOut += count;
}

void OggVorbisDecoderStream::finishLink()
{
    if (!m_bInLink)
        return;
    m_bInLink = false;
    m_resampled.assign(m_outChannels, {});
    if (m_pResampler)
    {
        // What the resampler holds back, then no more of it.
        const int room = std::max(swr_get_out_samples(m_pResampler, 0), 0) + 16;
        for (auto& plane : m_resampled)
            plane.assign(static_cast<size_t>(room), 0.0f);
        std::vector<uint8_t*> out(m_outChannels);
        for (uint32_t ch = 0; ch < m_outChannels; ++ch)
            out[ch] = reinterpret_cast<uint8_t*>(m_resampled[ch].data());
        const int got = swr_convert(m_pResampler, out.data(), room, nullptr, 0);
        append(m_resampled, static_cast<size_t>(std::max(got, 0)));
        swr_free(&m_pResampler);
    }
    if (m_bScanned && m_pCurrent && m_linkOut < m_pCurrent->frames)
    {
        const size_t missing = static_cast<size_t>(std::min<uint64_t>(m_pCurrent->frames - m_linkOut, 1u << 20));
        for (auto& plane : m_resampled)
            plane.assign(missing, 0.0f);
        append(m_resampled, missing);
    }
}

void OggVorbisDecoderStream::queue(const OggVorbisReader::Page& page, uint64_t from)
{
    if (from >= page.frames || page.pcm.empty())
        return;
    const size_t count = static_cast<size_t>(page.frames - from);
    const uint32_t channels = static_cast<uint32_t>(page.pcm.size());
    m_mapped.resize(m_outChannels);
    for (uint32_t ch = 0; ch < m_outChannels; ++ch)
    {
        std::vector<float>& plane = m_mapped[ch];
        plane.resize(count);
        const auto at = static_cast<ptrdiff_t>(from);
        if (channels == m_outChannels || (ch < channels && m_outChannels > 1))
            std::copy(page.pcm[ch].begin() + at, page.pcm[ch].begin() + at + static_cast<ptrdiff_t>(count), plane.begin());
        else if (channels == 1)
            // A mono link in a stereo stream plays on both sides.
            std::copy(page.pcm[0].begin() + at, page.pcm[0].begin() + at + static_cast<ptrdiff_t>(count), plane.begin());
        else if (m_outChannels == 1)
            // A stereo link in a mono stream is mixed down.
            for (size_t i = 0; i < count; ++i)
                plane[i] = 0.5f * (page.pcm[0][from + i] + page.pcm[1][from + i]);
        else
            std::fill(plane.begin(), plane.end(), 0.0f);
    }
    if (!m_pResampler)
    {
        append(m_mapped, count);
        return;
    }
    const int room = swr_get_out_samples(m_pResampler, static_cast<int>(count));
    if (room <= 0)
        return;
    m_resampled.resize(m_outChannels);
    std::vector<uint8_t*> out(m_outChannels);
    std::vector<const uint8_t*> in(m_outChannels);
    for (uint32_t ch = 0; ch < m_outChannels; ++ch)
    {
        m_resampled[ch].resize(static_cast<size_t>(room));
        out[ch] = reinterpret_cast<uint8_t*>(m_resampled[ch].data());
        in[ch] = reinterpret_cast<const uint8_t*>(m_mapped[ch].data());
    }
    const int got = swr_convert(m_pResampler, out.data(), room, in.data(), static_cast<int>(count));
    append(m_resampled, static_cast<size_t>(std::max(got, 0)));
}

bool OggVorbisDecoderStream::refill()
{
    OggVorbisReader::Page page;
    for (;;)
    {
        if (m_queueAt < (m_queue.empty() ? 0 : m_queue[0].size()))
            return true;
        const OggVorbisReader::Step step = m_reader.next(page, true);
        if (step == OggVorbisReader::Step::NeedData)
            return false;
        if (step == OggVorbisReader::Step::End)
        {
            finishLink();
            return m_queueAt < (m_queue.empty() ? 0 : m_queue[0].size());
        }
        // Links the scan left out, or of a rate too far from the stream's, play no part.
        if ((m_bScanned && !findLink(page.link)) || (m_outRate > 0 && !playableAt(page.info->rate, m_outRate)))
            continue;
        if (!m_bInLink || page.link != m_current)
            startLink(page);
        if (m_outChannels > 0)
            queue(page, 0);
    }
}

uint32_t OggVorbisDecoderStream::implGetSamples(QV::AB::AudioBlock& block)
{
    if (!m_bAnalysed && !analyse())
        return 0;
    const uint32_t want = block.getNumFrames();
    const uint32_t channels = std::min(block.getNumChannels(), m_outChannels);
    uint32_t written = 0;
    while (written < want && refill())
    {
        const size_t have = m_queue[0].size() - m_queueAt;
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(have, want - written));
        for (uint32_t ch = 0; ch < channels; ++ch)
            if (float* out = block.getChannel(ch))
                std::memcpy(out + written, m_queue[ch].data() + m_queueAt, n * sizeof(float));
        m_queueAt += n;
        written += n;
    }
    return written;
}

bool OggVorbisDecoderStream::seekToSample(uint32_t sample)
{
    if (!m_bAnalysed && !analyse())
        return false;
    if (!m_bScanned || sample > m_info.numSamples)
        return false;
    // The link that holds the frame (the last link's end for the stream's end).
    auto holder = std::upper_bound(m_links.begin(), m_links.end(), static_cast<uint64_t>(sample),
                                   [](uint64_t s, const Link& link) { return s < link.start; });
    const Link& link = *std::prev(holder);
    const uint64_t within = sample - link.start;
    const uint64_t native = link.info->rate == m_outRate
                                ? within
                                : static_cast<uint64_t>(static_cast<long double>(within) * link.info->rate / m_outRate);
    auto restart = std::upper_bound(link.restarts.begin(), link.restarts.end(), native,
                                    [](uint64_t n, const std::pair<uint64_t, uint64_t>& r) { return n < r.second; });
    if (restart != link.restarts.begin())
    {
        const auto& [offset, framesAfter] = *std::prev(restart);
        if (!m_reader.restartAt(offset, link.number, link.info, framesAfter, link.begin))
            return false;
    }
    else
        m_reader.restartLink(link.info->startOffset, link.number);
    swr_free(&m_pResampler);
    clearQueue();
    m_bInLink = false;
    OggVorbisReader::Page page;
    for (;;)
    {
        const OggVorbisReader::Step step = m_reader.next(page, true);
        if (step != OggVorbisReader::Step::Page || page.link != link.number)
        {
            // Nothing more of the link: the stream's end is where the seek lands.
            m_bInLink = false;
            if (step == OggVorbisReader::Step::Page && findLink(page.link))
            {
                startLink(page);
                queue(page, 0);
            }
            return true;
        }
        if (!m_bInLink)
        {
            startLink(page);
            m_linkOut = within;
        }
        if (page.framesBefore + page.frames > native)
        {
            queue(page, native > page.framesBefore ? native - page.framesBefore : 0);
            return true;
        }
    }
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
