/*
 * Turns choices from one shared popup menu into calls on the host interface, and holds the current
 * device, rate and latencies as class-wide state. A chooser gives the menu its own id, fills it
 * and opens it; the choice returns through onControlEvent, which uses that id to decode the
 * entry's datum. The datum is an index into one of the page's lists, or the driver type itself, so
 * a list must stay unchanged while its menu is open. doReadDeviceIDs has to run first, or the
 * device and interface menus come up empty. Results reach the screen through the derived page's
 * updateDevice and updateSampleRate.
 */
#include "Base/GUI/AudioSetup/ImpVSASetupFormBase.h"

#include "Base/GUI/AudioSetup/ImpVSARoutingForm.h"
#include "ab/src/vsa/InterfaceVSA.h"

#include <algorithm>

namespace Base::GUI::AudioSetup
{

// Zero counts as a device here; only -1 means none, so changeDevice releases device 0 first if
// nothing has set the id before.
long ImpVSASetupFormBase::m_gDeviceID = 0;
int ImpVSASetupFormBase::m_iInterfaceID = -1;
float ImpVSASetupFormBase::m_fSampleRate = 44100.0f;
unsigned ImpVSASetupFormBase::m_uLatency = 512;
unsigned ImpVSASetupFormBase::m_uInputLatency = 10;
QV::AB::InterfaceVSA* ImpVSASetupFormBase::m_pVSAInterface = nullptr;
ImpVSARoutingForm* ImpVSASetupFormBase::m_pRoutingForm = nullptr;

namespace
{
constexpr int c_iMenuHeight = 140;
// The preference pages' menu face (ARGB).
constexpr uint32_t c_uMenuBackground = 0xFF2D2F30;
constexpr uint32_t c_uMenuFont = 5002;
} // namespace

void styleSetupMenu(QV::KGL::PopupMenu& menu)
{
    menu.setFontID(c_uMenuFont);
    menu.setUseSelectionFont(true);
    menu.m_colorBackground = c_uMenuBackground;
}

bool chosenDatum(const QV::KGL::PopupMenu& menu, const QV::KGL::ControlEventData* data, int& datum)
{
    // The cast also turns down a null data pointer and events of another kind; datum is left as it
    // was whenever the result is false.
    const auto* chosen = dynamic_cast<const QV::KGL::PopupMenuEventData*>(data);
    if (chosen == nullptr || chosen->index < 0)
        return false;
    // The index counts within the menu the event names, so the passed menu is used only when the
    // event names none.
    const QV::KGL::PopupMenu& holder = chosen->menu != nullptr ? *chosen->menu : menu;
    const QV::KGL::PopupMenu::Entry* entry = holder.getEntry(chosen->index);
    if (entry == nullptr)
        return false;
    datum = entry->userData;
    return true;
}

ImpVSASetupFormBase::ImpVSASetupFormBase()
{
    std::fill(std::begin(m_abInterfaceEnabled), std::end(m_abInterfaceEnabled), true);
    styleSetupMenu(m_menu);
}

ImpVSASetupFormBase::~ImpVSASetupFormBase()
{
    // The page itself was handed to popup, so an open menu is closed while the page still exists.
    if (m_menu.isOpen())
        m_menu.close(true);
}

bool ImpVSASetupFormBase::changeDevice(long device)
{
    QV::AB::InterfaceVSA* host = m_pVSAInterface;
    if (host == nullptr)
        return false;
    // The old device is released before the new one is acquired. With equal ids this reopens the
    // same device, which the input-device choice makes use of.
    if (m_gDeviceID != -1)
        host->doAcquire(m_gDeviceID, false);
    m_gDeviceID = device;
    if (!host->doAcquire(device, true))
        return false;
    // The routing page hears of the device only after a successful acquisition.
    if (m_pRoutingForm != nullptr)
        m_pRoutingForm->setNewDeviceID(device);
    return true;
}

void ImpVSASetupFormBase::doReadDeviceIDs()
{
    m_vDeviceIDs.clear();
    if (m_pVSAInterface != nullptr)
        m_pVSAInterface->getAudioDeviceList(m_vDeviceIDs);
}

void ImpVSASetupFormBase::disableInterfaceType(long type)
{
    if (type >= 0 && type < c_iInterfaceTypes)
        m_abInterfaceEnabled[type] = false;
}

bool ImpVSASetupFormBase::isInterfaceTypeEnabled(long type) const
{
    return type < 0 || type >= c_iInterfaceTypes || m_abInterfaceEnabled[type];
}

void ImpVSASetupFormBase::idToInterfaceName(int type, std::string& name)
{
    switch (type)
    {
    case 0:
        // The device layer's Null device, which no driver stands behind.
        name = "Null";
        break;
    case 1:
        name = "ASIO";
        break;
    case 2:
        name = "MultiMedia";
        break;
    case 3:
        name = "DirectSound";
        break;
    case 4:
        name = "SoundManager";
        break;
    case 5:
        name = "CoreAudio";
        break;
    case 9:
        name = "Alsa";
        break;
    case 10:
        name = "aRts";
        break;
    case 11:
        name = "OSS";
        break;
    case 12:
        name = "Jack";
        break;
    default:
        name = "hu?";
        break;
    }
}

void ImpVSASetupFormBase::getPortName(int port, std::string& name) const
{
    name = "- not connected -";
    if (port != -1 && m_pVSAInterface != nullptr)
        m_pVSAInterface->getPortName(m_gDeviceID, true, port, name);
}

void ImpVSASetupFormBase::openMenu(uint32_t menuID, const QV::GP::Rect& anchor)
{
    // The window's overlay knows an open menu by its id: it closes before the id changes.
    if (m_menu.isOpen())
        m_menu.close(true);
    m_menu.setID(menuID);
    m_menu.m_iMinWidth = anchor.width();
    m_menu.m_iMaxHeight = c_iMenuHeight;
}

void ImpVSASetupFormBase::doDevicePopup(const QV::GP::Rect& anchor)
{
    openMenu(eDeviceMenu, anchor);
    m_menu.clear();
    for (size_t i = 0; i < m_vDeviceIDs.size(); ++i)
    {
        // Entries are filtered by type, so a menu row is not a list position; the datum carries
        // the latter. With device types 9, 12, 9 and type 9 current, rows 0 and 1 carry 0 and 2.
        if (m_pVSAInterface->getDeviceType(m_vDeviceIDs[i]) != m_iInterfaceID)
            continue;
        std::string name;
        m_pVSAInterface->getDeviceName(m_vDeviceIDs[i], name);
        m_menu.addEntry(name.c_str(), "", static_cast<int>(i));
    }
    m_menu.popup(QV::GP::Point(anchor.left(), anchor.bottom()), this, true, true);
}

void ImpVSASetupFormBase::doInterfacePopup(const QV::GP::Rect& anchor)
{
    openMenu(eInterfaceMenu, anchor);
    m_menu.clear();
    for (const long id : m_vDeviceIDs)
    {
        // A type is listed once: types 9, 9, 12 give two entries, Alsa and Jack, because the
        // second 9 is already found as a datum. Here the datum is the type, not an index.
        const long type = m_pVSAInterface->getDeviceType(id);
        if (!isInterfaceTypeEnabled(type) || m_menu.findIdxFromUserData(static_cast<int>(type)) >= 0)
            continue;
        std::string name;
        idToInterfaceName(static_cast<int>(type), name);
        m_menu.addEntry(name.c_str(), "", static_cast<int>(type));
    }
    m_menu.popup(QV::GP::Point(anchor.left(), anchor.bottom()), this, true, true);
}

void ImpVSASetupFormBase::doInDevicePopup(const QV::GP::Rect& anchor)
{
    openMenu(eInputDeviceMenu, anchor);
    m_menu.clear();
    for (size_t i = 0; i < m_vInputDevices.size(); ++i)
    {
        // The name is terminated on a copy, so a full array cannot be read past its end and the
        // list entry handed to setInputDevice later stays unaltered.
        QV::AB::VSAAudioInDevice device = m_vInputDevices[i];
        device.name[sizeof device.name - 1] = '\0';
        m_menu.addEntry(device.name, "", static_cast<int>(i));
    }
    m_menu.popup(QV::GP::Point(anchor.left(), anchor.bottom()), this, true, true);
}

void ImpVSASetupFormBase::doSampleRatePopup(const QV::GP::Rect& anchor)
{
    openMenu(eSampleRateMenu, anchor);
    m_menu.clear();
    // The rates are read afresh for the current device at each opening, and the datum indexes this
    // very list.
    m_vSampleRates.clear();
    m_pVSAInterface->getSampleRateList(m_gDeviceID, m_vSampleRates);
    for (size_t i = 0; i < m_vSampleRates.size(); ++i)
        m_menu.addEntry(std::to_string(m_vSampleRates[i]).c_str(), "", static_cast<int>(i));
    m_menu.popup(QV::GP::Point(anchor.left(), anchor.bottom()), this, true, true);
}

bool ImpVSASetupFormBase::onControlEvent(uint32_t controlID, uint32_t eventID,
                                         QV::KGL::ControlEventData* data)
{
    int datum = 0;
    if (eventID != QV::KGL::kControlEventValueChanged || m_pVSAInterface == nullptr ||
        !chosenDatum(m_menu, data, datum))
        return true;
    QV::AB::InterfaceVSA& host = *m_pVSAInterface;
    switch (controlID)
    {
    case eDeviceMenu:
        // Choosing the current device again does not reopen it, but the page is refreshed either
        // way, also after a failed change.
        if (datum >= 0 && static_cast<size_t>(datum) < m_vDeviceIDs.size() &&
            m_vDeviceIDs[datum] != m_gDeviceID)
            changeDevice(m_vDeviceIDs[static_cast<size_t>(datum)]);
        updateDevice();
        break;
    case eSampleRateMenu:
        if (datum >= 0 && static_cast<size_t>(datum) < m_vSampleRates.size())
        {
            m_fSampleRate = static_cast<float>(m_vSampleRates[static_cast<size_t>(datum)]);
            host.setSampleRate(m_gDeviceID, static_cast<long>(m_fSampleRate));
            // Read back after setting, so the page shows what the device reports even if it took
            // another rate than the one asked for.
            m_fSampleRate = static_cast<float>(host.getSampleRate(m_gDeviceID));
        }
        updateSampleRate();
        break;
    case eInterfaceMenu:
        if (datum == m_iInterfaceID)
            break;
        m_iInterfaceID = datum;
        // Each device of the type becomes current in turn, so the last one of the list stays.
        for (const long id : std::vector<long>(m_vDeviceIDs))
            if (host.getDeviceType(id) == m_iInterfaceID)
                changeDevice(id);
        updateDevice();
        break;
    case eInputDeviceMenu:
        if (datum >= 0 && static_cast<size_t>(datum) < m_vInputDevices.size())
        {
            host.setInputDevice(m_gDeviceID, m_vInputDevices[static_cast<size_t>(datum)]);
            // Runs after setInputDevice, so the device is reacquired with the new input already
            // chosen.
            changeDevice(m_gDeviceID);
        }
        updateDevice();
        break;
    default:
        break;
    }
    return true;
}

} // namespace Base::GUI::AudioSetup
