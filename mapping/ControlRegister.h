// One entry of the catalogue of assignable controls.
#pragma once

#include "foundation/String.h"

namespace mapping
{

struct ControlRegister
{
    String m_strGroup; // dotted path such as "Deck.Cue Points"
    unsigned m_uID = 0;
};

} // namespace mapping
