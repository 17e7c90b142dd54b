/*
 * Builds a deck's EQ form and keeps it in step with the EQ mode control. createAndInit creates the
 * form, adds both band pages to the page control and binds the knobs to the deck's channel. A menu
 * choice only writes the EQ mode control; the change then arrives in onControlValueChanged, which
 * picks the page and the label. m_iMode and m_iDeck must be set before the knobs are set up, since
 * setUpEQKnob reads them.
 */
#include "Base/GUI/Mixer/ChannelEQForm.h"

#include "Base/GUI/Deck/DisqoraSlider.h"
#include "Base/GUI/Mixer/FormBinding.h"
#include "Base/GUI/Mixer/MixerControlIds.h"
#include "app/api/IAppBase.h"
#include "controls/ControlManager.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/Controls/TabSubFormControl_KGL.h"

namespace Base::GUI::Mixer
{

namespace
{
// The position is the EQ mode's value, so the order matters: index 3 has to stay the model that
// kModelXone92 names.
const char* const kModelNames[] = {"Classic", "P600", "NUO4", "Xone:92"};
// Page resources by display style: big, then small.
constexpr uint32_t kThreeBandPage[2] = {13, 82};
constexpr uint32_t kFourBandPage[2] = {12, 83};
} // namespace

ChannelEQForm::~ChannelEQForm()
{
    // The pages are members and go before the form's controls: the page control must not keep
    // them.
    if (QV::KGL::TabSubFormControl* pages = tab())
    {
        pages->removeForm(&m_threeBand);
        pages->removeForm(&m_fourBand);
    }
}

QV::KGL::TabSubFormControl* ChannelEQForm::tab() const
{
    return controlOf<QV::KGL::TabSubFormControl>(*this, kTabControl);
}

QV::KGL::Form* ChannelEQForm::getActivePage() const
{
    QV::KGL::TabSubFormControl* pages = tab();
    return pages != nullptr ? pages->getEmbeddedForm() : nullptr;
}

void ChannelEQForm::getEQModeString(int model, std::string& text)
{
    text = model >= 0 && model < 4 ? kModelNames[model] : "---";
}

bool ChannelEQForm::createAndInit(uint32_t resourceID, IAppBase* app, int mode, int deck)
{
    setIAppBase(app);
    m_iMode = mode;
    m_iDeck = deck;
    if (!create(resourceID))
        return false;
    if (tab() == nullptr)
    {
        requireControl(*this, kTabControl, "page control (a tab sub-form)");
        return false;
    }
    // Only the big display needs these two buttons; the block at the end of this method uses them
    // without a null test.
    if (mode == eDisplayBig &&
        !(requireControl(*this, kModelButton, "model button") && requireControl(*this, kResetButton, "reset button")))
        return false;
    // Channel 0 rather than the deck, because all decks share the one EQ mode.
    subscribe(control(ids::kEQMode), 2, 0);

    // The big display takes index 0, resources 13 and 12; every other mode takes index 1,
    // resources 82 and 83.
    const size_t style = mode == eDisplayBig ? 0 : 1;
    for (auto [page, resource] : {std::pair{&m_threeBand, kThreeBandPage[style]}, std::pair{&m_fourBand, kFourBandPage[style]}})
    {
        page->setResourceManager(getResourceManager());
        if (!page->create(resource))
        {
            Log::log(Log::eError, String(L"Mixer: an EQ page form is missing; the EQ form is left out."));
            return false;
        }
        // Both pages start hidden; activateForm below selects the one to begin with.
        page->setVisible(false);
        tab()->addForm(page, false);
    }
    // A starting choice only: updateEQMode swaps the page when it is given a model other than 3.
    tab()->activateForm(&m_fourBand);

    // The balance knob is optional, so a form without it still succeeds.
    if (QV::KGL::Control* balance = getControl(kBalanceKnob))
    {
        if (auto* knob = dynamic_cast<QV::KGL::SliderControl*>(balance))
        {
            DisqoraSlider::init(knob, DisqoraSlider::eChannelEQKnobSmall);
            knob->setLabelText("Bal");
        }
        bindKnob(m_accessors, control(ids::kDeckBalance), deck, balance);
    }
    const bool big = mode == eDisplayBig;
    // Low and High are bound to the same engine controls on both pages, so their settings carry
    // over when the model changes. The two middle bands here and the single Mid on the three-band
    // page are separate controls.
    setUpEQKnob(m_fourBand, 202, "Low", ids::kEQLow);
    setUpEQKnob(m_fourBand, 204, big ? "MidLow" : "ML", ids::kEQMidLow);
    setUpEQKnob(m_fourBand, 203, big ? "MidHi" : "MH", ids::kEQMidHigh);
    setUpEQKnob(m_fourBand, 201, "High", ids::kEQHigh);
    setUpEQKnob(m_threeBand, 104, "Low", ids::kEQLow);
    bindToggleHold(m_accessors, control(ids::kEQLowKill), deck, m_threeBand.getControl(103));
    setUpEQKnob(m_threeBand, 102, "Mid", ids::kEQMid);
    setUpEQKnob(m_threeBand, 101, "High", ids::kEQHigh);

    if (big)
    {
        getControl(kModelButton)->addEventListener(this);
        m_modelMenu.reloadDefaults();
        m_modelMenu.addEventListener(this);
        getControl(kResetButton)->addEventListener(this);
    }
    return true;
}

// A missing knob or EQ control skips just this knob, and the form is still built.
void ChannelEQForm::setUpEQKnob(QV::KGL::Form& page, uint32_t id, const char* label, unsigned controlID)
{
    auto* knob = dynamic_cast<QV::KGL::SliderControl*>(page.getControl(id));
    Control* eq = control(controlID);
    if (knob == nullptr || eq == nullptr)
        return;
    DisqoraSlider::init(knob, m_iMode == eDisplayBig ? DisqoraSlider::eChannelEQKnob : DisqoraSlider::eChannelEQKnobSmall);
    // The knob at its rectangle's right edge leaves "High" room before it.
    if (m_iMode != eDisplayBig)
        placeSmallKnobRight(knob);
    knob->setLabelText(label);
    knob->enableDefaultAsCenter(true);
    // Every EQ form sets the same display, so the shared control always reads in percent.
    eq->initDisplayValue(-100.0f, 100.0f, 0.1f, String(L"%3.0f%%"));
    bindKnob(m_accessors, eq, m_iDeck, knob);
}

// The channel argument is ignored and channel 0 is read, as the mode has no other.
void ChannelEQForm::onControlValueChanged(Control* changed, int)
{
    if (changed != nullptr && changed->getID() == ids::kEQMode)
        updateEQMode(changed->getValue(0));
}

void ChannelEQForm::updateEQMode(int model)
{
    if (QV::KGL::TabSubFormControl* pages = tab())
    {
        // Only model 3 gets the four-band page. Values 0 to 2 and any out-of-range value get the
        // three-band page, the latter with "---" as its label.
        QV::KGL::Form* wanted = model == kModelXone92 ? &m_fourBand : &m_threeBand;
        // Several models share a page, so going from model 0 to 1 changes the label but activates
        // nothing.
        if (pages->getEmbeddedForm() != wanted)
            pages->activateForm(wanted);
    }
    if (auto* label = controlOf<QV::KGL::LabelControl>(*this, kModelLabel))
    {
        std::string name;
        getEQModeString(model, name);
        label->setText(name);
    }
}

void ChannelEQForm::doPopupEQSelect()
{
    popupMenuBelow(m_modelMenu, *this, kModelButton, kModelNames, 4);
}

bool ChannelEQForm::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    switch (controlID)
    {
    // The reset covers the bands of both pages, whichever is showing, and leaves the low kill and
    // the balance alone.
    case kResetButton:
        // A double click resets the deck's bands; a single click does nothing.
        if (const QV::UIA::MouseButtonEventData* mouse = mouseButtonOf(data);
            mouse != nullptr && mouse->m_uAction == QV::UIA::kMouseDoublePress)
            for (unsigned id : {ids::kEQLow, ids::kEQMidLow, ids::kEQMid, ids::kEQMidHigh, ids::kEQHigh})
                setControlValue(control(id), m_iDeck, 128);
        return true;
    case kMenuID:
        if (eventID == QV::KGL::kControlEventValueChanged && data != nullptr)
        {
            // A negative index yields no entry and writes nothing. The value written is the
            // entry's userData, not its index, and it goes to channel 0, so it applies to every
            // deck.
            const auto* chosen = static_cast<QV::KGL::PopupMenuEventData*>(data);
            if (const QV::KGL::PopupMenu::Entry* entry = chosen->index >= 0 ? m_modelMenu.getEntry(chosen->index) : nullptr)
                setControlValue(control(ids::kEQMode), 0, entry->userData);
        }
        return true;
    case kModelButton:
        if (eventID == QV::KGL::kControlEventValueChanged)
            doPopupEQSelect();
        return true;
    // The EQ and balance knobs are not handled here; they reach the engine through m_accessors.
    default:
        return false;
    }
}

} // namespace Base::GUI::Mixer
