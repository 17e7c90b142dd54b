// Feedback: output accessors send changed controls to the linked ports on the next pass, follow
// the focused deck, and lose no change made while a pass runs.
#include "MappingApp.h"
#include "MidiFixture.h"

#include "ab/src/Event.h"
#include "ab/src/vsa/DisqoraAudio.h"
#include "ab/src/vsa/InterfaceVSA.h"
#include "ab/src/vsa/VSA.h"
#include "gp/src/Registry.h"
#include "platform/midi/VirtualMidi.h"

#include <functional>
#include <vector>

using namespace miditest;
using A = ControlAccessor;
using M = ControlAccessorMidi;

namespace
{

// The host interface with its sending replaced by a record of what was sent.
class Recorder : public QV::AB::InterfaceVSA
{
public:
    Recorder() : InterfaceVSA(0, 2) {}
    // Copies the four values out of the event, so the record does not depend on the event's
    // lifetime. The hook runs after the record is made, so whatever it changes comes too late for
    // the message being sent.
    void sendMidiEvent(QV::AB::MidiEvent* event) override
    {
        m_sent.push_back({event->getPort(), event->getStatus(), event->getData1(), event->getData2()});
        if (m_onSend)
            m_onSend();
    }
    // Hands over the messages recorded since the last call. A moved-from vector has no guaranteed
    // content, so clear() is what makes the next expectation start from an empty record.
    std::vector<std::vector<int>> take()
    {
        auto sent = std::move(m_sent);
        m_sent.clear();
        return sent;
    }
    std::vector<std::vector<int>> m_sent;
    std::function<void()> m_onSend;
};

class MidiFeedbackTest : public MidiTest
{
protected:
    // Adds an output accessor that sends 127 for on and 0 for off. A controller of 256 or more but
    // below 512 stands for a note: 256 + 36 leaves as 0x90, 36, while plain 5 leaves as the
    // control change 0xB0, 5.
    void lamp(int page, int channel, int controller, int midiChannel = 0)
    {
        ControlAccessorMidi* out =
            add(page, kPlay, A::eAccessOutput, M::eModeLED, midiChannel, controller, channel);
        out->setOnValue(127);
        out->setOffValue(0);
    }
    Recorder m_host;
};

TEST_F(MidiFeedbackTest, NothingLeavesUntilLinkedThenChangesLeaveOnTheNextPass)
{
    lamp(2, 0, 256 + 36);
    control(kPlay)->setValue(0, 1);
    // This pass runs with no host linked, and the next with a host but no ports. Neither may use
    // up the pending change, because the first pass with ports must still send the 127.
    m_midi->processMidiOut();
    EXPECT_TRUE(m_host.m_sent.empty());
    m_midi->linkVSAInterface(&m_host, {});
    m_midi->processMidiOut();
    EXPECT_TRUE(m_host.m_sent.empty()) << "no ports: feedback off";

    m_midi->linkVSAInterface(&m_host, {0, 3});
    m_midi->processMidiOut();
    EXPECT_EQ(m_host.take(), (std::vector<std::vector<int>>{{0, 0x90, 36, 127}, {3, 0x90, 36, 127}}))
        << "every page's lamps, to each port in order";
    m_midi->processMidiOut();
    EXPECT_TRUE(m_host.take().empty()) << "clean: nothing";
    control(kPlay)->setValue(0, 0);
    m_midi->processMidiOut();
    EXPECT_EQ(m_host.take(), (std::vector<std::vector<int>>{{0, 0x90, 36, 0}, {3, 0x90, 36, 0}}));
}

TEST_F(MidiFeedbackTest, MessagesByControllerKind)
{
    // The channel is the low half of the status byte: channel 2 with controller 17 gives 0xB2, and
    // -1 with the bend controller 512 gives 0xEF. The third accessor has controller -1 and must
    // add no message.
    add(0, kPlay, A::eAccessOutput, M::eModeLED, 2, 17, 0);
    add(0, kPlay, A::eAccessOutput, M::eModeLED, -1, 512, 0);
    add(0, kPlay, A::eAccessOutput, M::eModeLED, 0, -1, 0);
    m_midi->linkVSAInterface(&m_host, {1});
    control(kPlay)->setValue(0, 1);
    m_midi->processMidiOut();
    EXPECT_EQ(m_host.take(), (std::vector<std::vector<int>>{{1, 0xB2, 17, 127}, {1, 0xEF, 127, 0}}))
        << "any channel sends on channel 16; the bend carries the value first; no controller, nothing";
}

TEST_F(MidiFeedbackTest, AFocusedDeckLampFollowsTheFocus)
{
    // Deck B plays while deck A has the focus, so the first pass sends 0. An off state is sent
    // too, which brings the lamp in line with the control from the start.
    lamp(0, ControlAccessor::kFocusedDeck, 256 + 50);
    m_midi->linkVSAInterface(&m_host, {0});
    control(kPlay)->setValue(1, 1);
    m_midi->processMidiOut();
    EXPECT_EQ(m_host.take(), (std::vector<std::vector<int>>{{0, 0x90, 50, 0}}))
        << "first pass: deck A's state";
    // Off and on again leaves deck B's value as it was but still counts as two changes, and
    // neither may reach a lamp that follows deck A.
    control(kPlay)->setValue(1, 0);
    control(kPlay)->setValue(1, 1);
    m_midi->processMidiOut();
    EXPECT_TRUE(m_host.take().empty()) << "deck B is not focused";
    // Only the focus moves here; no control is set. The pass has to notice the new deck by itself
    // and send deck B's value.
    Control::s_iFocusedDeck = 1;
    m_midi->processMidiOut();
    EXPECT_EQ(m_host.take(), (std::vector<std::vector<int>>{{0, 0x90, 50, 127}}));
    control(kPlay)->setValue(1, 0);
    m_midi->processMidiOut();
    EXPECT_EQ(m_host.take(), (std::vector<std::vector<int>>{{0, 0x90, 50, 0}}));
}

TEST_F(MidiFeedbackTest, AChangeMadeWhileAPassSendsIsSentOnTheNextPass)
{
    lamp(0, 0, 256 + 36);
    m_midi->linkVSAInterface(&m_host, {0});
    control(kPlay)->setValue(0, 1);
    // The audio thread flips the control while the pass is sending.
    m_host.m_onSend = [this] { control(kPlay)->setValue(0, 0); };
    // The 127 is recorded first and the hook then sets the control to 0 inside the same pass. If
    // the pass marked the control clean after sending, that 0 would be lost and the lamp would
    // stay lit.
    m_midi->processMidiOut();
    m_host.m_onSend = nullptr;
    m_midi->processMidiOut();
    EXPECT_EQ(m_host.take(), (std::vector<std::vector<int>>{{0, 0x90, 36, 127}, {0, 0x90, 36, 0}}))
        << "the lamp ends as the control is";
}

TEST_F(MidiFeedbackTest, FeedbackBytesLeaveThroughAVirtualPort)
{
    // Clears stored user settings and earlier virtual ports, because the test counts on "Lights"
    // being output 0 when it enables and links that port.
    QV::GP::Registry::removeAll(QV::GP::Registry::eSetUser);
    plat::midi::VirtualMidi::removeAll();
    const int lights = plat::midi::VirtualMidi::addDestination("Lights");
    {
        MappingApp app(m_midi.get());
        DisqoraAudio audio(&app);
        QV::AB::InterfaceVSA& host = *audio.getVSAInterface();
        ASSERT_TRUE(host.init());
        // An interface that has not taken a MIDI device by itself gets the first one listed, which
        // must be acquired before its ports are enabled. With an empty list, at(0) throws and the
        // test fails.
        if (host.m_lMidiDeviceID == -1)
        {
            host.m_lMidiDeviceID = static_cast<int32_t>(host.m_vMidiDeviceIDs.at(0));
            ASSERT_EQ(QV::AB::VSAAcquire(host.m_lMidiDeviceID, 1), 0);
        }
        int outputs[1] = {1};
        host.enableMidiPorts(host.m_lMidiDeviceID, outputs, 1, true);
        lamp(0, 0, 256 + 36);
        lamp(0, 0, 5);
        m_midi->linkVSAInterface(&host, {0});
        control(kPlay)->setValue(0, 1);
        m_midi->processMidiOut();
        host.deInit();
    }
    // Read after the host is shut down and the audio objects are gone. The two messages are
    // expected in the order in which the lamps were added.
    EXPECT_EQ(plat::midi::VirtualMidi::received(lights),
              (std::vector<std::vector<uint8_t>>{{0x90, 36, 127}, {0xB0, 5, 127}}));
    plat::midi::VirtualMidi::removeAll();
}

} // namespace
