/*
 * Builds pictures with known contents and takes copies of their pixels for whole-picture
 * comparison.
 */
#pragma once

#include "uia/src/draw/Picture.h"

#include <gtest/gtest.h>

#include <vector>

namespace PictureTest
{

inline void makePicture(QV::UIA::Picture& p, int w, int h, unsigned int colour)
{
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(p.setSize(w, h, true));
    p.clear(colour);
}

// A picture whose every pixel differs, with varied alphas.
inline void makePattern(QV::UIA::Picture& p, int w, int h, unsigned int seed = 1)
{
    ASSERT_TRUE(p.setSize(w, h, true));
    // Unsigned arithmetic wraps by definition, so equal seeds and sizes give equal pictures
    // everywhere.
    unsigned int v = seed * 2654435761u;
    for (int i = 0; i < w * h; ++i)
    {
        v = v * 1664525u + 1013904223u;
        p.getPixels()[i] = v;
    }
}

inline std::vector<unsigned int> pixels(const QV::UIA::Picture& p)
{
    return std::vector<unsigned int>(p.getPixels(), p.getPixels() + p.getWidth() * p.getHeight());
}

} // namespace PictureTest
