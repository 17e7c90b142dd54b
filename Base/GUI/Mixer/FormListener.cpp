/*
 * Looks up application controls by id and keeps a list of those the form is a sink of, so that its
 * destructor can end every subscription.
 */
#include "Base/GUI/Mixer/FormListener.h"

#include "app/api/IAppBase.h"
#include "controls/ControlManager.h"

#include <algorithm>

namespace Base::GUI::Mixer
{

FormListener::~FormListener()
{
    unsubscribeAll();
}

Control* FormListener::control(unsigned id) const
{
    ControlManager* controls = m_pAppBase != nullptr ? m_pAppBase->getControlManager() : nullptr;
    return controls != nullptr ? controls->getControlByID(id) : nullptr;
}

void FormListener::subscribe(Control* control, uint32_t sinkClass, int channel)
{
    if (control == nullptr)
        return;
    // A repeated call still passes its class and channel on, but the control is listed once.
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
