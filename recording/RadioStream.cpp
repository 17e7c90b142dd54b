#include "recording/RadioStream.h"

#include "engine/deck/AudioDeck.h"
#include "foundation/Log.h"
#include "gp/src/ShownPath.h"
#include "recording/MonotonicClock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <vector>

namespace recording
{

struct RadioStream::PoolEntry
{
    std::unique_ptr<QV::MEDIA::IceCastDownstreamStorage> stream;
    bool inUse = false;
};

namespace
{
std::mutex s_poolLock;
std::vector<std::unique_ptr<RadioStream::PoolEntry>>* s_pool = nullptr;

// The POSIX path of a record file that stays inside its folder, or "" (logged) for one that does
// not: a name of "." or "..", or a link in the file's place that would send the bytes elsewhere.
std::string recordPath(const QV::GP::FileName& file)
{
    if (file.getFull().empty())
        return std::string();
    const std::filesystem::path path(file.getSystemPath(false));
    const std::string name = path.filename().string();
    std::error_code error;
    if (path.empty() || name.empty() || name == "." || name == ".." ||
        std::filesystem::is_symlink(path, error) || !std::filesystem::is_directory(path.parent_path(), error))
    {
        Log::warnf("Radio: the record file %s is refused: it does not name a file in an existing folder",
                   QV::GP::shownPath(file).c_str());
        return std::string();
    }
    return path.string();
}
} // namespace

RadioStream::PoolEntry* RadioStream::getUnusedDownstream()
{
    std::lock_guard<std::mutex> lock(s_poolLock);
    if (s_pool == nullptr)
        s_pool = new std::vector<std::unique_ptr<PoolEntry>>;
    for (auto& entry : *s_pool)
        if (!entry->inUse)
        {
            entry->inUse = true;
            return entry.get();
        }
    auto entry = std::make_unique<PoolEntry>();
    entry->stream = std::make_unique<QV::MEDIA::IceCastDownstreamStorage>();
    entry->inUse = true;
    s_pool->push_back(std::move(entry));
    return s_pool->back().get();
}

void RadioStream::init()
{
    engine::deck::AudioDeck::s_makeRadioStream = &RadioStream::make;
}

void RadioStream::deInit()
{
    engine::deck::AudioDeck::s_makeRadioStream = nullptr;
    std::lock_guard<std::mutex> lock(s_poolLock);
    delete s_pool;
    s_pool = nullptr;
}

std::unique_ptr<::AudioStream> RadioStream::make(const QV::GP::FileName& recordFile)
{
    return std::make_unique<RadioStream>(recordFile);
}

RadioStream::RadioStream(const QV::GP::FileName& recordFile)
    : m_buffer(s_receiveLimit.load()), m_recordPath(recordPath(recordFile))
{
    m_poolEntry = getUnusedDownstream();
    m_downstream = m_poolEntry->stream.get();
    m_downstream->m_strClientName = "Orvane Labs Disqora Client";
    m_downstream->installHook(this);
}

RadioStream::~RadioStream()
{
    m_downstream->deinstallHook(this);
    releaseStream();
    closeRecordFile();
    std::lock_guard<std::mutex> lock(s_poolLock);
    m_poolEntry->inUse = false;
}

bool RadioStream::open(const char* url)
{
    close();
    m_url = url != nullptr ? url : "";
    return connect();
}

bool RadioStream::connect()
{
    Log::logf(Log::eTrace, String("Reconnecting to remote station %s."), m_url.c_str());
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        m_openTimeMs = monotonicMs();
        m_lastDataMs = m_openTimeMs;
        m_connected = false;
        m_streamState = eReceiving;
    }
    const bool ok = m_downstream->streamURL(m_url, true);
    Log::log(Log::eTrace, String(ok ? "" : "failed"));
    return ok;
}

void RadioStream::close()
{
    disconnect();
    releaseStream();
}

void RadioStream::disconnect()
{
    Log::logf(Log::eTrace, String("Disconnecting from remote station %s."), m_url.c_str());
    m_downstream->terminateConnection();
    onDisconnect();
}

void RadioStream::onDisconnect()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_streamState != eReceiving)
        return;
    Log::logf(Log::eTrace, String("Disconnected from remote station %s."), m_url.c_str());
    m_streamState = eDisconnected;
    closeRecordFile();
    // Everything has arrived: scan it to the end, so the length is final.
    if (m_decoder && probeInfo())
    {
        uint32_t known = 0;
        do
        {
            known = m_decoder->getInfo().numBlocks;
            updateScan();
        } while (m_streamState == eDisconnected && m_decoder->getInfo().numBlocks > known);
    }
}

void RadioStream::releaseStream()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_decoder)
    {
        m_decoder->deInit();
        m_decoder.reset();
    }
}

void RadioStream::onConnect()
{
    Log::logf(Log::eTrace, String("Connected to remote station %s."), m_url.c_str());
    bool refused = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        releaseStream();
        m_connected = true;
        if (m_downstream->getStreamType() != QV::MEDIA::eStreamMP3)
        {
            Log::warnf("Radio: %s does not send MP3; only MP3 streams are played", m_url.c_str());
            refused = true;
        }
        else
        {
            m_decoder = std::make_unique<QV::MEDIA::MP3DecoderStream>();
            m_decoder->init(&m_buffer, true, false);
            m_streamState = eReceiving;
            m_connectTimeMs = monotonicMs();
            m_lastDataMs = m_connectTimeMs;
            openRecordFile();
        }
    }
    if (refused)
        disconnect();
}

bool RadioStream::onHookEvent(EventHookHandle handle, QV::UIA::HookableEventTarget* target, uint32_t id,
                              QV::UIA::EventData* data)
{
    const bool result = callNextHook(handle, target, id, data);
    if (id == QV::MEDIA::kEventIceCastContent)
        append();
    else if (id == QV::MEDIA::kEventIceCastState)
    {
        switch (static_cast<QV::MEDIA::IceCastStateEventData*>(data)->m_eNewState)
        {
        case QV::MEDIA::eIceStreaming:
        {
            {
                std::lock_guard<std::recursive_mutex> lock(m_lock);
                unsigned length = 0;
                if (m_contentLength == 0 && m_downstream->getHeaderLineValue("Content-Length", length))
                    m_contentLength = length;
            }
            onConnect();
            break;
        }
        case QV::MEDIA::eIceClosed:
            Log::logf(Log::eTrace, String("Remotely disconnected from remote station %s."), m_url.c_str());
            onDisconnect();
            break;
        case QV::MEDIA::eIceIdle:
            onDisconnect();
            break;
        default:
            break;
        }
    }
    return result;
}

void RadioStream::append()
{
    bool full = false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_lock);
        if (m_streamState != eReceiving)
            return;
        for (;;)
        {
            unsigned char* area = m_buffer.tail(1024);
            if (area == nullptr)
            {
                full = true;
                break;
            }
            const uint32_t got = m_downstream->read(area, 1024);
            if (got > 0 && m_recordFd >= 0 && ::write(m_recordFd, area, got) != static_cast<ssize_t>(got))
            {
                Log::warnf("Radio: writing the record file %s failed; the copy stops", m_recordPath.c_str());
                closeRecordFile();
            }
            m_buffer.commit(got);
            m_receivedBytes += got;
            if (got > 0)
                m_lastDataMs = monotonicMs();
            if (got < 1024)
                break;
        }
        if (m_decoder && monotonicMs() - m_lastScanMs >= 100 && probeInfo())
        {
            m_lastScanMs = monotonicMs();
            updateScan();
        }
    }
    if (full)
    {
        Log::warnf("Radio: %s has filled its %llu-byte receive buffer; reception ends", m_url.c_str(),
                   static_cast<unsigned long long>(m_buffer.getLimit()));
        disconnect();
    }
}

bool RadioStream::probeInfo()
{
    if (!m_decoder)
        return false;
    if (!m_decoder->getInfo().valid)
    {
        float left[2], right[2];
        float* channels[2] = {left, right};
        QV::AB::AudioBlock probe;
        probe.attach(channels, 2, 2);
        if (m_decoder->getSamples(probe) > 0)
        {
            m_frameSize = static_cast<int>(m_decoder->getInfo().samplesPerBlock);
            m_decoder->seekToSample(0);
            m_currentFrame = 0;
        }
    }
    if (!m_decoder->getInfo().valid || m_frameSize <= 0)
        return false;
    m_maxFrames.store(knownMaxFrames(), std::memory_order_relaxed);
    return true;
}

void RadioStream::updateScan()
{
    if (!m_decoder || m_streamState == eComplete || m_frameSize <= 0)
        return;
    const QV::MEDIA::AudioStream::Info& info = m_decoder->getInfo();
    const uint32_t probe =
        info.numBlocks + info.sampleRate * 1600 / (static_cast<uint32_t>(m_frameSize) * 1000);
    // The decoder scans forward as far as the data allow, which extends its known length.
    m_decoder->seekToSample(probe * static_cast<uint32_t>(m_frameSize));
    if (m_streamState == eDisconnected && m_decoder->getInfo().numBlocks < probe)
        m_streamState = eComplete;
    m_decoder->seekToSample(static_cast<uint32_t>(m_currentFrame * m_frameSize));
    m_maxFrames.store(knownMaxFrames(), std::memory_order_relaxed);
}

bool RadioStream::timedOut()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_streamState != eReceiving || m_openTimeMs == 0)
        return false;
    const int64_t now = monotonicMs();
    if (!m_connected && now - m_openTimeMs > s_headerTimeoutMs)
    {
        Log::warnf("Radio: %s gave no answer within %lld ms", m_url.c_str(),
                   static_cast<long long>(s_headerTimeoutMs.load()));
        return true;
    }
    if (m_connected && now - m_lastDataMs > s_stallTimeoutMs)
    {
        Log::warnf("Radio: %s sent nothing for %lld ms", m_url.c_str(),
                   static_cast<long long>(s_stallTimeoutMs.load()));
        return true;
    }
    return false;
}

bool RadioStream::isReady()
{
    if (timedOut())
        disconnect();
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_decoder || !probeInfo())
        return false;
    const int64_t d = monotonicMs() - m_connectTimeMs;
    if (d <= 0)
        return false;
    // 120 s * t / (t + 120 s): grows with the time connected t, never beyond 120 s; at least 2 s.
    const double p = std::max(2.0, 0.12 * double(d) / (0.001 * double(d) + 120.0));
    const uint32_t rate = m_decoder->getInfo().sampleRate;
    const auto blocks = static_cast<uint32_t>(p * rate / m_frameSize);
    if (startAt(blocks))
        return true;
    // The lead follows the clock, but audio may arrive slower than it plays (a slow connection, a
    // busy machine) or stop before the lead is reached: then start at the newest whole block once
    // the least lead has arrived, and a station that has stopped sending plays from its start.
    // The failed seek above scanned as far as the data allow; the last block it counted may still
    // be arriving.
    const uint32_t known = m_decoder->getInfo().numBlocks;
    const auto least = static_cast<uint32_t>(2.0 * rate / m_frameSize);
    if (m_streamState == eReceiving ? known >= least + 2 && startAt(known - 2) : known > 0 && startAt(0))
        return true;
    m_decoder->seekToSample(0);
    m_currentFrame = 0;
    return false;
}

bool RadioStream::startAt(uint32_t block)
{
    if (!m_decoder->seekToSample(block * static_cast<uint32_t>(m_frameSize)))
        return false;
    m_currentFrame = static_cast<int>(block);
    return true;
}

int RadioStream::fetchData(float* left, float* right)
{
    if (timedOut())
        disconnect();
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!m_decoder || m_frameSize <= 0)
        return 0;
    float* channels[2] = {left, right};
    QV::AB::AudioBlock block;
    block.attach(channels, 2, static_cast<unsigned>(m_frameSize));
    const uint32_t got = m_decoder->getSamples(block);
    if (got == static_cast<uint32_t>(m_frameSize))
    {
        if (m_decoder->getInfo().channels == 1)
            std::copy(left, left + m_frameSize, right);
        ++m_currentFrame;
        return m_frameSize;
    }
    if (got > 0)
    {
        // The data ran out inside the block: decode it again once more has arrived.
        m_decoder->seekToSample(static_cast<uint32_t>(m_currentFrame * m_frameSize));
    }
    return 0;
}

int RadioStream::seekToFrame(int frame)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (m_decoder && m_frameSize > 0 && frame >= 0 && frame != m_currentFrame &&
        m_decoder->seekToSample(static_cast<uint32_t>(frame * m_frameSize)))
        m_currentFrame = frame;
    return m_currentFrame;
}

int RadioStream::getSampleRate()
{
    // The deck asks every block from the audio thread, which never waits for the socket thread's
    // scan: while another thread holds the lock, the rate known last answers.
    std::unique_lock<std::recursive_mutex> lock(m_lock, std::try_to_lock);
    if (lock.owns_lock())
        m_sampleRate.store(m_decoder && m_decoder->getInfo().valid ? static_cast<int>(m_decoder->getInfo().sampleRate)
                                                                  : 44100,
                           std::memory_order_relaxed);
    return m_sampleRate.load(std::memory_order_relaxed);
}

int RadioStream::getBitRate()
{
    // The deck's display asks on the main thread, which never waits for a thread that holds the
    // stream (a scan, a write to the record file): the rate known last answers then.
    std::unique_lock<std::recursive_mutex> lock(m_lock, std::try_to_lock);
    if (lock.owns_lock())
        m_bitRate.store(m_decoder && m_decoder->getInfo().valid ? static_cast<int>(m_decoder->getInfo().bitRate) : -1,
                        std::memory_order_relaxed);
    return m_bitRate.load(std::memory_order_relaxed);
}

float RadioStream::getMSPerFrame()
{
    const int rate = getSampleRate();
    return rate > 0 ? float(getFrameSize()) * 1000.0f / float(rate) : 0.0f;
}

int RadioStream::getMaxFrames()
{
    // The preview player's position asks for the length every block from the audio thread, which
    // never waits for the socket thread's scan: while another thread holds the lock, the length
    // the last scan found answers.
    std::unique_lock<std::recursive_mutex> lock(m_lock, std::try_to_lock);
    if (!lock.owns_lock())
        return m_maxFrames.load(std::memory_order_relaxed);
    const int frames = knownMaxFrames();
    m_maxFrames.store(frames, std::memory_order_relaxed);
    return frames;
}

int RadioStream::knownMaxFrames() const
{
    if (!m_decoder || !m_decoder->getInfo().valid || m_frameSize <= 0)
        return 1;
    int frames = static_cast<int>(m_decoder->getInfo().numBlocks);
    // A live stream always looks at least two minutes long.
    if (m_streamState != eComplete)
        frames = std::max(frames, static_cast<int>(m_decoder->getInfo().sampleRate * 120 / m_frameSize));
    return frames;
}

float RadioStream::getAvialableData() const
{
    // Asked on the main thread (the preview's analysis, the stripe): as getBitRate.
    std::unique_lock<std::recursive_mutex> lock(m_lock, std::try_to_lock);
    if (!lock.owns_lock())
        return m_available.load(std::memory_order_relaxed);
    float available = 1.0f;
    if (m_streamState == eComplete)
        available = 2.0f;
    else if (m_contentLength == 0)
        available = 0.0f;
    else if (m_receivedBytes != m_contentLength)
        available = static_cast<float>(double(m_receivedBytes) / double(m_contentLength));
    else if (m_recordFd >= 0)
        available = 0.99f;
    m_available.store(available, std::memory_order_relaxed);
    return available;
}

uint64_t RadioStream::getReceivedBytes() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_receivedBytes;
}

bool RadioStream::isRecording() const
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return m_recordFd >= 0;
}

void RadioStream::openRecordFile()
{
    if (m_recordFd >= 0 || m_recordPath.empty())
        return;
    // A plain file already there is replaced, not emptied: whoever still reads it (an analysis
    // not yet ended) reads it whole. O_EXCL and O_NOFOLLOW: a link or a pipe in its place is left
    // alone and refused, never followed out of the folder. O_NONBLOCK: a pipe put there meanwhile
    // would hold the socket thread, with the stream, until some reader came.
    struct stat existing{};
    if (::lstat(m_recordPath.c_str(), &existing) == 0 && S_ISREG(existing.st_mode))
        ::unlink(m_recordPath.c_str());
    m_recordFd = ::open(m_recordPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    struct stat status{};
    if (m_recordFd >= 0 && (::fstat(m_recordFd, &status) != 0 || !S_ISREG(status.st_mode)))
        closeRecordFile();
    if (m_recordFd < 0)
        Log::warnf("Radio: the record file %s cannot be opened as a file", m_recordPath.c_str());
    else
        ::fcntl(m_recordFd, F_SETFL, ::fcntl(m_recordFd, F_GETFL) & ~O_NONBLOCK);
}

void RadioStream::closeRecordFile()
{
    if (m_recordFd < 0)
        return;
    ::close(m_recordFd);
    m_recordFd = -1;
}

} // namespace recording
