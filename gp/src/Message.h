// The library's last-resort notice: a modal box with a caution icon, a text and one of six
// fixed button sets, usable before any window of the application exists.
#pragma once

#include <cstdint>

namespace QV::GP
{

class Message
{
public:
    enum eType : int32_t
    {
        eTypeOK = 0,
        eTypeOKCancel = 1,
        eTypeYesNo = 2,
        eTypeYesNoCancel = 3,
        eTypeRetryCancel = 4,
        eTypeAbortRetryIgnore = 5
    };

    enum eButton : int32_t
    {
        eBtnOK = 0,
        eBtnCancel = 1,
        eBtnYes = 2,
        eBtnNo = 3,
        eBtnAbort = 4,
        eBtnRetry = 5,
        eBtnIgnore = 6,
        eBtnDefault = 7 // the type's own default button
    };

    // Sets the box title: at most 255 bytes of the name (cut at a character boundary);
    // null gives "Orvane Labs". Always true.
    static bool init(const char* name);
    static void deInit() {}

    // Shows the box on the calling thread and blocks until it is answered.
    static eButton show(const char* text, eType type, eButton defaultButton = eBtnDefault);

    static void beep() {}

    static char s_pAppName[256];
};

} // namespace QV::GP
