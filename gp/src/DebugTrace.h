// Debug trace output to standard output.
#pragma once

namespace QV::GP
{

class DebugTrace
{
public:
    // printf-style; the text is cut to 511 bytes and written unchanged, with no line end added.
    static void outputString(const char* format, ...) __attribute__((format(printf, 1, 2)));
};

} // namespace QV::GP
