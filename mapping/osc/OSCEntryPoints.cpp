/*
 * Holds the process's single port manager behind plain functions that create it, free it and read
 * its clock, with 0 for the tempo values when none exists.
 */
#include "mapping/osc/OSCEntryPoints.h"

#include "ab/src/OSCPortLink.h"
#include "mapping/osc/OSCPortManager.h"

namespace
{
mapping::osc::TOSCPortManager* s_pOSCInstance = nullptr;
}

extern "C"
{

mapping::osc::TOSCPortManager* OSCCreate()
{
    if (s_pOSCInstance != nullptr)
        return nullptr;
    s_pOSCInstance = new mapping::osc::TOSCPortManager;
    return s_pOSCInstance;
}

void OSCFree()
{
    if (s_pOSCInstance == nullptr)
        return;
    s_pOSCInstance->release();
    delete s_pOSCInstance;
    s_pOSCInstance = nullptr;
}

double OSCgetTempoPosition()
{
    return s_pOSCInstance != nullptr ? s_pOSCInstance->getClock().getTempoPosition() : 0.0;
}

double OSCgetTempoPhase()
{
    return s_pOSCInstance != nullptr ? s_pOSCInstance->getClock().getTempoPhase() : 0.0;
}
}

void mapping::osc::linkAudioHost()
{
    // The lambda converts the result to the base pointer; OSCCreate's own return type would not
    // match.
    QV::AB::OSCPortLink::setEntryPoints({[]() -> QV::AB::OSCPortLink* { return OSCCreate(); }, &OSCFree});
}
