/*
 * Answers a hint query by asking the tooltip manager about the queried point and writing title and
 * text into the event.
 */
#include "Base/GUI/Panels/TooltipFormBase.h"

#include "Base/GUI/Panels/TooltipManager.h"
#include "app/api/IAppBase.h"

namespace Base::GUI::Panels
{

void TooltipFormBase::setIAppBase(IAppBase* app)
{
    // The manager is fetched only here, so a form given none stays without until this is called
    // again.
    m_pTooltipManager = app != nullptr ? app->getTooltipManager() : nullptr;
}

bool TooltipFormBase::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    if (id == kEventHintQuery && data != nullptr && m_pTooltipManager != nullptr)
    {
        // The cast is unchecked: this event id must always carry hint request data.
        auto* query = static_cast<QV::KGL::HintRequestEventData*>(data);
        TooltipManager::ToolTip tip;
        if (m_pTooltipManager->updateToolTip(this, QV::GP::Point(query->m_iX, query->m_iY), tip))
        {
            // The line feed is written also when the title is empty: the bubble splits on it.
            String answer = tip.title;
            answer += L"\n";
            answer += tip.text;
            query->m_strText = static_cast<const char*>(answer);
            return true;
        }
    }
    return QV::KGL::Form::onEvent(id, data);
}

} // namespace Base::GUI::Panels
