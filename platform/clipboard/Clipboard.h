// The process's clipboard of typed flavours. Text ('TEXT') is the desktop's text clipboard through
// SDL once SDL's video subsystem runs, so other programs see it; every other flavour, and text while
// no video subsystem runs, is kept in the process. Main thread only.
#pragma once

#include <cstdint>
#include <string>

namespace plat
{

class Clipboard
{
public:
    static constexpr uint32_t kTextFlavor = 0x54455854; // 'TEXT'
    static constexpr int kErrorNone = 0;
    static constexpr int kErrorFailed = -1; // the desktop's clipboard refused the text

    // The size of the flavour's bytes; false when the clipboard does not hold the flavour.
    static bool flavorSize(uint32_t flavor, long& size);
    // Copies at most size bytes; size becomes the count delivered. False without the flavour.
    static bool readFlavor(uint32_t flavor, void* buffer, long& size);
    // Empties the clipboard (the desktop's text as well).
    static int clear();
    // Adds one flavour; text also goes to the desktop's clipboard, up to a zero byte.
    static int putFlavor(uint32_t flavor, const void* data, long size);

    // The desktop's text clipboard itself, as other programs see and set it; false while no video
    // subsystem runs or the desktop refuses.
    static bool getDesktopText(std::string& text);
    static bool setDesktopText(const char* utf8);

private:
    static bool desktopTextAvailable();
};

} // namespace plat
