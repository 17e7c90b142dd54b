// The deck's two waveform pictures for the deck form, on the user-interface thread: the zoomed
// preview around a time (from the cache, with the stripe as background for the low band) and the
// overview of the whole track made from its stripe (or a progress bar for a stream).
#include "engine/deck/AudioDeck.h"

#include "audiofiles/AudioStream.h"
#include "collection/StripeManager.h"
#include "collection/TrackID.h"
#include "engine/deck/StreamBuffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace engine::deck
{

namespace
{
// Seconds per stripe pair: 1,024 frames at 44,100 Hz.
constexpr float c_pairSeconds = 0.023219954f;

// Writes mirrored pairs for the columns from first up to but not including end; an empty range
// writes nothing. The value must lie within -127 to 127 for both halves to fit a signed char.
void fill(signed char* out, int first, int end, int value)
{
    for (int k = first; k < end; ++k)
    {
        out[2 * k] = static_cast<signed char>(value);
        out[2 * k + 1] = static_cast<signed char>(-value);
    }
}
} // namespace

// Also returns false when data is already held, so another track's stripe is loaded only after
// freeStripeData. The lock stays held while the store fills the buffer, keeping the drawing
// methods from seeing half of it.
bool AudioDeck::loadStripeData(const TrackID* id)
{
    std::lock_guard<std::mutex> hold(m_stripeLock);
    if (!id || id->isNull() || m_stripeData.getSize() != 0)
        return false;
    StripeManager* store = StripeManager::getInstance();
    return store && store->getStripeData(*id, m_stripeData, nullptr);
}

void AudioDeck::freeStripeData()
{
    std::lock_guard<std::mutex> hold(m_stripeLock);
    m_stripeData.lossyResize(0);
    m_stripeAvailable = 0.0f;
}

// True when the stream's progress differs from the figure calculateStripeGraphic last drew. A
// negative figure means there is no progress to show.
bool AudioDeck::wantStripeUpdate()
{
    if (!m_stream)
        return false;
    const float f = m_stream->getAvialableData();
    return f >= 0.0f && f != m_stripeAvailable;
}

float AudioDeck::getSamplePreviewScale()
{
    return 44100.0f / (512.0f * static_cast<float>(std::max(1u, static_cast<unsigned>(m_previewZoomFactor))));
}

void AudioDeck::setSamplePreviewMode(bool fullBand)
{
    if (m_streamBuffer)
        m_streamBuffer->setFullBand(fullBand);
}

// out must hold 2 * count values, a maximum and a minimum per column. It is cleared first, then
// given the stripe as background for band 1, and last handed to the stream buffer.
float AudioDeck::getSamplePreview(int band, double timeMs, signed char* out, unsigned count)
{
    const unsigned z = m_previewZoomFactor;
    std::memset(out, 0, 2 * static_cast<size_t>(count));
    const double span = count * z * StreamBuffer::c_previewCellMs;
    if (timeMs < 0.0 && z > 0)
    {
        // Nothing of the track lies before its start: those columns stay empty, and the track's
        // first column follows them.
        const double before = std::floor(-timeMs / (z * StreamBuffer::c_previewCellMs));
        if (before >= count)
            return static_cast<float>(span);
        const unsigned skip = static_cast<unsigned>(before);
        // The time passed on is never negative, so this recursion goes only one level deep. A
        // start 5.5 columns before the track skips 5 columns and draws the rest from time 0.
        getSamplePreview(band, std::max(0.0, timeMs + skip * z * StreamBuffer::c_previewCellMs),
                         out + 2 * static_cast<size_t>(skip), count - skip);
        return static_cast<float>(span);
    }
    {
        std::lock_guard<std::mutex> hold(m_stripeLock);
        const auto* pairs = reinterpret_cast<const signed char*>(m_stripeData.getReadBuffer());
        const unsigned P = m_stripeData.getSize() / 2;
        if (m_loaded && band == 1 && P > 0 && z > 0)
        {
            // Stripe pairs per column: a pair covers 1,024 frames and a column 512 * z.
            const double e = z * 0.5;
            const unsigned F = static_cast<unsigned>(std::max(0.0, timeMs * 44.1 + 0.5));
            // The whole-number division comes first, so the start snaps to a column boundary. At
            // zoom 4 and 1,000 ms, F is 44,100, which is column 21 and therefore pair 42.
            unsigned g = static_cast<unsigned>(static_cast<double>(F / (512u * z)) * e);
            if (e > 1.0)
            {
                const unsigned walk = static_cast<unsigned>(count * e);
                int maximum = 0, minimum = 0;
                double taken = 0.0;
                unsigned k = 0;
                for (unsigned j = 0; j < walk && k < count; ++j, ++g)
                {
                    // Columns past the end of the stripe keep the zeros written at the start.
                    if (g < P)
                    {
                        // Several pairs fall on one column, which shows their highest maximum and
                        // lowest minimum so that short peaks survive.
                        maximum = std::max<int>(maximum, pairs[2 * g]);
                        minimum = std::min<int>(minimum, pairs[2 * g + 1]);
                    }
                    taken += 1.0;
                    if (taken >= e)
                    {
                        out[2 * k] = static_cast<signed char>(maximum);
                        out[2 * k + 1] = static_cast<signed char>(minimum);
                        ++k;
                        maximum = minimum = 0;
                        taken = 0.0;
                    }
                }
            }
            else
            {
                // Here a pair is as wide as a column or wider: at zoom 1 each pair is drawn on two
                // columns, at zoom 2 on one.
                double fraction = 0.0;
                for (unsigned k = 0; k < count; ++k)
                {
                    if (g < P)
                    {
                        out[2 * k] = pairs[2 * g];
                        out[2 * k + 1] = pairs[2 * g + 1];
                    }
                    fraction += e;
                    if (fraction >= 1.0)
                    {
                        ++g;
                        fraction = 0.0;
                    }
                }
            }
        }
    }
    if (!m_streamBuffer)
        return static_cast<float>(span);
    return m_streamBuffer->getSamplePreview(band, timeMs, out, count, z);
}

// Fills count mirrored columns in peak and average, leaving those before first empty. A stream
// still loading gets a bar; otherwise the seconds per point decide whether pairs are gathered into
// a point or stretched over several.
void AudioDeck::calculateStripeGraphic(int seconds, unsigned points, int first, signed char* peak,
                                       signed char* average, int count)
{
    if (count <= 0)
        return;
    auto bar = [&](float f)
    {
        // A quarter loaded on 400 columns fills 100 of them; figures above 1 are cut to the full
        // width.
        const int n = std::min(count, static_cast<int>(static_cast<float>(count) * f));
        fill(peak, 0, n, 60);
        fill(average, 0, n, 30);
        fill(peak, n, count, 0);
        fill(average, n, count, 0);
    };
    const float available = m_stream ? m_stream->getAvialableData() : -1.0f;
    if (available >= 0.0f && available <= 1.0f)
    {
        // Remembered for wantStripeUpdate, which then stays false until the progress changes.
        m_stripeAvailable = available;
        bar(available);
        return;
    }

    std::lock_guard<std::mutex> hold(m_stripeLock);
    const auto* pairs = reinterpret_cast<const signed char*>(m_stripeData.getReadBuffer());
    const int P = static_cast<int>(m_stripeData.getSize() / 2);
    if (P == 0)
    {
        if (available > 1.0f)
            bar(available);
        else
        {
            fill(peak, 0, count, 0);
            fill(average, 0, count, 0);
        }
        return;
    }
    // No width to draw on: an empty picture rather than a division by zero.
    const int64_t steps = static_cast<int64_t>(points) - first + 1;
    if (points == 0 || steps <= 0)
    {
        fill(peak, 0, count, 0);
        fill(average, 0, count, 0);
        return;
    }

    const float s = static_cast<float>(seconds) / static_cast<float>(points);
    // At this scale a point spans at least one pair. A track of 300 s on 600 points has 0.5 s per
    // point, about 21.5 pairs.
    if (s >= c_pairSeconds)
    {
        int next = 0;
        float pairTime = 0.0f;
        for (int k = 0; k < count; ++k)
        {
            if (k < first || next >= P)
            {
                fill(peak, k, k + 1, 0);
                fill(average, k, k + 1, 0);
                continue;
            }
            // Computed from the column number so that rounding does not pile up, while pairTime
            // runs on between points. At 0.5 s per point, the first three points take 22, 22 and
            // 21 pairs.
            const float end = static_cast<float>(k + 1 - first) * s;
            int top = 0, sum = 0, taken = 0;
            while (pairTime < end && next < P)
            {
                const int a = std::abs(static_cast<int>(pairs[2 * next]));
                const int b = std::abs(static_cast<int>(pairs[2 * next + 1]));
                top = std::max({top, a, b});
                sum += a + b;
                ++taken;
                ++next;
                pairTime += c_pairSeconds;
            }
            // Float rounding of the running time can leave a point without a pair: it shows (0, 0).
            const int mean = taken > 0 ? sum / (2 * taken) : 0;
            // The absolute value of -128 is 128, which does not fit a signed char, hence the
            // limit.
            fill(peak, k, k + 1, std::min(top, 127));
            fill(average, k, k + 1, std::min(mean, 127));
        }
        return;
    }

    // Pairs per point, below 1 when a pair spreads over several points: 100 pairs over 401 steps
    // advance about 0.25 each.
    const float step = static_cast<float>(m_stripeData.getSize()) / static_cast<float>(2 * steps);
    float position = 0.0f;
    int last = -1;
    int p = 0, w = 0;
    const int end = static_cast<int>(std::min<int64_t>(points, count));
    for (int k = 0; k < end; ++k)
    {
        if (k < first)
        {
            fill(peak, k, k + 1, 0);
            fill(average, k, k + 1, 0);
            continue;
        }
        position += step;
        const int index = std::min(static_cast<int>(position), P - 1);
        // A pair raises the peak only when it is first reached; on its remaining points the peak
        // is free to decay.
        if (index != last)
        {
            p = std::max({p, static_cast<int>(pairs[2 * index]), std::abs(static_cast<int>(pairs[2 * index + 1]))});
            last = index;
        }
        p = std::clamp(p, -127, 127);
        w = std::clamp(w, -127, 127);
        fill(peak, k, k + 1, p);
        // The average trails the peak. With p at 100 and w at 0, this point shows 20; p then drops
        // to 99 and the next point shows 33.
        w = static_cast<int>(static_cast<float>(w) * 0.7f + static_cast<float>(p) * 0.2f);
        fill(average, k, k + 1, w);
        // Cutting to a whole number takes at least 1 off a positive peak at each point, so even
        // small peaks die away to 0.
        p = static_cast<int>(static_cast<float>(p) * 0.99f);
    }
}

} // namespace engine::deck
