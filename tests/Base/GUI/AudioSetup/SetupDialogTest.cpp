// The setup dialog over the Null devices: what OK applies and in which order, what Cancel brings
// back, and the pages the tabs show.
#include "AudioSetupFixture.h"

#include "ab/src/vsa/VSA.h"

using namespace audiosetuptest;
using Base::GUI::AudioSetup::ImpVSASetupDialog;
using Base::GUI::AudioSetup::ImpVSASoundCardForm;

namespace
{

// The tests make the host before the dialog, because makeDialog hands the dialog the pointer held
// in m_host; TearDown destroys them in the reverse order.
class SetupDialog : public SetupFixture
{
};

TEST_F(SetupDialog, OkAppliesTheWholeSetupInTheHostsOrderAndStoresIt)
{
    RecordingHost& host = makeHost();
    const long dev = host.device("Null");
    // Leaves the device running, so that OK has something to release before it acquires the device
    // again.
    ASSERT_TRUE(host.run(dev, 48000, 256, {0, 1}));
    ImpVSASetupDialog& dialog = makeDialog();
    dialog.beginSetup();
    // Drops what beginSetup recorded; the list below holds the calls of endSetup alone, without
    // those the host makes inside them.
    host.calls.clear();
    dialog.endSetup(true);
    const std::string d = std::to_string(dev);
    // The device is released before and started after all changes, and the mute spans them. Port
    // calls carry the full 32-entry maps, though the host has only 12 outputs.
    const std::vector<std::string> expected = {
        "release " + d,    "mute",       "MIDI inputs 32", "MIDI outputs 32", "acquire " + d,
        "output ports 32", "rate 48000", "output buses",   "input ports 32",  "input buses",
        "start " + d,      "unmute",     "store"};
    EXPECT_EQ(host.calls, expected);
    EXPECT_TRUE(host.isPrimed(dev));
    EXPECT_EQ(host.getMuteCount(), 0);
    std::string stored;
    // SetUp emptied the user's settings, so these values cannot be left over from an earlier test.
    QV::GP::Registry::get("AB AudioDevice", std::string(), stored, QV::GP::Registry::eGetUser);
    EXPECT_EQ(stored, "Null");
    int frames = 0;
    QV::GP::Registry::get("AB BufferSize", 0, frames, QV::GP::Registry::eGetUser);
    EXPECT_EQ(frames, 256);
}

TEST_F(SetupDialog, CancelBringsBackDeviceRateBufferRoutingAndMidiPortsInUseBefore)
{
    RecordingHost& host = makeHost();
    const long before = host.device("Null");
    const long other = host.device("Null B");
    ASSERT_GE(other, 0);
    // Channel 0 on port 1 and channel 1 on port 0: a crossed map, which a reset to channel i on
    // port i could not pass for.
    ASSERT_TRUE(host.run(before, 48000, 256, {1, 0}));
    // Port 0 is on and the other 31 are off; the click on the MIDI page below turns it off.
    const int midiIn[32] = {1};
    host.InterfaceVSA::enableMidiPorts(host.m_lMidiDeviceID, midiIn, 32, false);

    ImpVSASetupDialog& dialog = makeDialog();
    dialog.beginSetup();
    ImpVSASoundCardForm& card = dialog.getSoundCardPage();
    // Another device, another rate and buffer, other routing and MIDI ports, as the user sets them.
    card.doDevicePopup();
    // A missing entry would give -1, which the menu reports as no choice; the assertion after it
    // stops the test then.
    choose(card.getMenu(), entryOf(card.getMenu(), "Null B"));
    ASSERT_EQ(ImpVSASoundCardForm::m_gDeviceID, other);
    // The page has one menu for its popups, so each must be opened, and thereby filled, before its
    // entry is looked up.
    card.doSampleRatePopup();
    choose(card.getMenu(), entryOf(card.getMenu(), "96000"));
    EXPECT_EQ(host.getSampleRate(other), 96000);
    auto* knob = dynamic_cast<QV::KGL::SelectorControl*>(card.getControl(ImpVSASoundCardForm::eLatencyKnob));
    ASSERT_NE(knob, nullptr);
    // The knob's value is an index into the grid of multiples of 64: index 15 is 64 * 16 = 1024.
    knob->setValue(15.0f); // 1024 frames
    card.onControlEvent(ImpVSASoundCardForm::eLatencyKnob, QV::KGL::kControlEventValueChanged, nullptr);
    EXPECT_EQ(host.getBufferSizeFrames(other), 1024);
    auto* midiList = dynamic_cast<QV::KGL::ListControl*>(dialog.getMidiPage().getControl(1));
    ASSERT_NE(midiList, nullptr);
    press(dialog.getMidiPage(), *midiList, 0, 1);
    EXPECT_EQ(dialog.getMidiPage().m_aiMidiInPorts[0], 0);

    // From here only the calls of Cancel are recorded, which the count of "store" at the end
    // relies on.
    host.calls.clear();
    dialog.endSetup(false);
    EXPECT_EQ(host.m_lAudioDeviceID, before);
    EXPECT_TRUE(host.isPrimed(before));
    // Going back must also let go of the device tried out in between, not just start the old one.
    EXPECT_EQ(QV::AB::VSAIsAcquire(other), 0);
    EXPECT_EQ(host.getSampleRate(before), 48000);
    EXPECT_EQ(host.getBufferSizeFrames(before), 256);
    EXPECT_EQ(host.m_aiOutputChannelMap[0], 1);
    EXPECT_EQ(host.m_aiOutputChannelMap[1], 0);
    // Channels beyond the two routed ones come back as unrouted, -1.
    EXPECT_EQ(host.m_aiOutputChannelMap[2], -1);
    EXPECT_EQ(host.m_aiMidiInPorts[0], 1);
    EXPECT_EQ(host.getMuteCount(), 0);
    EXPECT_EQ(std::count(host.calls.begin(), host.calls.end(), "store"), 0);
}

TEST_F(SetupDialog, TabsSwitchPagesAndWithoutTabsOnlyTheSoundCardPageIsThere)
{
    makeHost();
    ImpVSASetupDialog& dialog = makeDialog();
    auto* routingTab = dynamic_cast<QV::KGL::SwitchControl*>(dialog.getTabBar().getControl(103));
    ASSERT_NE(routingTab, nullptr);
    // The configuration controls are gone and the tabs start where they began.
    EXPECT_EQ(dialog.getTabBar().getControl(105), nullptr);
    EXPECT_EQ(dialog.getTabBar().getControl(111), nullptr);
    EXPECT_EQ(dialog.getTabBar().getControl(100)->getRect().left(), 16);
    // OK ends on the right.
    EXPECT_GT(dialog.getButtonBar().getControl(1)->getRect().left(),
              dialog.getButtonBar().getControl(2)->getRect().left());

    EXPECT_EQ(dialog.getCurrentPage(), &dialog.getSoundCardPage());
    // The event goes straight to the dialog without a click on the switch, so the tab states
    // checked below are set by the dialog itself: the chosen tab 1, the sound card's 0.
    dialog.onControlEvent(103, QV::KGL::kControlEventValueChanged, nullptr);
    EXPECT_EQ(dialog.getCurrentPage(), &dialog.getRoutingPage());
    EXPECT_TRUE(dialog.getRoutingPage().isVisible());
    EXPECT_FALSE(dialog.getSoundCardPage().isVisible());
    EXPECT_EQ(routingTab->getIndex(), 1u);
    EXPECT_EQ(dynamic_cast<QV::KGL::SwitchControl*>(dialog.getTabBar().getControl(100))->getIndex(), 0u);

    // Assigning a new dialog in makeDialog would build it while the old one still exists; the
    // reset ends the old one first.
    m_dialog.reset();
    ImpVSASetupDialog& plain = makeDialog();
    plain.setShowTabs(false);
    plain.beginSetup();
    EXPECT_FALSE(plain.getTabBar().isVisible());
    EXPECT_TRUE(plain.getSoundCardPage().isVisible());
    // With the tab bar hidden, the page starts at the top edge.
    EXPECT_EQ(plain.getFormManager()->getFormLayout(&plain.getSoundCardPage())->m_rect.top(), 0);
    plain.endSetup(false);
}

} // namespace
