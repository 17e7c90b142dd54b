// The common base of the small button bar under each deck: play/pause, cue set and loop with its
// loop-length menu bound to one deck's controls, the loop button kept in step with the deck's
// loop controls, and the bar's buttons spread evenly across its width. The concrete bars say which
// buttons they lay out and bind the rest. User-interface thread only.
#pragma once

#include "Base/GUI/Deck/DeckControls.h"
#include "Base/GUI/Deck/DisplayMode.h"
#include "Base/GUI/Panels/TooltipFormBase.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Menus/PopupMenu_KGL.h"
#include "mapping/ControlAccessorManagerGUI.h"

class IAppBase;

namespace Base::GUI::Deck
{

class DeckControlBarFormBase : public Panels::TooltipFormBase,
                               public QV::KGL::ControlListener,
                               public ControlSink
{
public:
    // One row of the loop-length menu: its text, "Deck Loop Length" in eighths of a beat, and the
    // loop button's icon frame.
    struct LoopLength
    {
        const char* text;
        int eighths;
        int icon;
    };
    static const LoopLength s_aLoopLengths[13];
    // The icon of a loop length, -1 (no icon) for a length not in the table.
    static int loopIcon(int eighths);

    static constexpr uint32_t kPlay = 302, kCuePlay = 303, kCuePause = 301, kTimecode2 = 310, kTimecode1 = 307,
                              kCueSet = 306, kLoop = 304, kLoopMenu = 5555;
    static constexpr uint32_t kIconStrip = 153;

    DeckControlBarFormBase();
    ~DeckControlBarFormBase() override;

    bool createAndInit(uint32_t formResourceID, IAppBase* app, eDisplayMode mode, unsigned deck);
    void updateLoopButton();

    virtual unsigned getControlBarButtons() const = 0;
    virtual uint32_t getControlBarButtonID(unsigned index) const = 0;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    void onControlValueChanged(Control* control, int channel) override;
    void onLayoutControls(QV::GP::Point oldSize) override;

    QV::KGL::PopupMenu& getLoopMenu() { return m_loopMenu; }
    unsigned getDeck() const { return m_uDeck; }

protected:
    IAppBase* m_pIApp = nullptr;
    DeckControls m_controls;
    eDisplayMode m_eDisplayMode = eDisplayModeBig;
    unsigned m_uDeck = 0;
    QV::KGL::PopupMenu m_loopMenu;
    mapping::ControlAccessorManagerGUI m_GUIAccessors;

private:
    void unsubscribe();
    bool m_bSubscribed = false;
};

} // namespace Base::GUI::Deck
