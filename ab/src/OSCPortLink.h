// What the audio host needs of the OSC port manager: its active flag, its network-clock mode and
// its tempo hand-over. The port manager's owner implements it.
#pragma once

namespace QV::AB
{

class OSCPortLink;

// create gives the single port manager, or null when it exists already; free releases and
// destroys it.
struct OSCPortLinkEntryPoints
{
    OSCPortLink* (*create)() = nullptr;
    void (*free)() = nullptr;
};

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
    // True while the port manager holds an open socket.
    virtual bool isRunning() const = 0;

    // The process-wide port manager's entry points. The program hands them over once, before any
    // audio host starts, so this library needs no OSC library of its own; without them the host
    // has no OSC link.
    static void setEntryPoints(const OSCPortLinkEntryPoints& entryPoints) { s_entryPoints = entryPoints; }
    static const OSCPortLinkEntryPoints& getEntryPoints() { return s_entryPoints; }

private:
    static inline OSCPortLinkEntryPoints s_entryPoints;
};

} // namespace QV::AB
