/*
 * Checks the OSC packet writer and reader against bytes put together by hand or by the test
 * helpers. Writer tests run a TClient over a fixed buffer and compare the result, including the
 * length 0 that stands for a message that did not fit. Reader tests pass whole or damaged
 * datagrams to a TPacket, take messages until it has no more, and then read arguments through a
 * TArgStream.
 */
#include "mapping/osc/OSCPacket.h"
#include "tests/mapping/osc/OSCTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

using namespace mapping::osc;
using osctest::oscBundle;
using osctest::oscFloats;
using osctest::oscMessage;

namespace
{

// Runs write over a buffer filled with 0xee, so that a padding byte the writer leaves untouched
// shows up in the comparison, then cuts the buffer to the written length. The lambdas passed in
// must capture nothing, as write is a plain function pointer.
std::vector<uint8_t> pktWrite(void (*write)(OSC::TClient&), size_t capacity = 256)
{
    std::vector<uint8_t> buffer(capacity, 0xee);
    OSC::TClient client(buffer.data(), buffer.size());
    write(client);
    buffer.resize(client.getLength());
    return buffer;
}

// Every message of a datagram: address (or "<null>") and its first float argument (or NAN).
struct PktSeen
{
    std::string address;
    // The number of arguments, or -1 when the type tags are missing or have no end.
    int count;
};

// Collects what the reader gives before it stops. The bytes come by value so that the packet has a
// writable buffer of its own, and each address is copied out of it.
std::vector<PktSeen> pktRead(std::vector<uint8_t> bytes)
{
    OSC::TPacket packet([](void*, OSC::TPacket*) {}, nullptr, bytes.data(), bytes.size(), TUDPAddress());
    std::vector<PktSeen> seen;
    OSC::TMessage message;
    while (packet.getNextMessage(message))
        seen.push_back({message.m_pAddress ? message.m_pAddress : "<null>", message.m_args.getCount()});
    return seen;
}

} // namespace

TEST(OSCPacketTest, WritesMessagesAndBundlesByteForByte)
{
    const std::vector<uint8_t> ping = pktWrite(
        [](OSC::TClient& c)
        {
            c.initMessage();
            c.openMessage("/__PING", 0);
        });
    EXPECT_EQ(ping, (std::vector<uint8_t>{'/', '_', '_', 'P', 'I', 'N', 'G', 0, ',', 0, 0, 0}));

    const std::vector<uint8_t> pong = pktWrite(
        [](OSC::TClient& c)
        {
            c.initMessage();
            c.openMessage("/__PONG", 1);
            // The length 9 leaves out the NUL; the writer pads the text to 12 bytes, which makes 8
            // + 4 + 12 = 24.
            c.addString("Disqora-7", 9);
        });
    std::vector<uint8_t> expectedPong = {'/', '_', '_', 'P', 'O', 'N', 'G', 0, ',', 's', 0, 0};
    osctest::oscText(expectedPong, "Disqora-7");
    EXPECT_EQ(pong, expectedPong);
    EXPECT_EQ(pong.size(), 24u);

    // A control bundle: 16 bytes of header, the element size, the padded address, ",f" and the value.
    const std::vector<uint8_t> control = pktWrite(
        [](OSC::TClient& c)
        {
            // Bundle time 3.5 seconds: 3 in the high word and half of 2^32 in the low one.
            c.initBundle((uint64_t(3) << 32) | 0x80000000u);
            c.openMessage("/Disqora.Deck0.Volume", 1);
            c.addFloat(0.5f);
            // Inside a bundle the message is closed before the length is taken; the plain messages
            // above need no such call.
            c.closeMessage();
        });
    // The address has 21 characters and takes 24 bytes with its padding: 16 + 4 + 24 + 4 + 4 = 52.
    EXPECT_EQ(control.size(), 52u);
    EXPECT_EQ(control, oscBundle((uint64_t(3) << 32) | 0x80000000u, {oscFloats("/Disqora.Deck0.Volume", {0.5f})}));

    // Address padding: 4 characters take 4 NULs, 5 take 3; three floats take ",fff" and 4 NULs.
    EXPECT_EQ(oscMessage("/abc", "", {}).size(), 12u);
    const std::vector<uint8_t> three = pktWrite(
        [](OSC::TClient& c)
        {
            c.initMessage();
            c.openMessage("/abcd", 3);
            c.addFloat(1);
            c.addFloat(2);
            c.addFloat(3);
        });
    EXPECT_EQ(three, oscFloats("/abcd", {1, 2, 3}));
    EXPECT_EQ(three.size(), 8u + 8u + 12u);

    // Time tags are clamped into 1 .. 2^64-2.
    for (const auto& [tag, written] : {std::pair<uint64_t, uint64_t>{0, 1}, {~0ull, ~0ull - 1}})
    {
        std::vector<uint8_t> buffer(64);
        OSC::TClient client(buffer.data(), buffer.size());
        client.initBundle(tag);
        // The tag follows the 8-byte "#bundle" marker, high word first.
        EXPECT_EQ((uint64_t(OSC::readBE32(&buffer[8])) << 32) | OSC::readBE32(&buffer[12]), written);
    }
}

TEST(OSCPacketTest, WriterRefusesWhatDoesNotFit)
{
    // A 300-byte identity in a pong does not fit a 256-byte send buffer: nothing is sent.
    const std::string identity(300, 'x');
    std::vector<uint8_t> buffer(256);
    OSC::TClient client(buffer.data(), buffer.size());
    client.initMessage();
    client.openMessage("/__PONG", 1);
    // The text alone needs 304 bytes with its padding. The overflow sets the length to 0, so a
    // caller that sends getLength() bytes cannot send half a message.
    client.addString(identity.data(), identity.size());
    EXPECT_TRUE(client.isOverflow());
    EXPECT_EQ(client.getLength(), 0u);

    // More arguments than reserved tag slots are refused too.
    client.initMessage();
    // One tag slot is reserved, so the second float is refused although 256 bytes leave plenty of
    // room.
    client.openMessage("/a", 1);
    client.addFloat(1);
    client.addFloat(2);
    EXPECT_EQ(client.getLength(), 0u);
}

TEST(OSCPacketTest, ReadsBundlesAndRefusesMalformedDatagrams)
{
    const auto one = oscFloats("/one", {1});
    const auto two = oscFloats("/two", {2});
    // Carries the marker but is one byte short of the 16-byte bundle header.
    std::vector<uint8_t> bundleMarker15 = {'#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 1};
    std::vector<uint8_t> oversizedElement = oscBundle(5, {one});
    // Byte 19 is the low byte of the first element's size, which follows the 16-byte header. The
    // size goes from 16 to 20 while only 16 bytes remain.
    oversizedElement[19] += 4; // the element claims 4 bytes more than there are
    // The last message stands behind the inner bundle, so the case shows that reading stops there
    // and does not skip over it.
    std::vector<uint8_t> nested = oscBundle(5, {one, oscBundle(6, {two}), two});
    std::vector<uint8_t> shortPadding = {'/', 'a', 'b', 'c', 'd'};
    std::vector<uint8_t> noTags = {'/', 'a', 'b', 0};
    std::vector<uint8_t> badPadding = {'/', 'a', 0, 1, ',', 0, 0, 0};
    // The tag string fills its four bytes without a NUL: the address is still good, but the
    // arguments cannot be counted.
    std::vector<uint8_t> unterminatedTags = {'/', 'a', 0, 0, ',', 'f', 'f', 'f'};
    std::vector<uint8_t> sizeCut = oscBundle(5, {one});
    sizeCut.resize(sizeCut.size() + 2, 0); // two bytes: too few for another size

    // Each case lists the addresses expected in order. An empty list means no message came out at
    // all, while "<null>" means one came out without a usable address, which a consumer has to
    // check for.
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        std::vector<std::string> addresses;
    } cases[] = {
        {"plain message", one, {"/one"}},
        {"bundle of two", oscBundle(5, {one, two}), {"/one", "/two"}},
        {"15 bytes with the marker", bundleMarker15, {}},
        {"empty datagram", {}, {}},
        {"not beginning with /", {'x', 0, 0, 0}, {}},
        {"element larger than the rest", oversizedElement, {}},
        {"nested bundle ends the reading", nested, {"/one"}},
        {"address without its NUL", shortPadding, {"<null>"}},
        {"padding not NUL", badPadding, {"<null>"}},
        {"no type tags", noTags, {"/ab"}},
        {"unterminated type tags", unterminatedTags, {"/a"}},
        {"size field cut", sizeCut, {"/one"}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> addresses;
        for (const PktSeen& seen : pktRead(c.bytes))
            addresses.push_back(seen.address);
        EXPECT_EQ(addresses, c.addresses) << c.what;
    }
    // A 5-byte datagram: the address's padding is cut, so the address is null.
    std::vector<uint8_t> five = {'/', 'a', 'b', 'c', 0};
    OSC::TPacket packet([](void*, OSC::TPacket*) {}, nullptr, five.data(), five.size(), TUDPAddress());
    OSC::TMessage message;
    ASSERT_TRUE(packet.getNextMessage(message));
    EXPECT_EQ(message.m_pAddress, nullptr);
    // Missing tags give count -1; a consumer then finds no argument.
    EXPECT_EQ(pktRead(noTags).front().count, -1);
    EXPECT_EQ(pktRead(unterminatedTags).front().count, -1);
    // A lone "," is a valid tag string with no arguments, so the count is 0 and not -1.
    EXPECT_EQ(pktRead(oscMessage("/a", "", {})).front().count, 0);

    // A received bundle's time tag is clamped like a written one.
    std::vector<uint8_t> latest = oscBundle(~0ull, {one});
    OSC::TPacket clamped([](void*, OSC::TPacket*) {}, nullptr, latest.data(), latest.size(), TUDPAddress());
    EXPECT_EQ(clamped.getTimeTag(), OSC::kLatestTimeTag);
}

TEST(OSCPacketTest, ArgumentsAreReadOrRefusedAsParseErrors)
{
    std::vector<uint8_t> arguments;
    // An integer argument of -7 in two's complement; readFloat below accepts it and converts it to
    // -7.0.
    osctest::oscWord(arguments, static_cast<uint32_t>(-7));
    osctest::oscFloat(arguments, 2.5f);
    osctest::oscText(arguments, "go");
    std::vector<uint8_t> bytes = oscMessage("/m", "ifs", arguments);
    OSC::TPacket packet([](void*, OSC::TPacket*) {}, nullptr, bytes.data(), bytes.size(), TUDPAddress());
    OSC::TMessage message;
    ASSERT_TRUE(packet.getNextMessage(message));
    OSC::TArgStream args = message.m_args;
    float value = 0;
    ASSERT_TRUE(args.readFloat(value));
    EXPECT_EQ(value, -7.0f);
    const char* text = nullptr;
    size_t length = 0;
    // A read of the wrong type fails without using up the argument: the next readFloat still gets
    // 2.5, and further down readString still gets "go" after a failed readFloat.
    EXPECT_FALSE(args.readString(text, length)) << "a float is no string";
    ASSERT_TRUE(args.readFloat(value));
    EXPECT_EQ(value, 2.5f);
    EXPECT_FALSE(args.readFloat(value)) << "a string is no number";
    ASSERT_TRUE(args.readString(text, length));
    EXPECT_EQ(std::string(text, length), "go");
    EXPECT_FALSE(args.readFloat(value)) << "no argument left";

    // A float tag with its bytes cut, and a string without its padding inside the data.
    for (std::vector<uint8_t> cut : {oscMessage("/m", "f", {0, 0}), oscMessage("/m", "s", {'a', 'b', 'c', 'd'})})
    {
        OSC::TPacket p([](void*, OSC::TPacket*) {}, nullptr, cut.data(), cut.size(), TUDPAddress());
        ASSERT_TRUE(p.getNextMessage(message));
        OSC::TArgStream a = message.m_args;
        // The count comes from the type tags alone, so it is 1 even though the data is cut. Only
        // the read finds out, and it must fail instead of running past the end.
        EXPECT_EQ(a.getCount(), 1);
        EXPECT_FALSE(a.readFloat(value));
        EXPECT_FALSE(a.readString(text, length));
    }
}
