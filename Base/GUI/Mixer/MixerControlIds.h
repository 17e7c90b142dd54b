// The application controls the mixer forms bind, by id.
#pragma once

namespace Base::GUI::Mixer::ids
{

// Gives names to the numbers that the forms pass to the control lookup, which takes an unsigned
// id, so the unscoped enum needs no cast. An id does not say which channel is meant; callers
// choose that separately, as the clock form does with channel 0 for the master tempo.
enum : unsigned
{
    kXFader = 5,
    kMasterVolume = 6,
    kMonitorVolume = 8,
    kMonitorMix = 17,
    kEQMode = 31,
    kMasterCueEffect = 48,
    kMasterTempo = 64,
    kMasterTempoBend = 65,
    kMasterTempoSync = 66,
    kMasterTempoPhaseMonitor = 67,
    kMasterTempoSelect = 69,
    kMasterTempoSlave = 70,
    kDeckVolume = 102,
    kDeckGain = 117,
    kDeckGainAuto = 118,
    kDeckMonitorCue = 119,
    kDeckMonitorCueEffect = 126,
    kDeckBalance = 127,
    kDeckInputSelect = 129,
    kEQLow = 301,
    kEQMid = 302,
    kEQHigh = 303,
    kEQLowKill = 304,
    kEQMidLow = 316,
    kEQMidHigh = 317,
    kMasterTempoClockSend = 2050,
    kMasterTempoBeatTap = 2051,
    kMasterTempoTick = 2052,
    kMasterTempoBeatTapEngaged = 2053,
    kAutoXFade = 2112,
    kMonitorDeckPFLLeft = 2688,
    kMonitorDeckPFLRight = 2689,
    kMonitorMixLevelLeft = 2692,
    kMonitorMixLevelRight = 2693,
};

} // namespace Base::GUI::Mixer::ids
