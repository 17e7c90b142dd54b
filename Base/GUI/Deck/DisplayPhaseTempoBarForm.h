// The bar inside every deck form (form class "Disqora.PhaseTempoBar"): phase meter, compact tempo
// slider, pitch-bend buttons, sync, tempo-master, key-lock and sync-slave buttons of one deck.
// Created by the deck form's sub-form control, which owns it. User-interface thread only.
#pragma once

#include "Base/GUI/Deck/DeckControls.h"
#include "Base/GUI/Deck/DisplayMode.h"
#include "Base/GUI/Panels/TooltipFormBase.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Detail/TextItem_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "mapping/ControlAccessorManagerGUI.h"

class IAppBase;

namespace QV::KGL
{
class SliderControl;
}

namespace Base::GUI::Deck
{

class DisplayPhaseTempoBarForm : public Panels::TooltipFormBase,
                                 public QV::KGL::ControlListener,
                                 public ControlSink
{
public:
    static constexpr const char* kFormClass = "Disqora.PhaseTempoBar";
    static constexpr uint32_t kTempoSlider = 3000, kPhaseMeter = 3001, kBendDown = 804, kBendUp = 805,
                              kSync = 806, kMaster = 821, kKeyLock = 822, kSyncSlave = 823;
    static constexpr uint32_t kBendIcons = 151;
    static constexpr uint32_t kFont = 156;

    ~DisplayPhaseTempoBarForm() override;
    static QV::KGL::Form* createObject() { return new DisplayPhaseTempoBarForm(); }

    void setData(IAppBase* app, unsigned deck, eDisplayMode mode);
    // False, with a log line, when a required control is missing: the bar then stays unbound.
    bool reloadForm();
    void update(bool force);
    void updateTempoSlider(int value);
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    // Lays the bar out from its width and the deck's style: the skin's design of that style where
    // the phase meter keeps 60 pixels; below that the narrow variant, where the buttons close up
    // and the tempo slider (which the pitch fader and the tempo field beside the deck show too)
    // gives way to the phase meter.
    void onLayoutControls(QV::GP::Point oldSize) override;
    // The tempo knob wanted (the deck shows no pitch fader: the bar keeps a knob at any width,
    // a shorter one in the narrow bar) or not (hidden; the phase meter takes its place). Until a
    // layout asks, the bar shows it where its width leaves room.
    void showTempoKnob(bool show);
    bool isTempoKnobWanted() const { return m_bTempoKnob; }
    void onControlValueChanged(Control* control, int channel) override;

    bool isBound() const { return m_bBound; }

private:
    void unsubscribe();
    // The big bar's tempo slider drawn as its design (a scale of 124 pixels) or, where the bar
    // leaves it less, as a small knob that fits.
    void setTempoLook(bool knob);

    IAppBase* m_pIApp = nullptr;
    DeckControls m_controls;
    mapping::ControlAccessorManagerGUI m_GUIAccessors;
    unsigned m_iDeck = 0;
    int m_iLastBend = 256;
    eDisplayMode m_eDisplayMode = eDisplayModeBig;
    bool m_bBound = false;
    bool m_bTempoKnob = true;
    bool m_bTempoKnobNeeded = false;
    bool m_bSubscribed = false;
    bool m_bTempoAsKnob = false;
    struct LabelLook
    {
        QV::KGL::eAlignment horz = QV::KGL::eAlignLeft;
        QV::KGL::eAlignment vert = QV::KGL::eAlignLeft;
        int32_t borderLeft = 0;
    } m_designLabel;
};

// Binds a tempo slider to "Deck Tempo" with the six accessors both tempo sliders share.
void bindTempoSlider(mapping::ControlAccessorManagerGUI& accessors, Control* tempo, unsigned deck,
                     QV::KGL::SliderControl* slider);

} // namespace Base::GUI::Deck
