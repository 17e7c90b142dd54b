/*
 * Keeps a created mark per font handle and one initialisation flag for the class. Sizes come from
 * plain arithmetic on the byte count, with no face loaded.
 */
#include "uia/src/draw/Font.h"

#include "platform/font/FontFace.h"

#include <cstring>

namespace QV::UIA
{

bool Font::s_bInit = false;

bool Font::create(const CreateData& data)
{
    if (isCreated())
        return false;
    m_iStyle = 5;
    // Without flag 0x8 the call still returns true, but getStringSize keeps answering (1, 1).
    if ((data.m_uFlags & 0x8) != 0)
        m_iCreated = 1;
    return true;
}

void Font::destroy()
{
    if (isCreated())
        m_iCreated = 0;
}

QV::GP::Point Font::getStringSize(const char* text) const
{
    if (!isCreated())
        return {1, 1};
    const size_t bytes = text != nullptr ? std::strlen(text) : 0;
    return {static_cast<int32_t>(10 * bytes), 10};
}

bool Font::globalInit()
{
    if (s_bInit)
        return false;
    s_bInit = true;
    return true;
}

void Font::globalDeinit()
{
    s_bInit = false;
    plat::font::Face::releaseStandardFaces();
}

} // namespace QV::UIA
