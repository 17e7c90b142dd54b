// Internet radio as a listener hears it: the input is what a station on 127.0.0.1 answers to a
// GET asking for in-band metadata (status line, icy-* header lines, audio with metadata blocks).
// The audio is read at every arrival in changing sizes, the metadata read back, and the input is
// also parsed as one metadata block on its own.
#include "fuzz/LoopbackServer.h"
#include "media/IceCastDownstream.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

namespace
{

using namespace QV::MEDIA;

// Reads on the socket thread, as the program's players do, until the connection is idle again.
class IcyReader : public QV::UIA::EventHook
{
public:
    explicit IcyReader(IceCastDownstreamStorage& stream) : m_stream(stream) { stream.installHook(this); }
    ~IcyReader() { m_stream.deinstallHook(this); }

    bool onHookEvent(EventHookHandle handle, QV::UIA::HookableEventTarget* target, uint32_t id,
                     QV::UIA::EventData* data) override
    {
        const bool result = callNextHook(handle, target, id, data);
        if (id == kEventIceCastContent)
        {
            static constexpr uint32_t sizes[] = {1, 4096, 7, 300, 65536};
            std::vector<char> buffer(65536);
            for (size_t n = 0;; ++n)
            {
                const uint32_t size = sizes[n % std::size(sizes)];
                if (m_stream.read(buffer.data(), size) < size)
                    break;
            }
            std::string text;
            for (const char* key : {"QV-TrackName", "QV-StreamURL", "QV-StreamName", "QV-StreamGenre"})
                m_stream.getMetadata(key, text);
        }
        if (id == kEventIceCastState && static_cast<IceCastStateEventData*>(data)->m_eNewState == eIceIdle)
        {
            std::lock_guard lock(m_mutex);
            m_ended = true;
            m_changed.notify_all();
        }
        return result;
    }
    void waitEnded()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(10), [this] { return m_ended; });
    }

private:
    IceCastDownstreamStorage& m_stream;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_ended = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace QV::UIA;
    {
        const std::vector<char> block(data, data + size);
        IceCastDownstream parser;
        parser.parseMetaData(block.empty() ? nullptr : block.data(), static_cast<uint32_t>(block.size()));
    }
    fuzzinput::LoopbackServer* const server = fuzzinput::answeringServer(data, size);
    if (server == nullptr)
        return 0;
    IceCastDownstreamStorage stream;
    IcyReader reader(stream);
    if (stream.streamURL(fuzzinput::loopbackURL(*server, "/radio"), true))
        reader.waitEnded();
    return 0;
}
