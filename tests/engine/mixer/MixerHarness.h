// Drives one mixer block by block from test signals, the way the deck set will.
#pragma once

#include "engine/mixer/AudioMixer.h"
#include "tests/engine/mixer/MixerTestSupport.h"

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

namespace mixertest
{

// The rate the mixer tests run at unless a test says otherwise.
constexpr float kMixerTestRate = 44100.0f;

using engine::mixer::AudioMixer;
using Signal = std::function<float(long)>;

inline Signal sine(double hz, double amplitude, double rate)
{
    return [=](long n)
    { return static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * n / rate)); };
}

inline Signal square(double hz, double amplitude, double rate)
{
    return [=](long n) { return std::fmod(n * hz / rate, 1.0) < 0.5 ? float(amplitude) : float(-amplitude); };
}

// Power of one frequency in a signal (Goertzel): A^2 / 4 for a sine of amplitude A.
inline double toneEnergy(const std::vector<float>& x, size_t from, double hz, double rate)
{
    const double w = 2.0 * std::numbers::pi * hz / rate;
    const double k = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (size_t i = from; i < x.size(); ++i)
    {
        const double s = x[i] + k * s1 - s2;
        s2 = s1;
        s1 = s;
    }
    const double n = static_cast<double>(x.size() - from);
    return (s1 * s1 + s2 * s2 - k * s1 * s2) / (n * n);
}

inline float peak(const std::vector<float>& x, size_t from)
{
    float p = 0.0f;
    for (size_t i = from; i < x.size(); ++i)
        p = std::max(p, std::fabs(x[i]));
    return p;
}

class MixerHarness
{
public:
    static constexpr int kBlock = 128;

    explicit MixerHarness(float rate = kMixerTestRate) : m_fRate(rate)
    {
        m_pMixer->init(rate);
        for (int i = 0; i < 16; ++i)
        {
            m_in[i].assign(kBlock, 0.0f);
            m_input.m_apBuffer[i] = m_in[i].data();
        }
        for (int i = 0; i < 12; ++i)
        {
            m_out[i].assign(kBlock, 0.0f);
            m_output.m_apBuffer[i] = m_out[i].data();
        }
    }

    // As the engine does after the device changed its rate (no block runs meanwhile).
    void changeRate(float rate)
    {
        m_fRate = rate;
        m_pMixer->init(rate);
    }

    AudioMixer& operator*() { return *m_pMixer; }
    AudioMixer* operator->() { return m_pMixer.get(); }

    // Four decks at full fader and unity input gain, nothing on the crossfader.
    void open(unsigned decks = 4)
    {
        m_pMixer->setActiveDecks(decks);
        for (int c = 0; c < 4; ++c)
        {
            m_pMixer->setControl(AudioMixer::DeckVolume, c, 1.0f);
            m_pMixer->setControl(AudioMixer::DeckGain, c, 0.5f);
        }
    }

    void setDeck(int c, Signal left, Signal right = nullptr)
    {
        m_deck[c] = left;
        m_deck[4 + c] = right ? right : left;
    }
    void setLine(int pair, Signal left, Signal right = nullptr)
    {
        m_deck[8 + pair] = left;
        m_deck[12 + pair] = right ? right : left;
    }
    void setPreview(Signal left)
    {
        m_in[16].assign(kBlock, 0.0f);
        m_in[17].assign(kBlock, 0.0f);
        m_input.m_apBuffer[16] = m_in[16].data();
        m_input.m_apBuffer[17] = m_in[17].data();
        m_deck[16] = m_deck[17] = left;
    }

    // Renders whole blocks and appends every output entry to m_rendered.
    void render(int frames)
    {
        for (int done = 0; done < frames; done += kBlock)
        {
            for (int i = 0; i < 18; ++i)
                if (m_deck[i] && m_input.m_apBuffer[i])
                    for (int f = 0; f < kBlock; ++f)
                        m_in[i][f] = m_deck[i](m_lPosition + f);
            realTime([&] { m_pMixer->processAudio(&m_input, &m_output, kBlock); });
            for (int i = 0; i < 12; ++i)
                m_rendered[i].insert(m_rendered[i].end(), m_out[i].begin(), m_out[i].end());
            m_lPosition += kBlock;
        }
    }

    void clearRendered()
    {
        for (auto& r : m_rendered)
            r.clear();
    }

    const std::vector<float>& rendered(int entry) const { return m_rendered[entry]; }
    float rate() const { return m_fRate; }

private:
    float m_fRate;
    std::unique_ptr<AudioMixer> m_pMixer = std::make_unique<AudioMixer>();
    std::vector<float> m_in[18];
    std::vector<float> m_out[12];
    Signal m_deck[18];
    AudioMixer::INPUT m_input;
    AudioMixer::OUTPUT m_output;
    long m_lPosition = 0;
    std::vector<float> m_rendered[12];
};

} // namespace mixertest
