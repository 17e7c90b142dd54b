// A window's placement, for saving and restoring it.
#pragma once

#include <cstdint>

namespace QV::UIA
{

struct WindowState
{
    enum : int32_t
    {
        eHidden = 0,
        eShown = 1,
        eMinimized = 2,
    };
    enum : int32_t
    {
        eLevelNormal = 3,
        eLevelAlwaysOnTop = 4,
        eLevelFloating = 5,
    };
    // Coordinates above this are valid; sizes above 0 are.
    static constexpr int32_t c_iUnset = -10000;

    int32_t m_iShowState = eHidden;
    int32_t m_iX = c_iUnset; // frame top-left, screen coordinates
    int32_t m_iY = c_iUnset;
    int32_t m_iWidth = 0; // content size
    int32_t m_iHeight = 0;
    int32_t m_iX2 = c_iUnset; // not filled on this platform
    int32_t m_iY2 = c_iUnset;
    int32_t m_iLevel = 0;
    int32_t m_iZOrder = 0;
};

} // namespace QV::UIA
