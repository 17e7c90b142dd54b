#include "dsp/src/ExpTable.h"

#include <cmath>

namespace QV::DSP
{

float ExpTable::m_fExpTable[2 * ExpTable::c_iSteps + 2];

ExpTable::ExpTable()
{
    float fPrev = static_cast<float>(std::pow(2.0, -20.0));
    m_fExpTable[0] = fPrev;
    for (int k = 1; k <= c_iSteps; ++k)
    {
        const float v = static_cast<float>(std::pow(2.0, k * (1.0 / 60.0) - 20.0));
        m_fExpTable[2 * k - 1] = v - fPrev;
        m_fExpTable[2 * k] = v;
        fPrev = v;
    }
    m_fExpTable[2 * c_iSteps + 1] = 0.0f;
}

namespace
{
// Built during static initialisation, before the first control change can read it.
const ExpTable s_expTable;
} // namespace

} // namespace QV::DSP
