/*
 * Connects host channels to device ports through two maps, one per direction, of which
 * m_iDirection selects the one shown. updateList() walks the host's buses to make one row per
 * channel, and fillListWithPortNames() then writes each row's port from the map. A press on a row
 * remembers it in m_iRow and opens the port menu; the menu's event changes the map at that row and
 * rebuilds the list. The host pointer and device id have to be set before setData(), which reads
 * both through the list fill.
 */
#include "Base/GUI/AudioSetup/ImpVSARoutingForm.h"

#include "Base/GUI/AudioSetup/ImpVSASetupFormBase.h"
#include "ab/src/IInstrument.h"
#include "ab/src/vsa/InterfaceVSA.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Lists/ListControl_KGL.h"
#include "uia/src/WindowEventData.h"

#include <algorithm>

namespace Base::GUI::AudioSetup
{

int ImpVSARoutingForm::iWidth = 0;

namespace
{
constexpr int c_iMarkerWidth = 18;
constexpr int c_iPortMenuHeight = 200;
constexpr const char* c_pNotConnected = "- not connected -";

// Rows (host channels) of a bus by its channel layout code, and their labels.
struct Layout
{
    int rows;
    std::vector<const char*> labels;
};

// Code 0 yields no rows, which the caller takes as the end of the buses. Code 1 yields one row but
// no label, so labels must not be indexed for it. For the other codes there is one label per row,
// and a code outside 0 to 8, negative ones included, is treated as eight channels.
Layout layoutOf(int code)
{
    switch (code)
    {
    case 0:
        return {0, {}};
    case 1:
        return {1, {}};
    case 2:
        return {2, {"L", "R"}};
    case 3:
        return {3, {"L", "R", "Cs"}};
    case 4:
        return {3, {"L", "R", "C"}};
    case 5:
        return {4, {"L", "R", "Ls", "Rs"}};
    case 6:
        return {5, {"L", "R", "C", "Ls", "Rs"}};
    case 7:
        return {6, {"L", "R", "C", "LFE", "Ls", "Rs"}};
    case 8:
        return {7, {"L", "R", "C", "LFE", "Ls", "Rs", "Cs"}};
    default:
        return {8, {"L", "R", "C", "LFE", "Ls", "Rs", "Lc", "Rc"}};
    }
}

// Whether a list event is a single press of the mouse (not the second click of a double click)
// on a cell right of the first column.
bool isPressOnPortCell(const QV::KGL::ControlEventData* data, int& row)
{
    const auto* event = dynamic_cast<const QV::KGL::ListControl::ListEventData*>(data);
    if (event == nullptr || event->m_uEventID != QV::UIA::kEventMouseButton || event->m_pEventData == nullptr)
        return false;
    const auto* mouse = static_cast<const QV::UIA::MouseButtonEventData*>(event->m_pEventData);
    if (mouse->m_uAction != QV::UIA::kMousePress || event->m_iColumn == 0 || event->m_iRow < 0)
        return false;
    // The row is written only on success; on the other paths the caller's value stays as it was.
    row = event->m_iRow;
    return true;
}
} // namespace

ImpVSARoutingForm::ImpVSARoutingForm()
{
    // -1 means not connected. Zero would connect each channel to the device's first port.
    std::fill(std::begin(m_aiInputChannelMap), std::end(m_aiInputChannelMap), -1);
    std::fill(std::begin(m_aiOutputChannelMap), std::end(m_aiOutputChannelMap), -1);
    styleSetupMenu(m_portMenu);
}

ImpVSARoutingForm::~ImpVSARoutingForm()
{
    // The menu is a member of this form, so an open one is closed before it is destroyed.
    if (m_portMenu.isOpen())
        m_portMenu.close(true);
}

int ImpVSARoutingForm::channelCount() const
{
    if (m_pHost == nullptr)
        return 0;
    // The limit is applied to the unsigned count before the cast. A host with 40 channels yields
    // 32, the size of the maps.
    const unsigned n = m_iDirection != 0 ? m_pHost->getNumInputChannels() : m_pHost->getNumOutputChannels();
    return static_cast<int>(std::min<unsigned>(n, c_iMaxChannels));
}

void ImpVSARoutingForm::getPortName(int port, std::string& name) const
{
    // The text is set first so that the early return for port -1 or a missing host already leaves
    // a usable name. The host's output flag is the reverse of m_iDirection, where 0 stands for
    // outputs.
    name = c_pNotConnected;
    if (port == -1 || m_pHost == nullptr)
        return;
    // The host writes into the same string, so a failed lookup sets the text again instead of
    // relying on what the call left there.
    if (!m_pHost->getPortName(m_lDeviceID, m_iDirection == 0, port, name))
        name = c_pNotConnected;
}

void ImpVSARoutingForm::createPortNames(std::vector<std::string>& names) const
{
    const int n = m_pHost != nullptr ? m_pHost->getNumPorts(m_lDeviceID, m_iDirection == 0) : 0;
    std::string name;
    // The text for "not connected" takes index 0, which puts port p at index p + 1. Port 0 is
    // therefore at index 1 and reads "1: " and its name; the menu and the list both count on this
    // shift.
    getPortName(-1, name);
    names.push_back(name);
    for (int p = 0; p < n; ++p)
    {
        getPortName(p, name);
        names.push_back(std::to_string(p + 1) + ": " + name);
    }
}

void ImpVSARoutingForm::updateList()
{
    auto* list = dynamic_cast<QV::KGL::ListControl*>(getControl(eList));
    if (list == nullptr)
        return;
    list->clear();
    if (iWidth <= 0)
    {
        const int width = list->getRect().width();
        // The two text columns share what is left after the borders, scroll bar, column gaps and
        // marker column. A list 400 wide with border 1, scroll bar 12 and spacing 4 gives (400 - 2
        // - 12 - 16 - 18) / 2 = 176.
        iWidth = (width - 2 * list->getBorder() - list->getScrollBarWidth() - 4 * list->m_iColumnSpacing -
                  c_iMarkerWidth) /
                 2;
    }
    list->m_columnWidths[0] = iWidth;
    list->m_columnWidths[1] = iWidth;
    list->m_columnWidths[2] = c_iMarkerWidth;
    list->m_columnTitles[0] = m_iDirection != 0 ? "Host input" : "Host output";
    list->m_columnTitles[1] = "Device port";
    list->m_columnTitles[2] = "";
    const int count = channelCount();
    QV::AB::IInstrument* client = m_pHost != nullptr ? m_pHost->getInstrument() : nullptr;
    int rows = 0;
    // Rows end at the channel count: a bus that reaches past it adds only the channels that exist,
    // so no row stands for a channel the maps do not hold.
    for (unsigned bus = 0; rows < count && client != nullptr; ++bus)
    {
        QV::AB::BusProperties properties;
        properties.m_iMaxNameLength = 64;
        const bool known = m_iDirection != 0 ? client->getInputBusProperties(bus, properties)
                                             : client->getOutputBusProperties(bus, properties);
        const Layout layout = layoutOf(properties.m_iArrangement);
        // A bus that reports no channels ends the walk, which would otherwise never end.
        if (!known || layout.rows == 0)
            break;
        // rows counts channels across all buses, so a bus can be cut short: with 3 channels and
        // two stereo buses, the second bus adds only its "L" row.
        for (int r = 0; r < layout.rows && rows < count; ++r, ++rows)
        {
            std::string text = properties.m_name;
            // A mono bus has no label to append, and indexing its empty label list would read out
            // of bounds.
            if (properties.m_iArrangement != 1)
                text += std::string(" ") + layout.labels[static_cast<size_t>(r)];
            const int row = list->addEntry();
            list->setString(row, 0, text.c_str());
            list->setString(row, 2, "...");
        }
    }
    // The rows must exist by now, because the port column is written only up to the list's number
    // of entries.
    fillListWithPortNames();
    list->invalidate(0);
}

void ImpVSARoutingForm::fillListWithPortNames()
{
    auto* list = dynamic_cast<QV::KGL::ListControl*>(getControl(eList));
    if (list == nullptr)
        return;
    std::vector<std::string> names;
    createPortNames(names);
    const int32_t* map = shownMap();
    for (int r = 0; r < channelCount() && r < list->getNumEntries(); ++r)
    {
        const int32_t entry = map[r];
        std::string text;
        // Map entry -1 finds index 0, "not connected", and port 3 finds index 4. An entry past the
        // device's ports falls outside the names and is looked up singly, which ends in "not
        // connected" if the host has no name for it.
        if (entry + 1 >= 0 && static_cast<size_t>(entry + 1) < names.size())
            text = names[static_cast<size_t>(entry + 1)];
        else
            getPortName(entry, text);
        list->setString(r, 1, (" " + text).c_str());
    }
}

void ImpVSARoutingForm::createPortNamesPopupMenu()
{
    std::vector<std::string> names;
    createPortNames(names);
    m_portMenu.setID(ePortMenu);
    m_portMenu.clear();
    // Each entry carries its port number, so the first one, "not connected", carries -1.
    for (size_t k = 0; k < names.size(); ++k)
        m_portMenu.addEntry(names[k].c_str(), "", static_cast<int>(k) - 1);
}

int ImpVSARoutingForm::getPopupMenuMinWidth() const
{
    const auto* list = dynamic_cast<const QV::KGL::ListControl*>(getControl(eList));
    return list != nullptr ? list->m_columnWidths[1] : 0;
}

void ImpVSARoutingForm::doChannelPopup(int row, int)
{
    // The row is kept for the menu's later event, which does not say which row it was opened for.
    m_iRow = row;
    if (m_pHost == nullptr || m_pHost->getNumPorts(m_lDeviceID, m_iDirection == 0) <= 0)
        return;
    auto* list = dynamic_cast<QV::KGL::ListControl*>(getControl(eList));
    if (list == nullptr)
        return;
    createPortNamesPopupMenu();
    m_portMenu.m_iMaxHeight = c_iPortMenuHeight;
    m_portMenu.m_iMinWidth = getPopupMenuMinWidth();
    const QV::GP::Rect cell = list->getCellPos(row, 1);
    // The menu opens at the left edge of the port column, just below the pressed cell, and is at
    // least as wide as that column.
    m_portMenu.popup(QV::GP::Point(list->getRect().left() + list->m_columnWidths[0], cell.bottom()), this,
                     true, true);
}

// Replaces both maps with a straight connection, channel i to port i, as far as both sides reach.
// With 2 output ports and 8 output channels the output map becomes 0, 1 and then -1 throughout. To
// keep the present maps, use setDeviceID() instead.
void ImpVSARoutingForm::setNewDeviceID(long device)
{
    m_lDeviceID = device;
    const int outPorts = m_pHost != nullptr ? m_pHost->getNumPorts(device, true) : 0;
    const int inPorts = m_pHost != nullptr ? m_pHost->getNumPorts(device, false) : 0;
    const int outChannels = m_pHost != nullptr ? static_cast<int>(m_pHost->getNumOutputChannels()) : 0;
    const int inChannels = m_pHost != nullptr ? static_cast<int>(m_pHost->getNumInputChannels()) : 0;
    for (int i = 0; i < c_iMaxChannels; ++i)
    {
        m_aiOutputChannelMap[i] = i < outPorts && i < outChannels ? i : -1;
        m_aiInputChannelMap[i] = i < inPorts && i < inChannels ? i : -1;
    }
    updateList();
}

void ImpVSARoutingForm::setData()
{
    if (QV::KGL::Control* list = getControl(eList))
        list->addEventListener(this);
    for (uint32_t id : {uint32_t(eOutputsSwitch), uint32_t(eInputsSwitch)})
        if (QV::KGL::Control* control = getControl(id))
            control->addEventListener(this);
    m_portMenu.addEventListener(this);
    // Without host inputs there is nothing to switch to: the inputs switch is hidden and the
    // outputs switch takes its corner, keeping its own size.
    if (m_pHost != nullptr && m_pHost->getNumInputChannels() == 0)
    {
        QV::GP::Rect inputs;
        QV::GP::Rect outputs;
        getControlPosition(eInputsSwitch, inputs);
        getControlPosition(eOutputsSwitch, outputs);
        setControlEnable(eInputsSwitch, false);
        setControlVisible(eInputsSwitch, false);
        setControlPosition(eOutputsSwitch,
                           QV::GP::Rect(inputs.left(), inputs.top(), inputs.left() + outputs.width(),
                                        inputs.top() + outputs.height()));
    }
    if (m_pHost != nullptr && m_pHost->getNumOutputChannels() == 0)
        setControlEnable(eOutputsSwitch, false);
    updateList();
    switchInput(eOutputsSwitch);
}

// Sets the two switches to opposite states and the direction to match. The list is not refilled
// here, so a caller that changes the direction must call updateList() afterwards.
void ImpVSARoutingForm::switchInput(uint32_t switchID)
{
    auto* outputs = dynamic_cast<QV::KGL::SwitchControl*>(getControl(eOutputsSwitch));
    auto* inputs = dynamic_cast<QV::KGL::SwitchControl*>(getControl(eInputsSwitch));
    const bool showOutputs = switchID == eOutputsSwitch;
    if (outputs != nullptr)
        outputs->setIndex(showOutputs ? 1 : 0);
    if (inputs != nullptr)
        inputs->setIndex(showOutputs ? 0 : 1);
    m_iDirection = showOutputs ? 0 : 1;
}

bool ImpVSARoutingForm::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    switch (controlID)
    {
    case eList:
    {
        int row = -1;
        if (eventID == QV::KGL::kListEventMouse && isPressOnPortCell(data, row))
            doChannelPopup(row, 0);
        // The list goes on with its own handling of the press.
        return false;
    }
    case eInputsSwitch:
    case eOutputsSwitch:
        if (eventID != QV::KGL::kControlEventValueChanged)
            return false;
        switchInput(controlID);
        updateList();
        invalidate(0);
        return true;
    case ePortMenu:
    {
        if (eventID != QV::KGL::kControlEventValueChanged)
            return false;
        const auto* chosen = dynamic_cast<const QV::KGL::PopupMenuEventData*>(data);
        const int e = chosen != nullptr ? chosen->index : -1;
        // m_iRow is checked again because the map is indexed with it, and it is -1 until a row has
        // been pressed.
        if (e != -1 && m_iRow >= 0 && m_iRow < channelCount())
        {
            // Here the menu position is used, not the number stored with the entry: position 0 is
            // "not connected" and gives -1, position 1 gives port 0.
            const int32_t port = e - 1;
            int32_t* map = shownMap();
            // One port feeds at most one host channel: the port moves to the chosen row.
            std::replace(map, map + c_iMaxChannels, port, -1);
            // Written after the replacement, which would otherwise wipe it out. With the map 0, 1,
            // -1 and port 0 chosen for row 2, the result is -1, 1, 0. Choosing "not connected"
            // replaces -1 by -1 and so clears just this row.
            map[m_iRow] = port;
            m_portMenu.m_iSelected = e;
        }
        updateList();
        return true;
    }
    default:
        return eventID == QV::KGL::kControlEventValueChanged;
    }
}

} // namespace Base::GUI::AudioSetup
