#include "media/OggHeaderGuard.h"

#include "foundation/Log.h"
#include "gp/src/IStorage.h"
#include "media/VorbisSetupCheck.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace QV::MEDIA
{

namespace
{

constexpr long kReadBytes = 8192;
// Streams whose headers are still gathered at once; a file that opens more is not vetted further.
constexpr size_t kMaxGathering = 64;

} // namespace

OggHeaderGuard::OggHeaderGuard()
{
    ogg_sync_init(&m_sync);
}

OggHeaderGuard::~OggHeaderGuard()
{
    clear();
    ogg_sync_clear(&m_sync);
}

void OggHeaderGuard::restart(QV::GP::IStorage* storage, uint64_t position)
{
    // The library reads a stream's headers in one run from its first page: after a seek it reads
    // them again from there, and so are they gathered. Reading on from where the guard stands
    // goes on gathering.
    for (auto it = m_streams.begin(); position != m_position && it != m_streams.end();)
    {
        if (it->second.headers == Headers::Gathering)
        {
            forget(it->second);
            it = m_streams.erase(it);
        }
        else
            ++it;
    }
    m_pStorage = storage;
    m_position = position;
    ogg_sync_reset(&m_sync);
    m_ready.clear();
    m_readyAt = 0;
}

void OggHeaderGuard::clear()
{
    for (auto& [serial, stream] : m_streams)
        forget(stream);
    m_streams.clear();
}

void OggHeaderGuard::forget(Stream& stream)
{
    if (stream.headers == Headers::Gathering)
        ogg_stream_clear(&stream.state);
}

uint32_t OggHeaderGuard::read(void* to, uint32_t count)
{
    while (m_ready.size() - m_readyAt < count && produce())
    {
    }
    const auto n = static_cast<uint32_t>(std::min<size_t>(count, m_ready.size() - m_readyAt));
    if (n > 0)
        std::memcpy(to, m_ready.data() + m_readyAt, n);
    m_readyAt += n;
    m_position += n;
    if (m_readyAt == m_ready.size())
    {
        m_ready.clear();
        m_readyAt = 0;
    }
    return n;
}

bool OggHeaderGuard::produce()
{
    const long before = m_sync.returned;
    ogg_page page;
    const long result = ogg_sync_pageseek(&m_sync, &page);
    if (result != 0)
    {
        // A whole page, or bytes that are none: either way they leave the sync buffer in order.
        const long bytes = result > 0 ? result : -result;
        const unsigned char* from = m_sync.data + before;
        if (result > 0 && !pass(page))
            m_ready.insert(m_ready.end(), static_cast<size_t>(bytes), 0);
        else
            m_ready.insert(m_ready.end(), from, from + bytes);
        return true;
    }
    if (m_pStorage == nullptr)
        return false;
    char* buffer = ogg_sync_buffer(&m_sync, kReadBytes);
    const uint32_t got = buffer ? m_pStorage->read(buffer, kReadBytes) : 0;
    if (got > 0)
    {
        ogg_sync_wrote(&m_sync, static_cast<long>(got));
        return true;
    }
    if (m_pStorage->getState() == QV::GP::IStorage::eStateOk)
        return false;
    // The file has ended: a page cut off at its end goes out as it is.
    const long rest = m_sync.fill - m_sync.returned;
    if (rest <= 0)
        return false;
    m_ready.insert(m_ready.end(), m_sync.data + m_sync.returned, m_sync.data + m_sync.fill);
    ogg_sync_reset(&m_sync);
    return true;
}

bool OggHeaderGuard::pass(ogg_page& page)
{
    const auto serial = static_cast<uint32_t>(ogg_page_serialno(&page));
    auto found = m_streams.find(serial);
    // The library takes a later page of the stream whose headers it reads for the next of them,
    // even marked as a first page: that stream's gathering goes on. A first page numbered 0 starts
    // the stream afresh (a later link of the file under the same number brings its own headers).
    const bool later = found != m_streams.end() && found->second.headers == Headers::Gathering &&
                       ogg_page_pageno(&page) != 0;
    if (ogg_page_bos(&page) && !later)
    {
        if (found != m_streams.end())
        {
            forget(found->second);
            m_streams.erase(found);
        }
        const size_t gathering = static_cast<size_t>(std::count_if(
            m_streams.begin(), m_streams.end(), [](const auto& s) { return s.second.headers == Headers::Gathering; }));
        if (gathering >= kMaxGathering)
            return true;
        found = m_streams.emplace(serial, Stream{}).first;
        ogg_stream_init(&found->second.state, static_cast<int>(serial));
    }
    // A stream met past its first page (after a seek) is not gathered.
    if (found == m_streams.end())
        return true;
    Stream& stream = found->second;
    if (stream.headers == Headers::Gathering)
        gather(serial, stream, page);
    return stream.headers != Headers::Refused;
}

void OggHeaderGuard::gather(uint32_t serial, Stream& stream, ogg_page& page)
{
    Headers verdict = Headers::Gathering;
    if (ogg_stream_pagein(&stream.state, &page) != 0)
        verdict = Headers::Passed;
    ogg_packet packet;
    while (verdict == Headers::Gathering)
    {
        const int out = ogg_stream_packetout(&stream.state, &packet);
        if (out == 0)
            break;
        // A gap among the headers: the library finds it too; nothing is judged here.
        if (out < 0)
        {
            verdict = Headers::Passed;
            break;
        }
        ++stream.packets;
        if (stream.packets == 1)
        {
            const bool vorbis =
                packet.bytes >= 7 && packet.packet[0] == 1 && std::memcmp(packet.packet + 1, "vorbis", 6) == 0;
            if (!vorbis)
                verdict = Headers::Passed;
        }
        else if (stream.packets == 3)
        {
            std::string reason;
            const VorbisSetup setup = checkVorbisSetup(packet.packet, static_cast<size_t>(packet.bytes), reason);
            if (setup == VorbisSetup::Refused)
            {
                Log::warnf("Ogg Vorbis: logical stream %u is not decoded: its setup header is damaged (%s)", serial,
                           reason.c_str());
                verdict = Headers::Refused;
            }
            else
            {
                verdict = Headers::Passed;
            }
        }
    }
    if (verdict == Headers::Gathering)
        return;
    ogg_stream_clear(&stream.state);
    stream.headers = verdict;
}

} // namespace QV::MEDIA
