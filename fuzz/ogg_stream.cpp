// OggVorbisDecoderStream: bytes read through the decoder interface, with and without random access.
#include "fuzz/AudioRead.h"
#include "fuzz/FuzzInput.h"

#include "media/OggVorbisDecoderStream.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const bool randomAccess : {true, false})
    {
        fuzzinput::Stream input(data, size);
        QV::MEDIA::OggVorbisDecoderStream stream;
        if (!stream.init(input.storage(), randomAccess, false))
            continue;
        fuzzinput::readDecoderStream(stream);
        stream.deInit();
    }
    return 0;
}
