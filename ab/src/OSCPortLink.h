// What the audio host needs of the OSC port manager: its active flag, its network-clock mode and
// its tempo hand-over. The port manager's owner implements it.
#pragma once

namespace QV::AB
{

class OSCPortLink
{
public:
    virtual ~OSCPortLink() = default;
    // While false the port manager neither takes incoming packets nor sends.
    virtual void setActive(bool active) = 0;
    // 0 off, 1 and 3 send the network clock, 2 and 4 follow a remote one.
    virtual int getNetSyncState() const = 0;
    // Stores the tempo in the network clock and marks it for sending; audio thread, cannot fail.
    virtual void sendTempo(double bpm) = 0;
};

} // namespace QV::AB
