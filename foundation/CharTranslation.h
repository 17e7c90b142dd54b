// The system text encoding that String, fonts and the GUI toolkit convert narrow texts with.
#pragma once

namespace QV::UIA
{

class CharTranslation
{
public:
    // Encoding numbers as the platform's text services count them.
    static constexpr unsigned kEncodingUTF8 = 0x08000100;

    // The 8-bit encoding of every narrow text of the system: file names, log lines, XML.
    // On Linux it is always UTF-8, whatever the process locale says.
    static unsigned GetSystemEncoding();
};

} // namespace QV::UIA
