// The engine's controls: the table the engine creates them from (their ids are in
// engine/api/EngineControlIds.h).
#pragma once

#include "engine/api/EngineControlIds.h"

#include <cstddef>

namespace engine
{

struct EngineControlDef
{
    const char* m_name;
    unsigned m_id;
    unsigned m_channels;
    unsigned m_kind;
    int m_minimum;
    int m_maximum;
    int m_default;
};

// The engine controls in the order they are created (and held by the control manager).
constexpr size_t c_engineControlCount = 98;
extern const EngineControlDef c_engineControls[c_engineControlCount];

// The controls recorded into mixes, in the order they are registered with the automation store,
// and whether a user change during a replay takes the control over from the replay.
struct AutomatedControl
{
    unsigned m_id;
    bool m_takeOver;
};
constexpr size_t c_automatedControlCount = 39;
extern const AutomatedControl c_automatedControls[c_automatedControlCount];

} // namespace engine
