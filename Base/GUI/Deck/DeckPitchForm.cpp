/*
 * Runs a deck's pitch form by binding the slider to the tempo control and showing the tempo change
 * and the deck focus. createAndInit registers the form with the application and, in the big style,
 * with the focus control; the destructor undoes both. The percent text is refreshed by calls to
 * update, while the focus lamp follows callbacks and depends on a flag that onSettingsChanged
 * keeps.
 */
#include "Base/GUI/Deck/DeckPitchForm.h"

#include "Base/GUI/Deck/DeckText.h"
#include "Base/GUI/Deck/DisplayPhaseTempoBarForm.h"
#include "Base/GUI/Deck/DisqoraSlider.h"
#include "app/api/IAppBase.h"
#include "controls/Settings.h"
#include "engine/api/EngineControlIds.h"
#include "engine/deck/AudioDeckBase.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"

namespace Base::GUI::Deck
{

DeckPitchForm::~DeckPitchForm()
{
    // Only a form that subscribed removes itself from the focus control; createAndInit sets the
    // flag in the big style alone.
    if (m_bFocusSubscribed)
        if (Control* focus = m_controls.get(engine::DeckFocusSelect))
            focus->removeCallbackSink(this);
    if (m_pIApp != nullptr)
        m_pIApp->removeCallbackSink(this);
}

bool DeckPitchForm::createAndInit(uint32_t formResourceID, IAppBase* app, eDisplayMode mode, unsigned deck)
{
    m_pIApp = app;
    setIAppBase(app);
    // Registration comes before create, so a form whose creation failed is still registered until
    // its destructor runs.
    if (app != nullptr)
        app->addCallbackSink(this);
    // The control manager must be set before the tempo and focus controls are looked up below.
    m_controls.setManager(app != nullptr ? app->getControlManager() : nullptr);
    m_eDisplayMode = mode;
    m_iDeck = deck;
    if (!create(formResourceID))
        return false;
    if (auto* slider = dynamic_cast<QV::KGL::SliderControl*>(getControl(kSlider)))
    {
        DisqoraSlider::init(slider, mode == eDisplayModeBig ? DisqoraSlider::eDeckTempoFader
                                                            : DisqoraSlider::eDeckTempoFaderSmall);
        Control* tempo = m_controls.get(engine::DeckTempo);
        bindTempoSlider(m_GUIAccessors, tempo, deck, slider);
        m_GUIAccessors.addGUIHandler(tempo, int(deck), slider);
        slider->m_bInverted = true;
    }
    // The lamp follows the settings the application holds now, and their changes after.
    if (app != nullptr && app->getSettings() != nullptr)
        onSettingsChanged(app, *app->getSettings(), *app->getSettings());
    if (mode == eDisplayModeBig)
        if (Control* focus = m_controls.get(engine::DeckFocusSelect))
        {
            focus->addCallbackSink(this, 2, Control::kAllChannels);
            m_bFocusSubscribed = true;
        }
    return true;
}

void DeckPitchForm::update(bool force)
{
    if (m_eDisplayMode != eDisplayModeBig)
        return;
    engine::deck::AudioDeckBase* deck = m_pIApp != nullptr ? m_pIApp->getDeck(m_iDeck) : nullptr;
    // A tempo factor of 1.05 shows as 5 percent; without a deck the text shows 0.
    const float percent = deck != nullptr ? deck->getCurrentTempo() * 100.0f - 100.0f : 0.0f;
    // The last value starts at 0, so without m_bShownOnce a deck at its normal tempo would never
    // get its first text.
    if (percent == m_fLastTempoPercent && !force && m_bShownOnce)
        return;
    m_fLastTempoPercent = percent;
    m_bShownOnce = true;
    if (auto* label = dynamic_cast<QV::KGL::LabelControl*>(getControl(kPercent)))
        label->setText(text::pitchPercent(percent));
}

void DeckPitchForm::onControlValueChanged(Control* control, int)
{
    if (control == nullptr || control->getID() != engine::DeckFocusSelect)
        return;
    if (auto* indicator = dynamic_cast<QV::KGL::SwitchControl*>(getControl(kFocus)))
        indicator->setIndex(m_bDeckFocus && control->getValue(0) == int(m_iDeck) ? m_iDeck + 1 : 0);
}

void DeckPitchForm::onSettingsChanged(IAppBase*, const Settings&, const Settings& newSettings)
{
    Value value;
    // When the entry is missing, the flag keeps its previous value.
    if (newSettings.getEntry(String(L"View.DeckFocus"), value))
        m_bDeckFocus = value.getBool();
}

} // namespace Base::GUI::Deck
