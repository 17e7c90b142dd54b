// Getting a deck ready and keeping it fed: the one-time set-up with its key-lock engines, opening a
// track in the reader its type calls for or an Internet radio stream, closing, and the read-ahead
// that decodes the blocks around the play position into the stream buffer.
#include "engine/deck/AudioDeck.h"

#include "audiofiles/AIFFAudioStream.h"
#include "audiofiles/CDDAAudioStreamCdio.h"
#include "audiofiles/FLACAudioStream.h"
#include "audiofiles/MP4AudioStream.h"
#include "audiofiles/WAVAudioStream.h"
#include "audiofiles/WrapperAudioStream.h"
#include "dsp/PSOLA/PSOLAAnalysis.h"
#include "dsp/PSOLA/PSOLASynthesis.h"
#include "dsp/PSOLA/PitchMarks.h"
#include "engine/deck/StreamBuffer.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/Log.h"
#include "foundation/Singleton.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "gp/src/ShownPath.h"
#include "gp/src/Thread.h"
#include "media/MP3DecoderStream.h"
#include "media/OggVorbisDecoderStream.h"
#include "platform/stretch/TimeStretcher.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <strings.h>

namespace engine::deck
{

namespace
{
constexpr int c_minRefreshBlocks = 8;

// Locks taken in the deck's order and released in reverse.
class Hold
{
public:
    explicit Hold(QV::GP::CriticalSection& lock) : m_lock(lock) { m_lock.enter(); }
    ~Hold() { m_lock.leave(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    QV::GP::CriticalSection& m_lock;
};

void createPSOLAAnalysis(CPSOLAAnalysisIf*& analysis, CPitchMarksIf* marks, float rate)
{
    if (analysis)
        CPSOLAAnalysisIf::DestroyInstance(analysis);
    analysis = nullptr;
    CPSOLAAnalysisIf::CreateInstance(analysis, marks, rate, 1024, 2);
}
} // namespace

void AudioDeck::init(float outputRate, StreamBuffer* buffer)
{
    m_streamBuffer = buffer;
    m_outputRate = outputRate;
    m_phono.init(outputRate);
    m_scratch.init(outputRate);
    if (m_initialised)
        return;
    if (!m_putDone.isCreated())
        m_putDone.create(false);
    m_putCount.store(0);
    m_dataLock.init();
    m_stateLock.init();
    m_loadLock.init();

    CPitchMarksIf::CreateInstance(m_pitchMarks);
    createPSOLAAnalysis(m_psolaAnalysis, m_pitchMarks, 44100.0f);
    CPSOLASynthesisIf::CreateInstance(m_psolaSynthesis, m_pitchMarks, 256, 2);
    if (!m_pitchMarks || !m_psolaAnalysis || !m_psolaSynthesis)
        Log::warnf("Deck: the PSOLA key lock cannot be created; key lock stays silent");
    if (m_pitchMarks)
        m_pitchMarks->GenerateInitialBuffers(4096);
    if (m_psolaSynthesis)
    {
        float factor = m_stretchFactor;
        m_psolaSynthesis->SetPitchFactor(1.0f);
        m_psolaSynthesis->SetStretchFactor(factor);
        m_psolaSynthesis->EnableTransientCopy(0);
        m_psolaSynthesis->SetTransientSize(1024);
        m_psolaSynthesis->SetTransientThreshold(0.7f);
    }
    if (s_bTimeStretchHQEnable && m_psolaSynthesis && m_psolaAnalysis)
    {
        float zeros[2][256] = {};
        float* in[2] = {zeros[0], zeros[1]};
        while (m_psolaSynthesis->GetSamplesNeeded(256) < 0)
            m_psolaAnalysis->ProcessData(in, 256);
        m_psolaSynthesis->Reset();
        m_psolaAnalysis->Reset();
    }
    m_kit = plat::stretch::TimeStretcher::create(2, 44100);
    if (!m_kit)
        Log::warnf("Deck: the time-stretch engine cannot be created; key lock stays silent");
    else if (s_bTimeStretchHQEnable)
    {
        float factor = m_kitFactor;
        m_kit->setStretchFactor(factor);
        m_stretchCorrection = m_stretchFactor / factor;
    }
    m_initialised = true;
}

void AudioDeck::deinit()
{
    m_initialised = false;
    unload();
    if (m_psolaAnalysis)
        CPSOLAAnalysisIf::DestroyInstance(m_psolaAnalysis);
    if (m_psolaSynthesis)
        CPSOLASynthesisIf::DestroyInstance(m_psolaSynthesis);
    if (m_pitchMarks)
        CPitchMarksIf::DestroyInstance(m_pitchMarks);
    m_psolaAnalysis = nullptr;
    m_psolaSynthesis = nullptr;
    m_pitchMarks = nullptr;
    m_kit.reset();
    if (m_putDone.isCreated())
        m_putDone.destroy();
    m_dataLock.deInit();
    m_stateLock.deInit();
    m_loadLock.deInit();
}

std::unique_ptr<AudioStream> AudioDeck::makeReader(const char* path)
{
    QV::GP::FileName name(path);
    const std::string& ext = name.getNameExt();
    if (ext.size() > 1 && strcasecmp(ext.c_str() + 1, "CDA") == 0)
        return std::make_unique<CDDAAudioStreamCdio>();
    QV::GP::FileTypeManager::determineType(name);
    const QV::GP::FileTypeHandle type = name.getType();
    if (type && type == QV::GP::FileTypeManager::getStdType(QV::GP::eFT_WAV))
        return std::make_unique<WAVAudioStream>();
    if (type && type == QV::GP::FileTypeManager::getStdType(QV::GP::eFT_AIFF))
        return std::make_unique<AIFFAudioStream>();
    if (const DisqoraFileTypes* types = QV::PAT::Singleton<DisqoraFileTypes>::m_pIAmTheOnlyOne; types && type)
    {
        if (type == types->m_hTypeAAC)
            return std::make_unique<MP4AudioStream>();
        if (type == types->m_hTypeFLAC)
            return std::make_unique<FLACAudioStream>();
        if (type == types->m_hTypeOgg)
            return std::make_unique<WrapperAudioStream<QV::MEDIA::OggVorbisDecoderStream, 1024>>();
    }
    // MP3 and every other type: a file the MP3 reader cannot open is refused by its open.
    return std::make_unique<WrapperAudioStream<QV::MEDIA::MP3DecoderStream, 1024>>();
}

void AudioDeck::clearCueFlags()
{
    for (CuePointSlot& point : m_cuePoints)
    {
        point.setTriggered(false);
        point.setArmed(false);
    }
}

void AudioDeck::resetCuesAndLoops()
{
    CueTableEdit edit(*this);
    for (CuePointSlot& point : m_cuePoints)
        point.reset();
    m_activeCuePoint.reset();
    for (CueLoopSlot& loop : m_cueLoops)
        loop.reset();
    m_activeCueLoop.reset();
}

void AudioDeck::resetResampling()
{
    m_resampleLeft.reset();
    m_resampleRight.reset();
    m_phono.reset();
}

bool AudioDeck::load(const char* path, const TrackID* trackId)
{
    if (!m_initialised)
    {
        Log::warnf("Deck: %s cannot be loaded into a deck that is not set up", QV::GP::shownPath(std::string(path ? path : "")).c_str());
        return false;
    }
    Hold load(m_loadLock);
    unloadTrack();
    {
        std::lock_guard watch(m_loadWatch);
        m_loadOpening = true;
        m_loadAbandoned = false;
    }
    const char* where = path ? path : "";
    const bool opened = openTrack(where, trackId);
    {
        // The track is the deck's only when no unload came while it was opened.
        std::lock_guard watch(m_loadWatch);
        if (opened && !m_loadAbandoned.load())
        {
            m_loaded = true;
            m_loadOpening = false;
            return true;
        }
    }
    if (opened)
        dropOpenedTrack();
    const bool abandoned = m_loadAbandoned.load();
    {
        std::lock_guard watch(m_loadWatch);
        m_loadOpening = false;
    }
    if (abandoned)
        Log::logf(Log::eInfo, String("Deck: the load of %s was given up: the deck was emptied meanwhile."),
                  QV::GP::shownPath(std::string(where)).c_str());
    return false;
}

bool AudioDeck::openTrack(const char* where, const TrackID* trackId)
{
    m_stateLock.enter();
    {
        Hold data(m_dataLock);
        m_loaded = false;
        m_finished = false;
        m_preLoading = false;
        m_drmError = false;
        if (m_streamBuffer)
            m_streamBuffer->deInit();
        freeStripeData();
    }
    clearCueFlags();
    std::unique_ptr<AudioStream> previous = std::move(m_stream);
    m_stream = makeReader(where);
    if (previous)
        previous->close();
    previous.reset();
    {
        std::lock_guard edit(m_tempoEdit);
        m_bpmLimit = BPMLimit{};
        m_tempo = Tempo{};
        m_tapSavedBpm = 0.0f;
        m_tapSavedQuality = -1.0f;
        m_originalBpm = 0.0f;
        m_originalBpmQuality = 0.0f;
    }

    // Each step first looks whether the load was given up meanwhile; the open itself may take
    // long (a slow disk, a network folder) and is not cut short.
    bool opened = !m_loadAbandoned.load() && m_stream->open(where);
    const int blockFrames = opened ? m_stream->getFrameSize() : 0;
    if (opened && (blockFrames <= 0 || blockFrames > c_maxDecodeBlock || m_stream->getSampleRate() <= 0 ||
                   m_stream->getMaxFrames() <= 0))
    {
        Log::warnf("Deck: %s has a block size of %d samples, a rate of %d Hz and %d blocks; refused",
                  QV::GP::shownPath(std::string(where)).c_str(), blockFrames, m_stream->getSampleRate(), m_stream->getMaxFrames());
        m_stream->close();
        opened = false;
    }
    if (opened && m_loadAbandoned.load())
    {
        m_stream->close();
        opened = false;
    }
    if (opened)
    {
        Hold data(m_dataLock);
        // Blocks above the usual 8,192 samples (FLAC allows up to 65,535) get decode buffers of
        // their own size, so a block never lands beyond them.
        if (m_decodeLeft.size() < static_cast<size_t>(blockFrames))
        {
            m_decodeLeft.assign(static_cast<size_t>(blockFrames), 0.0f);
            m_decodeRight.assign(static_cast<size_t>(blockFrames), 0.0f);
        }
        // A header that promises audio the file does not hold (a file cut short after its header)
        // is refused here rather than played as silence.
        m_stream->seekToFrame(0);
        if (m_stream->fetchData(m_decodeLeft.data(), m_decodeRight.data()) <= 0)
        {
            Log::warnf("Deck: %s holds no decodable audio", QV::GP::shownPath(std::string(where)).c_str());
            m_stream->close();
            opened = false;
        }
        else
            m_stream->seekToFrame(0);
    }
    if (!opened)
    {
        if (!m_loadAbandoned.load())
        {
            m_drmError = m_stream->isDRMProtected();
            Log::warnf("Deck: %s cannot be played%s", QV::GP::shownPath(std::string(where)).c_str(), m_drmError ? " (the file is copy-protected)" : "");
        }
        m_stream.reset();
        {
            Hold data(m_dataLock);
            m_beatDetector.reset();
            publishDetectedTempo();
        }
        m_stateLock.leave();
        return false;
    }
    {
        Hold data(m_dataLock);
        if (m_streamBuffer)
            m_streamBuffer->init(static_cast<unsigned>(m_stream->getSampleRate()), static_cast<unsigned>(blockFrames),
                                 static_cast<unsigned>(m_stream->getMaxFrames()), m_streamBufferRatio);
        m_beatDetector.init(static_cast<uint32_t>(m_stream->getSampleRate()));
        publishDetectedTempo();
    }
    requestResamplingReset();
    if (m_psolaSynthesis)
        m_psolaSynthesis->Reset();
    if (m_pitchMarks)
        m_pitchMarks->Reset();
    if (m_psolaAnalysis)
        createPSOLAAnalysis(m_psolaAnalysis, m_pitchMarks, static_cast<float>(m_stream->getSampleRate()));
    if (m_kit)
        m_kit = plat::stretch::TimeStretcher::create(2, static_cast<unsigned>(m_stream->getSampleRate()));
    m_psolaAhead = 0;
    m_workFill = 0;
    m_timeStretchWasOn = false;
    m_posOffset = 0.0f;
    m_bufferReverse = false;
    loadStripeData(trackId);
    m_stateLock.leave();
    return true;
}

void AudioDeck::dropOpenedTrack()
{
    std::unique_ptr<AudioStream> old;
    {
        Hold state(m_stateLock);
        Hold data(m_dataLock);
        if (m_streamBuffer)
            m_streamBuffer->deInit();
        m_beatDetector.reset();
        publishDetectedTempo();
        old = std::move(m_stream);
        freeStripeData();
    }
    if (old)
        old->close();
}

void AudioDeck::unload()
{
    if (!m_initialised && !m_stream)
        return;
    // A load opening its track on another thread holds the load lock for as long as its reader
    // takes: it is given up instead of waited for. Otherwise the lock is held only for short
    // steps (another unload, a load's start or end), and taken once they are over.
    for (;;)
    {
        {
            std::lock_guard watch(m_loadWatch);
            if (m_loadOpening && !m_loadLock.isOwnedByCurrentThread())
            {
                m_loadAbandoned = true;
                return;
            }
        }
        if (m_loadLock.tryEnter())
            break;
        QV::GP::HThread::sleepCurrentThread(1);
    }
    unloadTrack();
    m_loadLock.leave();
}

void AudioDeck::unloadTrack()
{
    if (!m_stream)
        return;
    // From here the rendering produces only its fade-out; the reader is released once no
    // rendering is in progress.
    m_loaded = false;
    waitLockAudioPut();
    std::unique_ptr<AudioStream> old;
    {
        Hold state(m_stateLock);
        Hold data(m_dataLock);
        m_finished = false;
        m_streaming = false;
        m_streamPrepared = false;
        resetCuesAndLoops();
        if (m_streamBuffer)
            m_streamBuffer->deInit();
        {
            std::lock_guard edit(m_tempoEdit);
            m_tempo = Tempo{};
            m_bpmLimit = BPMLimit{};
            m_tapSavedBpm = 0.0f;
            m_tapSavedQuality = -1.0f;
            // The detector's estimate is the old track's tempo.
            m_beatDetector.reset();
            publishDetectedTempo();
        }
        old = std::move(m_stream);
        freeStripeData();
        m_workFill = 0;
        m_posOffset = 0.0f;
    }
    old->close();
}

bool AudioDeck::streamURL(const char* url, const QV::GP::FileName& recordFile)
{
    if (!m_initialised)
        return false;
    unload();
    const char* where = url ? url : "";
    Hold state(m_stateLock);
    {
        Hold data(m_dataLock);
        m_loaded = false;
        m_finished = false;
        m_preLoading = false;
        m_drmError = false;
        if (m_streamBuffer)
            m_streamBuffer->deInit();
    }
    clearCueFlags();
    const RadioStreamMaker make = s_makeRadioStream.load();
    if (!make)
    {
        Log::warnf("Deck: %s cannot be played: no radio stream reader is installed", where);
        return false;
    }
    m_stream = make(recordFile);
    {
        std::lock_guard edit(m_tempoEdit);
        m_tempo = Tempo{};
        m_bpmLimit = BPMLimit{};
        m_tapSavedBpm = 0.0f;
        m_originalBpm = 0.0f;
        m_originalBpmQuality = 0.0f;
        m_tapSavedQuality = -1.0f;
    }
    if (!m_stream || !m_stream->open(where))
    {
        m_drmError = m_stream && m_stream->isDRMProtected();
        Log::warnf("Deck: the radio stream %s cannot be opened", where);
        m_stream.reset();
        return false;
    }
    requestResamplingReset();
    m_workFill = 0;
    m_posOffset = 0.0f;
    m_bufferReverse = false;
    m_streaming = true;
    m_streamPrepared = false;
    m_loaded = true;
    return true;
}

bool AudioDeck::isStreamReady()
{
    if (m_preLoading || !m_loaded || !m_stream)
        return false;
    if (m_streaming && !m_streamPrepared)
    {
        if (!m_stream->isReady())
            return false;
        const int blockFrames = m_stream->getFrameSize();
        if (blockFrames <= 0 || blockFrames > c_maxDecodeBlock)
        {
            Log::warnf("Deck: a radio stream with blocks of %d samples cannot be played", blockFrames);
            return false;
        }
        Hold data(m_dataLock);
        if (m_decodeLeft.size() < static_cast<size_t>(blockFrames))
        {
            m_decodeLeft.assign(static_cast<size_t>(blockFrames), 0.0f);
            m_decodeRight.assign(static_cast<size_t>(blockFrames), 0.0f);
        }
        if (m_streamBuffer)
            m_streamBuffer->init(static_cast<unsigned>(m_stream->getSampleRate()), static_cast<unsigned>(blockFrames),
                                 static_cast<unsigned>(m_stream->getMaxFrames()), m_streamBufferRatio);
        m_beatDetector.init(static_cast<uint32_t>(m_stream->getSampleRate()));
        publishDetectedTempo();
        m_streamPrepared = true;
    }
    return m_streaming && m_streamPrepared;
}

bool AudioDeck::streamComplete()
{
    return m_stream && m_stream->getAvialableData() >= 1.0f;
}

bool AudioDeck::resizeStreamBuffer(unsigned frames, float ratio)
{
    if (!m_streamBuffer)
        return false;
    setStreamBufferRatio(ratio);
    if (frames == m_streamBuffer->getSize())
        return true;
    // The new ring is made (and the old one freed) while the deck goes on playing.
    StreamBuffer::Ring ring(frames);
    if (!ring.isAllocated())
        return false;
    if (!m_initialised)
    {
        // Neither the rendering nor the read-ahead uses the buffer through a deck not set up.
        m_streamBuffer->replaceRing(ring);
        return true;
    }
    // Counted out as for an unload: a block that starts from here plays silence; the one under
    // way ends first. The read-ahead, which works out its blocks from the ring's size, is held
    // off by the data lock; a load's set-up of the buffer comes before or after as a whole.
    m_ringChange = true;
    waitLockAudioPut();
    {
        Hold data(m_dataLock);
        m_streamBuffer->replaceRing(ring);
    }
    m_ringChange = false;
    return true;
}

void AudioDeck::measureDecoded(int block, size_t frames, bool feedsDetector)
{
    float peak = m_decodeMeasure.peak;
    for (size_t k = 0; k < frames; ++k)
        peak = std::max({peak, std::fabs(m_decodeLeft[k]), std::fabs(m_decodeRight[k])});
    m_decodeMeasure.peak = peak;
    m_decodeMeasure.end = std::max(m_decodeMeasure.end,
                                   static_cast<int64_t>(block) * m_streamBuffer->getBlockFrames() +
                                       static_cast<int64_t>(frames));
    // The track is heard at full scale, by the loudest sample so far (at most 60 dB up, so that
    // noise in a near-silent file is not made into beats).
    if (feedsDetector)
        m_beatDetector.setFullScale(peak > 0.0f ? std::max(peak, 1e-3f) : 1.0f);
}

void AudioDeck::fetchData(unsigned elapsedMs)
{
    if (!m_initialised)
        return;
    Hold data(m_dataLock);
    if (m_preLoading || !m_loaded || !m_stream || !m_streamBuffer)
        return;
    const float msPerBlock = m_stream->getMSPerFrame();
    const int maxBlocks =
        msPerBlock > 0.0f ? static_cast<int>(std::max(0.0f, static_cast<float>(elapsedMs) * 12.0f / msPerBlock)) : 0;
    int start = -1;
    unsigned count = 0;
    m_streamBuffer->lockRefresh(&start, &count, c_minRefreshBlocks, maxBlocks);
    if (count != 0)
        m_stream->seekToFrame(start);
    const unsigned blockFrames = m_streamBuffer->getBlockFrames();
    int done = 0;
    if (count != 0 && m_stream->getCurrentFrame() == start)
    {
        // A locked tempo takes its beats from the grid: the detector is fed only without one.
        const bool feed = m_bpmDetectorOn && !m_streamBuffer->isReverse() && !isTempoLocked();
        for (unsigned i = 0; i < count; ++i)
        {
            // An unload waits for this lock: it is not kept waiting for more than one block of a
            // slow file.
            if (!m_loaded.load())
                break;
            const int got = m_stream->fetchData(m_decodeLeft.data(), m_decodeRight.data());
            if (got <= 0)
            {
                if (m_decodeMeasure.on)
                    m_decodeMeasure.stopped = true;
                break;
            }
            // A short last block is completed with silence, never with an earlier block's audio.
            const size_t valid = std::min<size_t>(static_cast<size_t>(got), blockFrames);
            std::fill(m_decodeLeft.begin() + valid, m_decodeLeft.begin() + blockFrames, 0.0f);
            std::fill(m_decodeRight.begin() + valid, m_decodeRight.begin() + blockFrames, 0.0f);
            const int block = start + static_cast<int>(i);
            m_streamBuffer->refreshFrame(block, m_decodeLeft.data(), m_decodeRight.data());
            if (m_decodeMeasure.on)
                measureDecoded(block, valid, feed);
            if (feed)
                m_beatDetector.processAudio(blockFrames * static_cast<unsigned>(block), m_decodeLeft.data(),
                                            m_decodeRight.data(), static_cast<int>(blockFrames));
            ++done;
        }
        if (feed && done > 0)
            publishDetectedTempo();
    }
    if (m_streaming)
    {
        if (static_cast<unsigned>(done) < count)
        {
            m_streamBuffer->abortRefresh();
            return;
        }
        m_streaming = false;
    }
    if (done > 0)
        m_streamBuffer->commitRefresh(done);
    else
        m_streamBuffer->abortRefresh();
}

} // namespace engine::deck
