// The tooltip area of the messages panel: the title and text of the tooltip under the mouse, as
// the tooltip manager tells them. Main thread.
#pragma once

#include "Base/GUI/Panels/TooltipManagerSink.h"
#include "kgl/src/Forms/Form_KGL.h"

class TooltipManager;

namespace QV::KGL
{
class TextEditControl;
}

namespace Base::GUI::Panels
{

class TooltipsForm : public QV::KGL::Form, public TooltipManagerSink
{
public:
    static constexpr uint32_t kFormID = 24;

    explicit TooltipsForm(TooltipManager* manager);
    ~TooltipsForm() override;

    void reloadForm();
    void onDisplayTooltip(const String& title, const String& text) override;
    void onResetTooltip() override;
    void update(bool) {}

private:
    TooltipManager* m_pTooltipManager;
    QV::KGL::TextEditControl* m_pTitle = nullptr;
    QV::KGL::TextEditControl* m_pText = nullptr;
};

} // namespace Base::GUI::Panels
