// MIDI sources (that send to us) and destinations (that we send to) of one backend, numbered
// from 0 in the backend's order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plat::midi
{

// Called on a receive thread of the backend (never an audio thread), one packet at a time:
// the bytes that arrived together, stamped on the monotonic clock (plat::audio::monotonicMicros).
class InputSink
{
public:
    virtual ~InputSink() = default;
    virtual void onPacket(int source, const uint8_t* bytes, size_t count, uint64_t stampUs) = 0;
};

// Main thread but send, which any thread may call (the audio thread too): it never waits or
// allocates, and a message that finds the outgoing queue full is dropped and counted.
class MidiSystem
{
public:
    virtual ~MidiSystem() = default;

    // The counts and names are fixed from open to close. Once close returns, no call of the
    // sink runs or comes: the receive side has stopped.
    virtual bool open(InputSink* sink) = 0;
    virtual void close() = 0;
    virtual int getSourceCount() const = 0;
    virtual int getDestinationCount() const = 0;
    virtual std::string getSourceName(int index) const = 0;
    virtual std::string getDestinationName(int index) const = 0;
    // Input flows from a source only while it is connected.
    virtual void connectSource(int index, bool connect) = 0;
    // Output reaches a destination only while it is connected.
    virtual void connectDestination(int index, bool connect) = 0;
    virtual bool send(int destination, const uint8_t* bytes, size_t count) = 0;
};

} // namespace plat::midi
