// Internet radio as a deck plays it: the input is what a station on 127.0.0.1 answers (status,
// icy-* header lines, MP3 audio with metadata blocks), received into the growing buffer, scanned for
// frames and decoded: every frame the stream offers is fetched, then a few seeks.
#include "fuzz/LoopbackServer.h"
#include "recording/RadioStream.h"

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using recording::RadioStream;
    static const bool s_inited = []
    {
        RadioStream::init();
        RadioStream::setTimeouts(2000, 2000);
        return true;
    }();
    (void)s_inited;
    fuzzinput::LoopbackServer* const server = fuzzinput::answeringServer(data, size);
    if (server == nullptr)
        return 0;
    RadioStream stream{QV::GP::FileName()};
    if (!stream.open(fuzzinput::loopbackURL(*server, "/radio.mp3").c_str()))
        return 0;
    // The station closes after its answer; the stream has everything once it says so.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (stream.getStreamState() == RadioStream::eReceiving && std::chrono::steady_clock::now() < deadline)
    {
        (void)stream.isReady();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (stream.isReady())
    {
        const int frameSize = stream.getFrameSize();
        if (frameSize > 0 && frameSize <= (1 << 20))
        {
            std::vector<float> left(static_cast<size_t>(frameSize)), right(left.size());
            (void)stream.getSampleRate();
            (void)stream.getBitRate();
            (void)stream.getMSPerFrame();
            (void)stream.getAvialableData();
            const int frames = std::min(stream.getMaxFrames(), 256);
            for (int i = 0; i < frames + 1; ++i)
                stream.fetchData(left.data(), right.data());
            for (const int frame : {stream.getMaxFrames() / 2, 0, stream.getMaxFrames()})
            {
                stream.seekToFrame(frame);
                stream.fetchData(left.data(), right.data());
            }
        }
    }
    stream.close();
    return 0;
}
