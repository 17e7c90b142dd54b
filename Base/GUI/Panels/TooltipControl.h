// The floating hint bubble the main window's form manager shows over everything: a read-only
// text field that never takes the mouse wheel. Main thread.
#pragma once

#include "kgl/src/Controls/TextEditControl_KGL.h"

namespace Base::GUI::Panels
{

class TooltipControl : public QV::KGL::TextEditControl
{
public:
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    // A face and an outline under the text, so the bubble reads over any form.
    void onDraw(QV::UIA::Picture& picture) override;
    bool isTransparent() const override { return false; }
    void setFace(uint32_t face, uint32_t outline)
    {
        m_uFace = face;
        m_uOutline = outline;
    }

private:
    uint32_t m_uFace = 0xFF2B2D31;
    uint32_t m_uOutline = 0xFF0C0D0E;
};

} // namespace Base::GUI::Panels
