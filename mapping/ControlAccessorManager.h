// The root of the accessor managers, and the repeat clock shared by every accessor.
#pragma once

#include <vector>

namespace mapping
{

class ControlAccessor;

// The repeat set is changed on the main thread and walked on the audio thread: a change
// publishes a new set and returns once the audio thread can no longer hold the old one, so an
// accessor taken out of the set may be destroyed right after.
class ControlAccessorManager
{
public:
    // The repeat clock's period in milliseconds of engine time.
    static constexpr float kRepeatPeriodMs = 50.0f;
    // Repeat ticks a press is held before it repeats: 350 to 400 ms.
    static constexpr int kRepeatDelayTicks = 8;

    virtual ~ControlAccessorManager() = default;

    // The application object, before it creates any accessor and after it destroyed them.
    static void init();
    static void deInit();
    static bool isInited() { return s_bInited; }

    // Audio thread, once per engine block before the decks' logic: at most one tick per call,
    // time beyond a period carries over. No lock, no allocation.
    static void processRepeatAccessors(float elapsedMs);

    // Main thread. No duplicates; an absent accessor is ignored.
    static void addRepeatAccessor(ControlAccessor* accessor);
    static void removeRepeatAccessor(ControlAccessor* accessor);
    static bool isRepeatAccessor(ControlAccessor* accessor);

private:
    static bool s_bInited;
    static float s_fRepeatUpdateTime;
};

} // namespace mapping
