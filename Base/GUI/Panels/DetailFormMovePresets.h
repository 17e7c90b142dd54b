// "BeatJump": three beat-jump distances, each with a backward and a forward button; a right click
// on a forward button chooses its distance from a fixed list, a right press on a backward button
// jumps forward while held. Main thread.
#pragma once

#include "Base/GUI/Panels/DetailFormBase.h"

#include <string>

namespace Base::GUI::Panels
{

class DetailFormMovePresets : public DetailFormBase
{
public:
    static constexpr uint32_t kFormID = 44;
    static constexpr uint32_t kFirstBackward = 30;
    static constexpr uint32_t kFirstForward = 33;
    static constexpr uint32_t kMenuID = 5555;
    static constexpr unsigned kFirstMovePreset = 2072;
    static constexpr unsigned kFirstJumpForward = 2200; // then backward, forward of the next preset

    struct Mode
    {
        const char* label;
        int distance; // 1/256 beat
    };
    static const Mode m_aModes[11];

    static DetailFormBase* create(IAppBase* app, DetailsForm* area);
    using DetailFormBase::DetailFormBase;

    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    void onControlValueChanged(Control* control, int channel) override;
    String getPanelName() override { return String(L"BeatJump"); }
    void reloadForm() override;
    void updateButtons();
    // The label of the preset's distance, "-" when the list has none.
    void getSelectedModeString(int preset, std::string& text) const;
    static std::string modeLabel(int distance);
    QV::KGL::PopupMenu& getPresetMenu() { return m_menu; }

private:
    QV::KGL::PopupMenu m_menu;
    int m_menuSlot = 0;
};

} // namespace Base::GUI::Panels
