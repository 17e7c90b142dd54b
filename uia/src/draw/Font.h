// The framework's font handle. It supplies fixed metrics only: device contexts draw text in their
// port's own face, and the GUI toolkit renders its text with its own fonts. Main thread only.
#pragma once

#include "gp/src/Point.h"

namespace QV::UIA
{

class Font
{
public:
    struct CreateData
    {
        const char* m_pName = nullptr;
        int m_iReserved = 0;
        unsigned int m_uFlags = 0; // 0x8: mark the font created
    };

    // False when already created; the created mark follows flag 0x8 of the data.
    bool create(const CreateData& data);
    bool createStandardFont(const CreateData&) { return true; }
    void destroy();
    bool isCreated() const { return m_iCreated != 0; }

    int getFontHeight() const { return isCreated() ? 10 : 1; }
    int getFontLineHeight() const { return isCreated() ? 8 : 1; }
    // Ten pixels per byte of the narrow text by ten, when created; (1, 1) otherwise.
    QV::GP::Point getStringSize(const char* text) const;

    // True on the first call, false while already initialised.
    static bool globalInit();
    // Also releases the faces the device contexts drew text with.
    static void globalDeinit();

private:
    int m_iCreated = 0;
    int m_iStyle = 0;

    static bool s_bInit;
};

} // namespace QV::UIA
