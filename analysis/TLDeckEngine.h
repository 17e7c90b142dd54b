// The timecode side of a deck: follows a control record, turning the position
// producer's block position and speed into the position and speed a deck plays from.
#pragma once

#include "analysis/PositionProducer.h"

#include <cstdint>

// Runs on the audio thread that calls processAudio; the class statics are
// configuration read there. The owner sets the public mode fields between blocks.
class TLDeckEngine : public PositionProducer
{
public:
    enum EngineState : int32_t
    {
        eOff = 0,
        eOnNoSignal = 1,
        eSearching = 2,
        eFollowing = 3,
        eOther = 4,
    };

    static constexpr int c_iSpeedRing = 64;
    static constexpr int c_iScopeSize = 4096;
    static constexpr int c_iNeedleDropBlocks = 32;
    static constexpr double c_dMaxSpeed = 15.9;

    static uint32_t s_uClassicLeadInTime;
    static bool s_bTakeOverPositionOnNeedleDrop;
    static bool s_bSkiplessContinuePlay;
    static bool s_bTornaluxPositionErrorAdjust;
    static float s_fTornaluxPositionMaxError; // milliseconds

    TLDeckEngine() = default;

    void init(unsigned uSampleRate) { PositionProducer::init(uSampleRate); }
    bool setStateOn(bool bKeepWiring);
    void setStateOff();
    int32_t getEngineState() const { return m_iEngineState; }

    float getRecordLeadInTime() const;
    int getRecordTotalTime() const;
    int getRecordMarkers() const;
    int getRecordMarkerDistance() const;

    // Positions in milliseconds. dPosition is written only when the deck must jump (or
    // sits in the lead-in); true while following the record.
    bool processAudio(float* apBuffers[2], int iCount, double dBlockMs, double dDeckPosition,
                      double& dPosition, double& dSpeed);

    // One needle-lifted flag per outside reader; true once per lift.
    bool fetchNeedleLifted(int iReader);

    double getRecordPosition() const { return m_dRecordPosition; }
    double getClampedPosition() const { return m_dClampedPosition; }
    float getLeadInRemaining() const { return m_fLeadInRemaining; }
    double getSlowSpeedAverage() const { return m_dSlowSpeed; }
    double getFastSpeedAverage() const { return m_dFastSpeed; }
    bool isPositionKnown() const { return m_bPositionKnown; }
    bool isNeedleUpInSkipless() const { return m_bNeedleUpSkipless; }
    const int8_t* getScope(int iChannel) const { return m_aiScope[iChannel]; }
    int getScopeIndex() const { return m_iScopeIndex; }

    int32_t m_iRecordType = 2;
    bool m_bScopeEnabled = false;
    bool m_bSkiplessMode = false;
    bool m_bLoopMode = false;
    bool m_bRelativeMode = false;
    double m_dLoopLength = 0.0; // milliseconds

private:
    struct RecordLayout
    {
        float fLeadIn;
        int iTotal;
        int iMarkers;
        int iMarkerDistance;
    };
    RecordLayout layout() const;
    bool follow(float* apBuffers[2], int iCount, double dBlockMs, double dDeckPosition, double& dPosition,
                double& dSpeed);
    void recordScope(float* apBuffers[2], int iCount);

    int32_t m_iEngineState = eOff;
    double m_dClampedPosition = 0.0;
    double m_dRecordPosition = 0.0;
    double m_dLastSpeed = 0.0;
    float m_fLeadInRemaining = 0.0f;
    double m_dSlowSpeed = 0.0;
    double m_dFastSpeed = 0.0;
    uint8_t m_abNeedleLifted[2] = {0, 0};
    int32_t m_iNeedleDropCountdown = 0;
    float m_afSpeedRing[c_iSpeedRing] = {};
    int32_t m_iSpeedIndex = 0;
    double m_dHeldSpeed = 0.0;
    int8_t m_aiScope[2][c_iScopeSize] = {};
    int32_t m_iScopeIndex = 0;
    bool m_bPositionKnown = false;
    bool m_bNeedleUpSkipless = false;
    float m_fNeedleUpTimer = 0.0f; // milliseconds, -1 when not counting
};
