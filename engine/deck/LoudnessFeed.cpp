/*
 * Holds back the opening samples of a track until it can tell where the sound starts, then passes
 * everything from there on to gain_analyze_samples. take goes from Quiet through Looking to Begun,
 * or straight to Begun once the quiet lead runs out. Call finish after the last take, or a track
 * that ends while Looking is not measured.
 */
#include "engine/deck/LoudnessFeed.h"

#include <replaygain/gain_analysis.h>

#include <algorithm>
#include <cmath>

namespace engine::deck
{

namespace
{

double louder(const double* left, const double* right, std::size_t i)
{
    return std::max(std::fabs(left[i]), std::fabs(right[i]));
}

void measure(const double* left, const double* right, std::size_t count)
{
    if (count > 0)
        gain_analyze_samples(left, right, count, 2);
}

} // namespace

LoudnessFeed::LoudnessFeed(std::int64_t quietLead, std::size_t lookAhead)
    : m_quietLead(quietLead), m_lookAhead(std::max<std::size_t>(lookAhead, 1))
{
    m_left.reserve(m_lookAhead);
    m_right.reserve(m_lookAhead);
}

void LoudnessFeed::take(const double* left, const double* right, std::size_t count)
{
    std::size_t from = 0;
    if (m_state == State::Quiet)
    {
        while (from < count && m_position + static_cast<std::int64_t>(from) < m_quietLead &&
               louder(left, right, from) < kSoundBegins)
            ++from;
        // Stopping on a sample still below the threshold means the quiet lead ran out, so
        // measuring starts here without a look-ahead.
        if (from < count)
            m_state = louder(left, right, from) < kSoundBegins ? State::Begun : State::Looking;
    }
    m_position += static_cast<std::int64_t>(count);
    if (m_state == State::Begun)
    {
        measure(left + from, right + from, count - from);
        return;
    }
    if (m_state != State::Looking)
        return;
    // With a look-ahead of 2205, 2000 frames held and 512 new ones, 205 are kept and the other 307
    // go to measure after begin.
    const std::size_t kept = std::min(count - from, m_lookAhead - m_left.size());
    m_left.insert(m_left.end(), left + from, left + from + kept);
    m_right.insert(m_right.end(), right + from, right + from + kept);
    if (m_left.size() < m_lookAhead)
        return;
    begin();
    measure(left + from + kept, right + from + kept, count - from - kept);
}

void LoudnessFeed::finish()
{
    if (m_state == State::Looking)
        begin();
}

void LoudnessFeed::begin()
{
    double loudest = 0.0;
    for (std::size_t i = 0; i < m_left.size(); ++i)
        loudest = std::max(loudest, louder(m_left.data(), m_right.data(), i));
    std::size_t start = 0;
    // The loudest sample is itself at least half the loudest, so the scan stops inside the buffer.
    while (start < m_left.size() && louder(m_left.data(), m_right.data(), start) < 0.5 * loudest)
        ++start;
    measure(m_left.data() + start, m_right.data() + start, m_left.size() - start);
    m_left.clear();
    m_right.clear();
    m_state = State::Begun;
}

} // namespace engine::deck
