/*
 * Maps the slots of the audio routing to channels of the current device, one button menu per slot,
 * and applies a choice to the live settings at once. The base page does the work through virtual
 * methods: getControlIDs gives the controls in slot order, getChannelMap and setChannelMap reach a
 * slot, and getNumChannels and getChannelName describe the device. The internal, external and
 * input pages supply these. The tab form holds both output pages, shows the one that fits the
 * mixer setting and receives the events of their two switches. The input page adds pair swaps and
 * level meters.
 */
#include "Base/GUI/Preferences/Audio/PreferenceDialogPageRouting.h"

#include "Base/GUI/Preferences/Audio/AudioPageSupport.h"
#include "app/api/IAppBase.h"
#include "controls/AudioSettings.h"
#include "engine/deck/MixerDeck.h"
#include "kgl/src/Controls/LevelMonitorControl_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Menus/ButtonMenu_KGL.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

namespace Base::GUI::Preferences
{

namespace
{
// The position in each of these three lists is the slot number passed to the settings, so the
// order matters and not the IDs: input control 44 is slot 2. The two output pages are separate
// forms and can use the same IDs.
constexpr uint32_t c_aInternalIDs[] = {19, 20, 21, 22, 23, 24, 25, 26};
constexpr uint32_t c_aExternalIDs[] = {19, 20, 21, 22, 23, 24, 25, 26, 28, 29};
constexpr uint32_t c_aInputIDs[] = {47, 46, 44, 43, 42, 41, 39, 40};
// The level meters of the input pairs (decks A to D), left and right.
constexpr uint32_t c_aMeters[4][2] = {{32, 31}, {30, 29}, {1, 2}, {3, 4}};
constexpr uint32_t c_uExternalSwitch = 30;
constexpr uint32_t c_uInternalSwitch = 31;
} // namespace

PreferenceDialogPageRoutingBase::~PreferenceDialogPageRoutingBase()
{
    // The settings outlive the preferences; the page leaves them before it goes.
    if (m_pSinkOf != nullptr)
        m_pSinkOf->removeSink(this);
}

AudioSettings* PreferenceDialogPageRoutingBase::liveSettings() const
{
    return m_pApp != nullptr ? m_pApp->getAudioSettings() : nullptr;
}

void PreferenceDialogPageRoutingBase::channelName(int channel, const String& deviceName, String& name)
{
    if (channel == -1)
    {
        name = String("- not connected -");
        return;
    }
    // Channels count from 0 but are shown from 1: channel 2 gives "3: " followed by the device's
    // name for it. 24 characters hold any 32-bit int with the colon, the space and the end.
    char number[24];
    std::snprintf(number, sizeof number, "%i: ", channel + 1);
    name = String((std::string(number) + static_cast<const char*>(deviceName)).c_str());
}

bool PreferenceDialogPageRoutingBase::create(uint32_t formID)
{
    if (!Form::create(formID))
        return false;
    // getControlIDs is virtual, so this runs from create and not from the constructor, where the
    // derived page's list is not yet in effect.
    createPopupMenus();
    if ((m_pSinkOf = liveSettings()) != nullptr)
        m_pSinkOf->addSink(this);
    return true;
}

void PreferenceDialogPageRoutingBase::createPopupMenus()
{
    size_t count = 0;
    const uint32_t* ids = getControlIDs(count);
    for (size_t i = 0; i < count; ++i)
        if (QV::KGL::Control* c = getControl(ids[i]))
            c->addEventListener(this);
}

// Turns a control ID into its slot by a search of the page's list; -1 tells the callers that the
// control is not a channel menu.
int PreferenceDialogPageRoutingBase::getChannelIndex(uint32_t controlID) const
{
    size_t count = 0;
    const uint32_t* ids = getControlIDs(count);
    const uint32_t* at = std::find(ids, ids + count, controlID);
    return at == ids + count ? -1 : static_cast<int>(at - ids);
}

void PreferenceDialogPageRoutingBase::initPopupMenu(uint32_t controlID)
{
    auto* button = control<QV::KGL::ButtonMenuControl>(controlID);
    if (button == nullptr)
        return;
    initButtonMenu(*button);
    button->m_menu.clear();
    // A negative count leaves the menu empty, while 0 still gives the entry for no connection.
    const int n = getNumChannels();
    if (n < 0)
        return;
    String name;
    // Starts at -1, the entry for no connection, so the menu index is one above the channel: with
    // two channels, index 2 is channel 1. The channel goes into the user data, which
    // selectMenuEntry reads.
    for (int c = -1; c < n; ++c)
    {
        getChannelName(c, name);
        button->m_menu.addEntry(static_cast<const char*>(name), nullptr, c);
    }
}

void PreferenceDialogPageRoutingBase::initPopupMenus()
{
    size_t count = 0;
    const uint32_t* ids = getControlIDs(count);
    for (size_t i = 0; i < count; ++i)
        initPopupMenu(ids[i]);
}

void PreferenceDialogPageRoutingBase::updateButtonMenu(uint32_t controlID)
{
    auto* button = control<QV::KGL::ButtonMenuControl>(controlID);
    if (button == nullptr)
        return;
    String name;
    // A control outside the list gives slot -1, which getChannelMap answers with -1, so the button
    // reads as not connected.
    getChannelName(getChannelMap(getChannelIndex(controlID)), name);
    button->setText(static_cast<const char*>(name));
}

void PreferenceDialogPageRoutingBase::updatePopupMenus()
{
    size_t count = 0;
    const uint32_t* ids = getControlIDs(count);
    for (size_t i = 0; i < count; ++i)
        updateButtonMenu(ids[i]);
}

void PreferenceDialogPageRoutingBase::selectMenuEntry(uint32_t controlID,
                                                      const QV::KGL::ControlEventData* data)
{
    auto* button = control<QV::KGL::ButtonMenuControl>(controlID);
    const auto* chosen = dynamic_cast<const QV::KGL::PopupMenuEventData*>(data);
    const int index = chosen != nullptr ? chosen->index : (button != nullptr ? int(button->getIndex()) : -1);
    const QV::KGL::PopupMenu::Entry* entry =
        button != nullptr && index >= 0 ? button->m_menu.getEntry(index) : nullptr;
    const int slot = getChannelIndex(controlID);
    if (entry == nullptr || slot < 0)
        return;
    // The user data is the channel; the menu index would be one too high.
    setChannelMap(slot, entry->userData);
    // Renews this button only. The callers refresh the rest, since the new channel may have been
    // taken from another slot.
    updateButtonMenu(controlID);
    if (m_pApp != nullptr)
        startAudioShown(*m_pApp, *this);
}

void PreferenceDialogPageRoutingBase::onSettingsChanged()
{
    // The entries are rebuilt first, since a changed device can bring other channel counts and
    // names; onUpdateControls then sets the button texts.
    initPopupMenus();
    onUpdateControls();
}

int PreferenceDialogPageRoutingOutBase::getNumChannels()
{
    return m_pApp != nullptr ? m_pApp->getOutChannels(m_pApp->getCurrentAudioDeviceId()) : 0;
}

void PreferenceDialogPageRoutingOutBase::getChannelName(int channel, String& name)
{
    String device;
    if (channel != -1 && m_pApp != nullptr)
        m_pApp->getOutChannelName(m_pApp->getCurrentAudioDeviceId(), channel, device);
    channelName(channel, device, name);
}

bool PreferenceDialogPageRoutingOutBase::create(uint32_t formID)
{
    if (!PreferenceDialogPageRoutingBase::create(formID))
        return false;
    uint32_t first = 0;
    uint32_t second = 0;
    getSwitchIDs(first, second);
    // The owner listens to the switches, not this page: a click there changes which of the two
    // output pages is shown. An ID of 0 is skipped.
    for (uint32_t id : {first, second})
        if (QV::KGL::Control* c = id != 0 ? getControl(id) : nullptr)
            c->addEventListener(m_pOwner);
    return true;
}

void PreferenceDialogPageRoutingOutBase::onUpdateControls()
{
    uint32_t first = 0;
    uint32_t second = 0;
    getSwitchIDs(first, second);
    // The page stands for one mixer setting, so its own switch, given first by getSwitchIDs, is on
    // and the other off, whatever a click did to them.
    setSwitchControlActive(first, true);
    setSwitchControlActive(second, false);
    updatePopupMenus();
}

bool PreferenceDialogPageRoutingOutBase::onControlEvent(uint32_t controlID, uint32_t eventID,
                                                        QV::KGL::ControlEventData* data)
{
    if (eventID != kEventValueChanged || getChannelIndex(controlID) < 0)
        return false;
    selectMenuEntry(controlID, data);
    onUpdateControls();
    return true;
}

const uint32_t* PreferenceDialogPageRoutingOutInternal::getControlIDs(size_t& count) const
{
    count = std::size(c_aInternalIDs);
    return c_aInternalIDs;
}

void PreferenceDialogPageRoutingOutInternal::setChannelMap(int slot, int channel)
{
    if (AudioSettings* s = liveSettings())
        s->setOutChannelInternal(static_cast<unsigned>(slot), channel, AudioSettings::kSelectCurrent);
}

int PreferenceDialogPageRoutingOutInternal::getChannelMap(int slot)
{
    const AudioSettings* s = liveSettings();
    // The slot is checked before the cast, as -1 would become a huge unsigned number. -1 is also
    // the answer without settings.
    return s != nullptr && slot >= 0
               ? s->getOutChannelInternal(static_cast<unsigned>(slot), AudioSettings::kSelectCurrent)
               : -1;
}

void PreferenceDialogPageRoutingOutInternal::getSwitchIDs(uint32_t& first, uint32_t& second) const
{
    // The page's own switch comes first, because onUpdateControls lights the first one.
    first = c_uInternalSwitch;
    second = c_uExternalSwitch;
}

const uint32_t* PreferenceDialogPageRoutingOutExternal::getControlIDs(size_t& count) const
{
    count = std::size(c_aExternalIDs);
    return c_aExternalIDs;
}

void PreferenceDialogPageRoutingOutExternal::setChannelMap(int slot, int channel)
{
    if (AudioSettings* s = liveSettings())
        s->setOutChannelExternal(static_cast<unsigned>(slot), channel, AudioSettings::kSelectCurrent);
}

int PreferenceDialogPageRoutingOutExternal::getChannelMap(int slot)
{
    const AudioSettings* s = liveSettings();
    return s != nullptr && slot >= 0
               ? s->getOutChannelExternal(static_cast<unsigned>(slot), AudioSettings::kSelectCurrent)
               : -1;
}

void PreferenceDialogPageRoutingOutExternal::getSwitchIDs(uint32_t& first, uint32_t& second) const
{
    first = c_uExternalSwitch;
    second = c_uInternalSwitch;
}

const uint32_t* PreferenceDialogPageRoutingInput::getControlIDs(size_t& count) const
{
    count = std::size(c_aInputIDs);
    return c_aInputIDs;
}

void PreferenceDialogPageRoutingInput::setChannelMap(int slot, int channel)
{
    if (AudioSettings* s = liveSettings())
        s->setInChannel(static_cast<unsigned>(slot), channel, AudioSettings::kSelectCurrent);
}

int PreferenceDialogPageRoutingInput::getChannelMap(int slot)
{
    const AudioSettings* s = liveSettings();
    return s != nullptr && slot >= 0
               ? s->getInChannel(static_cast<unsigned>(slot), AudioSettings::kSelectCurrent)
               : -1;
}

int PreferenceDialogPageRoutingInput::getNumChannels()
{
    return m_pApp != nullptr ? m_pApp->getInChannels(m_pApp->getCurrentAudioDeviceId()) : 0;
}

void PreferenceDialogPageRoutingInput::getChannelName(int channel, String& name)
{
    String device;
    if (channel != -1 && m_pApp != nullptr)
        m_pApp->getInChannelName(m_pApp->getCurrentAudioDeviceId(), channel, device);
    channelName(channel, device, name);
}

bool PreferenceDialogPageRoutingInput::create(uint32_t formID)
{
    if (!PreferenceDialogPageRoutingBase::create(formID))
        return false;
    // These buttons are not in getControlIDs, so the base page has not registered them.
    listenTo({eSwapAB, eSwapCD});
    // Silent until the first tick measures: a meter's value falls as the level rises.
    for (const auto& pair : c_aMeters)
        for (uint32_t id : pair)
            if (auto* meter = control<QV::KGL::LevelMonitorControl>(id))
                meter->setLevel(32);
    return true;
}

bool PreferenceDialogPageRoutingInput::onControlEvent(uint32_t controlID, uint32_t eventID,
                                                      QV::KGL::ControlEventData* data)
{
    if (eventID != kEventValueChanged)
        return false;
    if (controlID == eSwapAB || controlID == eSwapCD)
    {
        AudioSettings* s = liveSettings();
        if (s == nullptr)
            return true;
        // Each swap covers four slots: 0 to 3 for eSwapAB and 4 to 7 for eSwapCD.
        const unsigned base = controlID == eSwapAB ? 0 : 4;
        const int sel = AudioSettings::kSelectCurrent;
        // Both pairs are read before any slot is cleared. With channels 4, 5, 6, 7 in the slots, a
        // holds 4, 5 and b holds 6, 7, and the slots end as 6, 7, 4, 5.
        const int a[2] = {s->getInChannel(base, sel), s->getInChannel(base + 1, sel)};
        const int b[2] = {s->getInChannel(base + 2, sel), s->getInChannel(base + 3, sel)};
        // Cleared first: a channel set on one slot leaves every other slot that held it.
        for (unsigned i = 0; i < 4; ++i)
            s->setInChannel(base + i, -1, sel);
        s->setInChannel(base, b[0], sel);
        s->setInChannel(base + 1, b[1], sel);
        s->setInChannel(base + 2, a[0], sel);
        s->setInChannel(base + 3, a[1], sel);
        onUpdateControls();
        if (m_pApp != nullptr)
            startAudioShown(*m_pApp, *this);
        return true;
    }
    if (getChannelIndex(controlID) < 0)
        return false;
    selectMenuEntry(controlID, data);
    onUpdateControls();
    return true;
}

void PreferenceDialogPageRoutingInput::onTimerUpdate()
{
    engine::deck::MixerDeck* mixer = m_pApp != nullptr ? m_pApp->getMixer() : nullptr;
    // Without a mixer the meters keep what they last showed.
    if (mixer == nullptr)
        return;
    for (int pair = 0; pair < 4; ++pair)
    {
        float levels[2] = {0.0f, 0.0f};
        mixer->getInputLevel(pair, levels[0], levels[1]);
        // Turns the level into the meter's falling scale: 0 gives 32, 0.25 gives 24 and 1 gives 0.
        // A level above 1 would go negative, so it is held at 0 before the cast to unsigned.
        for (int side = 0; side < 2; ++side)
            if (auto* meter = control<QV::KGL::LevelMonitorControl>(c_aMeters[pair][side]))
                meter->setLevel(static_cast<uint32_t>(std::max(0.0f, 32.0f + (-32.0f * levels[side]))));
    }
}

bool PreferenceDialogPageRoutingTabForm::create(uint32_t)
{
    QV::KGL::ResourceManager* resources = getResourceManager();
    // The form passes itself as the owner, so the page's two switches report here.
    auto* external = new PreferenceDialogPageRoutingOutExternal(m_pApp, this);
    external->setResourceManager(resources);
    external->create(kExternalForm);
    addForm(external, true);
    auto* internal = new PreferenceDialogPageRoutingOutInternal(m_pApp, this);
    internal->setResourceManager(resources);
    internal->create(kInternalForm);
    addForm(internal, false);
    return true;
}

void PreferenceDialogPageRoutingTabForm::onUpdateControls()
{
    const AudioSettings* s = m_pApp != nullptr ? m_pApp->getAudioSettings() : nullptr;
    // The mixer setting decides the page; without settings the internal one is selected.
    selectForm(s != nullptr && s->isExternalMixer() ? kExternalForm : kInternalForm);
    // Only the page now active is handed the settings; the other gets them when it is selected.
    if (auto* page = dynamic_cast<PreferenceDialogPageBase*>(getActiveForm()))
        page->setData(getSettings());
}

bool PreferenceDialogPageRoutingTabForm::onControlEvent(uint32_t controlID, uint32_t eventID,
                                                        QV::KGL::ControlEventData*)
{
    // The switches stand on the output pages, which registered this form as their listener.
    if (eventID != kEventValueChanged || (controlID != c_uExternalSwitch && controlID != c_uInternalSwitch))
        return false;
    AudioSettings* s = m_pApp != nullptr ? m_pApp->getAudioSettings() : nullptr;
    if (s == nullptr)
        return true;
    s->setExternalMixer(controlID == c_uExternalSwitch);
    if (QV::KGL::Form* shown = getActiveForm())
        startAudioShown(*m_pApp, *shown);
    setVisible(true);
    // Selects the page that fits the new mixer setting.
    onUpdateControls();
    return true;
}

} // namespace Base::GUI::Preferences
