// A counter raised for a scope.
#pragma once

#include <cstdint>

namespace QV::KGL
{

// Raises a counter for a scope, also when an exception passes: the forms count the event walks
// in progress so that a removal during one waits for its end.
class CounterScope
{
public:
    explicit CounterScope(int32_t& counter) : m_counter(counter) { ++m_counter; }
    ~CounterScope() { --m_counter; }
    CounterScope(const CounterScope&) = delete;
    CounterScope& operator=(const CounterScope&) = delete;

private:
    int32_t& m_counter;
};

} // namespace QV::KGL
