// The decoder factory: every registered type and file extension offered the same bytes.
#include "fuzz/AudioRead.h"
#include "fuzz/FuzzInput.h"

#include "media/AudioStreamFactory.h"
#include "media/MP3DecoderStream.h"
#include "media/OggVorbisDecoderStream.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// Asks the factory for a decoder in two ways, by MIME type over a memory storage and by file name
// over a file with the matching extension. Each decoder it gets is read and then shut down with
// deInit before its unique_ptr deletes it. A null result only skips to the next type or extension.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The initialiser of a function static runs once per process, so the decoders are registered
    // before the first lookup and not again for later inputs.
    static const bool s_registered = []
    {
        QV::MEDIA::MP3DecoderStream::doRegister();
        QV::MEDIA::OggVorbisDecoderStream::doRegister();
        return true;
    }();
    (void)s_registered;
    for (const char* type : {"audio/mpeg", "audio/x-ogg", "application/ogg", "audio/x-unknown"})
    {
        fuzzinput::Stream input(data, size);
        // Declared after the input, so the decoder is destroyed before the storage it was created
        // over.
        std::unique_ptr<QV::MEDIA::AudioDecoderStream> stream(
            QV::MEDIA::AudioStreamFactory::createDecoderStream(type, input.storage(), true, false));
        if (!stream)
            continue;
        fuzzinput::readDecoderStream(*stream);
        stream->deInit();
    }
    for (const char* extension : {".mp3", ".ogg"})
    {
        fuzzinput::File file(data, size, extension);
        std::unique_ptr<QV::MEDIA::AudioDecoderStream> stream(
            QV::MEDIA::AudioStreamFactory::createDecoderStream(QV::GP::FileName(file.colonPath())));
        if (!stream)
            continue;
        fuzzinput::readDecoderStream(*stream);
        stream->deInit();
    }
    return 0;
}
