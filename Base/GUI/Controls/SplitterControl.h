// A draggable bar between two side-by-side panels that moves the boundary between them, keeping
// each panel's form at least at its minimum width and the right panel inside its owner form.
// After every move it tells its observers the new split ratio. User-interface thread only.
#pragma once

#include "Base/GUI/Controls/SplitterControlSink.h"
#include "collection/SinkSet.h"
#include "gp/src/Point.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "uia/src/CursorManager.h"


namespace QV::KGL
{
class Form;
class PanelSubFormControl;
} // namespace QV::KGL

namespace Base::GUI::Controls
{

class SplitterControl : public QV::KGL::SwitchControl
{
public:
    SplitterControl();
    ~SplitterControl() override;

    static const char* getClassId() { return "Splitter"; }
    static QV::KGL::Control* createControl() { return new SplitterControl(); }

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;

    // The form whose width bounds the right panel; call before setProperties.
    virtual void setOwner(QV::KGL::Form* owner);
    // The third panel is not used.
    void setProperties(QV::KGL::PanelSubFormControl* first, QV::KGL::PanelSubFormControl* second, bool horizontal,
                       QV::KGL::PanelSubFormControl* third);
    // The left panel's share of both widths; 0.5 when the splitter is not bound side by side or
    // both panels have no width, so the ratio is always a number.
    float getSplitRatio() const;
    void setSplitRatio(float ratio);
    void moveTo(int delta);

    void addCallbackSink(SplitterControlSink* sink) { m_sinks.add(sink); }
    void removeCallbackSink(SplitterControlSink* sink) { m_sinks.remove(sink); }

    // Shown while the mouse moves over the bar.
    QV::UIA::HCursor m_hCursor = nullptr;

private:
    SinkSet<SplitterControlSink> m_sinks;
    QV::KGL::Form* m_pOwner = nullptr;
    bool m_bHorizontal = false;
    QV::KGL::PanelSubFormControl* m_pFirst = nullptr;
    QV::KGL::PanelSubFormControl* m_pSecond = nullptr;
    int m_iRightMargin = 0;
    bool m_bDragging = false;
    QV::GP::Point m_lastPoint;
};

} // namespace Base::GUI::Controls
