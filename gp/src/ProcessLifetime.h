// Storage for a process-wide object that is never destroyed.
#pragma once

namespace QV::GP
{

// A pool that statics hand memory back to must outlive all of them, whatever order the exit
// destroys them in: this storage constructs its object at compile time and never runs its
// destructor. Release with the object's own deInit where a shutdown needs it.
template <class T> union ProcessLifetime
{
    constexpr ProcessLifetime() : value() {}
    ~ProcessLifetime() {}
    ProcessLifetime(const ProcessLifetime&) = delete;
    ProcessLifetime& operator=(const ProcessLifetime&) = delete;

    T value;
};

} // namespace QV::GP
