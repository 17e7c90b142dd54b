// The Icecast source connection against a real icecast2 on 127.0.0.1: the exact SOURCE request,
// acceptance, and the refusals (wrong or missing password, a mount that already has a source)
// that must never read as streaming.
#include "media/IceCastUpstream.h"
#include "tests/support/IcecastServer.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace
{

using namespace QV::MEDIA;
using testsupport::IcecastServer;
using testsupport::waitFor;

// Records every state the connection reports, passing each event on first.
struct StateLog : QV::UIA::EventHook
{
    // The stream must outlive the log, whose destructor removes the hook through it. The log has
    // to exist before pushStream, or the first state change may go unrecorded.
    explicit StateLog(IceCastStream& stream) : m_stream(stream) { stream.installHook(this); }
    ~StateLog() { m_stream.deinstallHook(this); }
    bool onHookEvent(EventHookHandle handle, QV::UIA::HookableEventTarget* target, uint32_t id,
                     QV::UIA::EventData* data) override
    {
        const bool result = callNextHook(handle, target, id, data);
        if (id == kEventIceCastState)
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_states.push_back(static_cast<IceCastStateEventData*>(data)->m_eNewState);
        }
        return result;
    }
    // Returns a copy made under the lock, so that a caller can walk the list while the hook goes
    // on adding to it.
    std::vector<tState> states()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_states;
    }
    bool saw(tState state)
    {
        for (tState s : states())
            if (s == state)
                return true;
        return false;
    }
    IceCastStream& m_stream;
    std::mutex m_lock;
    std::vector<tState> m_states;
};

class IceCastUpstreamTest : public ::testing::Test
{
protected:
    // After a skip or a failed assertion in SetUp, googletest does not run the test body, so the
    // tests can rely on a running server.
    void SetUp() override
    {
        if (!IcecastServer::available())
            GTEST_SKIP() << "icecast2 is not installed";
        ASSERT_TRUE(m_server.start()) << m_server.errorLog();
    }
    // googletest builds a fresh fixture for each test, so no mount stays occupied from one test to
    // the next.
    IcecastServer m_server;
};

TEST_F(IceCastUpstreamTest, SendsTheSourceRequestAndStreamsOnceAccepted)
{
    IceCastUpstreamStorage upstream;
    StateLog log(upstream);
    // The metadata has to be in place before pushStream, which turns it into the ice- header
    // lines. No description is given, so that line falls back to n/a.
    upstream.addMetadata("QV-StreamName", "Night Mix");
    upstream.addMetadata("QV-StreamURL", "http://example.invalid/");
    upstream.addMetadata("QV-StreamGenre", "House");
    EXPECT_FALSE(upstream.isOpen());
    // A true result says only that the attempt has begun; acceptance or refusal arrives later as a
    // state change.
    ASSERT_TRUE(upstream.pushStream(m_server.hostPort() + "/live.ogg", IcecastServer::sc_sourcePassword,
                                    eStreamMP3, 2, 22050));
    // The state changes before the observers hear of it: wait for what they heard.
    ASSERT_TRUE(waitFor([&] { return log.saw(eIceStreaming); }, 60000)) << m_server.errorLog();
    EXPECT_TRUE(upstream.isOpen());
    EXPECT_TRUE(upstream.getRefusal().empty());

    // The whole request is compared, so the order of the lines counts too. Basic credentials are
    // the user name source, a colon and the password in base64.
    const std::string expected =
        "SOURCE /live.ogg HTTP/1.0\r\n"
        "User-Agent: Orvane Labs IceCast Uplink\r\n"
        "Authorization: Basic " +
        QV::UIA::HTTPRequestClient::base64Encode(std::string("source:") + IcecastServer::sc_sourcePassword) +
        "\r\n"
        "Host: " +
        m_server.hostPort() +
        "\r\n"
        "Accept: */*\r\n"
        "Connection: Close\r\n"
        "Accept-Encoding: identity;q=0.5, gzip;q=1.0\r\n"
        "content-type: application/ogg\r\n"
        "ice-name: Night Mix\r\n"
        "ice-url: http://example.invalid/\r\n"
        "ice-genre: House\r\n"
        "ice-description: n/a\r\n"
        "ice-bitrate: Quality 0\r\n"
        "ice-private: 0\r\n"
        "ice-public: 1\r\n"
        "ice-audio-info: ice-samplerate=22050;ice-bitrate=Quality 0;ice-channels=2\r\n"
        "\r\n";
    EXPECT_EQ(upstream.getPreparedRequest(), expected);
    EXPECT_EQ(log.states(), (std::vector<tState>{eIceConnecting, eIceStreaming}));

    // Bytes go through at once and count as the position; reading is refused.
    const char bytes[64] = {};
    EXPECT_EQ(upstream.write(bytes, sizeof bytes), sizeof bytes);
    EXPECT_EQ(upstream.getPos(), 64);
    char in[4];
    EXPECT_EQ(upstream.read(in, sizeof in), 0u);
    EXPECT_EQ(upstream.getStreamState(), eIceStreaming);

    // Closing locally reports idle and closes the storage; writes then take nothing.
    upstream.terminateConnection();
    // Idle may be reached only after terminateConnection has returned, so it is awaited before
    // isOpen and write are tested.
    ASSERT_TRUE(waitFor([&] { return upstream.getStreamState() == eIceIdle; }, 60000));
    EXPECT_FALSE(upstream.isOpen());
    EXPECT_EQ(upstream.write(bytes, sizeof bytes), 0u);

    // A second request rebuilds the header lines instead of adding to them.
    ASSERT_TRUE(upstream.pushStream(m_server.hostPort() + "/live.ogg", "", eStreamOggVorbis, 2, 44100));
    const std::string second = upstream.getPreparedRequest();
    // An empty password leaves out the Authorization line. The first and last positions of the
    // name line agree, so it does not appear twice.
    EXPECT_EQ(second.find("Authorization"), std::string::npos);
    EXPECT_EQ(second.find("ice-name: Night Mix"), second.rfind("ice-name: Night Mix"));
    EXPECT_NE(second.find("ice-samplerate=44100;"), std::string::npos);
    upstream.terminateConnection();
}

TEST_F(IceCastUpstreamTest, RefusedSourcesNeverStream)
{
    struct Case
    {
        const char* name;
        const char* password;
        bool occupyMount; // another source holds the mount
        const char* status;
    } cases[] = {
        {"wrong password", "not-the-password", false, " 401"},
        {"no password", "", false, " 401"},
        {"busy mount", IcecastServer::sc_sourcePassword, true, " 403"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        IceCastUpstreamStorage holder;
        if (c.occupyMount)
        {
            ASSERT_TRUE(holder.pushStream(m_server.hostPort() + "/busy.ogg", IcecastServer::sc_sourcePassword,
                                          eStreamOggVorbis, 2, 44100));
            // The mount counts as busy only once the holder has been accepted. Without this wait
            // the second source could get there first and stream. The holder stays in scope until
            // the refusal has been checked.
            ASSERT_TRUE(waitFor([&] { return holder.getStreamState() == eIceStreaming; }, 60000));
        }
        IceCastUpstreamStorage upstream;
        StateLog log(upstream);
        ASSERT_TRUE(upstream.pushStream(m_server.hostPort() + (c.occupyMount ? "/busy.ogg" : "/live.ogg"),
                                        c.password, eStreamOggVorbis, 2, 44100));
        // Idle is also the state before connecting, so looking at the current state could succeed
        // too early. The log holds reported changes only, so both entries together show that the
        // attempt ran and ended.
        ASSERT_TRUE(waitFor([&] { return log.saw(eIceConnecting) && log.saw(eIceIdle); }, 60000));
        EXPECT_FALSE(log.saw(eIceStreaming));
        EXPECT_FALSE(upstream.isOpen());
        // The space before each code keeps the digits from matching inside a longer number.
        EXPECT_NE(upstream.getRefusal().find(c.status), std::string::npos) << upstream.getRefusal();
        holder.terminateConnection();
    }
}

TEST_F(IceCastUpstreamTest, UnusableURLsFailAtOnceWithoutAStateChange)
{
    IceCastUpstreamStorage upstream;
    StateLog log(upstream);
    // An empty URL, a port above 65,535, a space in the host and a scheme other than HTTP. One
    // object takes all the attempts, so a state change caused by any of them would show in the
    // checks at the end.
    for (const char* url : {"", "127.0.0.1:99999/live.ogg", "host with space:8000/x", "gopher://127.0.0.1/x"})
    {
        SCOPED_TRACE(url);
        EXPECT_FALSE(upstream.pushStream(url, "pw", eStreamOggVorbis, 2, 44100));
    }
    // A password that would split the request is refused before anything is sent.
    EXPECT_FALSE(upstream.pushStream(m_server.hostPort() + "/live.ogg", "pw\r\nX-Evil: 1", eStreamOggVorbis,
                                     2, 44100));
    EXPECT_EQ(upstream.getStreamState(), eIceIdle);
    EXPECT_TRUE(log.states().empty());
}

} // namespace
