// The SSE2 fill and the group copy. Every fill gives exactly the scalar fill's pixels.
#include "uia/src/draw/Picture.h"

#if defined(__SSE2__)

#include "uia/src/draw/PictureMMX.h"
#include "uia/src/draw/PixelBlend.h"

#include <emmintrin.h>
#include <xmmintrin.h>

#include <cstdint>

namespace QV::UIA
{

namespace
{
// Runs this short or shorter stay in integer code.
constexpr size_t kShortRun = 31;

// Constants for one translucent fill, worked out once in fillAreaUC_ISSE2 and shared by its runs.
// Because the alpha lanes are 0 in both members, blended pixels come out with alpha byte 0, as
// blend256 leaves them.
struct BlendConsts
{
    __m128i colourProduct; // c × a per colour lane, 0 in the alpha lane, for two pixels
    __m128i weight;        // 256 − a per colour lane, 0 in the alpha lane
};

// Widens the bytes to 16-bit lanes, two pixels per half, since the products need more than 8 bits.
// With c = 200, a = 128 and d = 100 a lane holds 100 × 128 + 25600 = 38400, and the shift by 8
// gives 150.
inline __m128i blendFour(__m128i d, const BlendConsts& k)
{
    const __m128i zero = _mm_setzero_si128();
    __m128i lo = _mm_mullo_epi16(_mm_unpacklo_epi8(d, zero), k.weight);
    __m128i hi = _mm_mullo_epi16(_mm_unpackhi_epi8(d, zero), k.weight);
    // The sums stay at or below 255 × 256, so saturation never acts.
    lo = _mm_srli_epi16(_mm_adds_epu16(lo, k.colourProduct), 8);
    hi = _mm_srli_epi16(_mm_adds_epu16(hi, k.colourProduct), 8);
    return _mm_packus_epi16(lo, hi);
}

// Sends one pixel through the vector path so that run edges round exactly like the middle. The
// other three pixels of the register are computed too and dropped.
inline uint32_t blendOne(uint32_t d, const BlendConsts& k)
{
    return static_cast<uint32_t>(_mm_cvtsi128_si32(blendFour(_mm_cvtsi32_si128(static_cast<int>(d)), k)));
}

void fillRunOpaque(unsigned int* p, size_t n, unsigned int colour)
{
    // _mm_stream_si128 needs a 16-byte aligned address, so up to three pixels are written singly
    // first.
    while (n > 0 && (reinterpret_cast<uintptr_t>(p) & 15) != 0)
    {
        *p++ = colour;
        --n;
    }
    const __m128i c = _mm_set1_epi32(static_cast<int>(colour));
    for (; n >= 4; n -= 4, p += 4)
        _mm_stream_si128(reinterpret_cast<__m128i*>(p), c);
    while (n-- > 0)
        *p++ = colour;
}

void fillRunBlend(unsigned int* p, size_t n, const BlendConsts& k)
{
    // Aligning to 32 bytes takes up to seven single pixels. The aligned loads and stores below
    // need 16, and each pass of eight pixels then covers one whole 32-byte block.
    while (n > 0 && (reinterpret_cast<uintptr_t>(p) & 31) != 0)
    {
        *p = blendOne(*p, k);
        ++p;
        --n;
    }
    for (; n >= 8; n -= 8, p += 8)
    {
        // Near the end of the run this address may lie past it, which is harmless: a prefetch is a
        // hint and does not fault.
        _mm_prefetch(reinterpret_cast<const char*>(p + 8), _MM_HINT_NTA);
        __m128i* v = reinterpret_cast<__m128i*>(p);
        _mm_store_si128(v, blendFour(_mm_load_si128(v), k));
        _mm_store_si128(v + 1, blendFour(_mm_load_si128(v + 1), k));
    }
    for (; n > 0; --n, ++p)
        *p = blendOne(*p, k);
}
} // namespace

void Picture::fillAreaUC_ISSE2(int x, int y, int w, int h, unsigned int colour)
{
    // Alpha 0 must return here: blending with weight 0 would keep the colours but clear the
    // destination's alpha byte.
    const uint32_t a = colour >> 24;
    if (a == 0 || w <= 0 || h <= 0)
        return;
    unsigned int* first = pixelAt(x, y);
    const bool oneRun = h < 2 || w == m_iWidth;
    const int runs = oneRun ? 1 : h;
    const size_t runLength = oneRun ? static_cast<size_t>(w) * h : static_cast<size_t>(w);

    BlendConsts k{};
    if (a != 0xFF)
    {
        const __m128i zero = _mm_setzero_si128();
        // _mm_set_epi16 takes the highest lane first, so the zeros fall on lanes 7 and 3, the
        // alpha lanes of the two pixels.
        const __m128i colourLanes = _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1);
        const __m128i c16 = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(colour)), zero);
        // Here a is at most 254, so a product is at most 255 × 254 = 64770 and fits an unsigned
        // 16-bit lane.
        k.colourProduct =
            _mm_and_si128(_mm_mullo_epi16(c16, _mm_set1_epi16(static_cast<short>(a))), colourLanes);
        k.weight = _mm_and_si128(_mm_set1_epi16(static_cast<short>(256 - a)), colourLanes);
    }
    bool streamed = false;
    for (int r = 0; r < runs; ++r)
    {
        unsigned int* p = first + static_cast<size_t>(r) * m_iWidth;
        if (runLength <= kShortRun)
        {
            if (a == 0xFF)
                for (size_t i = 0; i < runLength; ++i)
                    p[i] = colour;
            else
                for (size_t i = 0; i < runLength; ++i)
                    p[i] = DETAIL::blend256(colour, p[i], a);
        }
        else if (a == 0xFF)
        {
            fillRunOpaque(p, runLength, colour);
            streamed = true;
        }
        else
            fillRunBlend(p, runLength, k);
    }
    // Non-temporal stores must be ordered before anyone reads the picture.
    if (streamed)
        _mm_sfence();
}

void Picture::copyAreaUC_MMX(int x, int y, int w, int h, const Picture& src, int sx, int sy)
{
    if (!src.m_bAlphaChannel || w < 32)
    {
        copyAreaUC_SCALAR(x, y, w, h, src, sx, sy);
        return;
    }
    // The line copy takes the leftover pixels and the groups of four separately: w = 35 gives 3
    // and 8.
    for (int row = 0; row < h; ++row)
        PictureMMX::copyLineTransparentWithLoopUnroll4(pixelAt(x, y + row), src.pixelAt(sx, sy + row), w % 4,
                                                       w / 4);
}

} // namespace QV::UIA

#endif
