// The "Hotkey Setup" page: the assignment editor over the live keyboard mapping, and the key of
// the selected assignment, learned by pressing it while key learn is on, with auto-repeat and
// resolution for step assignments. Main thread only.
#pragma once

#include "Base/GUI/Preferences/Input/PreferenceDialogPageInputAssign.h"

namespace mapping::keyboard
{
class ControlAccessorManagerKeyboard;
}

namespace Base::GUI::Preferences
{

class PreferenceDialogPageInputAssignKeys : public PreferenceDialogPageInputAssign
{
public:
    enum : uint32_t
    {
        eKeyLabel = 8,
        eClear = 15,
        eResolutionMenu = 16,
        eAutoRepeat = 18,
        eLearn = 52,
    };

    explicit PreferenceDialogPageInputAssignKeys(IAppBase* app) : PreferenceDialogPageInputAssign(app) {}

    bool create(uint32_t resourceID) override;
    void getData() override { setKeyLearn(false); }
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    void updateAssignment() override;
    void getListAssignedLabel(String& out, mapping::ControlAccessor* accessor) override;

    void setKeyLearn(bool on);
    bool isLearning() const { return m_bLearning; }
    void learnKey(int keyCode, unsigned modifiers);

private:
    mapping::keyboard::ControlAccessorManagerKeyboard* manager() const;
    void refresh();

    bool m_bLearning = false;
    QV::KGL::ButtonMenuControl* m_pResolutionMenu = nullptr;
};

} // namespace Base::GUI::Preferences
