// The "Output Routing" (5052: the internal mixer's outputs 5051 or the decks' outputs to an external
// mixer 5050, one of them shown) and "Input Routing" (5057) pages. They edit no settings copy:
// each choice changes the live audio settings' channel maps and restarts audio at once, and the
// page says when audio did not start. Every page is an audio-settings sink from create until it
// is destroyed; each restart rebuilds their menus from the device in use. Main thread only.
#pragma once

#include "Base/GUI/Preferences/PreferenceDialogPage.h"
#include "controls/AudioSettingsSink.h"
#include "foundation/String.h"
#include "kgl/src/Forms/StackedFormTemplate_KGL.h"

#include <cstddef>
#include <cstdint>

class AudioSettings;

namespace Base::GUI::Preferences
{

class PreferenceDialogPageRoutingTabForm;

class PreferenceDialogPageRoutingBase : public PreferenceDialogPage, public AudioSettingsSink
{
public:
    explicit PreferenceDialogPageRoutingBase(IAppBase* app) : PreferenceDialogPage(app) {}
    ~PreferenceDialogPageRoutingBase() override;

    // The slots' controls: a control's position in the sequence is its slot in the channel map.
    virtual const uint32_t* getControlIDs(size_t& count) const = 0;
    virtual void setChannelMap(int slot, int channel) = 0;
    virtual int getChannelMap(int slot) = 0;
    virtual int getNumChannels() = 0;
    virtual void getChannelName(int channel, String& name) = 0;
    void onSettingsChanged() override;

    bool create(uint32_t formID) override;
    void createPopupMenus();
    using PreferenceDialogPageBase::initPopupMenu;
    void initPopupMenu(uint32_t controlID);
    void initPopupMenus();
    void updateButtonMenu(uint32_t controlID);
    void updatePopupMenus();
    void selectMenuEntry(uint32_t controlID, const QV::KGL::ControlEventData* data);
    int getChannelIndex(uint32_t controlID) const;

protected:
    AudioSettings* liveSettings() const;
    // "%i: " with channel + 1 and the device's name for it, or "- not connected -" for -1.
    static void channelName(int channel, const String& deviceName, String& name);

private:
    AudioSettings* m_pSinkOf = nullptr;
};

class PreferenceDialogPageRoutingOutBase : public PreferenceDialogPageRoutingBase
{
public:
    PreferenceDialogPageRoutingOutBase(IAppBase* app, PreferenceDialogPageRoutingTabForm* owner)
        : PreferenceDialogPageRoutingBase(app), m_pOwner(owner)
    {
    }

    int getNumChannels() override;
    void getChannelName(int channel, String& name) override;
    bool create(uint32_t formID) override;
    void onUpdateControls() override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    // The switch standing for this page's mixer, then the other one.
    virtual void getSwitchIDs(uint32_t& first, uint32_t& second) const = 0;

private:
    PreferenceDialogPageRoutingTabForm* m_pOwner;
};

class PreferenceDialogPageRoutingOutInternal : public PreferenceDialogPageRoutingOutBase
{
public:
    using PreferenceDialogPageRoutingOutBase::PreferenceDialogPageRoutingOutBase;
    const uint32_t* getControlIDs(size_t& count) const override;
    void setChannelMap(int slot, int channel) override;
    int getChannelMap(int slot) override;
    void getSwitchIDs(uint32_t& first, uint32_t& second) const override;
};

class PreferenceDialogPageRoutingOutExternal : public PreferenceDialogPageRoutingOutBase
{
public:
    using PreferenceDialogPageRoutingOutBase::PreferenceDialogPageRoutingOutBase;
    const uint32_t* getControlIDs(size_t& count) const override;
    void setChannelMap(int slot, int channel) override;
    int getChannelMap(int slot) override;
    void getSwitchIDs(uint32_t& first, uint32_t& second) const override;
};

class PreferenceDialogPageRoutingInput : public PreferenceDialogPageRoutingBase
{
public:
    enum : uint32_t
    {
        eSwapAB = 23,
        eSwapCD = 24,
    };
    using PreferenceDialogPageRoutingBase::PreferenceDialogPageRoutingBase;
    const uint32_t* getControlIDs(size_t& count) const override;
    void setChannelMap(int slot, int channel) override;
    int getChannelMap(int slot) override;
    int getNumChannels() override;
    void getChannelName(int channel, String& name) override;
    bool create(uint32_t formID) override;
    void onUpdateControls() override { updatePopupMenus(); }
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    void onTimerUpdate() override;
};

class PreferenceDialogPageRoutingTabForm : public QV::KGL::StackedFormTemplate<PreferenceDialogPageBase>,
                                           public QV::KGL::ControlListener
{
public:
    static constexpr uint32_t kExternalForm = 5050;
    static constexpr uint32_t kInternalForm = 5051;

    explicit PreferenceDialogPageRoutingTabForm(IAppBase* app) : m_pApp(app) { m_bOwnsForms = true; }

    bool create(uint32_t formID) override;
    void onUpdateControls() override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

private:
    IAppBase* m_pApp;
};

} // namespace Base::GUI::Preferences
