/*
 * Checks the pixel routines behind Picture one at a time, calling them directly and not through
 * fillArea or copyArea. The vector fill and the group copy run on a picture made from the same
 * seed as the one the scalar routine gets, and the whole buffers are then compared, so a stray
 * write outside the area fails too. Where the packed blend is known to round differently, fixed
 * expected words take the place of the comparison. The tests that need SSE2 are compiled only when
 * the compiler targets it; the line copy table is built in either case.
 */
#include "PictureTestSupport.h"

#include "gp/src/SystemInfo.h"
#include "uia/src/draw/PictureMMX.h"

using QV::UIA::Picture;
using QV::UIA::PictureMMX;
using namespace PictureTest;

#if defined(__SSE2__)
TEST(PictureRoutines, VectorFillMatchesScalar)
{
    const unsigned int colours[] = {0x00123456, 0x01FF8040, 0x80FFFFFF, 0xFE102030, 0xFF0A0B0C, 0x7F00FF00};
    // Widths around the 31/32 switch, whole rows and split rows, unaligned starts.
    const int widths[] = {1, 3, 7, 8, 9, 31, 32, 33, 40, 67};
    for (unsigned int colour : colours)
        for (int w : widths)
            for (int x : {0, 1, 3})
                for (int h : {1, 2, 3})
                {
                    // Equal widths make the rows of the area adjoin: w 9 and h 3 at x 0 is one
                    // stretch of 27 pixels. The five spare columns otherwise leave room for x up
                    // to 3 and keep the rows apart.
                    const int pictureWidth = (x == 0 && h > 1) ? w : w + 5; // w == width gives one run
                    Picture scalar, vector;
                    makePattern(scalar, pictureWidth, 5, 7);
                    makePattern(vector, pictureWidth, 5, 7);
                    scalar.fillAreaUC_SCALAR(x, 1, w, h, colour);
                    vector.fillAreaUC_ISSE2(x, 1, w, h, colour);
                    ASSERT_EQ(pixels(scalar), pixels(vector))
                        << std::hex << colour << std::dec << " w " << w << " x " << x << " h " << h;
                }
}

TEST(PictureRoutines, VectorFillIsChosenWhereTheProcessorHasIt)
{
    ASSERT_TRUE(QV::GP::SystemInfo::init());
    Picture p;
    // On a processor without SSE2 only the copy expectation below is checked.
    if (QV::GP::SystemInfo::s_eSIMDSupport & QV::GP::SystemInfo::eSIMD_SSE2)
        EXPECT_TRUE(p.getFillRoutine() == &Picture::fillAreaUC_ISSE2);
    // The copy routine is the scalar one whatever the processor offers, unlike the fill.
    EXPECT_TRUE(p.getCopyRoutine() == &Picture::copyAreaUC_SCALAR);
}

TEST(PictureRoutines, GroupCopyEqualsScalarBelow32AndWithoutAlpha)
{
    for (int w : {1, 4, 31, 32, 45})
        for (bool alpha : {false, true})
        {
            // Rows of 32 or more with alpha go through the packed blend, whose results the next
            // test pins down separately.
            if (alpha && w >= 32)
                continue;
            Picture src, a, b;
            makePattern(src, w, 3, 3);
            src.setAlphaChannel(alpha);
            makePattern(a, w, 3, 9);
            makePattern(b, w, 3, 9);
            a.copyAreaUC_SCALAR(0, 0, w, 3, src, 0, 0);
            b.copyAreaUC_MMX(0, 0, w, 3, src, 0, 0);
            EXPECT_EQ(pixels(a), pixels(b)) << w << " " << alpha;
        }
}

TEST(PictureRoutines, GroupCopyRowsOf32UseThePackedBlend)
{
    Picture src, dst;
    ASSERT_TRUE(src.setSize(32, 1, true));
    src.setAlphaChannel(true);
    // Two opaque and two half-transparent pixels make each of the eight groups mixed, so no group
    // can be copied whole. An opaque white pixel over black gives 255 * 255 / 256 = 254 (0xFE), a
    // half-transparent one 255 * 128 / 256 = 127 (0x7F).
    const unsigned int pattern[4] = {0xFFFFFFFF, 0xFFFFFFFF, 0x80FFFFFF, 0x80FFFFFF};
    for (int i = 0; i < 32; ++i)
        src.getPixels()[i] = pattern[i % 4];
    makePicture(dst, 32, 1, 0xFF000000);
    dst.copyAreaUC_MMX(0, 0, 32, 1, src, 0, 0);
    // Opaque pixels of a packed group lose their alpha and come out one below the source.
    EXPECT_EQ(dst.getPixel(0, 0), 0x00FEFEFEu);
    EXPECT_EQ(dst.getPixel(2, 0), 0x007F7F7Fu);
}
#endif

TEST(PictureRoutines, TransparentLineCopyCases)
{
    struct Case
    {
        unsigned int src[4];
        unsigned int dst;
        // quads counts groups of four pixels; remainder counts the single pixels copied besides
        // them.
        int quads, remainder;
        unsigned int expected[4];
    };
    const Case cases[] = {
        // opaque group copies whole
        {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
         0xFF000000,
         1,
         0,
         {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
        // the same pixel in the remainder blends with weight 256 − a
        {{0xFFFFFFFF, 0, 0, 0}, 0xFF000000, 0, 1, {0x00FEFEFE, 0xFF000000, 0xFF000000, 0xFF000000}},
        // one-by-one path (halves differ): copy weight 255 − a
        {{0x80000000, 0xFF00FF00, 0x80000000, 0x80000000},
         0xFFFFFFFF,
         1,
         0,
         {0x007E7E7E, 0xFF00FF00, 0x007E7E7E, 0x007E7E7E}},
        // packed path, weight 256 − a
        {{0x80000000, 0x80000000, 0x80000000, 0x80000000},
         0xFFFFFFFF,
         1,
         0,
         {0x007F7F7F, 0x007F7F7F, 0x007F7F7F, 0x007F7F7F}},
        // alternating opaque and clear: one by one
        {{0xFF112233, 0x00445566, 0xFF778899, 0x00AABBCC},
         0xFF010203,
         1,
         0,
         {0xFF112233, 0xFF010203, 0xFF778899, 0xFF010203}},
        // (128, 128, 255, 255): packed, opaque pixels not copied
        {{0x80FFFFFF, 0x80FFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
         0xFF000000,
         1,
         0,
         {0x007F7F7F, 0x007F7F7F, 0x00FEFEFE, 0x00FEFEFE}},
        // (0, 0, 128, 128): packed, clear pixels keep colour but lose alpha
        {{0x00FFFFFF, 0x00FFFFFF, 0x80FFFFFF, 0x80FFFFFF},
         0xFF102030,
         1,
         0,
         {0x00102030, 0x00102030, 0x00878F97, 0x00878F97}},
        // nothing to do
        {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
         0xFF123456,
         0,
         0,
         {0xFF123456, 0xFF123456, 0xFF123456, 0xFF123456}},
    };
    for (const Case& c : cases)
    {
        unsigned int d[4] = {c.dst, c.dst, c.dst, c.dst};
        // The remainder is passed before the number of groups; both are plain ints, so swapping
        // them would compile.
        PictureMMX::copyLineTransparentWithLoopUnroll4(d, c.src, c.remainder, c.quads);
        // All four pixels are compared even when fewer are copied, so the untouched ones must
        // still hold dst.
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(d[i], c.expected[i]) << std::hex << c.src[i] << " at " << i;
    }
}
