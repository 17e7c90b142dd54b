// The built-in four-channel DJ mixer: per channel DC removal, input gain, an effect slot, an
// equaliser in one of four models, fader, balance and crossfader; master, booth, monitor and
// record outputs with limiters and meters; or, in external-mixer mode, one output per channel.
#pragma once

#include "engine/fx/ClubEQ.h"
#include "engine/fx/FXDelay.h"
#include "engine/fx/FXParamWrapper.h"
#include "engine/fx/Filter8Pol.h"
#include "engine/fx/Flanger.h"
#include "engine/fx/Neo4EQ.h"
#include "engine/fx/NullEffect.h"
#include "engine/fx/Reverb.h"
#include "engine/fx/Stuttrix.h"
#include "engine/fx/VCF.h"
#include "engine/fx/XoneEQ.h"
#include "engine/mixer/ClassicEQ.h"
#include "engine/mixer/MixerLimiter.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace engine::mixer
{

using fx::ClubEQ;
using fx::EffectBase;
using fx::FXDelay;
using fx::FXParamWrapper;
using fx::Filter8Pol;
using fx::Flanger;
using fx::Neo4EQ;
using fx::NullEffect;
using fx::Reverb;
using fx::Stuttrix;
using fx::ThreeBandEQPorts;
using fx::VCF;
using fx::XoneEQ;

// Threads:
// - Audio thread, between blocks: processAudio, setControl, setMicTalkOver, the effect
//   selections, knobs, buttons and beats. The mixer takes no lock there and never allocates.
// - Control thread (the application through the engine): enableFX and setActiveDecks. They
//   allocate and free the effect work buffers on the calling thread and hand the new set to
//   the audio thread, which takes it at the start of its next processAudio; a buffer leaves
//   the mixer's memory only after the audio thread has stopped using it.
// - init and destruction: while no processAudio runs (engine initialisation).
// - Any thread: getLevel and getFilterResponse (single values; a reading may be a block old),
//   and setControl for the recording source and the two tempo-click switches.
class AudioMixer
{
public:
    enum eFXSelect
    {
        eFXNone = 0,
        eFXFilter = 1,
        eFXVCF = 2,
        eFXDelay = 3,
        eFXReverb = 4,
        eFXFlanger = 5,
        eFXStuttrix = 6,
    };

    // Control codes of setControl.
    enum eControl
    {
        MasterVolume = 0,
        MasterLimiter = 1,
        MasterBalance = 2,
        MonitorVolume = 3,
        MonitorLimiter = 4,
        MonitorMix = 5,
        BoothVolume = 6,
        BoothLimiter = 7,
        BoothMute = 8,
        RecordingSource = 9,
        RecordGain = 10,
        RecordLimiter = 11,
        XFader = 12,
        XFadeCurve = 13,
        ResetDC = 14,
        MasterTempoClick = 15,
        MasterCueEffect = 16,
        DeckXFaderAssignment = 20,
        DeckCue = 21,
        DeckCueEffect = 22,
        DeckVolume = 23,
        DeckMute = 24,
        DeckPunchIn = 25,
        DeckGain = 26,
        DeckBalance = 27,
        EqualizerActive = 28,
        EQLow = 30,
        EQLowKill = 31,
        EQMid = 32,
        EQLowMid = 33,
        EQHighMid = 34,
        EQMidKill = 35,
        EQHigh = 36,
        EQHighKill = 37,
        FilterCenter = 40,
        FilterWidth = 41,
        FilterResonance = 42,
        FilterNotchMode = 43,
        FilterAmount = 45,
        DeckTempoClick = 50,
    };

    // Kinds of getLevel.
    enum eLevel
    {
        DeckPostFaderL = 0,
        DeckPostFaderR = 1,
        DeckPreFaderL = 2,
        DeckPreFaderR = 3,
        MixL = 4,
        MixR = 5,
        MasterL = 6,
        MasterR = 7,
        MasterClipL = 8,
        MasterClipR = 9,
        Monitor = 10,
        MonitorClip = 11,
        DeckEffectMonitor1 = 12,
        DeckEffectMonitor2 = 13,
        MasterEffectMonitor1 = 14,
        MasterEffectMonitor2 = 15,
        InputL = 16,
        InputR = 17,
        RecordL = 18,
        RecordR = 19,
    };

    // The precomputed curves, indexed by trunc(259 v).
    enum eCurve
    {
        eCurveFader = 0,   // channel fader
        eCurveVolume = 1,  // output volumes, +10 dB at the top
        eCurveMeter = 2,   // meter scale
        eCurveXFader = 3,  // crossfader's far side
        eCurveMonitor = 4, // monitor mix
    };

    static constexpr int c_iChannels = 4;
    static constexpr int c_iTableSize = 260;
    static constexpr unsigned c_uEffectBufferFloats = 1536000;
    // A longer processAudio call is worked in runs of this many frames.
    static constexpr int c_iMaxFrames = 4096;

    // Decks 0-3 left, decks 0-3 right, line-input pairs 0-3 left, then right, preview left and
    // right. A null entry reads as silence (the preview's as no preview deck).
    struct INPUT
    {
        const float* m_apBuffer[18] = {};
    };

    // Internal mode: master L R, monitor L R, record copy L R, booth L R, record L R, unused.
    // External mode: channels 0 1 L, 2 3 L, 0 1 R, 2 3 R, monitor L R, record L R.
    // A null entry is not written.
    struct OUTPUT
    {
        float* m_apBuffer[12] = {};
    };

    AudioMixer();
    ~AudioMixer();
    AudioMixer(const AudioMixer&) = delete;
    AudioMixer& operator=(const AudioMixer&) = delete;

    // Rate-dependent set-up. The outside equaliser models keep their band settings and the
    // effects that have a work buffer restart at the new rate on a cleared buffer.
    void init(float fRate);

    void setControl(int iCode, int iChannel, float fValue);
    void processAudio(const INPUT* pIn, const OUTPUT* pOut, int iFrames);

    float getLevel(int iKind, int iChannel) const;
    float scaleMeterToLevel(float fPeak) const;
    // Every 20 ms of samples, from processAudio.
    void doTimer();

    // Control thread.
    void setActiveDecks(unsigned uCount);
    void enableFX(bool bOn);
    // The channels 0 to n - 1 get effects (n at most the channel count) whatever the active
    // deck count; enableFX and setActiveDecks set it back to the active deck count.
    void updateActiveDeckFXs(unsigned uCount);
    // Gives up the channel's work buffer: its effect is silent (the signal passes dry) until the
    // effect deck count drops below the channel and rises past it again. Selection and settings
    // stay.
    void deallocateDeckEffect(int iChannel);
    // Zeroes a work buffer of c_uEffectBufferFloats: all of it for -1, else the sixteenth
    // numbered 16 - iChunkFromEnd (1 the last, 16 the first); nothing for null or another value.
    static void clearEffectBuffer(float* pBuffer, int iChunkFromEnd);
    // Audio thread, between blocks: takes the effect buffers and the deck count the control
    // thread last prepared; never waits. processAudio takes them too, but the engine's control
    // pass runs first in a block: it takes them before it sends the effect selections and knobs,
    // which a slot without its buffer would drop.
    void takePlan();

    void setMicTalkOver(unsigned uChannel, bool bOn);
    // The channel's gain from its fader, crossfader side, mute, punch-in, talk-over and balance,
    // ramped to; as setControl does on every change of those.
    void updateDeckAmpl(int iChannel);
    // The booth gain from its volume and mute, ramped to; as setControl does.
    void updateBoothFader();
    void updateEQLow(int iChannel);
    void updateEQMid(int iChannel);
    void updateEQHigh(int iChannel);

    void selectMasterEffect(eFXSelect sel);
    void selectDeckEffect(unsigned uChannel, eFXSelect sel);
    void setMasterEffectParameter(unsigned uKnob, float fValue);
    void setMasterEffectButton(unsigned uButton, float fValue);
    void setDeckEffectParameter(unsigned uChannel, unsigned uKnob, float fValue);
    void setDeckEffectButton(unsigned uChannel, unsigned uButton, float fValue);
    void eventMasterBeat(float fBpm);
    void eventDeckBeat(int iChannel, float fBpm);
    void getFilterResponse(unsigned uChannel, unsigned* pValues, unsigned uCount, unsigned uHeight) const;
    void zeroDC(int iChannel);

    float getCurve(eCurve curve, int iIndex) const { return m_aafCurve[curve][iIndex]; }
    // Control thread: work buffers the mixer holds, including any the audio thread has not
    // yet taken or not yet given back.
    unsigned getEffectBufferCount();
    // Audio-thread state, for the owner's checks between blocks.
    unsigned getEffectDeckCount() const { return m_uEffectDecks.load(std::memory_order_relaxed); }
    bool isEffectsActive() const { return m_bEffectsActive.load(std::memory_order_relaxed); }
    unsigned getActiveDeckCount() const { return m_uActiveDecks.load(std::memory_order_relaxed); }

    // Written directly by the deck set between blocks.
    int m_nEQModel = 1; // 1 Classic, 2 P600, 3 NUO4, 4 Xone:92, other: none
    // Switched on the main thread, read by the audio thread at each block.
    std::atomic<bool> m_bExternalMixer{false};
    bool m_bInputSelect[c_iChannels] = {};
    bool m_bMonitorEnabled = true;

private:
    static constexpr int c_iSlots = 1 + c_iChannels; // slot 0 the master, 1-4 the channels

    enum eLimiter
    {
        eLimMasterL = 0,
        eLimMonitorL = 2,
        eLimBoothL = 4,
        eLimRecordL = 6,
        eLimExternalL = 8,  // channels 0-3
        eLimExternalR = 12, // channels 0-3
        eLimCount = 16
    };

    // A gain that never jumps: the signal flow uses the current value, which ramps to the
    // target over 128 samples.
    struct Smoothed
    {
        float m_fCurrent;
        float m_fTarget;
        float m_fIncrement;
    };

    struct EffectSlot
    {
        int m_iSelect = eFXNone;
        EffectBase* m_pEffect = nullptr;
        float* m_pBuffer = nullptr;
        int m_iSwitch = 0;
        Filter8Pol m_Filter;
        FXParamWrapper<VCF> m_VCF;
        FXParamWrapper<FXDelay> m_Delay;
        FXParamWrapper<Reverb> m_Reverb;
        FXParamWrapper<Flanger> m_Flanger;
        FXParamWrapper<Stuttrix> m_Stuttrix;
        // The effect's monitor values, published per block for the meter readers.
        std::atomic<float> m_afMonitor[2] = {0.0f, 0.0f};
        // Per effect, the last knob values and switch buttons (1, 3, 4) it was given, NaN for
        // none: an effect restarted at a new rate takes them again. Button 2 starts actions
        // (tap, retrigger) and is not repeated.
        float m_aafKnob[6][4];
        float m_aafButton[6][4];
    };

    // The effect set the control thread wants; the audio thread takes the latest one.
    struct EffectPlan
    {
        bool m_bWanted = false;
        unsigned m_uActiveDecks = 0;
        unsigned m_uEffectDecks = 0;
        bool m_bDecksChanged = false;
        float* m_apBuffer[c_iSlots] = {};
    };

    struct Retired
    {
        std::unique_ptr<float[]> m_pBuffer;
        uint32_t m_uPlan;
    };

    void buildCurves();
    int index(float fValue) const;
    float curve(eCurve c, float fValue) const { return m_aafCurve[c][index(fValue)]; }

    // Parameters
    void setSmoothing();
    void recomputeChannelGains();
    void setMasterTargets();
    void setCrossfader(float fPosition);
    void setFilterControl(int iCode, int iChannel, float fValue);

    // Equalisers
    float outsideBandValue(int iChannel, ClassicEQ::eBand band) const;
    void resetOutsideModels(int iChannel);

    // Effect slots
    EffectBase* instance(EffectSlot& slot, int iSelect);
    void initSlotEffects(int iSlot, bool bClear);
    void selectEffect(EffectSlot& slot, int iSelect);
    void setKnob(EffectSlot& slot, unsigned uKnob, float fValue);
    void setButton(EffectSlot& slot, unsigned uButton, float fValue);
    void restoreSettings(EffectSlot& slot);
    void publishPlan();
    void releaseRetired();
    void applyPlan(const EffectPlan& plan);
    // Audio thread: the channel runs its effect (below the effect deck count, with a buffer).
    bool hasDeckEffect(unsigned uChannel) const;

    // Signal flow
    void processBlock(const float* const* in, float* const* out, int n);
    float limitOrClip(bool bLimiter, int iLimiter, float x, std::atomic<int>* pClip);

    float m_fSampleRate = 0.0f;
    unsigned m_uTimerCount = 0;
    unsigned m_uTimerPeriod = 0;
    float m_afDCLeft[c_iChannels] = {};
    float m_afDCRight[c_iChannels] = {};
    MixerLimiter m_aLimiter[eLimCount];

    // Written on the audio thread; atomic for the control thread's readers.
    std::atomic<unsigned> m_uActiveDecks{0};
    // Written on the audio thread; atomic for the meter readers.
    std::atomic<unsigned> m_uEffectDecks{0};
    std::atomic<bool> m_bEffectsActive{false};
    bool m_bEffectsWanted = false;
    std::atomic<bool> m_bMasterClick{false};
    int m_iMasterClickCounter = -1;
    float m_fXFadeA = 1.0f;
    float m_fXFadeB = 0.0f;
    // Before the first master volume a balance change scales unity, the master's start gain.
    float m_fMasterLevel = 1.0f;
    float m_afBalanceFactor[2] = {1.0f, 1.0f};
    bool m_bMasterCueEffect = false;
    float m_fMonitorMix = 0.0f;
    float m_aafBand[c_iChannels][3];
    bool m_aabKill[c_iChannels][3] = {};
    float m_afXoneLowMid[c_iChannels];
    float m_afXoneHighMid[c_iChannels];
    float m_afXFaderAssign[c_iChannels] = {};
    float m_afFaderLevel[c_iChannels] = {};
    float m_afMute[c_iChannels];
    float m_afPunchIn[c_iChannels] = {};
    float m_afBalance[c_iChannels] = {};
    bool m_abTalkOver[c_iChannels] = {};
    bool m_bTalkOverActive = false;
    float m_afCueSend[c_iChannels] = {};
    bool m_abCueEffect[c_iChannels] = {};
    std::atomic<bool> m_abDeckClick[c_iChannels] = {false, false, false, false};
    int m_aiClickCounter[c_iChannels] = {-1, -1, -1, -1};
    std::atomic<bool> m_bMasterLimiter{false};
    bool m_bMonitorLimiter = false;
    bool m_bBoothLimiter = false;
    bool m_bRecordLimiter = false;
    float m_fBoothVolume = 0.5f;
    bool m_bBoothMute = false;
    std::atomic<int> m_iRecordingSource{-1};
    float m_fXFadeCurve = 0.0f;
    int m_iRampCounter = 0;

    // The nineteen smoothed gains.
    Smoothed m_aInputGain[c_iChannels];
    Smoothed m_aChannelL[c_iChannels];
    Smoothed m_aChannelR[c_iChannels];
    Smoothed m_MonitorCue;
    Smoothed m_MonitorMaster;
    Smoothed m_MasterL;
    Smoothed m_MasterR;
    Smoothed m_MonitorVolume;
    Smoothed m_Booth;
    Smoothed m_Record;

    // Peak holders and clip counters: written on the audio thread, read anywhere.
    std::atomic<float> m_aafPreFader[c_iChannels][2] = {};
    std::atomic<float> m_aafPostFader[c_iChannels][2] = {};
    std::atomic<float> m_aafInput[c_iChannels][2] = {};
    std::atomic<float> m_afMaster[2] = {0.0f, 0.0f};
    std::atomic<float> m_fMonitorPeak{0.0f};
    std::atomic<float> m_afMix[2] = {0.0f, 0.0f};
    std::atomic<float> m_afRecord[2] = {0.0f, 0.0f};
    std::atomic<int> m_aiClip[3] = {0, 0, 0}; // master L, master R, monitor
    std::atomic<bool> m_abMasterReducing[2] = {false, false};

    float m_fDCCoefficient = 0.0f;
    float m_aafCurve[5][c_iTableSize];

    ClassicEQ m_aClassic[c_iChannels];
    ClubEQ m_aClub[c_iChannels];
    Neo4EQ m_aNeo[c_iChannels];
    XoneEQ m_aXone[c_iChannels];

    NullEffect m_NullEffect;
    EffectSlot m_aSlot[c_iSlots];

    // Hand-over of the effect work buffers (see the class comment).
    EffectPlan m_Plan;                      // guarded by m_bPlanBusy
    std::atomic<bool> m_bPlanBusy{false};   // held for a copy of m_Plan only
    std::atomic<uint32_t> m_uPlanSeq{0};    // last plan published
    std::atomic<uint32_t> m_uAppliedSeq{0}; // last plan the audio thread applied
    std::mutex m_ControlLock;               // control thread only; never taken by the audio thread
    std::unique_ptr<float[]> m_apOwned[c_iSlots];
    std::vector<Retired> m_Retired;
    bool m_bControlWanted = false;
    unsigned m_uControlDecks = 0;
    unsigned m_uControlEffectDecks = 0;
    bool m_abControlDropped[c_iChannels] = {};

    // Silence for missing inputs and a sink for missing outputs.
    float m_afSilence[c_iMaxFrames] = {};
    float m_afDiscard[c_iMaxFrames] = {};
};

} // namespace engine::mixer
