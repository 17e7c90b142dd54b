/*
 * Edits the OSC settings through two stores: the settings keys, and a port manager taken from the
 * app. getDataFromOSC copies the clock role, identity and port into members, and onUpdateControls
 * shows them beside the keys. Clock and endpoint changes reach the port manager within the event
 * that brings them, while an edited identity or port waits in its member until applyOSC hands both
 * over. Clock, send and menu events end in onUpdateControls, so the controls then show what the
 * port manager and the keys report, not what was clicked.
 */
#include "Base/GUI/Preferences/Sync/PreferenceDialogPageSyncOSC.h"

#include "Base/GUI/DialogBase/UserTexts.h"
#include "Base/GUI/MessageBox/DialogManager.h"
#include "app/api/IAppBase.h"
#include "controls/Settings.h"
#include "foundation/Log.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "kgl/src/Controls/ValueEditControl_KGL.h"
#include "kgl/src/Menus/ButtonMenu_KGL.h"
#include "mapping/osc/OSCPortManager.h"

#include <algorithm>
#include <cstdio>

namespace Base::GUI::Preferences
{

// A null app leaves m_pOSC null. The page then still serves the four keys, so code that uses
// m_pOSC has to allow for null.
PreferenceDialogPageSyncOSC::PreferenceDialogPageSyncOSC(IAppBase* app)
    : PreferenceDialogPage(app), m_pOSC(app != nullptr ? app->getOSC() : nullptr)
{
}

bool PreferenceDialogPageSyncOSC::create(uint32_t resourceID)
{
    if (!PreferenceDialogPage::create(resourceID))
        return false;
    // eAddress is left out because the page only writes that field; onControlEvent has no case for
    // it.
    listenTo({eApply, eEndpoint, eMaster, eFollow, eSend, eReceive, ePort, eIdentity, eClockSource, eSendTo});
    for (uint32_t id : {uint32_t(eClockSource), uint32_t(eSendTo)})
        if (auto* button = control<QV::KGL::ButtonMenuControl>(id))
        {
            // The button shows the page's label, not the chosen entry.
            button->setUseMenuItemAsCaption(false);
            // This first fill gives the menu entries before any onUpdateControls has run.
            fillMenu(id);
        }
    return true;
}

void PreferenceDialogPageSyncOSC::getDataFromOSC()
{
    // Without a port manager the members keep what they had, at first both flags false and port 0.
    if (m_pOSC == nullptr)
        return;
    const int state = m_pOSC->getNetSyncState();
    // Two states count as master and two others as following, so at most one flag is true: state 3
    // gives master, state 4 gives follow, and state 0 gives neither.
    m_bMaster = state == eSyncMaster || state == eSyncMasterToo;
    m_bFollow = state == eSyncFollowPeer || state == eSyncFollowAny;
    m_sIdentity = m_pOSC->getIdent();
    m_uPort = m_pOSC->getPort();
}

void PreferenceDialogPageSyncOSC::onUpdateControls()
{
    // Has to come first, as the switches, the identity and the port below are set from the members
    // it loads. It also replaces an identity or port that was edited but not yet applied.
    getDataFromOSC();
    updateBool(kEndpointKey, eEndpoint);
    updateBool(kSendKey, eSend);
    updateBool(kReceiveKey, eReceive);
    setSwitchControlActive(eMaster, m_bMaster);
    setSwitchControlActive(eFollow, m_bFollow);
    if (auto* field = control<QV::KGL::TextEditControl>(eIdentity))
        field->setText(m_sIdentity);
    if (auto* field = control<QV::KGL::ValueEditControl>(ePort))
        field->setValue(QV::KGL::Value(int(m_uPort), QV::KGL::eValueModeInt), false, 0, nullptr, true);
    if (auto* field = control<QV::KGL::TextEditControl>(eAddress))
    {
        // Without a port manager the address is 0 and the field shows four zeros.
        const uint32_t ip = m_pOSC != nullptr ? m_pOSC->getLocalAddress().m_uAddress : 0;
        char text[32];
        // The highest byte is printed first: 0x0A000105 gives 10, 0, 1 and 5. Four numbers of up
        // to three digits, three dots and the terminator need 16 characters, so 32 are enough.
        std::snprintf(text, sizeof(text), "%u.%u.%u.%u", ip >> 24, (ip >> 16) & 0xFF, (ip >> 8) & 0xFF, ip & 0xFF);
        field->setText(text);
    }
    if (auto* button = control<QV::KGL::ButtonMenuControl>(eClockSource))
        button->setText(getSourceLabel());
    if (auto* button = control<QV::KGL::ButtonMenuControl>(eSendTo))
        button->setText(getSendLabel());
    // Both menus are rebuilt on each refresh. fillMenu clears before it adds, so repeated calls
    // leave no double entries.
    for (uint32_t id : {uint32_t(eClockSource), uint32_t(eSendTo)})
        fillMenu(id);
    // Peers answer the ping, so the menus list them the next time they are filled.
    if (m_pOSC != nullptr && m_pOSC->isStarted())
        m_pOSC->sendPing();
}

std::string PreferenceDialogPageSyncOSC::getSourceLabel() const
{
    // A missing port manager counts as off, so the branch that dereferences m_pOSC is reached only
    // when there is one.
    const int state = m_pOSC != nullptr ? m_pOSC->getNetSyncState() : eSyncOff;
    if (state == eSyncFollowPeer)
    {
        mapping::osc::TOSCPort* master = m_pOSC->getClockMaster();
        // The state can say that a peer is followed while no usable peer is set as master; the
        // label then reads "invalid".
        return master != nullptr && master->isValid() ? master->getIdentity() : "invalid";
    }
    // The master states read "Off" here too, because this label names only a source being
    // followed.
    return state == eSyncFollowAny ? "Clock Sync" : "Off";
}

std::string PreferenceDialogPageSyncOSC::getSendLabel() const
{
    // The kind is tested before the value, so a key that holds no bool counts as sending switched
    // off.
    if (readKey(kSendKey).getKind() != ::Value::kBool || !readKey(kSendKey).getBool())
        return "Off";
    const ::Value target = readKey(kSendToKey);
    const std::string name = target.holdsText() ? std::string(static_cast<const char*>(target.getString())) : "";
    // An empty name means that no single peer was chosen.
    if (name.empty())
        return "Broadcast";
    // The setting holds a name, not a peer, so it is looked up afresh for each label. A stored
    // peer that is not in the port map reads "invalid", and the setting stays as it is.
    mapping::osc::TOSCPort* peer = m_pOSC != nullptr ? m_pOSC->getPortMap().findPortByName(name) : nullptr;
    return peer != nullptr && peer->isValid() ? peer->getIdentity() : "invalid";
}

void PreferenceDialogPageSyncOSC::addPorts(QV::KGL::PopupMenu& menu) const
{
    if (m_pOSC == nullptr)
        return;
    std::vector<mapping::osc::TOSCPort*> peers;
    m_pOSC->getPortMap().getPorts(peers);
    // The peers all get the same user data. What tells them apart is the entry's text, which the
    // choose methods receive as title and use as the peer's name.
    for (mapping::osc::TOSCPort* peer : peers)
        if (peer != nullptr && peer->isValid())
            menu.addEntry(peer->getIdentity().c_str(), nullptr, kEntryPeer);
}

void PreferenceDialogPageSyncOSC::fillMenu(uint32_t controlID)
{
    auto* button = control<QV::KGL::ButtonMenuControl>(controlID);
    if (button == nullptr)
        return;
    initButtonMenu(*button);
    button->m_menu.clear();
    // "Broadcast" can share kEntryOff with "Off" because each menu has its own handler, and
    // chooseSendTarget asks only whether the entry is a peer.
    if (controlID == eClockSource)
    {
        button->m_menu.addEntry("Off", nullptr, kEntryOff);
        button->m_menu.addEntry("Clock Sync", nullptr, kEntryClockSync);
    }
    else
        button->m_menu.addEntry("Broadcast", nullptr, kEntryOff);
    addPorts(button->m_menu);
}

void PreferenceDialogPageSyncOSC::chooseClockSource(int userData, const std::string& title)
{
    if (m_pOSC == nullptr)
        return;
    if (userData == kEntryClockSync)
    {
        m_pOSC->setSyncState(eSyncFollowAny);
        // The eFollow switch reads m_sClockSource: when it is empty, switching on follows any
        // clock, otherwise the chosen peer.
        m_sClockSource.clear();
    }
    else if (userData == kEntryPeer)
    {
        // The master is set before the state, so that following starts with the new peer already
        // in place.
        m_pOSC->setClockMaster(m_pOSC->getPortMap().findPortByName(title));
        m_pOSC->setSyncState(eSyncFollowPeer);
        m_sClockSource = title;
    }
    else
    {
        // The master switch sets this same state, so choosing "Off" here ends a master role as
        // well.
        m_pOSC->setSyncState(eSyncOff);
        m_sClockSource.clear();
    }
}

void PreferenceDialogPageSyncOSC::chooseSendTarget(int userData, const std::string& title)
{
    writeKey(kSendToKey, ::Value(String(userData == kEntryPeer ? title.c_str() : "")));
    // Picking a target also turns sending on. This menu has no entry for off; the eSend switch
    // does that.
    writeKey(kSendKey, ::Value(true));
}

// Identity and port go over in one call, so changing both costs a single restart of the endpoint.
void PreferenceDialogPageSyncOSC::applyOSC()
{
    if (m_pOSC == nullptr)
        return;
    // The port manager stops a running endpoint, puts "_" for every "|" (its peer records'
    // separator), and starts it again on the new port with a ping.
    if (!m_pOSC->applyIdentity(m_sIdentity, m_uPort))
        Log::log(Log::eError, String("OSC: the endpoint could not start again on its new port."));
}

void PreferenceDialogPageSyncOSC::warnReceive() const
{
    // A null port manager and an empty list of hosts both end up as "none" in the message.
    const std::string allowed = m_pOSC != nullptr ? m_pOSC->getAllowedPeers() : std::string();
    const std::string text = UserTexts::format(
        "IDSF_OSC_RECEIVE_CONTROLS",
        "Received OSC messages will now drive the controls. They are taken only from these hosts: %1%. "
        "Any program on one of them can drive the controls.",
        allowed.empty() ? std::string("none") : allowed);
    MessageBox::DialogManager::doMessageBox(String(text.c_str()), QV::GP::Message::eTypeOK);
}

bool PreferenceDialogPageSyncOSC::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData*)
{
    if (eventID != kEventValueChanged)
        return false;
    switch (controlID)
    {
    case ePort:
        // Negative input is raised to 0 before the cast; -5 would otherwise become 4294967291.
        if (auto* field = control<QV::KGL::ValueEditControl>(ePort))
            m_uPort = uint32_t(std::max(0, field->getValue().getInt()));
        return true;
    case eEndpoint:
    {
        // The switch is stored in the key first and the key is read back, so the endpoint follows
        // the stored value.
        receiveBool(kEndpointKey, eEndpoint);
        const ::Value on = readKey(kEndpointKey);
        const bool wanted = on.getKind() == ::Value::kBool && on.getBool();
        // Acts only on a difference, so an endpoint that already runs is not started a second
        // time.
        if (m_pOSC != nullptr && wanted != m_pOSC->isStarted())
        {
            // On at once means sending too (the discovery pings), as it will after applying.
            m_pOSC->setActive(wanted);
            if (wanted)
                m_pOSC->start();
            else
                m_pOSC->stop();
        }
        return true;
    }
    case eMaster:
        if (auto* s = control<QV::KGL::SwitchControl>(eMaster))
        {
            m_bMaster = s->getIndex() != 0;
            if (m_pOSC != nullptr)
                m_pOSC->setSyncState(m_bMaster ? eSyncMaster : eSyncOff);
        }
        // Master and follow share one state, so the refresh also corrects the other switch:
        // turning master on shows follow as off.
        onUpdateControls();
        return true;
    case eFollow:
        if (auto* s = control<QV::KGL::SwitchControl>(eFollow))
        {
            m_bFollow = s->getIndex() != 0;
            // Off gives state 0; on gives state 2 if a peer was chosen on this page, and state 4
            // if not.
            if (m_pOSC != nullptr)
                m_pOSC->setSyncState(!m_bFollow ? eSyncOff : !m_sClockSource.empty() ? eSyncFollowPeer : eSyncFollowAny);
        }
        onUpdateControls();
        return true;
    case eSend:
        receiveBool(kSendKey, eSend);
        onUpdateControls();
        return true;
    case eIdentity:
        if (auto* field = control<QV::KGL::TextEditControl>(eIdentity))
            m_sIdentity = field->getText();
        return true;
    case eReceive:
    {
        // The old value has to be read before receiveBool overwrites it. The warning then appears
        // only when receiving goes from off to on.
        const bool was = readKey(kReceiveKey).getBool();
        receiveBool(kReceiveKey, eReceive);
        if (!was && readKey(kReceiveKey).getBool())
            warnReceive();
        return true;
    }
    case eClockSource:
    case eSendTo:
    {
        auto* button = control<QV::KGL::ButtonMenuControl>(controlID);
        // The entry belongs to the button's menu, which the refresh below clears. It must be used
        // up before that, and the choose methods must not refill the menu themselves.
        const QV::KGL::PopupMenu::Entry* entry =
            button != nullptr ? button->m_menu.getEntry(int(button->getIndex())) : nullptr;
        if (entry != nullptr)
        {
            if (controlID == eClockSource)
                chooseClockSource(entry->userData, entry->text);
            else
                chooseSendTarget(entry->userData, entry->text);
        }
        onUpdateControls();
        // The next opening lists the peers known by then.
        fillMenu(controlID);
        return true;
    }
    case eApply:
        applyOSC();
        return true;
    default:
        return false;
    }
}

} // namespace Base::GUI::Preferences
