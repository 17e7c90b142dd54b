// The library's general allocator hook, started and stopped with the library. The heap itself is
// the C++ runtime's, so there is no state to set up or tear down.
#pragma once

namespace QV::GP
{

class CommonAllocator
{
public:
    static bool init() { return true; }
    static void deInit() {}
};

} // namespace QV::GP
