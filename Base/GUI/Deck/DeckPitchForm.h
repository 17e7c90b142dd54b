// The pitch fader beside each deck: a slider bound to the deck's tempo, the tempo change in
// percent and the focus indicator. Owned by the main window, one per deck and style.
// User-interface thread only.
#pragma once

#include "Base/GUI/Deck/DeckControls.h"
#include "Base/GUI/Deck/DisplayMode.h"
#include "Base/GUI/Panels/TooltipFormBase.h"
#include "app/api/IAppBaseSink.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "mapping/ControlAccessorManagerGUI.h"

namespace Base::GUI::Deck
{

class DeckPitchForm : public Panels::TooltipFormBase,
                      public QV::KGL::ControlListener,
                      public ControlSink,
                      public IAppBaseSink
{
public:
    static constexpr uint32_t kSlider = 3000, kPercent = 6, kFocus = 1;

    ~DeckPitchForm() override;
    bool createAndInit(uint32_t formResourceID, IAppBase* app, eDisplayMode mode, unsigned deck);
    void update(bool force);
    bool onControlEvent(uint32_t, uint32_t, QV::KGL::ControlEventData*) override { return false; }
    void onControlValueChanged(Control* control, int channel) override;
    void onSettingsChanged(IAppBase* app, const Settings& oldSettings, const Settings& newSettings) override;

private:
    IAppBase* m_pIApp = nullptr;
    DeckControls m_controls;
    mapping::ControlAccessorManagerGUI m_GUIAccessors;
    eDisplayMode m_eDisplayMode = eDisplayModeBig;
    unsigned m_iDeck = 0;
    float m_fLastTempoPercent = 0.0f;
    bool m_bDeckFocus = false;
    bool m_bFocusSubscribed = false;
    bool m_bShownOnce = false;
};

} // namespace Base::GUI::Deck
