// The system's sans font and the smallest font, picture-map and font-map records around it, put
// into the process's resource map for the toolkit benchmarks. Kept for the whole run: the map
// points into these strings.
#pragma once

#include "gp/src/FourCharCode.h"
#include "platform/font/FontFace.h"
#include "uia/src/draw/ResourceMap.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace kglbench
{

inline std::string u32(uint32_t v)
{
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i)
        s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

struct FontResources
{
    FontResources(uint32_t fontDataId, uint32_t fontId)
    {
        std::ifstream in(plat::font::findFontFile(plat::font::Family::Sans), std::ios::binary);
        ttf.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        fontRecord = u32(1) + u32(2) + u32(1) + u32(0) + u32(1) + u32(0) + u32(1) + u32(0) + u32(0xFFFFFFFF) +
                     u32(0xFF000000);
        emptyTable = u32(3) + u32(0);
        auto& map = QV::UIA::s_theResourceMap;
        map.addResource(QV::GP::fourCC("TTFd"), fontDataId, ttf.data(), static_cast<uint32_t>(ttf.size()));
        map.addResource(QV::GP::fourCC("FNT "), fontId, fontRecord.data(),
                        static_cast<uint32_t>(fontRecord.size()));
        map.addResource(QV::GP::fourCC("PM  "), 1, emptyTable.data(),
                        static_cast<uint32_t>(emptyTable.size()));
        map.addResource(QV::GP::fourCC("FM  "), 1, emptyTable.data(),
                        static_cast<uint32_t>(emptyTable.size()));
    }
    std::string ttf;
    std::string fontRecord;
    std::string emptyTable;
};

} // namespace kglbench
