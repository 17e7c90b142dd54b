/*
 * Feeds a time label and two meters from the application, paced by one update counter. The load is
 * tracked on each update but drawn only on some, so a short peak between two drawings still shows.
 */
#include "Base/GUI/Panels/DetailFormSysInfo.h"

#include "Base/GUI/Controls/LevelMeterClipControl.h"
#include "Base/GUI/Panels/DetailsForm.h"
#include "app/api/IAppBase.h"
#include "ab/src/vsa/DisqoraAudio.h"

#include <algorithm>

namespace Base::GUI::Panels
{

using Meter = Base::GUI::Controls::LevelMeterClipControl;

DetailFormBase* DetailFormSysInfo::create(IAppBase* app, DetailsForm* area)
{
    return makePanel<DetailFormSysInfo>(app, area, kFormID);
}

void DetailFormSysInfo::reloadForm()
{
    DetailFormBase::reloadForm();
    for (uint32_t id : {kLoad, kBattery})
        if (auto* meter = dynamic_cast<Meter*>(getControl(id)))
            meter->setRange(1.0f);
}

// A load of 0.8 followed by a usage of 0.1 gives 0.796; after 32 such updates it is still about
// 0.68. A higher usage takes over at once, capped at 1.
float DetailFormSysInfo::heldLoad(float load, float usage)
{
    return std::min(std::max(usage, 0.995f * load), 1.0f);
}

void DetailFormSysInfo::update(bool)
{
    if (m_counter % 32 == 0 && m_app != nullptr)
        setLabelText(kTime, static_cast<const char*>(m_app->getLocalTimeString()));
    DisqoraAudio* audio = m_app != nullptr ? m_app->getAudioInterface() : nullptr;
    m_load = heldLoad(m_load, audio != nullptr ? audio->getProcessorUsage() * 0.01f : 0.0f);
    if (m_counter % 32 == 0)
        if (auto* meter = dynamic_cast<Meter*>(getControl(kLoad)))
            meter->setLevel(m_load);
    if (m_counter % 1024 == 0 && m_app != nullptr)
        if (auto* meter = dynamic_cast<Meter*>(getControl(kBattery)))
            meter->setLevel(m_app->getBatteryLevel());
    // Counting from 0 makes the first update fill in all three displays.
    ++m_counter;
}

} // namespace Base::GUI::Panels
