// A handler of OSC names that interprets the message itself.
#pragma once

#include "mapping/osc/OSCPacket.h"

#include <string>

namespace mapping::osc
{

class OSCMessageSink
{
public:
    virtual ~OSCMessageSink() = default;
    // Audio thread. deck -1 for a global name, 0 to 3 for a per-deck one; args stands at the
    // message's first argument.
    virtual void onCustomOSCMessage(int deck, const std::string& name, OSC::TArgStream& args) {}
};

} // namespace mapping::osc
