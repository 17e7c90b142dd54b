// A proportional picture font cut from TrueType data: the 256 Latin-1 glyphs rendered by the
// toolkit's own FreeType faces into one picture, a marker row on top (a pixel where each glyph
// starts, nothing else) and the glyphs below it in one colour with their coverage as alpha.
// The font data must be in the resource map under its "TTFd" id while this runs.
#pragma once

#include "uia/src/draw/Picture.h"

#include <cstdint>
#include <string>

namespace tools
{

bool makePictureFont(uint32_t fontDataID, int32_t pixelSize, uint32_t colour, QV::UIA::Picture& picture,
                     std::string& error);

} // namespace tools
