/*
 * Tests the OSC control tables and the monitors without a socket. Messages are built as bytes,
 * parsed by the OSC packet classes and given to the tables with a name and a deck, -1 standing for
 * a global name. In the other direction, changed controls and monitor values go to the application
 * double, whose text form shows them in thousandths. Both directions run under the real-time
 * guard, as on the audio thread.
 */
#include "foundation/RealTimeScope.h"
#include "mapping/osc/ControlAccessorManagerOSC.h"
#include "mapping/osc/MonitorManagerOSC.h"
#include "tests/mapping/osc/OSCAppDouble.h"
#include "tests/mapping/osc/OSCTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mapping::osc;
using osctest::oscMessage;

namespace
{

// lastDeck starts at -2, since -1 is what a global message reports.
struct CtlSink : OSCMessageSink
{
    void onCustomOSCMessage(int deck, const std::string& name, OSC::TArgStream& args) override
    {
        ++calls;
        lastDeck = deck;
        lastType = args.peekType();
    }
    int calls = 0;
    int lastDeck = -2;
    char lastType = 0;
};

// Applies one message to the tables under the real-time guard.
bool ctlApply(ControlAccessorManagerOSC& tables, std::vector<uint8_t> bytes, const char* name, int deck)
{
    // The bytes are taken by value because the packet wants a writable buffer that lives as long
    // as the parsing. They belong to this function, so the release callback has nothing to do. The
    // guard starts after the parsing and covers the table lookup alone.
    OSC::TPacket packet([](void*, OSC::TPacket*) {}, nullptr, bytes.data(), bytes.size(), TUDPAddress());
    OSC::TMessage message;
    EXPECT_TRUE(packet.getNextMessage(message));
    QV::RealTimeScope audio;
    return tables.handleMessage(&message, name, deck);
}

std::vector<uint8_t> ctlInt(int value)
{
    std::vector<uint8_t> argument;
    // The cast keeps the bit pattern of a negative number: -3 goes out as 0xFFFFFFFD.
    osctest::oscWord(argument, static_cast<uint32_t>(value));
    return oscMessage("/m", "i", argument);
}

} // namespace

TEST(ControlAccessorOSCTest, AppliesScaledClampedValuesAndSendsChanges)
{
    OSCAppDouble app;
    ControlAccessorManagerOSC tables(&app);
    CtlSink sink;
    Control* xfader = app.m_controls.getControlByID(5);
    Control* volume = app.m_controls.getControlByID(102);
    tables.addGlobal("XFader", xfader, 255);
    tables.addChannel("Volume", volume, 255);
    tables.addCustomChannel("Load", &sink);
    tables.addGlobal("Replaced", xfader, 1);
    tables.addCustomGlobal("Replaced", &sink);

    std::vector<uint8_t> text;
    osctest::oscText(text, "file");
    // Moves deck 2 away from 255, so that the clamped 4.0 is a real change, and clears the dirty
    // flags so that this preset is not itself waiting to be sent.
    volume->setValue(2, 10);
    volume->testAndClearDirty(2, Control::eDirtyAll);
    // Run in order on the same controls, so a refused case expects what earlier ones left: the
    // crossfader still at 255 and deck 1 still at 127. Deck 0's volume is not changed by any case
    // and keeps its 255.
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* name;
        int deck;
        bool taken;
        Control* control;
        unsigned channel;
        int value;
    } cases[] = {
        {"int 1 times 255", ctlInt(1), "XFader", -1, true, xfader, 0, 255},
        {"float 0.5 truncates", osctest::oscFloats("/m", {0.5f}), "Volume", 1, true, volume, 1, 127},
        {"above the range is clamped", osctest::oscFloats("/m", {4.0f}), "Volume", 2, true, volume, 2, 255},
        {"below the range is clamped", ctlInt(-3), "Volume", 3, true, volume, 3, 0},
        {"global name with a deck", osctest::oscFloats("/m", {0.0f}), "XFader", 0, false, xfader, 0, 255},
        {"deck name without one", osctest::oscFloats("/m", {0.0f}), "Volume", -1, false, volume, 1, 127},
        {"string for a control", oscMessage("/m", "s", text), "Volume", 0, false, volume, 0, 255},
        {"no arguments", oscMessage("/m", "", {}), "Volume", 0, false, volume, 0, 255},
        {"float cut short", oscMessage("/m", "f", {0, 0}), "Volume", 0, false, volume, 0, 255},
        {"not a number", osctest::oscFloats("/m", {std::nanf("")}), "Volume", 0, false, volume, 0, 255},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(ctlApply(tables, c.bytes, c.name, c.deck), c.taken) << c.what;
        EXPECT_EQ(c.control->getValue(c.channel), c.value) << c.what;
    }
    // Six cases were refused but the count is one: a wrong name and deck pairing, for instance, is
    // not a parse error by itself.
    EXPECT_EQ(tables.getParseErrors(), 1u);

    // Custom names take any message; a replaced entry serves as the custom one.
    EXPECT_TRUE(ctlApply(tables, oscMessage("/m", "s", text), "Load", 2));
    EXPECT_TRUE(ctlApply(tables, oscMessage("/m", "", {}), "Replaced", -1));
    EXPECT_EQ(sink.calls, 2);
    EXPECT_EQ(sink.lastDeck, -1);

    // Changed channels go out once, scaled back; a value set to what it was is not sent.
    {
        QV::RealTimeScope audio;
        tables.sendMessages();
    }
    // The value is divided by the scale it was registered with: 127 / 255 is 0.498. Deck 0 is
    // missing because its volume did not change.
    EXPECT_EQ(app.sentText(), (std::vector<std::string>{"XFader@-1=1000", "Volume@1=498", "Volume@2=1000",
                                                        "Volume@3=0"}));
    app.m_sent.clear();
    // The crossfader is at 255 already, so the message is taken but leaves nothing to send.
    EXPECT_TRUE(ctlApply(tables, ctlInt(1), "XFader", -1));
    tables.sendMessages();
    EXPECT_TRUE(app.m_sent.empty());
}

namespace
{
// The values are public so that the test can change them between sends.
struct CtlMonitor : MonitorOSC
{
    CtlMonitor() : MonitorOSC("Level") {}
    float getValue(int deck) override { return values[deck]; }
    float values[4] = {-1.0f, 3.0f, 3.0f, -1.0f};
};
} // namespace

TEST(ControlAccessorOSCTest, MonitorsSendOnlyChangedValues)
{
    OSCAppDouble app;
    MonitorManagerOSC monitors(&app);
    auto* level = new CtlMonitor;
    monitors.addChannel(level);
    {
        QV::RealTimeScope audio;
        // The second send finds the same values and must add nothing to the list checked below.
        // Decks 0 and 3, at -1, are not sent either.
        monitors.send();
        monitors.send();
    }
    EXPECT_EQ(app.sentText(), (std::vector<std::string>{"Level@1=3000", "Level@2=3000"}));
    app.m_sent.clear();
    level->values[2] = 4.0f;
    // NaN compares unequal even to itself, so a plain test for change would send it on each call;
    // the expected list has deck 2 alone.
    level->values[0] = std::nanf("");
    monitors.send();
    EXPECT_EQ(app.sentText(), (std::vector<std::string>{"Level@2=4000"}));
}
