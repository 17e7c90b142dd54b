// "Master" and "Booth": the master output (level and clip meters, volume, balance, crossfader
// curve, limiter, automatic gain, auto play) and the booth output (volume, limiter, mute). Global
// controls only: the deck mode changes nothing. Main thread.
#pragma once

#include "Base/GUI/Panels/DetailFormFaderBase.h"

namespace Base::GUI::Panels
{

class DetailFormMaster : public DetailFormFaderBase
{
public:
    static constexpr uint32_t kFormID = 47;
    static constexpr uint32_t kLevelLeft = 3;
    static constexpr uint32_t kLevelRight = 6;
    static constexpr uint32_t kClipLeft = 37;
    static constexpr uint32_t kClipRight = 38;
    static constexpr uint32_t kBalance = 131;
    static constexpr uint32_t kCurve = 132;
    static constexpr uint32_t kLimiter = 36;
    static constexpr uint32_t kAutoGain = 35;
    static constexpr uint32_t kAutoPlay = 31;
    static constexpr unsigned kMasterVolume = 6;
    static constexpr unsigned kMasterLimiter = 7;
    static constexpr unsigned kMasterBalance = 10;
    static constexpr unsigned kMasterAutoGain = 11;
    static constexpr unsigned kXFaderCurve = 14;
    static constexpr unsigned kMasterLevelLeft = 2694;
    static constexpr unsigned kMasterClipLeft = 2696;
    static constexpr unsigned kAutoPlayControl = 8194;

    static DetailFormBase* create(IAppBase* app, DetailsForm* area);
    using DetailFormFaderBase::DetailFormFaderBase;
    String getPanelName() override { return String(L"Master"); }
    void reloadForm() override;
};

class DetailFormBooth : public DetailFormFaderBase
{
public:
    static constexpr uint32_t kFormID = 74;
    static constexpr uint32_t kLimiter = 32;
    static constexpr uint32_t kMute = 33;
    static constexpr unsigned kBoothVolume = 24;
    static constexpr unsigned kBoothLimiter = 25;
    static constexpr unsigned kBoothMute = 26;

    static DetailFormBase* create(IAppBase* app, DetailsForm* area);
    using DetailFormFaderBase::DetailFormFaderBase;
    String getPanelName() override { return String(L"Booth"); }
    void reloadForm() override;
};

} // namespace Base::GUI::Panels
