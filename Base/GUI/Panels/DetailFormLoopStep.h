// "Loop Move", "Loop Start" and "Loop End": three step sizes, each with a backward and a forward
// button that move the loop, its start or its end while held; a right click on a forward button
// chooses the step from the panel's list, a right press on a backward button moves forward. One
// code over three tables. Main thread.
#pragma once

#include "Base/GUI/Panels/DetailFormBase.h"

#include <string>
#include <vector>

namespace Base::GUI::Panels
{

class DetailFormLoopStep : public DetailFormBase
{
public:
    static constexpr uint32_t kFirstBackward = 30;
    static constexpr uint32_t kFirstForward = 33;
    static constexpr uint32_t kMenuID = 5555;

    struct Mode
    {
        const char* label;
        int code;
    };
    // A name that wins over the table for one mode code.
    struct Special
    {
        int code;
        const char* forward;
        const char* backward;
    };
    struct Kind
    {
        const char* panelName;
        unsigned firstSetup;   // the slots' setup controls, one after another
        unsigned firstForward; // forward, backward of slot 1, then of slot 2, ...
        std::vector<Mode> modes;
        std::vector<Special> specials;
    };

    DetailFormLoopStep(IAppBase* app, DetailsForm* area, const Kind& kind) : DetailFormBase(app, area), m_kind(kind) {}

    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    void onControlValueChanged(Control* control, int channel) override;
    String getPanelName() override { return String(m_kind.panelName); }
    void reloadForm() override;
    void updateButtons();
    std::string getModeName(bool forward, int code) const;
    // Sets the slot's forward or backward control on the panel's deck; slots beyond 0 to 2 do nothing.
    void trigger(int slot, bool forward, bool on);
    QV::KGL::PopupMenu& getModeMenu() { return m_menu; }

private:
    const Kind& m_kind;
    QV::KGL::PopupMenu m_menu;
    int m_menuSlot = 0;
};

class DetailFormLoopMove : public DetailFormLoopStep
{
public:
    static constexpr uint32_t kFormID = 50;
    static const Kind s_kind;
    static DetailFormBase* create(IAppBase* app, DetailsForm* area);
    DetailFormLoopMove(IAppBase* app, DetailsForm* area) : DetailFormLoopStep(app, area, s_kind) {}
};

class DetailFormLoopStart : public DetailFormLoopStep
{
public:
    static constexpr uint32_t kFormID = 66;
    static const Kind s_kind;
    static DetailFormBase* create(IAppBase* app, DetailsForm* area);
    DetailFormLoopStart(IAppBase* app, DetailsForm* area) : DetailFormLoopStep(app, area, s_kind) {}
};

class DetailFormLoopEnd : public DetailFormLoopStep
{
public:
    static constexpr uint32_t kFormID = 51;
    static const Kind s_kind;
    static DetailFormBase* create(IAppBase* app, DetailsForm* area);
    DetailFormLoopEnd(IAppBase* app, DetailsForm* area) : DetailFormLoopStep(app, area, s_kind) {}
};

} // namespace Base::GUI::Panels
