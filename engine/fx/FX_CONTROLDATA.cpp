/*
 * Holds the constant display records and control numbers for the effects, and turns an effect
 * index or a knob position into a text. The per-effect tables are gathered in two pointer arrays,
 * so one effect index selects the knob records, the button records and the name. That index order
 * is shared by s_KnobInfoFX, s_ButtonInfoFX and s_FXNames, and getSteppedKnobText relies on it
 * too. The control number tables are indexed by row and panel kind instead.
 */
#include "engine/fx/FX_CONTROLDATA.h"

#include "engine/fx/FXMath.h"
#include "foundation/String.h"

namespace engine::fx
{

namespace
{

// Pads the number to three places: 42 prints as " 42%".
constexpr const wchar_t* kPercent = L"%3.0f%%";

// Fills in what all knobs share: a display range of 0 to 100 in steps of 0.1, shown as a
// percentage. Being constexpr, it lets the tables be initialised at compile time, before any
// dynamic initialisation could read them.
constexpr FX_CONTROLDATA::tKnobInfo knob(const char* label, int32_t steps)
{
    return {label, steps, 0.0f, 100.0f, 0.1f, kPercent, 1};
}

} // namespace

const FX_CONTROLDATA::tKnobInfo FX_CONTROLDATA::s_KnobInfo_FILTER_8POL[4] = {
    knob("Low", 256), knob("Q", 256), knob("High", 256), knob("Amt", 256)};
const FX_CONTROLDATA::tKnobInfo FX_CONTROLDATA::s_KnobInfo_FILTER_VCF[4] = {
    knob("Mode", 128), knob("Q", 256), knob("Frq", 256), knob("LFO", 256)};
const FX_CONTROLDATA::tKnobInfo FX_CONTROLDATA::s_KnobInfo_DEALY[4] = {knob("Time", 128), knob("Width", 256),
                                                                       knob("Mid", 256), knob("Amt", 256)};
const FX_CONTROLDATA::tKnobInfo FX_CONTROLDATA::s_KnobInfo_REVERB[4] = {knob("Size", 256), knob("Mod", 256),
                                                                        knob("Tone", 256), knob("Amt", 256)};
const FX_CONTROLDATA::tKnobInfo FX_CONTROLDATA::s_KnobInfo_FLANGER[4] = {
    knob("Speed", 256), knob("Depth", 256), knob("Mid", 256), knob("Amt", 256)};
// The null label hides the first knob, but its record must stay so that the other three keep their
// positions.
const FX_CONTROLDATA::tKnobInfo FX_CONTROLDATA::s_KnobInfo_STUTTRIX[4] = {
    knob(nullptr, 256), knob("Length", 256), knob("Rot", 256), knob("Gate", 256)};
const FX_CONTROLDATA::tKnobInfo FX_CONTROLDATA::s_KnobInfo_NULL[4] = {knob("Off", 256), knob("Off", 256),
                                                                      knob("Off", 256), knob("Off", 256)};

const FX_CONTROLDATA::tButtonInfo FX_CONTROLDATA::s_ButtonInfo_FILTER_8POL[4] = {
    {"Notch"}, {nullptr}, {"Mode"}, {"On"}};
const FX_CONTROLDATA::tButtonInfo FX_CONTROLDATA::s_ButtonInfo_FILTER_VCF[4] = {
    {nullptr}, {"Tap"}, {"Sync"}, {"On"}};
const FX_CONTROLDATA::tButtonInfo FX_CONTROLDATA::s_ButtonInfo_DELAY[4] = {
    {"Freeze"}, {"Tap"}, {"Sync"}, {"On"}};
const FX_CONTROLDATA::tButtonInfo FX_CONTROLDATA::s_ButtonInfo_REVERB[4] = {
    {"InOn"}, {"Put"}, {nullptr}, {"On"}};
const FX_CONTROLDATA::tButtonInfo FX_CONTROLDATA::s_ButtonInfo_FLANGER[4] = {
    {nullptr}, {"Action"}, {nullptr}, {"On"}};
const FX_CONTROLDATA::tButtonInfo FX_CONTROLDATA::s_ButtonInfo_STUTTRIX[4] = {
    {"Tap"}, {"Action"}, {"Sync"}, {"Rev"}};
const FX_CONTROLDATA::tButtonInfo FX_CONTROLDATA::s_ButtonInfo_NULL[4] = {{"Off"}, {"Off"}, {"Off"}, {"Off"}};

// A new effect needs an entry at the same index here, in s_ButtonInfoFX and in s_FXNames, and a
// larger kEffectCount.
const FX_CONTROLDATA::tKnobInfo* const FX_CONTROLDATA::s_KnobInfoFX[kEffectCount] = {
    s_KnobInfo_FILTER_8POL, s_KnobInfo_FILTER_VCF, s_KnobInfo_DEALY, s_KnobInfo_REVERB,
    s_KnobInfo_FLANGER,     s_KnobInfo_STUTTRIX,   s_KnobInfo_NULL};
const FX_CONTROLDATA::tButtonInfo* const FX_CONTROLDATA::s_ButtonInfoFX[kEffectCount] = {
    s_ButtonInfo_FILTER_8POL, s_ButtonInfo_FILTER_VCF, s_ButtonInfo_DELAY, s_ButtonInfo_REVERB,
    s_ButtonInfo_FLANGER,     s_ButtonInfo_STUTTRIX,   s_ButtonInfo_NULL};

const FX_CONTROLDATA::tKnobInfo FX_CONTROLDATA::s_KnobInfo_Disabled = knob(nullptr, 256);
const FX_CONTROLDATA::tButtonInfo FX_CONTROLDATA::s_ButtonInfo_Disabled = {nullptr};
const FX_CONTROLDATA::tKnobInfo FX_CONTROLDATA::s_KnobInfo_P3_FILTER_8POL_Width = knob("Width", 256);

const char* const FX_CONTROLDATA::s_FXNames[kEffectCount] = {"Filter X6", "Filter:92", "Delay", "Reverb",
                                                             "Flanger",   "Stuttrix",  "No FX"};
const char* const FX_CONTROLDATA::s_FX_VCF_ModeNames[kVCFModeCount] = {"LP-X", "LP-Y", "LP",  "BP",
                                                                       "HP",   "HP-X", "HP-Y"};
// Each name must stay at the index of its length in FXDelay::s_04155D88: "1/8T" at 7 goes with
// 0.333333 beats.
const char* const FX_CONTROLDATA::s_FX_DELAY_ModeNames[kDelayModeCount] = {
    "1/1", "3/4", "1/2", "3/8", "1/4", "3/16", "1/8", "1/8T", "1/16", "1/32"};

// Rows follow eLogicRow. Columns 0 and 1 are equal, as are 2 and 3, so both panels of a deck
// effect, or of the master effect, address the same engine controls.
const int32_t FX_CONTROLDATA::s_LogicControlBaseIDs[4][kPanelKinds] = {
    {257, 257, 33, 33}, {264, 264, 37, 37}, {268, 268, 41, 41}, {256, 256, 32, 32}};
// The row is the knob, 0 to 3. The second knob has no control in panel kind 2, hence the 0.
const int32_t FX_CONTROLDATA::s_KnobControlID[4][kPanelKinds] = {
    {101, 134, 100, 134}, {100, 135, 0, 135}, {120, 136, 120, 136}, {130, 137, 130, 137}};
const int32_t FX_CONTROLDATA::s_ButtonControlID[4][kPanelKinds] = {
    {0, 31, 0, 31}, {301, 32, 302, 32}, {0, 33, 0, 33}, {300, 34, 300, 34}};
const int32_t FX_CONTROLDATA::s_MonitorControlID[2][kPanelKinds] = {{0, 2, 0, 2}, {0, 3, 0, 3}};
const int32_t FX_CONTROLDATA::s_LabelControlID[kPanelKinds] = {2, 5, 2, 5};
const int32_t FX_CONTROLDATA::s_SelectorControlID[kPanelKinds] = {3, 4, 4, 4};

// The clamp keeps the index inside the name table, and not-a-number ends at index 0. A position of
// 0.5 gives 3, "BP", for effect 1; for effect 2 it gives 4.5, which rounds to the even 4, "1/4",
// the same step FXDelay::processEventInP1 picks.
const char* FX_CONTROLDATA::getSteppedKnobText(unsigned effectIndex, float position)
{
    if (effectIndex == 1)
    {
        const int i = FXMath::nearestInt(6.0f * FXMath::clampf(position, 0.0f, 1.0f));
        return s_FX_VCF_ModeNames[i];
    }
    if (effectIndex == 2)
    {
        const int i = FXMath::nearestInt(9.0f * FXMath::clampf(position, 0.0f, 1.0f));
        return s_FX_DELAY_ModeNames[i];
    }
    return nullptr;
}

void FX_CONTROLDATA::getFXSelectString(unsigned index, String& out)
{
    out = index < kEffectCount ? s_FXNames[index] : "---";
}

} // namespace engine::fx
