#include "platform/mp3/FrameDecoder.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace plat::mp3
{

struct FrameDecoder
{
    mpg123_handle* handle = nullptr;
};

namespace
{

std::once_flag s_libraryOnce;

bool openFeed(mpg123_handle* h)
{
    return mpg123_open_feed(h) == MPG123_OK;
}

// Samples per channel and channels of a Layer III header, or false.
bool parseHeader(const unsigned char* b, uint32_t& samples, uint32_t& channels)
{
    uint32_t header = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    if ((header & 0xFFE00000u) != 0xFFE00000u)
        return false;
    uint32_t version = (header >> 19) & 3;
    uint32_t layer = (header >> 17) & 3;
    uint32_t bitRate = (header >> 12) & 15;
    uint32_t rate = (header >> 10) & 3;
    if (version == 1 || layer != 1 || bitRate == 0 || bitRate == 15 || rate == 3)
        return false;
    samples = version == 3 ? 1152 : 576;
    channels = ((header >> 6) & 3) == 3 ? 1 : 2;
    return true;
}

} // namespace

bool decoderInit(FrameDecoder** decoder)
{
    *decoder = nullptr;
    std::call_once(s_libraryOnce, [] { mpg123_init(); });
    int error = 0;
    mpg123_handle* h = mpg123_new(nullptr, &error);
    if (!h)
        return false;
    // Whole frames are fed, so the parser need not wait for the next header before decoding; the
    // stream finds and skips VBR header frames itself, and decoder delay stays in the output so
    // that sample positions match the frame table.
    mpg123_param(h, MPG123_FLAGS,
                 MPG123_FORCE_FLOAT | MPG123_QUIET | MPG123_NO_READAHEAD | MPG123_IGNORE_INFOFRAME, 0.0);
    mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    mpg123_format_none(h);
    const long* rates = nullptr;
    size_t count = 0;
    mpg123_rates(&rates, &count);
    for (size_t i = 0; i < count; ++i)
        mpg123_format(h, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);
    if (!openFeed(h))
    {
        mpg123_delete(h);
        return false;
    }
    *decoder = new FrameDecoder{h};
    return true;
}

void decoderReset(FrameDecoder* decoder)
{
    if (!decoder)
        return;
    mpg123_close(decoder->handle);
    openFeed(decoder->handle);
}

int decoderInitInfo(FrameDecoder* decoder, const unsigned char* bytes, uint32_t length)
{
    if (!decoder || !bytes)
        return 1;
    uint32_t samples = 0, channels = 0;
    for (uint32_t i = 0; i + 4 <= length; ++i)
        if (parseHeader(bytes + i, samples, channels))
            return 0;
    return 1;
}

int decoderDecodeFrame(FrameDecoder* decoder, const unsigned char* frame, uint32_t length, float* pcm,
                       uint32_t capacity, uint32_t& valueCount)
{
    valueCount = 0;
    uint32_t samples = 0, channels = 0;
    if (!decoder || length < 4 || !parseHeader(frame, samples, channels))
        return 1;
    const uint32_t expected = std::min(samples * channels, capacity);

    uint32_t written = 0;
    bool decoded = mpg123_feed(decoder->handle, frame, length) == MPG123_OK;
    while (decoded)
    {
        off_t number = 0;
        unsigned char* audio = nullptr;
        size_t bytes = 0;
        int result = mpg123_decode_frame(decoder->handle, &number, &audio, &bytes);
        if (result == MPG123_NEW_FORMAT)
            continue;
        if (result != MPG123_OK)
            break;
        uint32_t values =
            std::min<uint32_t>(static_cast<uint32_t>(bytes / sizeof(float)), capacity - written);
        if (values)
            std::memcpy(pcm + written, audio, values * sizeof(float));
        written += values;
    }
    if (written != expected)
    {
        // A broken frame: silence of the frame's length keeps every later sample where the frame
        // table puts it. The library may have kept part of the frame; start it afresh.
        if (written == 0)
            decoderReset(decoder);
        std::fill(pcm + std::min(written, expected), pcm + expected, 0.0f);
        written = expected;
    }
    valueCount = written;
    return 0;
}

void decoderFree(FrameDecoder** decoder)
{
    if (!decoder || !*decoder)
        return;
    mpg123_delete((*decoder)->handle);
    delete *decoder;
    *decoder = nullptr;
}

} // namespace plat::mp3
