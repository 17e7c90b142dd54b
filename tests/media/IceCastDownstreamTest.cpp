// The listener connection against a small ICY station: the metadata blocks come out of the audio
// exactly at their interval whatever the read sizes, empty and full-length blocks included, the
// titles follow as they pass, and the station's header lines become the stream's metadata.
#include "media/IceCastDownstream.h"
#include "tests/support/IcyServer.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace
{

using namespace QV::MEDIA;
using testsupport::IcyServer;
using testsupport::TempDir;
using testsupport::waitFor;

// Reads the audio on the socket thread at each arrival, cycling through the read sizes, and notes
// each new track title in order.
struct Reader : QV::UIA::EventHook
{
    // The hook goes in only in the constructor body, once the members are initialised, because
    // events may arrive as soon as it is installed. The destructor removes it through m_stream, so
    // the stream must outlive the Reader.
    Reader(IceCastDownstreamStorage& stream, std::vector<uint32_t> sizes)
        : m_stream(stream), m_sizes(std::move(sizes))
    {
        stream.installHook(this);
    }
    ~Reader() { m_stream.deinstallHook(this); }
    // Other hooks run before the lock is taken. It then covers everything changed here, including
    // the flag that ended() polls from the test thread.
    bool onHookEvent(EventHookHandle handle, QV::UIA::HookableEventTarget* target, uint32_t id,
                     QV::UIA::EventData* data) override
    {
        const bool result = callNextHook(handle, target, id, data);
        std::lock_guard<std::mutex> lock(m_lock);
        if (id == kEventIceCastState)
            m_ended = static_cast<IceCastStateEventData*>(data)->m_eNewState == eIceIdle;
        if (id != kEventIceCastContent)
            return result;
        std::vector<char> buffer(65536);
        // Keeps reading until a read comes back short. A read that is filled exactly leads to
        // another, so 2,048 waiting bytes at size 1,024 take three reads, the last giving 0.
        for (;;)
        {
            // m_next carries over between events, so the cycle goes on where the last arrival left
            // it. The list must not be empty, and no size may exceed the 65,536 bytes of the
            // buffer.
            const uint32_t size = m_sizes[m_next++ % m_sizes.size()];
            const uint32_t got = m_stream.read(buffer.data(), size);
            m_audio.insert(m_audio.end(), buffer.data(), buffer.data() + got);
            std::string title;
            // Only a repeat of the latest title is dropped, so a title that returns later is noted
            // again. The title is sampled once per read: if two blocks pass within one read, the
            // first title is missed.
            if (m_stream.getMetadata("QV-TrackName", title) && (m_titles.empty() || m_titles.back() != title))
                m_titles.push_back(title);
            if (got < size)
                break;
        }
        return result;
    }
    bool ended()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_ended;
    }
    IceCastDownstreamStorage& m_stream;
    std::vector<uint32_t> m_sizes;
    size_t m_next = 0;
    std::mutex m_lock;
    bool m_ended = false;
    std::string m_audio;
    std::vector<std::string> m_titles;
};

// The pattern repeats every 251 bytes, a prime, so it does not line up with 16-byte units and a
// lost or extra byte shows as a mismatch. Passing the running length as from continues the
// pattern: from 250 gives 250, 0, 1.
std::string audioBytes(size_t count, size_t from)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((from + i) % 251);
    return bytes;
}

// The first byte counts 16-byte units and NULs fill the last unit. The 40 characters of the first
// title block give (40 + 15) / 16 = 3, so 1 + 48 bytes with 8 NULs. Text may be at most 4,080
// bytes, as the length byte ends at 255.
std::string metaBlock(const std::string& text)
{
    const size_t length = (text.size() + 15) / 16;
    std::string block(1, static_cast<char>(length));
    block += text;
    block.resize(1 + 16 * length, '\0');
    return block;
}

TEST(IceCastDownstreamTest, StripsMetadataAtAnyIntervalAndReadSizeAndFollowsTheTitles)
{
    // The longest block: 4,080 characters without a terminator.
    const std::string longTitle(255 * 16 - 15, 'y');
    const std::vector<std::string> blocks = {
        metaBlock("StreamTitle='Artist - One';StreamUrl='';"),
        std::string(1, '\0'), // an empty block
        metaBlock("StreamTitle='B;C';StreamTitle='Two';Junk;Other='x';"),
        metaBlock("StreamTitle='" + longTitle + "';"),
        metaBlock("StreamTitle='';"),
    };
    ASSERT_EQ(blocks[3].size(), 1u + 4080u);
    struct Case
    {
        uint32_t interval;
        std::vector<uint32_t> reads;
    } cases[] = {{16000, {1024}}, {8191, {1, 7, 4096, 13, 8191}}, {1, {1}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.interval);
        TempDir dir;
        std::string body;
        std::string audio;
        for (const std::string& block : blocks)
        {
            const std::string piece = audioBytes(c.interval, audio.size());
            audio += piece;
            body += piece + block;
        }
        // Audio after the last block, half an interval plus one byte: 8,001 bytes for 16,000. At
        // interval 1 it is one byte, so the body ends just where the next length byte would be
        // due.
        audio += audioBytes(c.interval / 2 + 1, audio.size());
        body += audio.substr(audio.size() - (c.interval / 2 + 1));
        testsupport::writeFile(dir / "body", body);
        const std::string header =
            "ICY 200 OK\r\nicy-name: Test Radio\r\nice-name: Not This\r\nice-genre: Jazz\r\n"
            "icy-br: 128\r\nicy-url: http://radio.example/\r\nContent-Type: Audio/MPEG; "
            "charset=x\r\nicy-metaint: " +
            std::to_string(c.interval) + "\r\n";
        IcyServer server(header, (dir / "body").string(), (dir / "request").string());
        ASSERT_TRUE(server.ready());

        IceCastDownstreamStorage stream;
        Reader reader(stream, c.reads);
        ASSERT_TRUE(stream.streamURL(server.url("/radio"), true));
        // The reader's fields are used below without its lock, which relies on no content event
        // following idle.
        ASSERT_TRUE(waitFor([&] { return reader.ended(); }, 30000));

        EXPECT_EQ(reader.m_audio.size(), audio.size());
        EXPECT_TRUE(reader.m_audio == audio);
        EXPECT_EQ(stream.getDelivered(), audio.size());
        EXPECT_EQ(stream.getStreamType(), eStreamMP3);
        // "B;C" is cut at its ";" and neither half has the form of an item. (Reads no longer
        // than the interval see every title.)
        EXPECT_TRUE(reader.m_titles == (std::vector<std::string>{"Artist - One", "Two", longTitle, ""}))
            << reader.m_titles.size();
        std::string text;
        EXPECT_TRUE(stream.getMetadata("QV-StreamName", text));
        EXPECT_EQ(text, "Test Radio");
        EXPECT_TRUE(stream.getMetadata("QV-StreamGenre", text));
        EXPECT_EQ(text, "Jazz");
        // An empty StreamUrl leaves the header's URL.
        EXPECT_TRUE(stream.getMetadata("QV-StreamURL", text));
        EXPECT_EQ(text, "http://radio.example/");
        EXPECT_TRUE(stream.getMetadata("Other", text));
        EXPECT_EQ(text, "x");
        uint32_t bitrate = 0;
        EXPECT_TRUE(stream.getMetadata("QV-StreamBitrate", bitrate));
        EXPECT_EQ(bitrate, 128u);

        const std::string request = testsupport::readFile(dir / "request");
        EXPECT_EQ(request.rfind("GET /radio HTTP/1.0\r\nUser-Agent: Orvane Labs IceCast Player\r\n", 0), 0u);
        EXPECT_NE(request.find("\r\nIcy-MetaData:1\r\nice-MetaData:1\r\n\r\n"), std::string::npos);
    }
}

TEST(IceCastDownstreamTest, WithoutTheRequestTheIntervalIsIgnoredAndOtherContentIsNotAudio)
{
    struct Case
    {
        const char* contentType;
        tStreamType type;
    } cases[] = {{"application/ogg", eStreamOggVorbis}, {"text/html", eStreamOther}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.contentType);
        TempDir dir;
        // The body holds 3,000 + 17 + 500 = 3,517 bytes, with a block exactly where the announced
        // interval would put one. As streamURL gets false, that block must come through as plain
        // content.
        const std::string body = audioBytes(3000, 0) + metaBlock("StreamTitle='x';") + audioBytes(500, 7);
        testsupport::writeFile(dir / "body", body);
        IcyServer server(std::string("HTTP/1.0 200 OK\r\nContent-Type: ") + c.contentType +
                             "\r\nicy-metaint: 3000\r\n",
                         (dir / "body").string(), (dir / "request").string());
        ASSERT_TRUE(server.ready());
        IceCastDownstreamStorage stream;
        Reader reader(stream, {512});
        ASSERT_TRUE(stream.streamURL(server.url("/"), false));
        ASSERT_TRUE(waitFor([&] { return reader.ended(); }, 30000));
        EXPECT_EQ(stream.getStreamType(), c.type);
        EXPECT_EQ(stream.getMetaDataInterval(), 0u);
        EXPECT_TRUE(reader.m_audio == body);
        EXPECT_EQ(testsupport::readFile(dir / "request").find("MetaData"), std::string::npos);
    }
}

} // namespace

namespace
{

// The 20 blocks offer 200 keys, of which Key0 to Key31 are kept: the limit is met inside the
// fourth block and new keys after it are dropped. A title that is already stored can still be
// replaced.
TEST(IceCastDownstreamTest, AStationSendingEverNewKeysIsHeldToAFewOfThem)
{
    IceCastDownstream stream;
    for (int block = 0; block < 20; ++block)
    {
        std::string text;
        for (int i = 0; i < 10; ++i)
            text += "Key" + std::to_string(block * 10 + i) + "='v';";
        text += "StreamTitle='Title " + std::to_string(block) + "';";
        stream.parseMetaData(text.data(), static_cast<uint32_t>(text.size()));
    }
    std::string value;
    EXPECT_TRUE(stream.getMetadata("Key0", value));
    EXPECT_TRUE(stream.getMetadata("Key31", value));
    EXPECT_FALSE(stream.getMetadata("Key32", value));
    EXPECT_FALSE(stream.getMetadata("Key199", value));
    // The title keeps following.
    EXPECT_TRUE(stream.getMetadata("QV-TrackName", value));
    EXPECT_EQ(value, "Title 19");
}

} // namespace
