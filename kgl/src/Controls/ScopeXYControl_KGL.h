// An X-Y (phase) scope: pairs of signed bytes plotted as points around the control's centre, with
// an optional reference ring. The arrays stay the caller's and are read while drawing.
// User-interface thread only.
#pragma once

#include "kgl/src/Controls/Control_KGL.h"

#include <cstdint>

namespace QV::KGL
{

class ScopeXYControl : public Control
{
public:
    static constexpr int kRingSteps = 158;

    ScopeXYControl() = default;
    ~ScopeXYControl() override = default;

    static const char* getClassID() { return "Disqora.ScopeXY"; }
    static Control* createControl() { return new ScopeXYControl(); }
    static void doRegister() { addControlClass(&ScopeXYControl::getClassID, &ScopeXYControl::createControl); }

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override { return Control::onEvent(id, data); }
    void onDraw(QV::UIA::Picture& picture) override;
    using Control::onDraw;

    // Both arrays hold count entries; the caller keeps them alive while the control may draw.
    void setData(const signed char* x, const signed char* y, uint32_t count);
    // Stored only: the next data update repaints.
    void setColor(uint32_t colour) { m_uColor = colour; }
    void setRingColor(uint32_t colour) { m_uRingColor = colour; }
    void setRingScale(float scale) { m_fRingScale = scale; }

private:
    const signed char* m_pX = nullptr;
    const signed char* m_pY = nullptr;
    uint32_t m_uCount = 0;
    uint32_t m_uColor = 0x60FFFFFF;
    uint32_t m_uRingColor = 0xA0FF0000;
    float m_fRingScale = 0.0f;
    float m_fXScale = 1.0f;
    float m_fYScale = 1.0f;
};

} // namespace QV::KGL
