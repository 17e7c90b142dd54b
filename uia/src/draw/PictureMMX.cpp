/*
 * Blends a row of pixels over another by each source pixel's alpha, in groups of four and then one
 * by one for the rest. The alphas of a group choose its path: plain copy, no change, packed blend
 * or single pixels.
 */
#include "uia/src/draw/PictureMMX.h"

#include "uia/src/draw/PixelBlend.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>

namespace QV::UIA
{

namespace
{
// Four pixels, each with its own alpha, by (s × a + d × (256 − a)) >> 8 per channel, alpha byte 0.
void blendGroup256(unsigned int* d, const unsigned int* s)
{
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    // Weights in the three colour lanes of every pixel; the alpha lane weighs 0 so its byte is 0.
    const __m128i colourLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
    const __m128i k256 = _mm_set1_epi16(0x0100);
    const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    // Handles two pixels widened to 16 bits per channel, spreading each one's alpha over its own
    // lanes. With s 200, d 100 and a 128 the sum is 25600 + 12800 = 38400, and 38400 >> 8 is 150.
    // Sums reach at most 255 × 256 = 65280, so they fit.
    auto half = [&](__m128i s16, __m128i d16)
    {
        __m128i a = _mm_shufflelo_epi16(s16, _MM_SHUFFLE(3, 3, 3, 3));
        a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
        a = _mm_and_si128(a, colourLanes);
        const __m128i ia = _mm_and_si128(_mm_sub_epi16(k256, a), colourLanes);
        const __m128i sum = _mm_adds_epu16(_mm_mullo_epi16(s16, a), _mm_mullo_epi16(d16, ia));
        return _mm_srli_epi16(sum, 8);
    };
    const __m128i lo = half(_mm_unpacklo_epi8(src, zero), _mm_unpacklo_epi8(dst, zero));
    const __m128i hi = half(_mm_unpackhi_epi8(src, zero), _mm_unpackhi_epi8(dst, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_packus_epi16(lo, hi));
#else
    for (int i = 0; i < 4; ++i)
        d[i] = DETAIL::blend256(s[i], d[i], s[i] >> 24);
#endif
}
} // namespace

// A row of 11 pixels is passed as 2 quads and a remainder of 3.
void PictureMMX::copyLineTransparentWithLoopUnroll4(unsigned int* d, const unsigned int* s, int remainder,
                                                    int quads)
{
    for (int q = 0; q < quads; ++q, d += 4, s += 4)
    {
        const uint32_t a0 = s[0] >> 24, a1 = s[1] >> 24, a2 = s[2] >> 24, a3 = s[3] >> 24;
        // Compares within pairs only, so 0x80, 0x80, 0xFF, 0xFF still takes the packed blend.
        if (a0 != a1 || a2 != a3)
        {
            for (int i = 0; i < 4; ++i)
                DETAIL::copyPixel(d[i], s[i]);
        }
        else if (a0 == 0xFF && a2 == 0xFF)
            std::memcpy(d, s, 4 * sizeof(unsigned int));
        else if (a0 != 0 || a2 != 0)
            blendGroup256(d, s);
    }
    for (int i = 0; i < remainder; ++i)
    {
        // Alpha 0 leaves the destination word untouched, its alpha byte included.
        const uint32_t a = s[i] >> 24;
        if (a != 0)
            d[i] = DETAIL::blend256(s[i], d[i], a);
    }
}

} // namespace QV::UIA
