// The audio host's setup dialog on the headless video driver, over a host interface that records
// the calls the dialog makes (and makes them for real on the device layer's Null devices), with
// the skin the build made. The program gets a private preferences folder, a /dev/shm of its own
// and a JACK server name no server has, so that only the servers a test starts are seen.
#pragma once

#include "Base/GUI/AudioSetup/AudioHostResources.h"
#include "Base/GUI/AudioSetup/ImpVSASetupDialog.h"
#include "ab/src/IInstrument.h"
#include "ab/src/vsa/InterfaceVSA.h"
#include "gp/src/Region.h"
#include "gp/src/Registry.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/SelectorControl_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "kgl/src/Lists/ListControl_KGL.h"
#include "platform/audio/NullDevice.h"
#include "platform/midi/VirtualMidi.h"
#include "tests/support/JackFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XMLEnvironment.h"
#include "tests/uia/WindowTestSupport.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/draw/ResourceMap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace audiosetuptest
{

class Environment : public XMLEnvironment
{
public:
    void SetUp() override
    {
        m_dir = std::make_unique<testsupport::TempDir>();
        setenv("XDG_CONFIG_HOME", (m_dir->path() / "config").c_str(), 1);
        setenv("DISQORA_PREFS_ALL_USERS_DIR", (m_dir->path() / "etc").c_str(), 1);
        setenv("JACK_DEFAULT_SERVER", ("disqora-absent-" + std::to_string(getpid())).c_str(), 1);
        QV::GP::Registry::init("DisqoraDJStudio3", "DisqoraDJStudio3");
        XMLEnvironment::SetUp();
    }
    void TearDown() override
    {
        XMLEnvironment::TearDown();
        QV::GP::Registry::deInit();
        m_dir.reset();
    }

private:
    std::unique_ptr<testsupport::TempDir> m_dir;
};

// Stereo buses, named by the host library ("Out 1 L", "Out 1 R", ...); plays silence.
class Client : public QV::AB::IInstrument
{
public:
    explicit Client(QV::AB::InterfaceBase* host) : IInstrument(host, 1) {}
    void processAudio() override {}
    void onIOConfigChanged() override {}
    void onIOStateChanged() override {}
    void onSampleRateChanged(unsigned int) override {}
};

// The host interface, each call of the setup sequence written down before it is made.
class RecordingHost : public QV::AB::InterfaceVSA
{
private:
    // Writes down a call the dialog makes, not those the host makes inside it.
    template <class F> auto record(const std::string& call, F&& base)
    {
        if (recording && m_iDepth == 0)
            calls.push_back(call);
        ++m_iDepth;
        struct Leave
        {
            int& depth;
            ~Leave() { --depth; }
        } leave{m_iDepth};
        return base();
    }

    int m_iDepth = 0;

public:
    RecordingHost(unsigned int inputs, unsigned int outputs) : InterfaceVSA(inputs, outputs)
    {
        setInstrument(std::make_unique<Client>(this));
    }
    ~RecordingHost() override { deInit(); }

    using InterfaceVSA::applyInputBusStates;
    using InterfaceVSA::applyOutputBusStates;

    void doMute(bool mute) override
    {
        return record(mute ? "mute" : "unmute", [&] { return InterfaceVSA::doMute(mute); });
    }
    void notifySampleRateChange(unsigned int rate) override
    {
        return record("rate " + std::to_string(rate),
                      [&] { return InterfaceVSA::notifySampleRateChange(rate); });
    }
    void applyOutputBusStates() override
    {
        return record("output buses", [&] { return InterfaceVSA::applyOutputBusStates(); });
    }
    void applyInputBusStates() override
    {
        return record("input buses", [&] { return InterfaceVSA::applyInputBusStates(); });
    }
    void enablePorts(long dev, const int* map, int count, bool output) override
    {
        return record(std::string(output ? "output" : "input") + " ports " + std::to_string(count),
                      [&] { return InterfaceVSA::enablePorts(dev, map, count, output); });
    }
    void enableMidiPorts(long dev, const int* values, int count, bool output) override
    {
        return record(std::string(output ? "MIDI outputs " : "MIDI inputs ") + std::to_string(count),
                      [&] { return InterfaceVSA::enableMidiPorts(dev, values, count, output); });
    }
    bool doAcquire(long dev, bool acquire) override
    {
        return record((acquire ? "acquire " : "release ") + std::to_string(dev),
                      [&] { return InterfaceVSA::doAcquire(dev, acquire); });
    }
    bool doPrime(long dev, bool start) override
    {
        return record((start ? "start " : "stop ") + std::to_string(dev),
                      [&] { return InterfaceVSA::doPrime(dev, start); });
    }
    void storeSetup() override
    {
        return record("store", [&] { return InterfaceVSA::storeSetup(); });
    }
    bool restoreSetup(bool rescan) override
    {
        return record("restore", [&] { return InterfaceVSA::restoreSetup(rescan); });
    }

    // The id of the audio device of that name, -1 when there is none.
    long device(const std::string& name)
    {
        std::vector<long> ids;
        getAudioDeviceList(ids);
        for (long id : ids)
        {
            std::string n;
            if (getDeviceName(id, n) == 0 && n == name)
                return id;
        }
        return -1;
    }
    // Runs a device as the application would: routing, rate, buffer, started.
    bool run(long dev, long rate, long frames, const std::vector<int>& outputs)
    {
        if (!InterfaceVSA::doAcquire(dev, true))
            return false;
        setSampleRate(dev, rate);
        setBufferSizeFrames(dev, frames);
        std::vector<int> map(32, -1);
        std::copy(outputs.begin(), outputs.end(), map.begin());
        InterfaceVSA::enablePorts(dev, map.data(), 32, true);
        InterfaceVSA::applyOutputBusStates();
        return InterfaceVSA::doPrime(dev, true);
    }

    std::vector<std::string> calls;
    bool recording = true;
};

class SetupFixture : public windowtest::WindowFixture
{
protected:
    void SetUp() override
    {
        QV::GP::Region::init();
        WindowFixture::SetUp();
        QV::KGL::LabelControl::doRegister();
        QV::KGL::SwitchControl::doRegister();
        QV::KGL::SelectorControl::doRegister();
        QV::KGL::TextEditControl::doRegister();
        QV::KGL::ListControl::doRegister();
        setenv("DISQORA_RESOURCES", DISQORA_RESOURCE_FOLDER, 1);
        ASSERT_TRUE(module.registerResourceContainer("DisqoraStudio"))
            << DISQORA_RESOURCE_FOLDER << "/DisqoraStudio.vrc was not built";
        ASSERT_TRUE(m_resources.init());
        QV::GP::Registry::removeAll(QV::GP::Registry::eSetUser);
        plat::midi::VirtualMidi::removeAll();
        plat::midi::VirtualMidi::addSource("Pad In");
        plat::midi::VirtualMidi::addDestination("Pad Out");
        plat::audio::NullSpec second;
        second.name = "Null B";
        second.inputChannels = 4;
        second.outputChannels = 4;
        plat::audio::addNullDevice(second);
        // The widths of the lists' columns are the run's first; every test starts a run anew.
        Base::GUI::AudioSetup::ImpVSARoutingForm::iWidth = 0;
        Base::GUI::AudioSetup::ImpVSAMidiForm::iWidth1 = 0;
        Base::GUI::AudioSetup::ImpVSAMidiForm::iWidth2 = 0;
    }
    void TearDown() override
    {
        m_dialog.reset();
        m_host.reset();
        plat::audio::removeNullDevice("Null B");
        plat::midi::VirtualMidi::removeAll();
        m_resources.deInit();
        WindowFixture::TearDown();
        QV::UIA::s_theResourceMap.clear();
        unsetenv("DISQORA_RESOURCES");
        QV::KGL::Control::unregisterAllControlClasses();
        QV::GP::Region::deInit();
    }

    // A host of that many channels, started like the application's, with the MIDI device.
    RecordingHost& makeHost(unsigned int inputs = 8, unsigned int outputs = 12)
    {
        m_host = std::make_unique<RecordingHost>(inputs, outputs);
        EXPECT_TRUE(m_host->init());
        return *m_host;
    }
    Base::GUI::AudioSetup::ImpVSASetupDialog& makeDialog()
    {
        m_dialog = std::make_unique<Base::GUI::AudioSetup::ImpVSASetupDialog>(m_resources.get());
        m_dialog->setHostInterface(m_host.get());
        return *m_dialog;
    }

    // A choice in a popup menu as the menu reports it: the entry at index, or none (-1).
    static void choose(QV::KGL::PopupMenu& menu, int index)
    {
        // The menu closes before it reports the choice.
        if (menu.isOpen())
            menu.close(true);
        QV::KGL::PopupMenuEventData chosen(QV::KGL::kControlEventValueChanged, nullptr, index, &menu);
        menu.notifyListeners(QV::KGL::kControlEventValueChanged, &chosen, false);
    }
    // The index of the menu's entry with that text, -1 when there is none.
    static int entryOf(const QV::KGL::PopupMenu& menu, const std::string& text)
    {
        for (int i = 0; i < menu.getEntryCount(); ++i)
            if (menu.getEntry(i)->text == text)
                return i;
        return -1;
    }
    // A press of the mouse on a list's cell as the list reports it (action 1 press, 3 the second
    // press of a double click).
    static bool press(QV::KGL::ControlListener& page, QV::KGL::ListControl& list, int row, int column,
                      uint32_t action = QV::UIA::kMousePress)
    {
        QV::UIA::MouseButtonEventData mouse;
        mouse.m_uAction = action;
        QV::KGL::ListControl::ListEventData event(QV::UIA::kEventMouseButton, &mouse, row, column, false,
                                                  false);
        return page.onControlEvent(list.getID(), QV::KGL::kListEventMouse, &event);
    }
    static std::string text(QV::KGL::Form& form, uint32_t id)
    {
        if (auto* label = dynamic_cast<QV::KGL::LabelControl*>(form.getControl(id)))
            return label->getText();
        return "<no label " + std::to_string(id) + ">";
    }

    Base::GUI::AudioSetup::AudioHostResources m_resources;
    std::unique_ptr<RecordingHost> m_host;
    std::unique_ptr<Base::GUI::AudioSetup::ImpVSASetupDialog> m_dialog;
};

} // namespace audiosetuptest
