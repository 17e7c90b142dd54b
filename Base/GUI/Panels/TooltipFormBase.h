// The base of the application's panel forms: a toolkit form that answers the hint query (event
// 100003) with the title and text of the tooltip under the point, from the application's tooltip
// manager. A form made before the main window exists has no manager and answers nothing.
// Main thread.
#pragma once

#include "kgl/src/Forms/Form_KGL.h"

class IAppBase;
class TooltipManager;

namespace Base::GUI::Panels
{

class TooltipFormBase : public QV::KGL::Form
{
public:
    static constexpr uint32_t kEventHintQuery = 100003;

    TooltipFormBase() = default;
    explicit TooltipFormBase(IAppBase* app) { setIAppBase(app); }

    void setIAppBase(IAppBase* app);
    TooltipManager* getTooltipManager() const { return m_pTooltipManager; }
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;

private:
    TooltipManager* m_pTooltipManager = nullptr;
};

} // namespace Base::GUI::Panels
