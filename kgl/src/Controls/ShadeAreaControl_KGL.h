// Covers its rectangle with one colour while active, to dim or tint what lies under it. It sits on
// drawing layer 4. User-interface thread only.
#pragma once

#include "kgl/src/Controls/Control_KGL.h"

namespace QV::KGL
{

class ShadeAreaControl : public Control
{
public:
    ShadeAreaControl() { setFormLayer(4); }
    ~ShadeAreaControl() override = default;

    static const char* getClassID() { return "ShadeArea"; }
    static Control* createControl() { return new ShadeAreaControl(); }
    // Registers "ShadeArea" and the older "Shade Area".
    static void doRegister();

    // Whether the colour lets what lies under it show, active or not.
    bool isTransparent() const override { return (m_uShadeColor >> 24) != 0xFF; }
    void onDraw(QV::UIA::Picture& picture) override;
    // Version 1 only; a newer record is refused.
    bool read(QV::GP::Stream& stream) override;
    bool write(QV::GP::Stream& stream) override;

    void setShadeColor(uint32_t colour);
    void setActive(bool active);
    uint32_t getShadeColor() const { return m_uShadeColor; }
    bool isActive() const { return m_bActive; }

private:
    uint32_t m_uShadeColor = 0xFF800000;
    bool m_bActive = true;
};

} // namespace QV::KGL
