/*
 * Runs each channel in place through two first-order sections in series, with one coefficient set
 * and memory for pre-emphasis and another for de-emphasis. init fills both sets and setSourceRate
 * only the first, so a new source rate leaves the de-emphasis untouched. The constructor calls
 * init, which makes the filter usable at 44,100 Hz straight away.
 */
#include "engine/deck/PhonoFilter.h"

namespace engine::deck
{

namespace
{
struct Coefficients
{
    float a10, a50, a500, a2120;
};

// First-order pole and zero placement at 1 - 2*pi*f/rate, as init places them.
Coefficients coefficientsFor(float rate)
{
    // At 44,100 Hz w10 is 62.83 / 44100, about 0.0014, so a10 is about 0.9986, while a2120 comes
    // to about 0.698.
    const float w10 = static_cast<float>(62.83 / static_cast<double>(rate));
    const float w50 = static_cast<float>(314.15 / static_cast<double>(rate));
    const float w500 = 3141.5f / rate;
    const float w2120 = static_cast<float>(13319.96 / static_cast<double>(rate));
    return {1.0f - w10, 1.0f - w50, 1.0f - w500, 1.0f - w2120};
}

// The tiny offset keeps the recursions out of denormal numbers; it is added in double.
inline float addOffset(float v, float x)
{
    return static_cast<float>(static_cast<double>(v + x) + 1e-12);
}
} // namespace

PhonoFilter::PhonoFilter()
{
    init(44100.0f);
}

void PhonoFilter::init(float rate)
{
    m_rate = rate;
    m_w10 = static_cast<float>(62.83 / static_cast<double>(rate));
    m_w50 = static_cast<float>(314.15 / static_cast<double>(rate));
    m_w500 = 3141.5f / rate;
    m_w2120 = static_cast<float>(13319.96 / static_cast<double>(rate));
    m_a10 = 1.0f - m_w10;
    m_a50 = 1.0f - m_w50;
    m_a500 = 1.0f - m_w500;
    m_a2120 = 1.0f - m_w2120;
    // Zero differs from any positive rate, so setSourceRate cannot take its early return for an
    // unchanged rate.
    m_sourceRate = 0.0f;
    setSourceRate(rate);
    reset();
}

void PhonoFilter::setSourceRate(float rate)
{
    if (rate == m_sourceRate || rate <= 0.0f)
        return;
    m_sourceRate = rate;
    const Coefficients c = coefficientsFor(rate);
    m_preA10 = c.a10;
    m_preA50 = c.a50;
    m_preA500 = c.a500;
    m_preA2120 = c.a2120;
}

void PhonoFilter::reset()
{
    m_preL1 = m_preL2 = m_preR1 = m_preR2 = 0.0f;
    m_deL1 = m_deL2 = m_deR1 = m_deR2 = 0.0f;
}

void PhonoFilter::processPreemphasis(float* left, float* right, unsigned frames)
{
    for (unsigned i = 0; i < frames; ++i)
    {
        // y1 and y2 become the memories of the two sections. They are stored last, because the
        // output still needs the previous y2.
        float y1 = addOffset(m_preL1 * m_preA10, left[i]);
        float y2 = y1 - m_preL1 * m_preA50 + m_preL2 * m_preA500;
        left[i] = y2 - m_preL2 * m_preA2120;
        m_preL1 = y1;
        m_preL2 = y2;
        y1 = addOffset(m_preR1 * m_preA10, right[i]);
        y2 = y1 - m_preR1 * m_preA50 + m_preR2 * m_preA500;
        right[i] = y2 - m_preR2 * m_preA2120;
        m_preR1 = y1;
        m_preR2 = y2;
    }
}

void PhonoFilter::processDeemphasis(float* left, float* right, unsigned frames)
{
    for (unsigned i = 0; i < frames; ++i)
    {
        // Here a50 and a2120 feed back while a10 and a500 feed forward, the reverse of
        // processPreemphasis, so the two cancel at equal rates.
        float y1 = addOffset(m_deL1 * m_a50, left[i]);
        float y2 = y1 - m_deL1 * m_a10 + m_deL2 * m_a2120;
        left[i] = y2 - m_deL2 * m_a500;
        m_deL1 = y1;
        m_deL2 = y2;
        y1 = addOffset(m_deR1 * m_a50, right[i]);
        y2 = y1 - m_deR1 * m_a10 + m_deR2 * m_a2120;
        right[i] = y2 - m_deR2 * m_a500;
        m_deR1 = y1;
        m_deR2 = y2;
    }
}

} // namespace engine::deck
