// The base of every panel of the details area: the deck it shows (the focused deck, or one chosen
// in its deck selector), its deck label, its own menu (close, reorder, add a panel in front) whose
// commands go to the details area, and the hooks each panel kind fills. The details area also
// uses plain ones as the edge forms of its row. Main thread.
#pragma once

#include "Base/GUI/Panels/DetailsFormSink.h"
#include "Base/GUI/Panels/SinkSet.h"
#include "Base/GUI/Panels/TooltipFormBase.h"
#include "app/api/IAppBaseSink.h"
#include "controls/ControlSink.h"
#include "foundation/String.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Menus/PopupMenu_KGL.h"
#include "mapping/ControlAccessorManagerGUI.h"

#include <initializer_list>
#include <string>

class ControlManager;

namespace engine::deck
{
class AudioDeckBase;
}

namespace Base::GUI::Panels
{

class DetailsForm;

class DetailFormBase : public TooltipFormBase,
                       public QV::KGL::ControlListener,
                       public IAppBaseSink,
                       public ControlSink
{
public:
    // 0 follows "Deck Focus Select"; 1 to 4 stay on deck A to D. Also the deck selector's entry.
    using EDeckMode = int;
    static constexpr EDeckMode eDeckModeFocus = 0;
    static constexpr uint32_t kDeckSelector = 666;
    static constexpr uint32_t kDeckLabel = 667;
    static constexpr uint32_t kPanelMenuID = 6666;
    static constexpr unsigned kDeckFocusSelect = 9;

    struct Mode
    {
        const char* caption;
        int iconIndex; // negative: the caption shows
    };

    DetailFormBase(IAppBase* app, DetailsForm* detailsForm);
    ~DetailFormBase() override;

    virtual void onDeckModeChange(EDeckMode oldMode, EDeckMode newMode) {}
    virtual void onDeckFocusChange(int oldDeck, int newDeck) {}
    void onDeckEntryChanged(IAppBase* app, int deck, SmartPtr<ContentEntry>& entry) override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    void onControlValueChanged(Control* control, int channel) override;
    virtual String getPanelName() { return String(L"Undefined"); }
    virtual void reloadForm();
    virtual void update(bool) {}
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;

    void setDeckMode(EDeckMode mode);
    void setDeck(int deck);
    void updateDeckSelector();
    void initButton(uint32_t controlId);
    void applyModeToButton(const Mode& mode, uint32_t controlId, bool);

    void addCallbackSink(DetailFormBaseSink* sink) { m_sinks.add(sink); }
    void removeCallbackSink(DetailFormBaseSink* sink) { m_sinks.remove(sink); }

    EDeckMode getDeckMode() const { return m_deckMode; }
    int getDeck() const { return m_deck; }
    void setPanelMenuEnabled(bool on) { m_panelMenuEnabled = on; }
    QV::KGL::PopupMenu& getPanelMenu() { return m_panelMenu; }

protected:
    using Access = mapping::ControlAccessorBase::eAccessType;

    // Sets a different value on the channel and marks it changed for every consumer.
    static void writeControl(Control* control, unsigned channel, int value);
    // The mouse button and action behind a value-changed report; false for any other cause.
    static bool mouseCause(const QV::KGL::ControlEventData* data, uint32_t& button, uint32_t& action);
    // Binds a switch to an application control: the left and right buttons' access (eAccessNone
    // for none) and, with lamp, the control's value shown on it. Missing either side binds nothing.
    void bindSwitch(mapping::ControlAccessorManagerGUI& accessors, unsigned controlId, uint32_t toolkitId,
                    int channel, Access left, Access right, bool lamp);
    // An icon strip's frame on a switch that shows its on look while on.
    void setIcon(uint32_t toolkitId, int picture, int frame);
    void setLabelText(uint32_t toolkitId, const std::string& text);
    void setLit(uint32_t toolkitId, bool lit);
    void listenTo(std::initializer_list<uint32_t> toolkitIds);
    // The value on the panel's deck, or 0 when it has none.
    int deckValue(unsigned controlId) const;
    // Sets the control on the panel's deck; a trigger is fired with 1.
    void writeDeck(unsigned controlId, int value);
    Control* getAppControl(unsigned id) const;
    int focusedDeck() const;

    IAppBase* m_app;
    DetailsForm* m_detailsForm;
    ControlManager* m_controlManager;
    mapping::ControlAccessorManagerGUI m_guiAccessors;
    QV::KGL::PopupMenu m_panelMenu;
    bool m_panelMenuEnabled = true;
    int m_deck = -1;
    engine::deck::AudioDeckBase* m_deckObject = nullptr;
    EDeckMode m_deckMode = -1;

private:
    void chooseDeckMode(EDeckMode mode);
    bool m_bAppSink = false;
    SinkSet<DetailFormBaseSink> m_sinks;
};

} // namespace Base::GUI::Panels
