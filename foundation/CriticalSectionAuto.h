// A recursive lock that initialises itself with its owner and releases itself with it.
#pragma once

#include "gp/src/CriticalSection.h"

class CriticalSectionAuto : public QV::GP::CriticalSection
{
public:
    CriticalSectionAuto() { init(); }
    ~CriticalSectionAuto() { deInit(); }
};
