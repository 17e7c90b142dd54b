#pragma once

#include <cstdint>

class String;

namespace engine::fx
{

// The effect vocabulary shared by the effect panels and the mixer: names, knob
// and button records per effect, stepped-knob texts and the control numbers
// that bind a panel to the engine's effect controls. Static tables only.
class FX_CONTROLDATA
{
public:
    enum
    {
        kEffectCount = 7,
        kPanelKinds = 4,
        kVCFModeCount = 7,
        kDelayModeCount = 10
    };

    // One knob's display record; a null label hides and disables the knob.
    struct tKnobInfo
    {
        const char* label;
        int32_t steps;
        float minDisplay;
        float maxDisplay;
        float displayStep;
        const wchar_t* format; // printf-style, formats one double
        int32_t defaultAsCentre;
    };

    // One button's record; a null label hides and disables the button.
    struct tButtonInfo
    {
        const char* label;
    };

    // Rows of s_LogicControlBaseIDs.
    enum eLogicRow
    {
        eFirstKnob = 0,
        eFirstButton = 1,
        eFirstMonitor = 2,
        eSelector = 3
    };

    static const tKnobInfo s_KnobInfo_FILTER_8POL[4];
    static const tKnobInfo s_KnobInfo_FILTER_VCF[4];
    static const tKnobInfo s_KnobInfo_DEALY[4];
    static const tKnobInfo s_KnobInfo_REVERB[4];
    static const tKnobInfo s_KnobInfo_FLANGER[4];
    static const tKnobInfo s_KnobInfo_STUTTRIX[4];
    static const tKnobInfo s_KnobInfo_NULL[4];

    static const tButtonInfo s_ButtonInfo_FILTER_8POL[4];
    static const tButtonInfo s_ButtonInfo_FILTER_VCF[4];
    static const tButtonInfo s_ButtonInfo_DELAY[4];
    static const tButtonInfo s_ButtonInfo_REVERB[4];
    static const tButtonInfo s_ButtonInfo_FLANGER[4];
    static const tButtonInfo s_ButtonInfo_STUTTRIX[4];
    static const tButtonInfo s_ButtonInfo_NULL[4];

    static const tKnobInfo* const s_KnobInfoFX[kEffectCount];
    static const tButtonInfo* const s_ButtonInfoFX[kEffectCount];

    static const tKnobInfo s_KnobInfo_Disabled;
    static const tButtonInfo s_ButtonInfo_Disabled;
    static const tKnobInfo s_KnobInfo_P3_FILTER_8POL_Width;

    static const char* const s_FXNames[kEffectCount];
    static const char* const s_FX_VCF_ModeNames[kVCFModeCount];
    static const char* const s_FX_DELAY_ModeNames[kDelayModeCount];

    // Indexed [row][panel kind]; panel kinds: 0 deck effect in the main window,
    // 1 deck effect in the details area, 2 master effect in the main window,
    // 3 master effect in the details area. 0 means the panel has no such control.
    static const int32_t s_LogicControlBaseIDs[4][kPanelKinds];
    static const int32_t s_KnobControlID[4][kPanelKinds];
    static const int32_t s_ButtonControlID[4][kPanelKinds];
    static const int32_t s_MonitorControlID[2][kPanelKinds];
    static const int32_t s_LabelControlID[kPanelKinds];
    static const int32_t s_SelectorControlID[kPanelKinds];

    // The effect menu's entry: the name for index 0..6, "---" for any larger index.
    static void getFXSelectString(unsigned index, String& out);

    // The name a stepped knob 1 shows at a normalised position (0..1):
    // "Filter:92" and "Delay" only; null for any other effect index.
    static const char* getSteppedKnobText(unsigned effectIndex, float position);
};

} // namespace engine::fx
