/*
 * Shows a MIDI device's ports in two lists and lets a mouse press flip a port's flag. setData()
 * registers the form as the lists' listener and fills them; a press then arrives in
 * onControlEvent(), changes one flag and has both lists rebuilt from the arrays. The host is asked
 * for port counts and names but is not told of the new flags here.
 */
#include "Base/GUI/AudioSetup/ImpVSAMidiForm.h"

#include "ab/src/vsa/InterfaceVSA.h"
#include "kgl/src/Lists/ListControl_KGL.h"
#include "uia/src/WindowEventData.h"

#include <algorithm>
#include <string>

namespace Base::GUI::AudioSetup
{

int ImpVSAMidiForm::iWidth1 = 0;
int ImpVSAMidiForm::iWidth2 = 0;

namespace
{
constexpr int c_iStateWidth = 25;
} // namespace

ImpVSAMidiForm::ImpVSAMidiForm()
{
    std::fill(std::begin(m_aiMidiInPorts), std::end(m_aiMidiInPorts), 0);
    std::fill(std::begin(m_aiMidiOutPorts), std::end(m_aiMidiOutPorts), 0);
}

void ImpVSAMidiForm::setData()
{
    for (uint32_t id : {uint32_t(eOutputList), uint32_t(eInputList)})
        if (QV::KGL::Control* list = getControl(id))
            list->addEventListener(this);
    updateLists();
}

void ImpVSAMidiForm::updateList(uint32_t listID, int& width, const int32_t* flags, bool output)
{
    auto* list = dynamic_cast<QV::KGL::ListControl*>(getControl(listID));
    if (list == nullptr)
        return;
    list->clear();
    // A width above zero from an earlier fill is reused. Otherwise the name column gets what the
    // other parts leave: a list 300 wide with border 1, scroll bar 12 and spacing 4 gives 300 - 3
    // - 12 - 8 - 25 = 252.
    if (width <= 0)
        width = list->getRect().width() - 3 * list->getBorder() - list->getScrollBarWidth() -
                2 * list->m_iColumnSpacing - c_iStateWidth;
    list->m_columnWidths[0] = width;
    list->m_columnWidths[1] = c_iStateWidth;
    list->m_columnTitles[0] = output ? "Output port" : "Input port";
    list->m_columnTitles[1] = "";
    // Holding the count to 32 keeps flags[p] inside the array; without a host the list stays
    // empty.
    const int n =
        m_pHost != nullptr ? std::min(m_pHost->getNumPorts(m_lMidiDeviceID, output), c_iMaxPorts) : 0;
    for (int p = 0; p < n; ++p)
    {
        std::string name;
        m_pHost->getPortName(m_lMidiDeviceID, output, p, name);
        const int row = list->addEntry();
        list->setString(row, 0, name.c_str());
        list->setString(row, 1, flags[p] != 0 ? "on" : "off");
    }
    list->invalidate(0);
}

void ImpVSAMidiForm::updateLists()
{
    updateList(eInputList, iWidth1, m_aiMidiInPorts, false);
    updateList(eOutputList, iWidth2, m_aiMidiOutPorts, true);
}

bool ImpVSAMidiForm::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    if ((controlID != eInputList && controlID != eOutputList) || eventID != QV::KGL::kListEventMouse)
        return true;
    const auto* event = dynamic_cast<const QV::KGL::ListControl::ListEventData*>(data);
    if (event == nullptr || event->m_uEventID != QV::UIA::kEventMouseButton || event->m_pEventData == nullptr)
        return true;
    const auto* mouse = static_cast<const QV::UIA::MouseButtonEventData*>(event->m_pEventData);
    // A double click's second press would take the first one back.
    if (mouse->m_uAction != QV::UIA::kMousePress || event->m_iColumn == 0 || event->m_iRow < 0 ||
        event->m_iRow >= c_iMaxPorts)
        return true;
    // The row is the port number, since the lists are filled from port 0 upwards. Any nonzero flag
    // counts as on and goes to 0.
    int32_t& flag = (controlID == eInputList ? m_aiMidiInPorts : m_aiMidiOutPorts)[event->m_iRow];
    flag = flag == 0 ? 1 : 0;
    updateLists();
    return true;
}

} // namespace Base::GUI::AudioSetup
