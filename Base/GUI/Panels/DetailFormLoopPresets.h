// "Loop Set" and "Loop Slct": setting loops of four user-chosen lengths on the panel's deck (set,
// active, reloop, lock, snap), and stepping through the deck's stored loops. Main thread.
#pragma once

#include "Base/GUI/Panels/DetailFormBase.h"

#include <string>

namespace Base::GUI::Panels
{

// The switches follow the deck through m_accessors, but the four setup lengths do not: they are
// read and written on channel 0 only.
class DetailFormLoopPresets : public DetailFormBase
{
public:
    static constexpr uint32_t kFormID = 48;
    static constexpr uint32_t kSetIn = 30;
    // Not consecutive: 33 and 35 are kActiveOut and kReloop. A slot's button has to be looked up
    // here, never computed from 31.
    static constexpr uint32_t kSlotButtons[4] = {31, 32, 34, 36};
    static constexpr uint32_t kActiveOut = 33;
    static constexpr uint32_t kReloop = 35;
    static constexpr uint32_t kLock = 37;
    static constexpr uint32_t kSnap = 38;
    static constexpr uint32_t kMenuID = 5555;
    static constexpr unsigned kDeckCueLoop = 202;
    // First of four consecutive controls, 2060 to 2063, each holding one slot's length in eighths
    // of a beat.
    static constexpr unsigned kFirstSetupLength = 2060;
    static constexpr unsigned kLoopSetIn = 2368;
    static constexpr unsigned kLoopActiveOut = 2369;
    static constexpr unsigned kLoopLock = 2371;
    static constexpr unsigned kLoopSnapBeat = 2373;
    static constexpr unsigned kLoopReloop = 2375;
    static constexpr unsigned kLoopIsOpen = 2383;
    // Holds the selected slot, 0 to 3, or -1 for none.
    static constexpr unsigned kLoopLengthSelect = 2384;
    // First of four consecutive controls as well; 2389 already belongs to DetailFormLoopManager.
    static constexpr unsigned kFirstLoopLength = 2385;

    struct Mode
    {
        const char* label;
        unsigned length; // eighths of a beat
    };
    static const Mode s_aModes[13];

    static DetailFormBase* create(IAppBase* app, DetailsForm* area);
    using DetailFormBase::DetailFormBase;
    ~DetailFormLoopPresets() override;

    void onDeckModeChange(EDeckMode oldMode, EDeckMode newMode) override;
    void onDeckFocusChange(int oldDeck, int newDeck) override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    void onControlValueChanged(Control* control, int channel) override;
    String getPanelName() override { return String(L"Loop Set"); }
    void reloadForm() override;
    void update(bool force) override;
    void updateButtons();
    // The label of a length, "free" when the list has none.
    static void getLoopLengthString(unsigned length, std::string& text);

private:
    mapping::ControlAccessorManagerGUI m_accessors;
    QV::KGL::PopupMenu m_menu;
    // Slot of the last button that opened the menu, to which a choice is applied.
    int m_menuSlot = 0;
    // Runs from 0 to 31 and moves only while a loop is open, so the blink speed follows the rate
    // of update calls.
    int m_blinkCounter = 0;
    // What update last painted; together with m_lastOpen it lets an unforced update return early
    // when nothing has changed.
    bool m_lastRunning = false;
    bool m_lastOpen = false;
};

// Keeps no painted state: update rebuilds the label from the deck each time, and the buttons work
// through accessors alone.
class DetailFormLoopManager : public DetailFormBase
{
public:
    static constexpr uint32_t kFormID = 49;
    static constexpr uint32_t kLabel = 3;
    static constexpr uint32_t kPrevious = 31;
    static constexpr uint32_t kJump = 32;
    static constexpr uint32_t kNext = 34;
    static constexpr uint32_t kLock = 35;
    // Index of the selected loop, counted from 0, negative for none.
    static constexpr unsigned kLoopSelect = 2370;
    static constexpr unsigned kLoopJumpTo = 2374;
    static constexpr unsigned kLoopSelectNext = 2389;
    static constexpr unsigned kLoopSelectPrev = 2390;

    static DetailFormBase* create(IAppBase* app, DetailsForm* area);
    using DetailFormBase::DetailFormBase;
    ~DetailFormLoopManager() override;

    void onDeckModeChange(EDeckMode oldMode, EDeckMode newMode) override;
    void onDeckFocusChange(int oldDeck, int newDeck) override;
    String getPanelName() override { return String(L"Loop Slct"); }
    void reloadForm() override;
    void update(bool force) override;
    // "---" for no selection, else "#<n>: <minutes>:<seconds>" of the loop's start.
    static std::string loopLabel(int index, double startMs);

private:
    mapping::ControlAccessorManagerGUI m_accessors;
};

} // namespace Base::GUI::Panels
