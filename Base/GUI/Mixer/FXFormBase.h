// One effect slot on screen: the selected effect's name with its menu, up to four knobs, four
// buttons and two monitors, bound to the engine's effect controls of one deck or of the master.
// Whenever the effect selection changes the panel relabels, shows and hides its knobs and buttons
// from the effect catalogue. Kind: 0 deck panel and 2 master panel of the main window, 1 and 3
// the same in the details area (over a base form that also answers its own menu events).
// User-interface thread only; the panel leaves every application control it subscribed to when it
// goes, so a sink pass never reaches a destroyed panel.
#pragma once

#include "Base/GUI/Deck/DisqoraSlider.h"
#include "Base/GUI/Mixer/FormBinding.h"
#include "app/api/IAppBase.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "engine/deck/MixerDeck.h"
#include "engine/fx/FX_CONTROLDATA.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Menus/PopupMenu_KGL.h"
#include "mapping/ControlAccessorBase.h"
#include "mapping/ControlAccessorGUI.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace Base::GUI::Mixer
{

// Binds one effect slot's toolkit controls to application controls through id tables indexed by
// Kind, and redraws them from catalogue records. Setup runs createForm, reloadFXForm, setDeck; the
// last one drops and rebuilds the bindings, so it also serves a later change of deck. A menu
// choice only writes the selector control; the sink callback then brings the new value into
// updateFXSelect, so a change made elsewhere takes the same path. m_listened holds the
// subscriptions that setDeck and the destructor must give up. BaseForm has to supply the form, the
// event listener and the control sink.
template <class BaseForm, unsigned Kind, class AccessorManager> class FXFormBase : public BaseForm
{
    static_assert(Kind < engine::fx::FX_CONTROLDATA::kPanelKinds, "effect panels come in four kinds");

public:
    using Data = engine::fx::FX_CONTROLDATA;
    static constexpr uint32_t kMenuID = 5555;
    static constexpr uint32_t kEventValueChanged = 100001;

    template <class... Args> explicit FXFormBase(Args&&... args) : BaseForm(std::forward<Args>(args)...) {}
    ~FXFormBase() override { leaveControls(); }

    // Creates the form from its resource and binds it; false when the resource cannot be built.
    bool createForm(uint32_t resourceID, IAppBase* app, int deck, int sliderSection)
    {
        if (!this->create(resourceID))
            return false;
        reloadFXForm(app, deck, sliderSection);
        return true;
    }

    // The manager and the slider section must be stored before setDeck, which looks up controls
    // through the one and passes the other to initKnobs. Without an application each lookup yields
    // null and the binding steps skip themselves.
    void reloadFXForm(IAppBase* app, int deck, int sliderSection)
    {
        m_pControlManager = app != nullptr ? app->getControlManager() : nullptr;
        m_iSliderSection = sliderSection;
        setDeck(deck);
        if (QV::KGL::Control* selector = this->getControl(uint32_t(Data::s_SelectorControlID[Kind])))
            selector->addEventListener(this);
        m_fxMenu.reloadDefaults();
        m_fxMenu.addEventListener(this);
    }

    // Binds every element to another deck (-1: the focused deck).
    void setDeck(int deck)
    {
        // Old accessors and subscriptions go before m_iDeck changes, and the new ones are then
        // made for the new channel. Skipping this would leave the panel's elements tied to the
        // previous deck as well.
        m_accessors.reset(true);
        leaveControls();
        m_iDeck = deck;
        initKnobs(m_iSliderSection);
        initButtons();
        if constexpr (Kind == 1 || Kind == 3)
            initMonitors();
        // The selector and the third button (index 2) are listened to because both decide which
        // records the panel shows.
        listen(logicControl(Data::eSelector, 0));
        listen(logicControl(Data::eFirstButton, 2));
    }
    int getDeck() const { return m_iDeck == -1 ? Control::s_iFocusedDeck.load() : m_iDeck; }
    // For a panel on the focused deck this hands on the focus channel itself, so bindings are made
    // for the focus, while getDeck resolves it to the deck focused at the moment of the call. Use
    // getDeck for reading or writing values and this one for binding.
    int getDeckForControl() const { return m_iDeck == -1 ? Control::kFocusedChannel : m_iDeck; }
    static unsigned getLogicIDThirdButton() { return unsigned(Data::s_LogicControlBaseIDs[Data::eFirstButton][Kind] + 2); }
    void setFXSelectPrefix(const String& prefix) { m_strPrefix = prefix; }

    void updateAll() { updateFXSelect(valueAt(logicControl(Data::eSelector, 0))); }

    void updateFXSelect(int effect)
    {
        updateLabel(effect);
        updateKnobs(effect);
        updateButtons(effect);
        updateMonitors(effect);
        this->invalidate(0);
    }

    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override
    {
        if (eventID == kEventValueChanged)
        {
            if (controlID == uint32_t(Data::s_SelectorControlID[Kind]))
            {
                doPopupFXSelect();
                return true;
            }
            if (controlID == kMenuID)
            {
                const auto* chosen = static_cast<QV::KGL::PopupMenuEventData*>(data);
                // An index outside 0 to kEffectCount - 1, or no data, leaves entry null: the event
                // still counts as handled but nothing is written. The entry's userData is the
                // effect number popupMenuBelow gave it.
                const QV::KGL::PopupMenu::Entry* entry =
                    chosen != nullptr && chosen->index >= 0 && chosen->index < Data::kEffectCount
                        ? m_fxMenu.getEntry(chosen->index)
                        : nullptr;
                Control* select = logicControl(Data::eSelector, 0);
                const int deck = getDeck();
                if (entry != nullptr && select != nullptr && deck >= 0 && unsigned(deck) < select->getChannels())
                    select->setValue(unsigned(deck), entry->userData);
                return true;
            }
        }
        // The details kinds pass on what was not consumed above; a value change under kMenuID or
        // the selector's id has already returned and does not reach the base form.
        if constexpr (Kind == 1 || Kind == 3)
            return BaseForm::onControlEvent(controlID, eventID, data);
        return false;
    }

    void onControlValueChanged(Control* control, int channel) override
    {
        if constexpr (Kind == 1 || Kind == 3)
            BaseForm::onControlValueChanged(control, channel);
        if (control == nullptr)
            return;
        const unsigned id = control->getID();
        if (control == logicControl(Data::eSelector, 0))
            updateFXSelect(valueAt(control));
        else if (id == getLogicIDThirdButton())
        {
            // The third button matters only to effect 0, where updateKnobs swaps the third knob's
            // record by its state, so for other effects nothing is redrawn.
            if (valueAt(logicControl(Data::eSelector, 0)) == 0)
                updateFXSelect(0);
        }
        else if (control == logicControl(Data::eFirstKnob, 0))
            showKnob1(control);
    }

    QV::KGL::PopupMenu& getFXMenu() { return m_fxMenu; }
    const String& getFXSelectPrefix() const { return m_strPrefix; }

protected:
    void updateLabel(int effect)
    {
        if (auto* label = dynamic_cast<QV::KGL::LabelControl*>(this->getControl(uint32_t(Data::s_LabelControlID[Kind]))))
        {
            String name;
            // A missing selection (-1) becomes kEffectCount, one past the last effect, rather than
            // a huge unsigned number.
            Data::getFXSelectString(effect < 0 ? unsigned(Data::kEffectCount) : unsigned(effect), name);
            label->setText(std::string(static_cast<const char*>(m_strPrefix)) + static_cast<const char*>(name));
        }
    }

    void updateKnobs(int effect)
    {
        const bool known = effect >= 0 && effect < Data::kEffectCount;
        for (int n = 0; n < 4; ++n)
        {
            if (Data::s_KnobControlID[n][Kind] == 0)
                continue;
            // The record starts as the disabled one and is replaced when the effect is known; the
            // two exceptions below must come last, as they override that choice.
            const Data::tKnobInfo* info = &Data::s_KnobInfo_Disabled;
            if (known)
                info = &Data::s_KnobInfoFX[effect][n];
            // The main window's panels keep their first knob for effect 0 alone: with effect 3,
            // knob 0 takes the disabled record while knobs 1 to 3 keep theirs.
            if ((Kind == 0 || Kind == 2) && n == 0 && effect != 0)
                info = &Data::s_KnobInfo_Disabled;
            // With effect 0 and the third button at 1, the third knob takes a separate record.
            // Without the button's control valueAt gives -1, so the usual record stays.
            if (effect == 0 && n == 2 && valueAt(logicControl(Data::eFirstButton, 2)) == 1)
                info = &Data::s_KnobInfo_P3_FILTER_8POL_Width;
            auto* knob = knobControl(n);
            // updateKnob must stand first in the condition, as it does the relabelling; a default
            // is set only for a knob on offer. The defaults lie flat, four per effect: effect 3,
            // knob 2 reads entry 3 * 4 + 2 = 14, and known keeps a negative effect out of that
            // index.
            if (updateKnob(knob, logicControl(Data::eFirstKnob, n), *info) && known)
                knob->setDefaultValue(float(engine::deck::MixerDeck::s_FXPotiPreferences[effect * 4 + n]));
        }
    }

    void updateButtons(int effect)
    {
        const bool known = effect >= 0 && effect < Data::kEffectCount;
        for (int n = 0; n < 4; ++n)
        {
            if (Data::s_ButtonControlID[n][Kind] == 0)
                continue;
            const Data::tButtonInfo* info = known ? &Data::s_ButtonInfoFX[effect][n] : &Data::s_ButtonInfo_Disabled;
            if (Kind == 2 && n == 1 && effect == 0)
                info = &Data::s_ButtonInfo_Disabled;
            updateButton(buttonControl(n), *info);
        }
    }

    void updateMonitors(int) {}

    // True when the record offers the knob.
    bool updateKnob(QV::KGL::SliderControl* knob, Control* control, const Data::tKnobInfo& info)
    {
        if (knob == nullptr)
            return false;
        if (info.label == nullptr)
        {
            knob->setEnable(false);
            knob->setVisible(false);
            return false;
        }
        knob->setLabelText(info.label);
        knob->enableDefaultAsCenter(info.defaultAsCentre != 0);
        knob->setSteps(uint32_t(info.steps));
        knob->setVisible(true);
        knob->setEnable(true);
        // The display range goes to the application control itself, not to this panel's knob, so
        // panels that share the control share the range.
        if (control != nullptr)
            control->initDisplayValue(info.minDisplay, info.maxDisplay, info.displayStep, String(info.format));
        return true;
    }

    void updateButton(QV::KGL::SwitchControl* button, const Data::tButtonInfo& info)
    {
        if (button == nullptr)
            return;
        if (info.label != nullptr)
        {
            button->setText(info.label);
            button->setVisible(true);
            button->setEnable(true);
        }
        else
        {
            button->setEnable(false);
            button->setVisible(false);
        }
    }

    void initKnobs(int sliderSection)
    {
        for (int n = 0; n < 4; ++n)
        {
            QV::KGL::SliderControl* knob = knobControl(n);
            Control* control = logicControl(Data::eFirstKnob, n);
            if (knob == nullptr || control == nullptr)
                continue;
            // The main window's panels take their style's look; the details panels keep their
            // forms' own.
            if constexpr (Kind == 0 || Kind == 2)
                DisqoraSlider::init(knob, DisqoraSlider::ESection(sliderSection));
            m_accessors.createAccessor(control, mapping::ControlAccessorBase::eAccessDirect, getDeckForControl(), knob,
                                       mapping::ControlAccessorGUI::eGUISlider);
            // Knob 0 gets no GUI handler: the panel subscribes to its control instead, and
            // showKnob1 sets position and text, since for some effects the text is a mode name.
            // Adding a handler too would give the knob two writers.
            if (n == 0)
                listen(control);
            else
                m_accessors.addGUIHandler(control, getDeckForControl(), knob);
        }
    }

    void initButtons()
    {
        for (int n = 0; n < 4; ++n)
        {
            QV::KGL::SwitchControl* button = buttonControl(n);
            Control* control = logicControl(Data::eFirstButton, n);
            if (button == nullptr || control == nullptr)
                continue;
            // Button 1 acts only while held, even on the left mouse button; the other three toggle
            // on the left. All four hold on the right.
            const auto left = n == 1 ? mapping::ControlAccessorBase::eAccessHold : mapping::ControlAccessorBase::eAccessToggle;
            m_accessors.createAccessor(control, left, getDeckForControl(), button, mapping::ControlAccessorGUI::eGUISwitchLeft);
            m_accessors.createAccessor(control, mapping::ControlAccessorBase::eAccessHold, getDeckForControl(), button,
                                       mapping::ControlAccessorGUI::eGUISwitchRight);
            m_accessors.addGUIHandler(control, getDeckForControl(), button);
        }
    }

    void initMonitors()
    {
        for (int n = 0; n < 2; ++n)
            if (QV::KGL::Control* monitor = this->getControl(uint32_t(Data::s_MonitorControlID[n][Kind])))
                if (Control* control = logicControl(Data::eFirstMonitor, n))
                    m_accessors.addGUIHandler(control, getDeckForControl(), monitor);
    }

    void doPopupFXSelect()
    {
        popupMenuBelow(m_fxMenu, *this, uint32_t(Data::s_SelectorControlID[Kind]), Data::s_FXNames, Data::kEffectCount);
    }

    // Knob 1 picks a mode for two effects: it shows the mode's name instead of its value.
    void showKnob1(Control* control)
    {
        QV::KGL::SliderControl* knob = knobControl(0);
        const int deck = getDeck();
        if (knob == nullptr || deck < 0 || unsigned(deck) >= control->getChannels())
            return;
        // The value becomes a fraction of the control's range, then a step of the knob: in a range
        // of 0 to 200, value 50 gives 0.25, and 40 steps give index 10. A span of zero gives 0
        // instead of a division by zero.
        const int span = control->getMaximum() - control->getMinimum();
        const float f = span != 0 ? float(control->getValue(unsigned(deck)) - control->getMinimum()) / float(span) : 0.0f;
        knob->setIndex(uint32_t(std::max(0.0f, f * float(knob->getSteps()))));
        const int effect = valueAt(logicControl(Data::eSelector, 0));
        if (const char* mode = effect >= 0 ? Data::getSteppedKnobText(unsigned(effect), f) : nullptr)
            knob->setValueText(mode);
        else
        {
            String text;
            control->getValueString(unsigned(deck), text);
            knob->setValueText(static_cast<const char*>(text));
        }
    }

    // The row picks the sort of element and Kind the panel; index is added to the base id, so a
    // base of 500 with index 2 would give control 502. The deck plays no part in the id: it is
    // chosen by channel.
    Control* logicControl(int row, int index) const
    {
        const int base = Data::s_LogicControlBaseIDs[row][Kind];
        return m_pControlManager != nullptr ? m_pControlManager->getControlByID(unsigned(base + index)) : nullptr;
    }
    QV::KGL::SliderControl* knobControl(int n) const
    {
        const int id = Data::s_KnobControlID[n][Kind];
        return id != 0 ? dynamic_cast<QV::KGL::SliderControl*>(this->getControl(uint32_t(id))) : nullptr;
    }
    QV::KGL::SwitchControl* buttonControl(int n) const
    {
        const int id = Data::s_ButtonControlID[n][Kind];
        return id != 0 ? dynamic_cast<QV::KGL::SwitchControl*>(this->getControl(uint32_t(id))) : nullptr;
    }
    // The control's value for the panel's deck; -1 without the control.
    int valueAt(const Control* control) const
    {
        // The sign is tested before the cast, as a negative deck would turn into a large unsigned
        // number. The update methods treat the result -1 as no known effect.
        const int deck = getDeck();
        if (control == nullptr || deck < 0 || unsigned(deck) >= control->getChannels())
            return -1;
        return control->getValue(unsigned(deck));
    }

    ControlManager* m_pControlManager = nullptr;
    AccessorManager m_accessors;
    int m_iDeck = 0;
    QV::KGL::PopupMenu m_fxMenu;
    String m_strPrefix;
    int m_iSliderSection = 0;

private:
    void listen(Control* control)
    {
        if (control == nullptr)
            return;
        control->addCallbackSink(this, 2, getDeckForControl());
        // A control subscribed to again is not listed twice, so leaveControls removes the sink
        // once per control.
        if (std::find(m_listened.begin(), m_listened.end(), control) == m_listened.end())
            m_listened.push_back(control);
    }
    void leaveControls()
    {
        // Leaving goes by the remembered pointers, not by id, because reloadFXForm has already
        // replaced m_pControlManager when setDeck gets here. The remembered controls must
        // therefore still exist at this point.
        for (Control* control : m_listened)
            control->removeCallbackSink(this);
        m_listened.clear();
    }

    std::vector<Control*> m_listened;
};

} // namespace Base::GUI::Mixer
