/*
 * Decodes the sound of a movie into separate left and right float buffers, one frame of fixed size
 * per fetch. staticInit prepares the lock that open takes, and open fills in the lengths that the
 * other methods count with. seekToFrame only notes a frame number; fetchData compares it with the
 * movie's real position, seeks when they differ, decodes into m_pcm and moves on by one frame.
 */
#include "audiofiles/MP4AudioStream.h"

#include "foundation/Log.h"
#include "gp/src/FileName.h"
#include "gp/src/ShownPath.h"
#include "platform/mp4/Movie.h"

#include <algorithm>
#include <climits>
#include <cstring>

bool MP4AudioStream::s_bInited = false;
QV::GP::CriticalSection MP4AudioStream::sectionOpen;

namespace
{

// Maps 16-bit samples to floats: -32768 becomes -1.0 and 32767 just under 1.0.
constexpr float kScale16 = 1.0f / 32768.0f;

// Leaves the section on every way out of open, which has several early returns. A copy would leave
// it a second time, so copying is deleted.
class SectionGuard
{
public:
    explicit SectionGuard(QV::GP::CriticalSection& section) : m_section(section) { m_section.enter(); }
    ~SectionGuard() { m_section.leave(); }
    SectionGuard(const SectionGuard&) = delete;
    SectionGuard& operator=(const SectionGuard&) = delete;

private:
    QV::GP::CriticalSection& m_section;
};

} // namespace

bool MP4AudioStream::staticInit()
{
    if (s_bInited)
        return true;
    if (!sectionOpen.init())
        return false;
    plat::mp4::startUp();
    // Set last, so a failed init of the section can be tried again.
    s_bInited = true;
    return true;
}

void MP4AudioStream::staticDeInit()
{
    if (!s_bInited)
        return;
    // Cleared before the section goes away, so a later open is turned down at its first check
    // instead of entering a section that no longer exists.
    s_bInited = false;
    sectionOpen.deInit();
}

bool MP4AudioStream::open(const char* path)
{
    close();
    const QV::GP::FileName name(path ? path : "");
    m_path = QV::GP::shownPath(name);
    if (!s_bInited)
    {
        Log::warnf("%s: MP4 decoding is not started", m_path.c_str());
        return false;
    }
    SectionGuard guard(sectionOpen);
    m_drmProtected = false;

    const std::string posix = name.getSystemPath(true);
    if (posix.empty())
    {
        Log::warnf("%s: not a file on a known volume", m_path.c_str());
        return false;
    }
    plat::mp4::SoundDescription description;
    std::string detail;
    const int result = plat::mp4::movieOpen(posix, &m_movie, description, detail);
    if (result != plat::mp4::eNoError)
    {
        m_drmProtected = result == plat::mp4::eProtected;
        Log::warnf("%s: cannot be played: %s", m_path.c_str(), detail.c_str());
        return false;
    }
    m_sampleRate = description.sampleRate;
    m_sampleFrames = description.duration;
    m_bitRate = description.bitRate;
    m_frameSize = kFrameSize;
    // Rounded up so that a partial last frame counts: 5000 sample frames give (5000 + 2047) / 2048
    // = 3 frames.
    m_maxFrames =
        static_cast<int32_t>(std::min<int64_t>((m_sampleFrames + kFrameSize - 1) / kFrameSize, INT32_MAX));
    m_currentFrame = -1;
    m_lastFailedFrame = -1;
    // Room for two 16-bit values per sample frame, enough for a stereo frame.
    m_pcm.assign(static_cast<size_t>(kFrameSize) * 2, 0);
    return true;
}

void MP4AudioStream::close()
{
    plat::mp4::movieClose(&m_movie);
    m_currentFrame = -1;
    m_maxFrames = 0;
    m_sampleFrames = 0;
    m_bitRate = 0;
    m_drmProtected = false;
}

int MP4AudioStream::seekToFrame(int frame)
{
    // No range check here: fetchData treats a negative number as frame 0 and answers one past the
    // end with silence.
    if (frame != m_currentFrame)
        m_currentFrame = frame;
    return 0;
}

int MP4AudioStream::framesIn(int frame) const
{
    const int64_t start = static_cast<int64_t>(frame) * m_frameSize;
    // With 5000 sample frames, frame 2 starts at 4096 and holds 904; frame 3 would come out
    // negative and is clamped to 0.
    return static_cast<int>(std::clamp<int64_t>(m_sampleFrames - start, 0, m_frameSize));
}

int MP4AudioStream::fetchData(float* left, float* right)
{
    const int frame = std::max(m_currentFrame, 0);
    if (!m_movie || frame >= m_maxFrames)
    {
        if (left)
            std::memset(left, 0, sizeof(float) * static_cast<size_t>(m_frameSize));
        if (right)
            std::memset(right, 0, sizeof(float) * static_cast<size_t>(m_frameSize));
        return 0;
    }
    if (!left || !right)
    {
        // Nothing to convert into: the movie follows at the next fetch that has buffers.
        m_currentFrame = frame + 1;
        return framesIn(frame);
    }

    std::string detail;
    int result = plat::mp4::eNoError;
    const int64_t start = static_cast<int64_t>(frame) * m_frameSize;
    // In steady playback the movie already stands at this frame, so the seek is spared.
    if (plat::mp4::moviePosition(m_movie) != start)
        result = plat::mp4::movieSeek(m_movie, start, detail);
    int got = 0;
    if (result == plat::mp4::eNoError)
        result = plat::mp4::movieRead(m_movie, m_pcm.data(), m_frameSize, got, detail);
    if (result != plat::mp4::eNoError)
    {
        if (m_lastFailedFrame != frame)
            Log::warnf("%s: frame %d cannot be decoded: %s", m_path.c_str(), frame, detail.c_str());
        m_lastFailedFrame = frame;
        // Decoding restarts at this frame on the next try.
        plat::mp4::movieSeek(m_movie, start, detail);
        return 0;
    }

    const int16_t* pcm = m_pcm.data();
    if (plat::mp4::movieOutputChannels(m_movie) == 1)
    {
        for (int i = 0; i < got; ++i)
            left[i] = right[i] = pcm[i] * kScale16;
    }
    else
    {
        for (int i = 0; i < got; ++i)
        {
            left[i] = pcm[2 * i] * kScale16;
            right[i] = pcm[2 * i + 1] * kScale16;
        }
    }
    // A partial last frame is filled up with silence, so the buffers hold a whole frame whatever
    // the return value.
    std::fill(left + got, left + m_frameSize, 0.0f);
    std::fill(right + got, right + m_frameSize, 0.0f);
    // When nothing was decoded the position stays, and the next fetch asks for the same frame.
    if (got > 0)
        m_currentFrame = frame + 1;
    return got;
}
