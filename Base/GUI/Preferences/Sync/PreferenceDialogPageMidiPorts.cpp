/*
 * Lets the user pick MIDI ports and clock settings, with the settings keys as the only lasting
 * state. Both pages ask the application for port names once, when they are created, and afterwards
 * redraw from the keys whenever their controls are updated. The input page keeps a working list of
 * active names and writes it back whole on each double click. The clock page writes single keys
 * and refreshes the knob and field that share one of them.
 */
#include "Base/GUI/Preferences/Sync/PreferenceDialogPageMidiPorts.h"

#include "app/api/IAppBase.h"
#include "kgl/src/Controls/SelectorControl_KGL.h"
#include "kgl/src/Lists/ListControl_KGL.h"
#include "kgl/src/Menus/ButtonMenu_KGL.h"
#include "uia/src/WindowEventData.h"

#include <algorithm>
#include <cmath>

namespace Base::GUI::Preferences
{

namespace
{

constexpr const char* kPortKey = "Sync.MIDI.Interface";
constexpr const char* kOffsetKey = "Sync.MIDI.ClocktimeOffset";

// Returns the names in the order the application lists them; a null application or a null iterator
// gives an empty list.
std::vector<String> portNames(IAppBase* app, bool output)
{
    std::vector<String> names;
    if (app == nullptr)
        return names;
    SmartPtr<Iterator<IAppBase::MidiDevice>> ports = app->enumMidiDevices(output);
    IAppBase::MidiDevice port;
    while (ports && ports->next(port))
        names.push_back(port.m_strName);
    return names;
}

} // namespace

bool PreferenceDialogPageInputInterfaces::create(uint32_t resourceID)
{
    if (!PreferenceDialogPage::create(resourceID))
        return false;
    listenTo({kList});
    // Read only here, so a port plugged in later does not appear until the page is created again.
    m_ports = portNames(m_pApp, false);
    return true;
}

void PreferenceDialogPageInputInterfaces::onUpdateControls()
{
    m_active.clear();
    readKey(kKey).getStringArray(m_active);
    updateMidiInterface();
}

// Adds one row per entry of m_ports in the same order, so a row number is also an index into
// m_ports; onControlEvent depends on this. Active names without a present port get no row but stay
// in m_active.
void PreferenceDialogPageInputInterfaces::updateMidiInterface()
{
    auto* list = control<QV::KGL::ListControl>(kList);
    if (list == nullptr)
        return;
    list->clear();
    list->m_columnTitles[0] = "Active";
    list->m_columnWidths[0] = 40;
    list->m_columnTitles[1] = "Port";
    list->m_columnWidths[1] = 204;
    for (const String& port : m_ports)
    {
        const int row = list->addEntry();
        list->setString(row, 1, static_cast<const char*>(port));
        const bool active = std::find(m_active.begin(), m_active.end(), port) != m_active.end();
        list->setHighlighted(row, active);
        list->setString(row, 0, active ? "   X" : "");
    }
}

// Works by name: with A active, toggling B stores A and B, and toggling A then leaves B. Two ports
// of the same name switch together. Stored names of absent ports are written back too, so they
// survive a toggle.
void PreferenceDialogPageInputInterfaces::toggleMidiInterface(const String& name)
{
    auto at = std::find(m_active.begin(), m_active.end(), name);
    if (at != m_active.end())
        m_active.erase(at);
    else
        m_active.push_back(name);
    ::Value list(std::vector<String>{});
    list.setStringArray(m_active);
    writeKey(kKey, list);
    updateMidiInterface();
}

bool PreferenceDialogPageInputInterfaces::onControlEvent(uint32_t controlID, uint32_t eventID,
                                                         QV::KGL::ControlEventData* data)
{
    if (controlID != kList || eventID != QV::KGL::kListEventMouse || data == nullptr)
        return false;
    auto* event = static_cast<QV::KGL::ListControl::ListEventData*>(data);
    const auto* mouse = static_cast<const QV::UIA::MouseButtonEventData*>(event->m_pEventData);
    // Only a double press on a port row counts. The negative check precedes the cast to size_t,
    // and with two ports row 2 is already out of range.
    if (mouse == nullptr || mouse->m_uAction != QV::UIA::kMouseDoublePress || event->m_bHeader || event->m_iRow < 0 ||
        size_t(event->m_iRow) >= m_ports.size())
        return false;
    toggleMidiInterface(m_ports[size_t(event->m_iRow)]);
    return false;
}

bool PreferenceDialogPageSyncMIDI::create(uint32_t resourceID)
{
    if (!PreferenceDialogPage::create(resourceID))
        return false;
    listenTo({eOffsetField, eOffsetKnob, ePortMenu, eSendClock});
    if (auto* menu = control<QV::KGL::ButtonMenuControl>(ePortMenu))
    {
        initButtonMenu(*menu);
        menu->m_menu.clear();
        // The -1 marks the entry for no port, while real ports carry 0; onControlEvent tells them
        // apart by the sign, not by the text.
        menu->m_menu.addEntry(kNone, nullptr, -1);
        for (const String& port : portNames(m_pApp, true))
            menu->m_menu.addEntry(static_cast<const char*>(port), nullptr, 0);
    }
    return true;
}

void PreferenceDialogPageSyncMIDI::onUpdateControls()
{
    updateBool("Sync.MIDI.SendClock", eSendClock);
    updateInt(kOffsetKey, eOffsetField);
    const ::Value port = readKey(kPortKey);
    // The text comes from the stored key, not from the menu, so a chosen port that is absent is
    // still shown. An empty key shows as kNone.
    if (auto* menu = control<QV::KGL::ButtonMenuControl>(ePortMenu))
        menu->setText(port.getString().isEmpty() ? kNone : static_cast<const char*>(port.getString()));
    if (auto* knob = control<QV::KGL::SelectorControl>(eOffsetKnob))
        knob->setValue(float(readKey(kOffsetKey).getInt()));
}

bool PreferenceDialogPageSyncMIDI::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData*)
{
    if (eventID != kEventValueChanged)
        return false;
    switch (controlID)
    {
    case eOffsetKnob:
        if (auto* knob = control<QV::KGL::SelectorControl>(eOffsetKnob))
            writeKey(kOffsetKey, ::Value(int(std::trunc(double(knob->getValue()) + 0.5))));
        // Knob and field show the same key, so a change in either one redraws both.
        onUpdateControls();
        return true;
    case eSendClock:
        receiveBool("Sync.MIDI.SendClock", eSendClock);
        return true;
    case ePortMenu:
        if (auto* menu = control<QV::KGL::ButtonMenuControl>(ePortMenu))
            if (const auto* entry = menu->m_menu.getEntry(int(menu->getIndex())))
                writeKey(kPortKey, ::Value(String(entry->userData < 0 ? "" : entry->text.c_str())));
        return true;
    case eOffsetField:
        receiveInt(kOffsetKey, eOffsetField);
        onUpdateControls();
        return true;
    default:
        return false;
    }
}

} // namespace Base::GUI::Preferences
