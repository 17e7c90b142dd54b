// Adapts a media decoder stream to the deck stream interface in frames of N sample frames. The decks
// use it for Ogg Vorbis files and, with the MP3 decoder, for every file no other deck stream takes.
#pragma once

#include "ab/src/AudioBlock.h"
#include "audiofiles/AudioStream.h"
#include "foundation/Log.h"
#include "gp/src/FileName.h"
#include "gp/src/ShownPath.h"
#include "gp/src/FileStream.h"

#include <algorithm>
#include <cstdint>
#include <string>

template <class Decoder, int N> class WrapperAudioStream : public AudioStream
{
public:
    WrapperAudioStream() = default;
    // Does not close: the deck calls close before deleting the stream.
    ~WrapperAudioStream() override = default;

    bool open(const char* path) override
    {
        if (m_isOpen)
            close(); // the decoder's state would otherwise be lost without being released
        const QV::GP::FileName name(path ? path : "");
        const std::string where = QV::GP::shownPath(name);
        if (!m_file.open(name, QV::GP::IStorage::eAccessRead))
        {
            Log::warnf("%s: cannot be opened for reading", where.c_str());
            return false;
        }
        if (!m_decoder.init(m_file.getStorage(), true, false))
        {
            Log::warnf("%s: the decoder cannot start", where.c_str());
            m_file.close();
            return false;
        }
        if (!m_decoder.analyse())
        {
            const std::string trouble = m_decoder.trouble();
            Log::warnf("%s: no decodable audio found%s%s", where.c_str(), trouble.empty() ? "" : ": ", trouble.c_str());
            close();
            return false;
        }
        m_isOpen = true;
        m_currentFrame = 0;
        return true;
    }

    void close() override
    {
        m_isOpen = false;
        m_decoder.deInit();
        m_file.close();
    }

    int getFrameSize() override { return N; }
    int getMaxFrames() override
    {
        return m_isOpen ? static_cast<int>(m_decoder.getInfo().numSamples / N) : 1;
    }
    int getSampleRate() override
    {
        return m_isOpen ? static_cast<int>(m_decoder.getInfo().sampleRate) : 44100;
    }
    int getBitRate() override { return m_isOpen ? static_cast<int>(m_decoder.getInfo().bitRate) : -1; }
    int getCurrentFrame() override { return m_currentFrame; }
    float getMSPerFrame() override
    {
        return m_isOpen ? static_cast<float>(1.0 / m_decoder.getInfo().sampleRate * (N * 1000.0)) : 1.0f;
    }

    // A frame the decoder cannot reach leaves the stream where it was, so the next fetch goes on
    // from there and the current frame still names what it delivers.
    int seekToFrame(int frame) override
    {
        if (!m_isOpen)
            return frame;
        if (frame != 0 && frame == m_currentFrame)
            return frame;
        if (frame < 0 || !m_decoder.seekToSample(static_cast<uint32_t>(frame) * N))
            return 0;
        m_currentFrame = frame;
        return frame;
    }

    int fetchData(float* left, float* right) override
    {
        if (!m_isOpen)
            return 0;
        float* table[2] = {left, right};
        QV::AB::AudioBlock block;
        block.attach(table, 2, N);
        ++m_currentFrame;
        const uint32_t n = m_decoder.getSamples(block);
        if (m_decoder.getInfo().channels == 1)
            std::copy(left, left + n, right);
        return static_cast<int>(n);
    }

    Decoder& getDecoder() { return m_decoder; }

private:
    Decoder m_decoder;
    QV::GP::FileStream m_file;
    bool m_isOpen = false;
    int m_currentFrame = 0;
};
