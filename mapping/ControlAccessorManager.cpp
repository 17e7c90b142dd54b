/*
 * Keeps the accessors that auto-repeat in one address-ordered vector and steps them once a period.
 * Additions and removals on the main thread go through update(), while processRepeatAccessors
 * walks the set through a Reader, so the two sides meet only in the snapshot.
 */
#include "mapping/ControlAccessorManager.h"

#include "mapping/ControlAccessor.h"
#include "mapping/SharedSnapshot.h"

#include <algorithm>

namespace mapping
{

bool ControlAccessorManager::s_bInited = false;
float ControlAccessorManager::s_fRepeatUpdateTime = 0.0f;

namespace
{

// Ordered by address, like the set it stands for.
using RepeatSet = std::vector<ControlAccessor*>;

// Made before main: a first use on the audio thread must not construct (and allocate) it.
SharedSnapshot<RepeatSet> s_repeatSet;

SharedSnapshot<RepeatSet>& repeatSet()
{
    return s_repeatSet;
}

} // namespace

void ControlAccessorManager::init()
{
    s_bInited = true;
}

void ControlAccessorManager::deInit()
{
    if (!s_bInited)
        return;
    s_bInited = false;
    repeatSet().update([](RepeatSet& set) { set.clear(); });
}

void ControlAccessorManager::processRepeatAccessors(float elapsedMs)
{
    s_fRepeatUpdateTime += elapsedMs;
    if (s_fRepeatUpdateTime <= kRepeatPeriodMs)
        return;
    // Subtracting the period keeps the excess for the next one: 3 ms too late now is 3 ms less to
    // wait. One call makes one tick at most.
    s_fRepeatUpdateTime -= kRepeatPeriodMs;
    const SharedSnapshot<RepeatSet>::Reader set(repeatSet());
    for (ControlAccessor* accessor : *set)
        accessor->processRepeat();
}

void ControlAccessorManager::addRepeatAccessor(ControlAccessor* accessor)
{
    if (isRepeatAccessor(accessor))
        return;
    // lower_bound keeps the order that binary_search in isRepeatAccessor needs.
    repeatSet().update([accessor](RepeatSet& set)
                       { set.insert(std::lower_bound(set.begin(), set.end(), accessor), accessor); });
}

void ControlAccessorManager::removeRepeatAccessor(ControlAccessor* accessor)
{
    // Also guards the erase below, which must not be given end().
    if (!isRepeatAccessor(accessor))
        return;
    repeatSet().update([accessor](RepeatSet& set)
                       { set.erase(std::find(set.begin(), set.end(), accessor)); });
}

bool ControlAccessorManager::isRepeatAccessor(ControlAccessor* accessor)
{
    const RepeatSet& set = repeatSet().current();
    return std::binary_search(set.begin(), set.end(), accessor);
}

} // namespace mapping
