#include "Base/GUI/Mixer/FormListener.h"

#include <algorithm>

namespace Base::GUI::Mixer
{

FormListener::~FormListener()
{
    unsubscribeAll();
}

void FormListener::subscribe(Control* control, uint32_t sinkClass, int channel)
{
    if (control == nullptr)
        return;
    control->addCallbackSink(this, sinkClass, channel);
    if (std::find(m_subscribed.begin(), m_subscribed.end(), control) == m_subscribed.end())
        m_subscribed.push_back(control);
}

void FormListener::unsubscribeAll()
{
    for (Control* control : m_subscribed)
        control->removeCallbackSink(this);
    m_subscribed.clear();
}

} // namespace Base::GUI::Mixer
