/*
 * Turns the position and speed decoded from a control record into what a deck plays. processAudio
 * lets follow run the base class's process, map its state to m_iEngineState, take off the lead-in
 * and choose between a jump, a small speed correction and leaving the deck's position alone. The
 * chosen speeds go into a ring whose slow average becomes the held speed when the needle is lifted
 * in a later block.
 */
#include "analysis/TLDeckEngine.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace
{
// Clamped: a hot input beyond full scale must not wrap around in a signed byte.
int8_t scopeByte(float x)
{
    // NaN and infinity become 0, as converting them to an integer has no defined result.
    return std::isfinite(x) ? static_cast<int8_t>(std::clamp(x * 127.0f, -127.0f, 127.0f)) : 0;
}
} // namespace

uint32_t TLDeckEngine::s_uClassicLeadInTime = 5;
bool TLDeckEngine::s_bTakeOverPositionOnNeedleDrop = false;
bool TLDeckEngine::s_bSkiplessContinuePlay = false;
bool TLDeckEngine::s_bTornaluxPositionErrorAdjust = true;
float TLDeckEngine::s_fTornaluxPositionMaxError = 2.5f;

TLDeckEngine::RecordLayout TLDeckEngine::layout() const
{
    // The lead-in is in seconds. For types 2 to 6 the total equals markers times distance, for
    // example 23 * 60 = 1380.
    switch (m_iRecordType)
    {
    case 2:
    case 4:
        return {26.0f, 900, 15, 60};
    case 3:
        return {25.0f, 900, 15, 60};
    case 5:
        return {16.0f, 300, 10, 30};
    case 6:
        return {1.5f, 1380, 23, 60};
    case 720:
        return {static_cast<float>(s_uClassicLeadInTime), 720, 15, 60};
    default:
        return {static_cast<float>(s_uClassicLeadInTime), 900, 15, 60};
    }
}

float TLDeckEngine::getRecordLeadInTime() const
{
    return layout().fLeadIn;
}

int TLDeckEngine::getRecordTotalTime() const
{
    return layout().iTotal;
}

int TLDeckEngine::getRecordMarkers() const
{
    return layout().iMarkers;
}

int TLDeckEngine::getRecordMarkerDistance() const
{
    return layout().iMarkerDistance;
}

bool TLDeckEngine::setStateOn(bool bKeepWiring)
{
    set_state_on(bKeepWiring);
    m_iEngineState = eOnNoSignal;
    return true;
}

void TLDeckEngine::setStateOff()
{
    set_state_off();
    m_iEngineState = eOff;
}

bool TLDeckEngine::fetchNeedleLifted(int iReader)
{
    // Reading clears the flag. The mask maps the reader to one of two slots, so readers 0 and 2
    // would share one.
    return std::exchange(m_abNeedleLifted[iReader & 1], 0) != 0;
}

bool TLDeckEngine::processAudio(float* apBuffers[2], int iCount, double dBlockMs, double dDeckPosition,
                                double& dPosition, double& dSpeed)
{
    const bool bFollowing =
        m_iEngineState != eOff && follow(apBuffers, iCount, dBlockMs, dDeckPosition, dPosition, dSpeed);
    // Read after the producer ran, so a swapped wiring shows swapped.
    if (m_bScopeEnabled)
        recordScope(apBuffers, iCount);
    return bFollowing;
}

bool TLDeckEngine::follow(float* apBuffers[2], int iCount, double dBlockMs, double dDeckPosition,
                          double& dPosition, double& dSpeed)
{
    // A p that stays negative means the block brought no position.
    double p = -1.0, v = 0.0;
    process(apBuffers, iCount, p, v);
    switch (get_state())
    {
    case pp_state_calibrating_wait:
    case pp_state_calibrating:
        m_iEngineState = eSearching;
        return false;
    case pp_state_on:
        m_iEngineState = eOnNoSignal;
        return false;
    case pp_state_locked:
        m_iEngineState = eFollowing;
        break;
    default:
        m_iEngineState = eOther;
        return false;
    }

    if (p < 0.0)
        m_dRecordPosition += dBlockMs * m_dLastSpeed; // dead reckoning through blocks without a position
    else
    {
        m_bPositionKnown = true;
        // Counted from the end of the lead-in: for type 2, p = 30000 gives 30000 - 26000 = 4000
        // ms. p = 20000 gives -6000, so the clamped position is 0 and 6 s of lead-in remain.
        m_dRecordPosition = p - static_cast<double>(getRecordLeadInTime()) * 1000.0;
    }
    m_dLastSpeed = v;
    double dOut = v;
    if (m_dRecordPosition >= 0.0)
    {
        m_fLeadInRemaining = 0.0f;
        m_dClampedPosition = m_dRecordPosition;
    }
    else
    {
        m_dClampedPosition = 0.0;
        m_fLeadInRemaining = static_cast<float>(-m_dRecordPosition * 0.001);
    }

    const bool bLifted = fetchNeedleLiftedEvent();
    // One lift fills both slots, so each reader can consume it independently.
    if (bLifted)
        m_abNeedleLifted[0] = m_abNeedleLifted[1] = 1;

    setPllSkiplessPlayMode(m_bSkiplessMode && s_bSkiplessContinuePlay);
    bool bTake = !m_bRelativeMode && !m_bSkiplessMode;

    if (m_bSkiplessMode)
    {
        if (bLifted)
        {
            m_fNeedleUpTimer = 0.0f;
            if (s_bSkiplessContinuePlay)
            {
                // The slow average still dates from earlier blocks. Filling the ring with it makes
                // the averages go on from the held speed.
                m_dHeldSpeed = m_dSlowSpeed;
                std::fill(std::begin(m_afSpeedRing), std::end(m_afSpeedRing),
                          static_cast<float>(m_dSlowSpeed));
            }
            else
                m_dHeldSpeed = 0.0;
        }
        if (!isSignalPresent())
        {
            // Rearmed by every block without a signal; it then counts down only in blocks that
            // bring a position.
            m_iNeedleDropCountdown = c_iNeedleDropBlocks;
            if (m_fNeedleUpTimer >= 0.0f)
                m_fNeedleUpTimer += static_cast<float>(iCount) * 1000.0f / m_fSampleRate;
            bTake = false;
        }
        if (m_iNeedleDropCountdown != 0)
        {
            if (p >= 0.0)
            {
                // The one case in which skipless mode takes over the record's position.
                bTake = s_bTakeOverPositionOnNeedleDrop && m_fNeedleUpTimer > 100.0f;
                --m_iNeedleDropCountdown;
                m_bNeedleUpSkipless = false;
            }
            if (m_dHeldSpeed != 0.0)
                dOut = m_dHeldSpeed;
        }
        else
        {
            m_fNeedleUpTimer = -1.0f;
            m_bNeedleUpSkipless = true;
            bTake = false;
        }
    }
    else
        m_bNeedleUpSkipless = false;

    if (bTake)
    {
        double u = m_dClampedPosition;
        // Folds the position into the loop: 10500 ms in a loop of 4000 ms gives 10500 - 2 * 4000 =
        // 2500 ms.
        if (m_bLoopMode && m_dLoopLength > 1.0)
            u -= m_dLoopLength * std::trunc(u / m_dLoopLength);
        if (m_fLeadInRemaining <= 0.0f)
        {
            const double dDiff = u - dDeckPosition;
            if (std::fabs(dDiff) > s_fTornaluxPositionMaxError)
                dPosition = u; // too far off: the deck jumps
            else if (s_bTornaluxPositionErrorAdjust && std::fabs(dOut) > 0.3 && dBlockMs > 0.0)
            {
                // Small errors are pulled in through the speed instead of a jump.
                const double k = dDiff / dBlockMs * 0.03;
                // The factor 0.03 removes 3% of the error per block: 1 ms off in a 10 ms block
                // gives k = 0.003.
                if (std::fabs(k) > 0.0001)
                    dOut += k;
            }
        }
        else
            dPosition = 0.0;
    }

    m_afSpeedRing[m_iSpeedIndex] = static_cast<float>(dOut);
    double dFast = 0.0;
    // The eight newest speeds; adding the ring size keeps the index from going negative.
    for (int k = 0; k < 8; ++k)
        dFast += m_afSpeedRing[(m_iSpeedIndex - k + c_iSpeedRing) % c_iSpeedRing];
    m_dFastSpeed = dFast / 8.0;
    m_iSpeedIndex = (m_iSpeedIndex + 1) % c_iSpeedRing;
    double dSlow = 0.0;
    // The index now points at the oldest entry, so this averages the older half of the ring. A
    // disturbance reaches this average only 32 blocks later, which keeps the speed from before a
    // lift available.
    for (int k = 0; k < c_iSpeedRing / 2; ++k)
        dSlow += m_afSpeedRing[(m_iSpeedIndex + k) % c_iSpeedRing];
    m_dSlowSpeed = dSlow / (c_iSpeedRing / 2);

    // Only the output is limited; the ring keeps the unlimited speed.
    dSpeed = std::clamp(dOut, -c_dMaxSpeed, c_dMaxSpeed);
    return true;
}

void TLDeckEngine::recordScope(float* apBuffers[2], int iCount)
{
    for (int i = 0; i < iCount; ++i)
    {
        m_aiScope[0][m_iScopeIndex] = scopeByte(apBuffers[0][i]);
        m_aiScope[1][m_iScopeIndex] = scopeByte(apBuffers[1][i]);
        m_iScopeIndex = (m_iScopeIndex + 1) % c_iScopeSize;
    }
}
