// The engine's controls: their ids, and the table the engine creates them from.
#pragma once

#include <cstddef>

namespace engine
{

// Ids of the engine controls. Channel j of a four-channel control is deck j (A to D).
enum EControl : unsigned
{
    MasterStartStop = 0,
    XFader = 5,
    MasterVolume = 6,
    MasterLimiter = 7,
    MonitorVolume = 8,
    DeckFocusSelect = 9,
    MasterBalance = 10,
    MasterAutoGain = 11,
    XFaderCurve = 14,
    MonitorMix = 17,
    MonitorLimiter = 18,
    DeckTempoRangeMode = 19,
    DeckPitchScratchSound = 20,
    BoothVolume = 24,
    BoothLimiter = 25,
    BoothMute = 26,
    RecordingOutLimiter = 28,
    RecordingOutGain = 29,
    EQMode = 31,
    MasterEffectSelect = 32,
    MasterEffectKnob1 = 33,
    MasterEffectButton1 = 37,
    MasterEffectButton4 = 40,
    MasterEffectMonitor1 = 41,
    MasterEffectMonitor2 = 42,
    MasterCueEffect = 48,
    MasterTempo = 64,
    MasterTempoBend = 65,
    MasterTempoSync = 66,
    MasterTempoPhaseMonitor = 67,
    MasterTempoSelect = 69,
    MasterTempoSlave = 70,
    DeckPlayPause = 100,
    DeckVolume = 102,
    DeckSeekPosition = 103,
    DeckPunchIn = 104,
    DeckMute = 105,
    DeckSkipForward = 107,
    DeckSkipBackward = 108,
    DeckReverse = 109,
    DeckPitchBend = 110,
    DeckTempoSync = 112,
    DeckScratch = 113,
    DeckScratchMode = 114,
    DeckWind = 115,
    DeckTempoUpDown = 116,
    DeckGain = 117,
    DeckGainAuto = 118,
    DeckMonitorCue = 119,
    DeckTempoSyncSlave = 122,
    DeckTempo = 123,
    DeckPhaseSync = 124,
    DeckSyncTrigger = 125,
    DeckMonitorCueEffect = 126,
    DeckBalance = 127,
    DeckXFaderAssign = 128,
    DeckInputSelect = 129,
    DeckTempoFine = 130,
    DeckCueJump = 200,
    DeckCueSet = 201,
    DeckCueLoop = 202,
    DeckCueSetBeatLoop = 203,
    EffectSelect = 256,
    EffectKnob1 = 257,
    EffectButton1 = 264,
    EffectButton4 = 267,
    EffectMonitor1 = 268,
    EffectMonitor2 = 269,
    EQActive = 300,
    EQLow = 301,
    EQMid = 302,
    EQHigh = 303,
    EQLowKill = 304,
    EQMidKill = 305,
    EQHighKill = 306,
    FilterLowCut = 311,
    FilterWidth = 312,
    FilterResonance = 313,
    FilterNotchMode = 314,
    FilterAmount = 315,
    EQMidLow = 316,
    EQMidHigh = 317,
    DeckTimeStretchOn = 400,
    DeckKey = 402,
    DeckTempoBend = 404,
    DeckTimeStretchMatch = 405,
    DeckTempoBendJogg = 406,
    DeckPhaseMonitor = 512,
};

// Ids of the controls only the mix automation uses; they are not in the control manager.
enum EAutomationControl : unsigned
{
    AutoTrackId = 1024,
    AutoCue = 1028,
    AutoLoopStart = 1029,
    AutoLoopEnd = 1030,
    AutoPosition = 1031,
    AutoStretch = 1033,
    AutoTrackIndex = 1034,
    AutoSpeed = 1035,
};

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
