// The sound card, routing and MIDI pages over the Null devices and virtual MIDI ports.
#include "AudioSetupFixture.h"

using namespace audiosetuptest;
using Base::GUI::AudioSetup::ImpVSAMidiForm;
using Base::GUI::AudioSetup::ImpVSARoutingForm;
using Base::GUI::AudioSetup::ImpVSASetupDialog;
using Base::GUI::AudioSetup::ImpVSASoundCardForm;

namespace
{

// The tests here start a RecordingHost on the "Null" device, open the dialog with beginSetup and
// work its pages through their controls and popup menus, then leave with endSetup(false). The
// pages belong to one dialog, so a device chosen on the sound card page changes the map that the
// routing page lists.
class SetupPages : public SetupFixture
{
protected:
    QV::KGL::ListControl& list(QV::KGL::Form& page, uint32_t id)
    {
        auto* l = dynamic_cast<QV::KGL::ListControl*>(page.getControl(id));
        EXPECT_NE(l, nullptr);
        return *l;
    }
    // A row without an entry gives "<no row>", so a comparison fails with a readable text. The
    // column is not checked: it must be one the row has.
    static std::string cell(QV::KGL::ListControl& l, int row, int column)
    {
        const auto* entry = l.getEntry(row);
        return entry != nullptr ? entry->m_texts[size_t(column)] : "<no row>";
    }
};

TEST_F(SetupPages, TheSoundCardPageSaysWhatALinuxDeviceLacksAndOffersItsBuffersIn64FrameSteps)
{
    RecordingHost& host = makeHost();
    const long dev = host.device("Null");
    ASSERT_TRUE(host.run(dev, 48000, 256, {0, 1}));
    ImpVSASetupDialog& dialog = makeDialog();
    dialog.beginSetup();
    ImpVSASoundCardForm& card = dialog.getSoundCardPage();
    EXPECT_EQ(text(card, ImpVSASoundCardForm::eDeviceLabel), "Null");
    EXPECT_EQ(text(card, ImpVSASoundCardForm::eInterfaceLabel), "Null");
    EXPECT_EQ(text(card, ImpVSASoundCardForm::eSampleRateLabel), "48000");
    // No control panel, no clock source, no separate input device: said, not shown empty.
    EXPECT_EQ(text(card, ImpVSASoundCardForm::eNote),
              "This device has no control panel and no clock source to choose.");
    EXPECT_TRUE(card.getControlVisible(ImpVSASoundCardForm::eNote));
    EXPECT_FALSE(card.getControlVisible(ImpVSASoundCardForm::eControlPanel));
    // The id goes into the message because the loop runs one expectation for several controls.
    for (uint32_t id : {9u, 10u, 15u, 20u, 3u, 25u})
        EXPECT_FALSE(card.getControlVisible(id)) << id;
    // The latency row takes the input-device row's place.
    QV::GP::Rect row, inputRow;
    card.getControlPosition(ImpVSASoundCardForm::eLatencyRow, row);
    card.getControlPosition(ImpVSASoundCardForm::eInputDeviceRow, inputRow);
    EXPECT_EQ(row.top(), inputRow.top());

    EXPECT_EQ(card.getLatencyGrid().front(), 64u);
    EXPECT_EQ(card.getLatencyGrid().back(), 4096u);
    // 256 frames at 48000 Hz last 5.33 ms, and 512 frames at 44100 Hz, further down, last 11.61
    // ms. The expected texts 5.0 and 11.5 are these values taken down to the half millisecond.
    EXPECT_EQ(text(card, ImpVSASoundCardForm::eLatencyText), "  5.0 ms");
    card.doSampleRatePopup();
    choose(card.getMenu(), entryOf(card.getMenu(), "44100"));
    auto* knob = dynamic_cast<QV::KGL::SelectorControl*>(card.getControl(ImpVSASoundCardForm::eLatencyKnob));
    ASSERT_NE(knob, nullptr);
    // The knob's value is a position in the grid counted from 0, not a number of frames: position
    // 7 is the eighth step, 8 * 64 = 512.
    knob->setValue(7.0f);
    // The event carries no data, so the page has to read the new position from the knob itself.
    card.onControlEvent(ImpVSASoundCardForm::eLatencyKnob, QV::KGL::kControlEventValueChanged, nullptr);
    EXPECT_EQ(host.getBufferSizeFrames(dev), 512);
    EXPECT_EQ(text(card, ImpVSASoundCardForm::eLatencyText), " 11.5 ms");
    // A knob dragged below its range stores the smallest buffer.
    knob->setValue(-3.0f);
    card.onControlEvent(ImpVSASoundCardForm::eLatencyKnob, QV::KGL::kControlEventValueChanged, nullptr);
    // The chosen buffer size is a static member, shared by all instances of the page. 64 is the
    // front of the grid.
    EXPECT_EQ(ImpVSASoundCardForm::m_uLatency, 64u);
    dialog.endSetup(false);
}

TEST_F(SetupPages, TheRoutingPageNamesBusChannelsAndMovesAPortToTheRowChosen)
{
    // 8 input and 12 output channels. Channels pair up into stereo buses, so row i belongs to bus
    // i / 2 + 1 and is the left side when i is even: row 11 is "Out 6 R", and among the inputs row
    // 7 is "In 4 R".
    RecordingHost& host = makeHost(8, 12);
    ASSERT_TRUE(host.run(host.device("Null"), 48000, 256, {0, 1}));
    ImpVSASetupDialog& dialog = makeDialog();
    dialog.beginSetup();
    ImpVSARoutingForm& routing = dialog.getRoutingPage();
    QV::KGL::ListControl& rows = list(routing, ImpVSARoutingForm::eList);
    ASSERT_EQ(rows.getNumEntries(), 12);
    EXPECT_EQ(cell(rows, 0, 0), "Out 1 L");
    EXPECT_EQ(cell(rows, 1, 0), "Out 1 R");
    EXPECT_EQ(cell(rows, 11, 0), "Out 6 R");
    EXPECT_EQ(cell(rows, 0, 1), " 1: Null Out 1");

    // A device of 4 ports: channel i on port i, the rest not connected.
    dialog.getSoundCardPage().doDevicePopup();
    choose(dialog.getSoundCardPage().getMenu(), entryOf(dialog.getSoundCardPage().getMenu(), "Null B"));
    // Copied into a vector so that the whole map is compared, and printed on failure, in one
    // expectation.
    const std::vector<int32_t> fresh(routing.m_aiOutputChannelMap, routing.m_aiOutputChannelMap + 6);
    EXPECT_EQ(fresh, (std::vector<int32_t>{0, 1, 2, 3, -1, -1}));
    EXPECT_EQ(cell(rows, 4, 1), " - not connected -");

    // Row 2 takes port 1 (menu entry 1) from row 0; "- not connected -" (entry 0) frees row 3.
    press(routing, rows, 2, 1);
    // Entry 0 means no port, so entry n stands for port n - 1 in the map. The choices below rest
    // on this offset.
    ASSERT_EQ(entryOf(routing.getPortMenu(), "1: Null B Out 1"), 1);
    choose(routing.getPortMenu(), 1);
    press(routing, rows, 3, 1);
    choose(routing.getPortMenu(), 0);
    const std::vector<int32_t> moved(routing.m_aiOutputChannelMap, routing.m_aiOutputChannelMap + 4);
    EXPECT_EQ(moved, (std::vector<int32_t>{-1, 1, 0, -1}));
    EXPECT_EQ(cell(rows, 0, 1), " - not connected -");
    // The name column and the second press of a double click open nothing: the choice goes to
    // the row pressed last.
    press(routing, rows, 5, 0);
    press(routing, rows, 6, 1, QV::UIA::kMouseDoublePress);
    choose(routing.getPortMenu(), 4);
    // Entry 4 is port 3. It lands in row 3, the last row whose press counted; had one of the two
    // presses above been accepted, row 5 or row 6 would hold it.
    EXPECT_EQ(routing.m_aiOutputChannelMap[3], 3);
    EXPECT_EQ(routing.m_aiOutputChannelMap[5], -1);
    EXPECT_EQ(routing.m_aiOutputChannelMap[6], -1);

    // Inputs: the host's 8 input channels in stereo buses.
    routing.onControlEvent(ImpVSARoutingForm::eInputsSwitch, QV::KGL::kControlEventValueChanged, nullptr);
    EXPECT_TRUE(routing.showsInputs());
    EXPECT_EQ(rows.getNumEntries(), 8);
    EXPECT_EQ(cell(rows, 7, 0), "In 4 R");
    dialog.endSetup(false);
}

TEST_F(SetupPages, HostChannelsAndMidiPortsStopAtThe32EntryMaps)
{
    // Added before the dialog is set up, so that its MIDI page already finds more ports than it
    // can list.
    for (int i = 0; i < 40; ++i)
        plat::midi::VirtualMidi::addSource("Source " + std::to_string(i));
    RecordingHost& host = makeHost(2, 40);
    ASSERT_TRUE(host.run(host.device("Null"), 48000, 256, {0, 1}));
    ImpVSASetupDialog& dialog = makeDialog();
    dialog.beginSetup();
    ImpVSARoutingForm& routing = dialog.getRoutingPage();
    QV::KGL::ListControl& rows = list(routing, ImpVSARoutingForm::eList);
    EXPECT_EQ(rows.getNumEntries(), 32);
    // A row past the maps takes no port (the list would never show one; the page refuses it all
    // the same).
    press(routing, rows, 35, 1);
    choose(routing.getPortMenu(), 1);
    // Entry 1 is port 0, which row 0 holds. Had row 35 taken it, row 0 would have lost it and
    // would read -1, as in the test above.
    EXPECT_EQ(routing.m_aiOutputChannelMap[0], 0);

    ImpVSAMidiForm& midi = dialog.getMidiPage();
    QV::KGL::ListControl& inputs = list(midi, ImpVSAMidiForm::eInputList);
    // The 40 sources and at least one more port. Without this check a list of 32 could just mean
    // that no more ports existed.
    ASSERT_GE(host.getNumPorts(host.m_lMidiDeviceID, false), 41);
    EXPECT_EQ(inputs.getNumEntries(), 32);
    press(midi, inputs, 35, 1);
    // Looks at every flag, so that a row number clamped or wrapped into the map would show up as
    // well.
    for (int32_t flag : midi.m_aiMidiInPorts)
        EXPECT_EQ(flag, 0);
    dialog.endSetup(false);
}

TEST_F(SetupPages, TheMidiPageSwitchesAPortOnlyOnASinglePressOnItsState)
{
    RecordingHost& host = makeHost();
    ASSERT_TRUE(host.run(host.device("Null"), 48000, 256, {0, 1}));
    ImpVSASetupDialog& dialog = makeDialog();
    dialog.beginSetup();
    ImpVSAMidiForm& midi = dialog.getMidiPage();
    QV::KGL::ListControl& inputs = list(midi, ImpVSAMidiForm::eInputList);
    QV::KGL::ListControl& outputs = list(midi, ImpVSAMidiForm::eOutputList);
    ASSERT_EQ(cell(inputs, 0, 0), "Pad In");
    EXPECT_EQ(cell(inputs, 0, 1), "off");
    press(midi, inputs, 0, 0);
    EXPECT_EQ(midi.m_aiMidiInPorts[0], 0);
    press(midi, inputs, 0, 1);
    EXPECT_EQ(midi.m_aiMidiInPorts[0], 1);
    EXPECT_EQ(cell(inputs, 0, 1), "on");
    // The second press of a double click is ignored. If it counted, a double click would switch
    // the port on and straight off again.
    press(midi, inputs, 0, 1, QV::UIA::kMouseDoublePress);
    EXPECT_EQ(midi.m_aiMidiInPorts[0], 1);
    EXPECT_EQ(cell(outputs, 0, 0), "Pad Out");
    // Inputs and outputs keep separate flags: switching input 0 must leave output 0 alone.
    EXPECT_EQ(midi.m_aiMidiOutPorts[0], 0);
    dialog.endSetup(false);
}

} // namespace
