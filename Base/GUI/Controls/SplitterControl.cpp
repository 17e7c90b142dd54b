/*
 * Turns mouse drags and ratio requests into one step, a change of the left panel's width in
 * pixels, which moveTo fits to the limits and applies to both panels and the bar. No ratio is
 * stored: it is read back from the panels' widths. The owner and both panels must be set, and both
 * panels must hold a form, before anything moves.
 */
#include "Base/GUI/Controls/SplitterControl.h"

#include "kgl/src/Controls/PanelSubFormControl_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "uia/src/WindowEventData.h"

#include <cmath>

namespace Base::GUI::Controls
{

namespace
{

constexpr uint32_t kEventMouseButton = 1000;
constexpr uint32_t kEventMouseMove = 1001;

int widthOf(const QV::GP::Rect& r)
{
    return r.right() - r.left();
}

} // namespace

SplitterControl::SplitterControl() = default;

SplitterControl::~SplitterControl() = default;

void SplitterControl::setOwner(QV::KGL::Form* owner)
{
    m_pOwner = owner;
    // Does nothing while no panels are bound; later it fits the present layout to the new owner's
    // width.
    moveTo(0);
}

void SplitterControl::setProperties(QV::KGL::PanelSubFormControl* first, QV::KGL::PanelSubFormControl* second,
                                    bool horizontal, QV::KGL::PanelSubFormControl*)
{
    m_pFirst = first;
    m_pSecond = second;
    m_bHorizontal = horizontal;
    if (m_pOwner != nullptr && m_pSecond != nullptr)
        m_iRightMargin = m_pOwner->getSize().x - m_pSecond->getRect().right();
    invalidate(0);
}

float SplitterControl::getSplitRatio() const
{
    if (!m_bHorizontal || m_pFirst == nullptr || m_pSecond == nullptr)
        return 0.5f;
    const int first = widthOf(m_pFirst->getRect());
    const int total = first + widthOf(m_pSecond->getRect());
    // Two collapsed panels have no share to give: the middle stands in, so neither the observers
    // nor the stored setting ever see a ratio that is not a number.
    if (total <= 0)
        return 0.5f;
    return float(first) / float(total);
}

void SplitterControl::setSplitRatio(float ratio)
{
    if (!m_bHorizontal || m_pFirst == nullptr || m_pSecond == nullptr || !std::isfinite(ratio))
        return;
    const int first = widthOf(m_pFirst->getRect());
    const int total = first + widthOf(m_pSecond->getRect());
    // Panels of 300 and 500 at ratio 0.5 want 400 on the left, so the step is 100.
    moveTo(int(float(total) * ratio) - first);
}

void SplitterControl::moveTo(int delta)
{
    if (m_pFirst == nullptr || m_pSecond == nullptr || m_pOwner == nullptr || !m_bHorizontal)
        return;
    QV::KGL::Form* firstForm = m_pFirst->getEmbeddedForm();
    QV::KGL::Form* secondForm = m_pSecond->getEmbeddedForm();
    if (firstForm == nullptr || secondForm == nullptr)
        return;
    const QV::GP::Rect r1 = m_pFirst->getRect();
    const QV::GP::Rect r2 = m_pSecond->getRect();
    int w1 = widthOf(r1) + delta;
    int w2 = widthOf(r2) - delta;
    int shift = delta;
    const int ownerWidth = m_pOwner->getSize().x;
    // The right panel reaches past the owner, as after the owner has shrunk. For a step of 0 with
    // the panel starting at 310, an owner 700 wide and a margin of 10, its width becomes 380 and
    // its left edge stays.
    if (r2.right() > ownerWidth)
    {
        w2 = ownerWidth - r2.left() - delta - m_iRightMargin;
        shift = 0;
    }
    const int min1 = firstForm->getMinimumSize().x;
    const int min2 = secondForm->getMinimumSize().x;
    if (w1 < min1)
    {
        // What the left panel lacks is taken from the right one: 80 wanted with a minimum of 100
        // gives 100, and the right panel starts 20 further right and is 20 narrower.
        const int d = min1 - w1;
        w1 = min1;
        w2 -= d;
        shift += d;
    }
    // Checked last, so where both minimums do not fit, the right panel gets its own and the left
    // one what remains.
    if (w2 < min2)
    {
        const int d = min2 - w2;
        w2 = min2;
        shift -= d;
        w1 -= d;
    }
    m_pFirst->resizeForm(firstForm, w1, firstForm->getSize().y);
    if (w1 != widthOf(r1))
        m_pFirst->setPosition(QV::GP::Rect(r1.left(), r1.top(), r1.left() + w1, r1.bottom()));
    m_pSecond->setPosition(QV::GP::Rect(r2.left() + shift, r2.top(), r2.left() + shift + w2, r2.bottom()));
    if (shift != 0)
    {
        const QV::GP::Rect own = getRect();
        // The bar moves by the same shift as the right panel's left edge, which keeps the gap
        // between them.
        setPosition(QV::GP::Rect(own.left() + shift, own.top(), own.right() + shift, own.bottom()));
    }
    if (QV::KGL::Form* form = getForm())
        form->setOptDataDirty();
    // Read after the panels are placed, so observers get the ratio reached, not the one asked for.
    // They are told even when the step was 0.
    const float ratio = getSplitRatio();
    m_sinks.forEach([ratio](SplitterControlSink* sink) { sink->onSplitterRatioChanged(ratio); });
}

bool SplitterControl::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    if (id == kEventMouseButton && data != nullptr)
    {
        auto* button = static_cast<QV::UIA::MouseButtonEventData*>(data);
        if (button->m_uAction == QV::UIA::kMouseRelease)
        {
            m_bDragging = false;
            releaseMouseCapture();
        }
        else
        {
            m_bDragging = true;
            m_lastPoint = QV::GP::Point(button->m_iX, button->m_iY);
            // With the capture held, the drag goes on when the mouse leaves the narrow bar.
            setMouseCapture();
        }
    }
    else if (id == kEventMouseMove && data != nullptr)
    {
        auto* move = static_cast<QV::UIA::MouseMoveEventData*>(data);
        if (QV::KGL::Form* form = getForm())
            form->setCursor(*this, m_hCursor);
        if (m_bDragging)
        {
            const int delta = m_bHorizontal ? move->m_iX - m_lastPoint.x : move->m_iY - m_lastPoint.y;
            // Each step counts from the previous mouse point, since moveTo takes a change and not
            // a position.
            m_lastPoint = QV::GP::Point(move->m_iX, move->m_iY);
            moveTo(delta);
        }
    }
    // The base sees the event as well, whether or not it was used here.
    return QV::KGL::SwitchControl::onEvent(id, data);
}

} // namespace Base::GUI::Controls
