// The deck's phase and tempo bar: a fader that draws itself as a thin horizontal bar meter (a bar
// from the base to the value, a bright line at the value, a red double line at the default and
// the owner's marker lines). Value model, input, events and record are the fader's.
// User-interface thread only.
#pragma once

#include "kgl/src/Controls/SliderControl_KGL.h"

#include <vector>

namespace QV::KGL
{

class PhaseTempoControl : public SliderControl
{
public:
    static constexpr uint32_t kBarColor = 0xFF9D8925;
    static constexpr uint32_t kValueColor = 0xFFF3BA15;
    static constexpr uint32_t kDefaultColor = 0xFFFF0000;

    PhaseTempoControl() = default;
    ~PhaseTempoControl() override = default;

    static const char* getClassID() { return "Disqora.PhaseTempo"; }
    static Control* createControl() { return new PhaseTempoControl(); }
    static void doRegister() { addControlClass(&PhaseTempoControl::getClassID, &PhaseTempoControl::createControl); }

    // Marker positions from -1 (left end) to 1 (right end). The vector stays the caller's and is
    // read on every draw: the caller keeps it alive while the control may draw, and invalidates
    // the control to show a change.
    void setMarkers(const std::vector<float>& markers) { m_pMarkers = &markers; }

    void onDraw(QV::UIA::Picture& picture) override;

private:
    const std::vector<float>* m_pMarkers = nullptr;
};

} // namespace QV::KGL
