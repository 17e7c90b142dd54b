/*
 * Runs the audio setup as a modal dialog on a live host and either applies the result or puts the
 * earlier state back. The constructor builds the tab bar, three pages and button bar. doDialog()
 * then records the host's state, copies its settings into the pages and runs the window, after
 * which endSetup() calls apply() or restoreSnapshot(). The pages share the chosen device and its
 * figures through static members of ImpVSASetupFormBase, which beginSetup() fills before any
 * page's setData(). openDefaultConfigurationDialog() wraps this and keeps the resources alive
 * around the dialog.
 */
#include "Base/GUI/AudioSetup/ImpVSASetupDialog.h"

#include "Base/GUI/AudioSetup/AudioHostResources.h"
#include "ab/src/vsa/InterfaceVSA.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Forms/FormManager_KGL.h"
#include "uia/src/WindowEventData.h"

#include <algorithm>

namespace Base::GUI::AudioSetup
{

namespace
{
using Map = int32_t[ImpVSARoutingForm::c_iMaxChannels];

void setTabIndex(QV::KGL::Form& form, uint32_t id, uint32_t index)
{
    // A control that is missing or of another kind is passed over, so this also works when the tab
    // bar could not be created.
    if (auto* tab = dynamic_cast<QV::KGL::SwitchControl*>(form.getControl(id)))
        tab->setIndex(index);
}

QV::GP::Rect controlRect(const QV::KGL::Form& form, uint32_t id)
{
    QV::GP::Rect r;
    form.getControlPosition(id, r);
    return r;
}
} // namespace

ImpVSASetupDialog::ImpVSASetupDialog(QV::KGL::ResourceManager* resources)
    : QV::KGL::Dialog(nullptr, nullptr, false)
{
    // The dialog and its forms get the resource manager before any create() call, since the forms
    // are created by id.
    setResourceManager(resources);
    for (QV::KGL::Form* form :
         std::initializer_list<QV::KGL::Form*>{&m_tabBar, &m_soundCard, &m_routing, &m_midi, &m_buttonBar})
        form->setResourceManager(resources);

    if (resources != nullptr && m_tabBar.create(eTabBarForm))
    {
        for (uint32_t id : {uint32_t(eSoundCardTab), uint32_t(eRoutingTab), uint32_t(eMidiTab)})
            if (QV::KGL::Control* tab = m_tabBar.getControl(id))
                tab->addEventListener(this);
        // The named configurations' controls go; the tabs move to where they began.
        m_tabBar.removeControl(105);
        // Measured while control 111 still exists. If it starts at 10 and the first tab at 150,
        // the distance is 140 and that tab moves to 10; the other tabs move by the same amount and
        // keep their spacing.
        const int distance = controlRect(m_tabBar, eSoundCardTab).left() - controlRect(m_tabBar, 111).left();
        m_tabBar.removeControl(110);
        m_tabBar.removeControl(111);
        for (uint32_t id : {uint32_t(eSoundCardTab), uint32_t(eRoutingTab), uint32_t(eMidiTab)})
        {
            const QV::GP::Rect r = controlRect(m_tabBar, id);
            m_tabBar.setControlPosition(
                id, QV::GP::Rect(r.left() - distance, r.top(), r.right() - distance, r.bottom()));
        }
    }
    if (resources != nullptr)
    {
        m_soundCard.create(ImpVSASoundCardForm::kFormID);
        m_routing.create(ImpVSARoutingForm::kFormID);
        m_midi.create(ImpVSAMidiForm::kFormID);
    }
    if (resources != nullptr && m_buttonBar.create(eButtonBarForm))
    {
        for (uint32_t id : {uint32_t(eConfirm), uint32_t(eCancel)})
            if (QV::KGL::Control* button = m_buttonBar.getControl(id))
                button->addEventListener(this);
        // The form lays them out as the library's own windows had them; they trade places.
        const QV::GP::Rect confirm = controlRect(m_buttonBar, eConfirm);
        const QV::GP::Rect cancel = controlRect(m_buttonBar, eCancel);
        // Both rectangles were read before either button moves; reading the second after the first
        // move would put both buttons in one place.
        m_buttonBar.setControlPosition(eConfirm, cancel);
        m_buttonBar.setControlPosition(eCancel, confirm);
    }
    // The forms have to be in the form manager before switchPage() changes their visibility.
    layoutForms();
    styleSetupMenu(m_configMenu);
    m_configMenu.addEventListener(this);
    switchPage(ImpVSASoundCardForm::kFormID);
}

ImpVSASetupDialog::~ImpVSASetupDialog()
{
    // An open menu sits in the window's overlay; it leaves while its page is still in the window.
    for (QV::KGL::PopupMenu* menu : {&m_configMenu, &m_soundCard.getMenu(), &m_routing.getPortMenu()})
        if (menu->isOpen())
            menu->close(true);
    // The forms are members of this dialog, so they are taken out of the form manager before they
    // are destroyed.
    QV::KGL::FormManager* manager = getFormManager();
    manager->hideOverlayControl();
    for (QV::KGL::Form* form :
         std::initializer_list<QV::KGL::Form*>{&m_midi, &m_routing, &m_soundCard, &m_buttonBar, &m_tabBar})
        manager->removeForm(form);
    // The shared pointer is cleared only if it refers to this dialog's page, so that it does not
    // outlive the page and another dialog's pointer is left alone.
    if (ImpVSASetupFormBase::m_pRoutingForm == &m_routing)
        ImpVSASetupFormBase::m_pRoutingForm = nullptr;
}

// Stacks the tab bar, the pages and the button bar. The pages share one place, as high as the
// tallest of them, so the buttons stay put when the page changes. With tabs 30 high and a tallest
// page of 300, the pages start at 30 and the buttons at 330; without tabs these become 0 and 300.
void ImpVSASetupDialog::layoutForms()
{
    QV::KGL::FormManager* manager = getFormManager();
    const int tabs = m_bShowTabs ? m_tabBar.getSize().y : 0;
    int page = 0;
    int width = m_buttonBar.getSize().x;
    for (const QV::KGL::Form* form :
         {static_cast<QV::KGL::Form*>(&m_soundCard), static_cast<QV::KGL::Form*>(&m_routing),
          static_cast<QV::KGL::Form*>(&m_midi)})
    {
        page = std::max(page, form->getSize().y);
        width = std::max(width, form->getSize().x);
    }
    const auto place = [&](QV::KGL::Form& form, int top, int height, bool visible)
    {
        const QV::GP::Rect rect(0, top, width, top + height);
        // The layout runs in the constructor and again in beginSetup(), when setShowTabs() may
        // have changed the offsets. Forms already added are moved, not added twice.
        if (manager->containsForm(&form))
        {
            manager->setFormPosition(&form, QV::GP::Point(0, top));
            manager->setVisible(&form, visible);
        }
        else
            manager->addForm(&form, rect, visible);
    };
    place(m_tabBar, 0, m_tabBar.getSize().y, m_bShowTabs);
    for (QV::KGL::Form* form :
         {static_cast<QV::KGL::Form*>(&m_soundCard), static_cast<QV::KGL::Form*>(&m_routing),
          static_cast<QV::KGL::Form*>(&m_midi)})
        place(*form, tabs, page, form == m_pCurrentPage);
    place(m_buttonBar, tabs + page, m_buttonBar.getSize().y, true);
}

void ImpVSASetupDialog::switchPage(unsigned pageID)
{
    // The sound card page is the fallback for an id that matches neither of the other two.
    QV::KGL::Form* page = &m_soundCard;
    uint32_t tab = eSoundCardTab;
    if (pageID == ImpVSARoutingForm::kFormID)
    {
        page = &m_routing;
        tab = eRoutingTab;
    }
    else if (pageID == ImpVSAMidiForm::kFormID)
    {
        page = &m_midi;
        tab = eMidiTab;
    }
    for (uint32_t id : {uint32_t(eSoundCardTab), uint32_t(eRoutingTab), uint32_t(eMidiTab)})
        setTabIndex(m_tabBar, id, 0);
    setTabIndex(m_tabBar, tab, 1);
    QV::KGL::FormManager* manager = getFormManager();
    // With no current page there is nothing to hide. When the page asked for is already shown,
    // neither branch runs and it stays visible.
    if (m_pCurrentPage == nullptr)
        manager->setVisible(page, true);
    else if (m_pCurrentPage != page)
        manager->swapVisibility(m_pCurrentPage, page);
    m_pCurrentPage = page;
}

void ImpVSASetupDialog::updateAll()
{
    m_soundCard.updateDevice();
    m_routing.updateList();
    m_midi.updateLists();
}

void ImpVSASetupDialog::takeSnapshot()
{
    QV::AB::InterfaceVSA& host = *m_pHost;
    m_before = Snapshot{};
    m_before.device = host.m_lAudioDeviceID;
    // The device's figures can be asked for only when there is a device; otherwise they keep the
    // defaults of a fresh Snapshot.
    if (m_before.device != -1)
    {
        m_before.running = host.isPrimed(m_before.device);
        m_before.rate = host.getSampleRate(m_before.device);
        m_before.frames = host.getBufferSizeFrames(m_before.device);
        // A result of 0 is taken as success, and only then is the recorded input device set again
        // on restore.
        m_before.hasInput = host.getInputDevice(m_before.device, m_before.input) == 0;
    }
    std::copy(std::begin(host.m_aiOutputChannelMap), std::end(host.m_aiOutputChannelMap), m_before.outputs);
    std::copy(std::begin(host.m_aiInputChannelMap), std::end(host.m_aiInputChannelMap), m_before.inputs);
    std::copy(std::begin(host.m_aiMidiInPorts), std::end(host.m_aiMidiInPorts), m_before.midiIn);
    std::copy(std::begin(host.m_aiMidiOutPorts), std::end(host.m_aiMidiOutPorts), m_before.midiOut);
}

// Puts the host back to what takeSnapshot() recorded, muted throughout. The device is acquired
// first, then gets its input, rate and buffer size, then its ports, and is started last.
// doMute(false) is reached on all paths, also when the old device cannot be acquired again.
void ImpVSASetupDialog::restoreSnapshot()
{
    QV::AB::InterfaceVSA& host = *m_pHost;
    host.doMute(true);
    // Whichever device the host holds now is let go before the earlier one is acquired.
    if (host.m_lAudioDeviceID != -1)
        host.doAcquire(host.m_lAudioDeviceID, false);
    // The stored configurations are read again, as after any setup change.
    host.collectSetupFlavours();
    const long dev = m_before.device;
    if (dev != -1 && host.doAcquire(dev, true))
    {
        if (m_before.hasInput)
            host.setInputDevice(dev, m_before.input);
        host.setSampleRate(dev, m_before.rate);
        // A recorded size of 0 or less is no usable buffer size, so the device keeps the one it
        // has.
        if (m_before.frames > 0)
            host.setBufferSizeFrames(dev, m_before.frames);
    }
    if (host.m_lMidiDeviceID != -1)
    {
        host.enableMidiPorts(host.m_lMidiDeviceID, m_before.midiIn, ImpVSAMidiForm::c_iMaxPorts, false);
        host.enableMidiPorts(host.m_lMidiDeviceID, m_before.midiOut, ImpVSAMidiForm::c_iMaxPorts, true);
    }
    // The maps belong to the earlier device. If the host did not end up on it, they are not
    // applied to whatever device it holds.
    if (dev != -1 && host.m_lAudioDeviceID == dev)
    {
        host.enablePorts(dev, m_before.outputs, ImpVSARoutingForm::c_iMaxChannels, true);
        host.applyOutputBusStates();
        host.enablePorts(dev, m_before.inputs, ImpVSARoutingForm::c_iMaxChannels, false);
        host.applyInputBusStates();
        // A device that was stopped before the setup stays stopped.
        if (m_before.running)
            host.doPrime(dev, true);
    }
    host.doMute(false);
}

void ImpVSASetupDialog::beginSetup()
{
    QV::AB::InterfaceVSA& host = *m_pHost;
    // Taken before anything below touches the host, so that cancelling returns to the state from
    // before the dialog.
    takeSnapshot();
    ImpVSASetupFormBase::m_pVSAInterface = &host;
    ImpVSASetupFormBase::m_pRoutingForm = &m_routing;
    ImpVSASetupFormBase::m_gDeviceID = host.m_lAudioDeviceID;
    m_soundCard.setHostInterface(&host);
    m_soundCard.doReadDeviceIDs();
    m_routing.setHostInterface(&host);
    m_midi.setHostInterface(&host);
    // The plain setter keeps the maps; setNewDeviceID() would replace them with a straight
    // connection.
    m_routing.setDeviceID(ImpVSASetupFormBase::m_gDeviceID);
    layoutForms();
    std::copy(std::begin(host.m_aiMidiInPorts), std::end(host.m_aiMidiInPorts), m_midi.m_aiMidiInPorts);
    std::copy(std::begin(host.m_aiMidiOutPorts), std::end(host.m_aiMidiOutPorts), m_midi.m_aiMidiOutPorts);
    m_midi.m_lMidiDeviceID = host.m_lMidiDeviceID;
    // Without a device, the routing maps and the shared rate and latencies are left as they were.
    if (host.m_lAudioDeviceID != -1)
    {
        std::copy(std::begin(host.m_aiOutputChannelMap), std::end(host.m_aiOutputChannelMap),
                  m_routing.m_aiOutputChannelMap);
        std::copy(std::begin(host.m_aiInputChannelMap), std::end(host.m_aiInputChannelMap),
                  m_routing.m_aiInputChannelMap);
        ImpVSASetupFormBase::m_fSampleRate = static_cast<float>(host.getSampleRate(host.m_lAudioDeviceID));
        // A negative answer is raised to 0 before the cast, since -1 would turn into a huge
        // unsigned number.
        ImpVSASetupFormBase::m_uLatency =
            static_cast<unsigned>(std::max(0L, host.getBufferSizeFrames(host.m_lAudioDeviceID)));
        ImpVSASetupFormBase::m_uInputLatency =
            static_cast<unsigned>(std::max(0L, host.getInLatency(host.m_lAudioDeviceID)));
    }
    // The pages are filled last: their setData() builds the lists from the host pointer, device
    // ids and maps set above.
    m_soundCard.setData();
    m_routing.setData();
    m_midi.setData();
}

// Writes the pages' results to the host, muted until the device runs. The device has to be
// acquired before its ports are enabled, and each direction's bus states are applied after its
// ports. The setup is stored at the end, once the host holds the new values.
void ImpVSASetupDialog::apply()
{
    QV::AB::InterfaceVSA& host = *m_pHost;
    // The device comes from the shared static, not from the host, because it is the one chosen
    // during the setup.
    const long dev = ImpVSASetupFormBase::m_gDeviceID;
    host.doMute(true);
    host.enableMidiPorts(m_midi.m_lMidiDeviceID, m_midi.m_aiMidiInPorts, ImpVSAMidiForm::c_iMaxPorts, false);
    host.enableMidiPorts(m_midi.m_lMidiDeviceID, m_midi.m_aiMidiOutPorts, ImpVSAMidiForm::c_iMaxPorts, true);
    host.doAcquire(dev, true);
    host.enablePorts(dev, m_routing.m_aiOutputChannelMap, ImpVSARoutingForm::c_iMaxChannels, true);
    host.notifySampleRateChange(static_cast<unsigned int>(host.getSampleRate(dev)));
    host.applyOutputBusStates();
    host.enablePorts(dev, m_routing.m_aiInputChannelMap, ImpVSARoutingForm::c_iMaxChannels, false);
    host.applyInputBusStates();
    host.doPrime(dev, true);
    host.doMute(false);
    host.storeSetup();
    // Mutes are counted, so one doMute(false) may not be enough; a count still above zero gets one
    // more.
    if (host.getMuteCount() > 0)
        host.doMute(false);
}

void ImpVSASetupDialog::endSetup(bool confirmed)
{
    QV::AB::InterfaceVSA& host = *m_pHost;
    // The device used during the setup is released first on both paths; apply() and
    // restoreSnapshot() each acquire the one they need.
    if (ImpVSASetupFormBase::m_gDeviceID != -1)
        host.doAcquire(ImpVSASetupFormBase::m_gDeviceID, false);
    if (confirmed)
        apply();
    else
        restoreSnapshot();
    ImpVSASetupFormBase::m_pRoutingForm = nullptr;
}

bool ImpVSASetupDialog::doDialog(const QV::UIA::WindowBase::CreateData& data)
{
    if (m_pHost == nullptr)
        return false;
    beginSetup();
    // Cleared before the window runs, so that closing it without a button, or a result left from
    // an earlier run, does not count as a confirmation.
    m_iResult = 0;
    const bool ran = QV::KGL::Dialog::doDialog(data, 0);
    getFormManager()->releaseMouseCapture();
    // The setup is applied only if the window really ran and ended with the confirm button. A
    // window that failed to open also leads to restoreSnapshot(), since beginSetup() has already
    // run.
    endSetup(ran && m_iResult == 1);
    return ran;
}

void ImpVSASetupDialog::endWith(int result)
{
    // The result is stored before the dialog is told to end, because doDialog() reads it as soon
    // as the window is done.
    m_iResult = result;
    endDialog();
}

bool ImpVSASetupDialog::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    return QV::KGL::Dialog::onEvent(id, data);
}

bool ImpVSASetupDialog::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    switch (controlID)
    {
    case eSoundCardTab:
        // The tabs switch on any event they send, whereas the buttons below wait for a changed
        // value. An event from the tab already shown leaves the page visible.
        switchPage(ImpVSASoundCardForm::kFormID);
        return true;
    case eRoutingTab:
        switchPage(ImpVSARoutingForm::kFormID);
        return true;
    case eMidiTab:
        switchPage(ImpVSAMidiForm::kFormID);
        return true;
    case eConfirm:
    case eCancel:
        if (eventID == QV::KGL::kControlEventValueChanged)
            endWith(controlID == eConfirm ? 1 : 0);
        return true;
    case eConfigurationMenu:
    {
        int datum = 0;
        if (eventID != QV::KGL::kControlEventValueChanged || !chosenDatum(m_configMenu, data, datum) ||
            datum == -1)
            return true;
        // Nothing fills the configuration menu (its controls left the tab bar): an entry that
        // came would store the setup; the configuration dialogs are not built here.
        if (m_pHost != nullptr)
            m_pHost->storeSetup();
        updateAll();
        return true;
    }
    default:
        return false;
    }
}

// Opens the setup dialog for the host and blocks until it closes. The result tells whether the
// dialog ran, not whether it was confirmed: cancelling also returns true. False comes back when
// the resources cannot be loaded or the window does not run.
bool openDefaultConfigurationDialog(QV::AB::InterfaceVSA& host, QV::UIA::WindowBase* parent, bool showTabs,
                                    const char* title)
{
    AudioHostResources resources;
    if (!resources.init())
        return false;
    bool ran = false;
    {
        // The inner block ends the dialog's life before resources.deInit(), because the dialog and
        // its forms hold a pointer to that resource manager.
        ImpVSASetupDialog dialog(resources.get());
        dialog.setHostInterface(&host);
        // The constructor has already laid out the forms by now; beginSetup() lays them out again
        // and so takes up this setting.
        dialog.setShowTabs(showTabs);
        for (int type = 0; type < ImpVSASetupFormBase::c_iInterfaceTypes; ++type)
            if (!host.m_abInterfaceTypeEnabled[type])
                dialog.disableInterfaceType(type);
        QV::UIA::WindowBase::CreateData create;
        using CD = QV::UIA::WindowBase::CreateData;
        // The parent flag and setParent() go together, so both are left out when no parent is
        // given.
        create.setFlags(CD::eDefault | (parent != nullptr ? uint32_t(CD::eParentGiven) : 0u));
        if (parent != nullptr)
            create.setParent(parent);
        create.setStyle(4);
        // A null title and an empty one both fall back to the default text; the null test comes
        // first because the second reads the first character.
        create.setTitle(title != nullptr && *title != '\0' ? title : "Audio Setup");
        ran = dialog.doDialog(create);
    }
    resources.deInit();
    return ran;
}

} // namespace Base::GUI::AudioSetup
