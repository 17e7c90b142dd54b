#include "Base/GUI/Panels/DetailFormBase.h"

#include "Base/GUI/Mixer/FormBinding.h"
#include "Base/GUI/Panels/DetailsForm.h"
#include "app/api/IAppBase.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/SwitchControlEx_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Menus/ButtonMenu_KGL.h"
#include "uia/src/WindowEventData.h"

namespace Base::GUI::Panels
{

namespace
{

enum EPanelMenu : int
{
    eMenuAddPanel = 0,
    eMenuMakeFirst = 1,
    eMenuMakeLast = 2,
    eMenuMoveLeft = 3,
    eMenuMoveRight = 4,
    eMenuClose = 5,
};

} // namespace

DetailFormBase::DetailFormBase(IAppBase* app, DetailsForm* detailsForm)
    : TooltipFormBase(app), m_app(app), m_detailsForm(detailsForm),
      m_controlManager(app != nullptr ? app->getControlManager() : nullptr)
{
    if (m_app != nullptr)
        m_app->addCallbackSink(this);
}

DetailFormBase::~DetailFormBase()
{
    m_guiAccessors.reset(true);
    if (m_controlManager != nullptr)
        m_controlManager->removeCallbackSinks(this);
    if (m_app != nullptr)
        m_app->removeCallbackSink(this);
}

Control* DetailFormBase::getAppControl(unsigned id) const
{
    return m_controlManager != nullptr ? m_controlManager->getControlByID(id) : nullptr;
}

int DetailFormBase::focusedDeck() const
{
    const Control* focus = getAppControl(kDeckFocusSelect);
    return focus != nullptr ? focus->getValue(0) : 0;
}

void DetailFormBase::writeControl(Control* control, unsigned channel, int value)
{
    if (control != nullptr && channel < control->getChannels() && control->getValue(channel) != value)
        control->setValue(channel, value);
}

bool DetailFormBase::mouseCause(const QV::KGL::ControlEventData* data, uint32_t& button, uint32_t& action)
{
    const QV::UIA::MouseButtonEventData* mouse = Mixer::mouseButtonOf(data);
    if (mouse == nullptr)
        return false;
    button = mouse->m_uButton;
    action = mouse->m_uAction;
    return true;
}

void DetailFormBase::bindSwitch(mapping::ControlAccessorManagerGUI& accessors, unsigned controlId, uint32_t toolkitId,
                                int channel, Access left, Access right, bool lamp)
{
    Control* control = getAppControl(controlId);
    QV::KGL::Control* toolkit = getControl(toolkitId);
    if (control == nullptr || toolkit == nullptr)
        return;
    if (left != Access::eAccessNone)
        accessors.createAccessor(control, left, channel, toolkit, mapping::ControlAccessorGUI::eGUISwitchLeft);
    if (right != Access::eAccessNone)
        accessors.createAccessor(control, right, channel, toolkit, mapping::ControlAccessorGUI::eGUISwitchRight);
    if (lamp)
        accessors.addGUIHandler(control, channel, toolkit);
}

void DetailFormBase::setIcon(uint32_t toolkitId, int picture, int frame)
{
    if (auto* button = dynamic_cast<QV::KGL::SwitchControlEx*>(getControl(toolkitId)))
    {
        button->setPictureID(picture);
        button->setIconIndex(frame);
        button->setToggleMode(QV::KGL::SwitchControlEx::eToggleWhileOn);
    }
}

void DetailFormBase::setLabelText(uint32_t toolkitId, const std::string& text)
{
    if (auto* label = dynamic_cast<QV::KGL::LabelControl*>(getControl(toolkitId)); label != nullptr && label->getText() != text)
        label->setText(text);
    else if (auto* button = dynamic_cast<QV::KGL::SwitchControl*>(getControl(toolkitId)); button != nullptr && button->getText() != text)
        button->setText(text);
}

void DetailFormBase::setLit(uint32_t toolkitId, bool lit)
{
    if (auto* button = dynamic_cast<QV::KGL::SwitchControl*>(getControl(toolkitId)))
        button->setIndex(lit ? 1 : 0);
}

void DetailFormBase::listenTo(std::initializer_list<uint32_t> toolkitIds)
{
    for (uint32_t id : toolkitIds)
        if (QV::KGL::Control* control = getControl(id))
            control->addEventListener(this);
}

int DetailFormBase::deckValue(unsigned controlId) const
{
    const Control* control = getAppControl(controlId);
    return control != nullptr && m_deck >= 0 && unsigned(m_deck) < control->getChannels() ? control->getValue(unsigned(m_deck)) : 0;
}

void DetailFormBase::writeDeck(unsigned controlId, int value)
{
    if (m_deck >= 0)
        writeControl(getAppControl(controlId), unsigned(m_deck), value);
}

void DetailFormBase::reloadForm()
{
    if (Control* focus = getAppControl(kDeckFocusSelect))
        focus->addCallbackSink(this, 1, 0);
    const EDeckMode oldMode = m_deckMode;
    m_deckMode = eDeckModeFocus;
    setDeck(focusedDeck());
    onDeckModeChange(oldMode, eDeckModeFocus);
    if (QV::KGL::Control* selector = getControl(kDeckSelector))
        selector->addEventListener(this);
    m_panelMenu.setID(kPanelMenuID);
    m_panelMenu.addEventListener(this);
    m_panelMenu.clear();
    m_panelMenu.addEntry("Close this panel", "", eMenuClose);
    m_panelMenu.addSeparator();
    m_panelMenu.addEntry("Make first", "", eMenuMakeFirst);
    m_panelMenu.addEntry("Make last", "", eMenuMakeLast);
    m_panelMenu.addEntry("Move left", "", eMenuMoveLeft);
    m_panelMenu.addEntry("Move right", "", eMenuMoveRight);
    m_panelMenu.addSeparator();
    if (m_detailsForm != nullptr)
        m_detailsForm->addFormsToPopupMenu(m_panelMenu);
}

void DetailFormBase::setDeckMode(EDeckMode mode)
{
    chooseDeckMode(mode);
}

void DetailFormBase::chooseDeckMode(EDeckMode mode)
{
    // Only modes 1 to 4 name a play deck; anything else (an edited settings file) follows the focus.
    if (mode < 0 || mode > 4)
        mode = eDeckModeFocus;
    const EDeckMode oldMode = m_deckMode;
    m_deckMode = mode;
    setDeck(mode != eDeckModeFocus ? mode - 1 : focusedDeck());
    onDeckModeChange(oldMode, mode);
}

void DetailFormBase::setDeck(int deck)
{
    const int oldDeck = m_deck;
    m_deck = deck;
    m_deckObject = m_app != nullptr && deck >= 0 && deck < 4 ? m_app->getDeck(unsigned(deck)) : nullptr;
    updateDeckSelector();
    onDeckFocusChange(oldDeck, deck);
}

void DetailFormBase::updateDeckSelector()
{
    if (auto* selector = dynamic_cast<QV::KGL::ButtonMenuControl*>(getControl(kDeckSelector)))
        selector->setIndex(uint32_t(std::max(m_deckMode, 0)));
    if (auto* label = dynamic_cast<QV::KGL::LabelControl*>(getControl(kDeckLabel)))
        label->setPictureIndex(uint32_t(std::max(m_deckMode != eDeckModeFocus ? m_deckMode - 1 : m_deck, 0)));
}

void DetailFormBase::initButton(uint32_t controlId)
{
    if (auto* button = dynamic_cast<QV::KGL::SwitchControlEx*>(getControl(controlId)))
    {
        button->setToggleMode(QV::KGL::SwitchControlEx::eToggleWhileOn);
        button->addEventListener(this);
    }
}

void DetailFormBase::applyModeToButton(const Mode& mode, uint32_t controlId, bool)
{
    if (auto* button = dynamic_cast<QV::KGL::SwitchControlEx*>(getControl(controlId)))
    {
        button->setIconIndex(mode.iconIndex);
        button->setText(mode.iconIndex < 0 ? mode.caption : "");
    }
}

void DetailFormBase::onDeckEntryChanged(IAppBase*, int deck, SmartPtr<ContentEntry>&)
{
    if (deck == m_deck)
        onDeckFocusChange(m_deck, m_deck);
}

void DetailFormBase::onControlValueChanged(Control* control, int)
{
    if (control != nullptr && control->getID() == kDeckFocusSelect && m_deckMode == eDeckModeFocus)
        setDeck(control->getValue(0));
}

bool DetailFormBase::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    if (eventID != QV::KGL::kControlEventValueChanged)
        return false;
    if (controlID == kDeckSelector)
    {
        if (auto* selector = dynamic_cast<QV::KGL::ButtonMenuControl*>(getControl(kDeckSelector)))
            chooseDeckMode(EDeckMode(selector->getIndex()));
        return true;
    }
    if (controlID != kPanelMenuID)
        return false;
    const auto* chosen = static_cast<QV::KGL::PopupMenuEventData*>(data);
    const QV::KGL::PopupMenu::Entry* entry =
        chosen != nullptr && chosen->index >= 0 ? m_panelMenu.getEntry(chosen->index) : nullptr;
    if (entry == nullptr)
        return true;
    switch (entry->userData)
    {
    case eMenuClose: m_sinks.notify([this](DetailFormBaseSink* sink) { sink->onDetailFormClose(this); }); break;
    case eMenuMakeFirst: m_sinks.notify([this](DetailFormBaseSink* sink) { sink->onDetailFormMakeFirst(this); }); break;
    case eMenuMakeLast: m_sinks.notify([this](DetailFormBaseSink* sink) { sink->onDetailFormMakeLast(this); }); break;
    case eMenuMoveLeft: m_sinks.notify([this](DetailFormBaseSink* sink) { sink->onDetailFormMove(this, true); }); break;
    case eMenuMoveRight: m_sinks.notify([this](DetailFormBaseSink* sink) { sink->onDetailFormMove(this, false); }); break;
    default:
        if (m_detailsForm != nullptr)
            m_detailsForm->addFormToPage(m_detailsForm->getCurrentPage(), String(entry->text.c_str()), this);
        break;
    }
    return true;
}

bool DetailFormBase::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    if (TooltipFormBase::onEvent(id, data))
        return true;
    if (id != QV::UIA::kEventMouseButton)
        return false;
    const auto* mouse = static_cast<const QV::UIA::MouseButtonEventData*>(data);
    if (mouse != nullptr && m_panelMenuEnabled && mouse->m_uButton == QV::UIA::kMouseRight &&
        mouse->m_uAction != QV::UIA::kMouseRelease)
        m_panelMenu.popup(QV::GP::Point(mouse->m_iX, mouse->m_iY), this, true, true);
    // A press on a panel never reaches the details area's add-panel menu.
    return true;
}

} // namespace Base::GUI::Panels
