/*
 * Routes traffic between a form's toolkit controls and application controls. A user event enters
 * through onControlEvent, is looked up by toolkit control id and goes to the accessors filed under
 * that id. A value change travels the other way, through handlers registered as sinks on the
 * application controls. Both sets are owned here and are torn down together in reset, which the
 * destructor also runs, so an application control that has a handler must still exist at that
 * point.
 */
#include "mapping/ControlAccessorManagerGUI.h"

#include "controls/Control.h"
#include "mapping/ToolkitClasses.h"

namespace mapping
{

ControlAccessorManagerGUI::ControlAccessorManagerGUI()
{
    m_cs.init();
}

ControlAccessorManagerGUI::~ControlAccessorManagerGUI()
{
    reset(false);
    m_cs.deInit();
}

ControlAccessorGUI* ControlAccessorManagerGUI::createAccessor(Control* control,
                                                              ControlAccessorBase::eAccessType type,
                                                              int channel, QV::KGL::Control* toolkitControl,
                                                              ControlAccessorGUI::eGUIAccessor kind)
{
    if (control == nullptr || toolkitControl == nullptr)
        return nullptr;
    const std::string& classID = toolkitControl->getObjectClassID();
    ControlAccessorGUI::eFamily family;
    // A slider would also pass the selector cast, since GUISlider derives from GUISelector. The
    // class id therefore picks the family, and the cast only confirms that the interface is there.
    if (isSwitchClass(classID) && dynamic_cast<GUISwitch*>(toolkitControl) != nullptr)
        family = ControlAccessorGUI::eFamilySwitch;
    else if (isSelectorClass(classID) && dynamic_cast<GUISelector*>(toolkitControl) != nullptr)
        family = ControlAccessorGUI::eFamilySelector;
    else if (isSliderClass(classID) && dynamic_cast<GUISlider*>(toolkitControl) != nullptr)
        family = ControlAccessorGUI::eFamilySlider;
    else
        return nullptr;
    auto* accessor = new ControlAccessorGUI(control, type, channel, toolkitControl, family, kind);
    addAccessor(accessor, toolkitControl);
    return accessor;
}

void ControlAccessorManagerGUI::addAccessor(ControlAccessorGUI* accessor, QV::KGL::Control* toolkitControl)
{
    m_cs.enter();
    auto it = m_accessors.find(toolkitControl->getID());
    if (it == m_accessors.end())
    {
        // Registered with the first accessor of an id only; three accessors on one knob share this
        // registration, and processControlEvent fans the event out to them.
        toolkitControl->addEventListener(this);
        it = m_accessors.emplace(toolkitControl->getID(), std::vector<std::unique_ptr<ControlAccessorGUI>>())
                 .first;
    }
    it->second.emplace_back(accessor);
    m_cs.leave();
}

bool ControlAccessorManagerGUI::addGUIHandler(Control* control, int channel, QV::KGL::Control* toolkitControl)
{
    std::unique_ptr<ControlHandlerKGL> handler = ControlHandlerKGL::create(control, toolkitControl);
    if (handler == nullptr)
        return false;
    // -1 in the sink registry means every deck; a binding's -1 means the focused one.
    control->addCallbackSink(handler.get(), 2, channel == -1 ? Control::kFocusedChannel : channel);
    // Moving the unique_ptr leaves the handler at the same address, so the sink pointer registered
    // above stays valid. The control is stored beside it because reset needs it to unregister the
    // handler.
    m_handlers.emplace_back(control, std::move(handler));
    return true;
}

void ControlAccessorManagerGUI::reset(bool detach)
{
    m_cs.enter();
    for (auto& [id, accessors] : m_accessors)
    {
        // Must come before the clear, because the toolkit control is reached through the first
        // accessor. With detach the toolkit controls must still be alive.
        if (detach && !accessors.empty())
            accessors.front()->getToolkitControl()->removeEventListener(this);
        accessors.clear();
    }
    m_accessors.clear();
    // Unregister first, delete after: otherwise the control would be left holding a pointer to a
    // destroyed sink.
    for (auto& [control, handler] : m_handlers)
        control->removeCallbackSink(handler.get());
    m_handlers.clear();
    m_cs.leave();
}

bool ControlAccessorManagerGUI::processControlEvent(uint32_t controlID, uint32_t eventID,
                                                    QV::KGL::ControlEventData* data)
{
    bool handled = false;
    m_cs.enter();
    const auto it = m_accessors.find(controlID);
    // The |= does not short-circuit, so a second accessor still runs after the first has returned
    // true. An accessor must not add to or reset this manager from inside the call, as that can
    // invalidate the vector being walked.
    if (it != m_accessors.end())
        for (const std::unique_ptr<ControlAccessorGUI>& accessor : it->second)
            handled |= accessor->processControlEvent(eventID, data);
    m_cs.leave();
    return handled;
}

bool ControlAccessorManagerGUI::onControlEvent(uint32_t controlID, uint32_t eventID,
                                               QV::KGL::ControlEventData* data)
{
    return processControlEvent(controlID, eventID, data);
}

size_t ControlAccessorManagerGUI::getAccessorCount() const
{
    size_t count = 0;
    m_cs.enter();
    for (const auto& [id, accessors] : m_accessors)
        count += accessors.size();
    m_cs.leave();
    return count;
}

} // namespace mapping
