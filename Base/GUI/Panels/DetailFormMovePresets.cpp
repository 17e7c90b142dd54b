/*
 * Ties three distance controls to six jump buttons and one shared popup menu. A button event is
 * turned into a preset slot, and from there either a deck jump is written or the menu opens to
 * choose that slot's distance. The menu answers later with an event of its own, so the slot is
 * remembered in m_menuSlot. The labels are always read back from the controls, whoever changed
 * them.
 */
#include "Base/GUI/Panels/DetailFormMovePresets.h"

#include "Base/GUI/Panels/DetailsForm.h"
#include "controls/Control.h"
#include "uia/src/WindowEventData.h"

namespace Base::GUI::Panels
{

// No 1/16 or 1/8: the list goes from 1/32 straight to 1/4.
const DetailFormMovePresets::Mode DetailFormMovePresets::m_aModes[11] = {
    {"1/128", 2}, {"1/64", 4}, {"1/32", 8}, {"1/4", 64}, {"1/2", 128}, {"1", 256},
    {"2", 512},   {"4", 1024}, {"8", 2048}, {"16", 4096}, {"32", 8192},
};

namespace
{
constexpr int kPresets = 3;
} // namespace

DetailFormBase* DetailFormMovePresets::create(IAppBase* app, DetailsForm* area)
{
    return makePanel<DetailFormMovePresets>(app, area, kFormID);
}

// The match must be exact: 64 gives "1/4", while 16 or 32 is not in the list and gives "-".
std::string DetailFormMovePresets::modeLabel(int distance)
{
    for (const Mode& mode : m_aModes)
        if (mode.distance == distance)
            return mode.label;
    return "-";
}

void DetailFormMovePresets::getSelectedModeString(int preset, std::string& text) const
{
    const Control* control = getAppControl(kFirstMovePreset + unsigned(preset));
    // A missing control passes -1, which no entry has, so its label is "-".
    text = modeLabel(control != nullptr ? control->getValue(0) : -1);
}

void DetailFormMovePresets::reloadForm()
{
    DetailFormBase::reloadForm();
    listenTo({33, 30, 34, 31, 35, 32});
    m_menu.addEventListener(this);
    // Emptied first, so that reloading the form again does not list each distance twice.
    m_menu.clear();
    m_menu.setID(kMenuID);
    for (const Mode& mode : m_aModes)
        m_menu.addEntry(mode.label, "", mode.distance);
    updateButtons();
    // Listening to the controls themselves brings changes made outside this panel to
    // onControlValueChanged, which renews the labels.
    for (int preset = 0; preset < kPresets; ++preset)
        if (Control* control = getAppControl(kFirstMovePreset + unsigned(preset)))
            control->addCallbackSink(this, 2, 0);
}

void DetailFormMovePresets::updateButtons()
{
    for (int preset = 0; preset < kPresets; ++preset)
    {
        std::string text;
        getSelectedModeString(preset, text);
        setLabelText(kFirstForward + uint32_t(preset), text);
        setLabelText(kFirstBackward + uint32_t(preset), text);
    }
}

void DetailFormMovePresets::onControlValueChanged(Control* control, int channel)
{
    DetailFormBase::onControlValueChanged(control, channel);
    if (control != nullptr && control->getID() >= kFirstMovePreset && control->getID() < kFirstMovePreset + kPresets)
        updateButtons();
}

bool DetailFormMovePresets::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    if (eventID != QV::KGL::kControlEventValueChanged)
        return DetailFormBase::onControlEvent(controlID, eventID, data);
    if (controlID == kMenuID)
    {
        const auto* chosen = static_cast<QV::KGL::PopupMenuEventData*>(data);
        const QV::KGL::PopupMenu::Entry* entry = chosen != nullptr ? m_menu.getEntry(chosen->index) : nullptr;
        if (entry != nullptr)
        {
            // The entry's userData is the distance put there by reloadForm, so the menu's order
            // does not matter here.
            writeControl(getAppControl(kFirstMovePreset + unsigned(m_menuSlot)), 0, entry->userData);
            updateButtons();
        }
        return true;
    }
    const bool backward = controlID >= kFirstBackward && controlID < kFirstBackward + kPresets;
    const bool forward = controlID >= kFirstForward && controlID < kFirstForward + kPresets;
    if (!backward && !forward)
        return DetailFormBase::onControlEvent(controlID, eventID, data);
    // A left press is assumed unless mouseCause puts something else in these two.
    uint32_t button = QV::UIA::kMouseLeft, action = QV::UIA::kMousePress;
    mouseCause(data, button, action);
    // Button 31 is backward in slot 1: jumpForward becomes 2200 + 1 * 2 = 2202, and its backward
    // twin is 2203. The slot has to be stored before the menu opens, because the menu's event
    // carries only kMenuID.
    m_menuSlot = int(controlID - (backward ? kFirstBackward : kFirstForward));
    const unsigned jumpForward = kFirstJumpForward + unsigned(m_menuSlot) * 2;
    const bool release = action == QV::UIA::kMouseRelease;
    if (button == QV::UIA::kMouseRight)
    {
        // Right on backward jumps forward while held; right on forward chooses the distance.
        if (backward && !release)
            writeDeck(jumpForward, 1);
        if (forward && release)
        {
            const QV::GP::Rect& rect = getControl(controlID)->getRect();
            m_menu.popup(QV::GP::Point(rect.left(), rect.bottom()), this, true, true);
        }
        setLit(controlID, !release);
    }
    else if (!release)
        writeDeck(backward ? jumpForward + 1 : jumpForward, 1);
    return true;
}

} // namespace Base::GUI::Panels
