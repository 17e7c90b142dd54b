// A registry from MIME types and file extensions to functions that make decoder or encoder streams.
// Keys are kept upper-cased; the entry of highest priority wins, the earliest among equals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QV::GP
{
class FileName;
class IStorage;
} // namespace QV::GP

namespace QV::MEDIA
{

class AudioDecoderStream;
class AudioEncoderStream;

using tAudioStreamPriority = int32_t;
using CreateDecoderFunction = AudioDecoderStream* (*)(const char* key, bool isExtension, void* userData);
using CreateEncoderFunction = AudioEncoderStream* (*)(const char* key, bool isExtension, void* userData);

struct AudioStreamEntry
{
    std::string description;
    std::string key;
    bool isDecoder = true;
    CreateDecoderFunction createDecoderFunction = nullptr;
    CreateEncoderFunction createEncoderFunction = nullptr;
    tAudioStreamPriority priority = 0;
};

// Registration and creation from one thread at a time (at start-up, before streams are made).
class AudioStreamFactory
{
public:
    static void registerDecoderStream(const char* description, const char* key, bool isExtension,
                                      CreateDecoderFunction function, tAudioStreamPriority priority);
    static void registerEncoderStream(const char* description, const char* key, bool isExtension,
                                      CreateEncoderFunction function, tAudioStreamPriority priority);
    static void unregisterDecoderStream(const char* key, bool isExtension, CreateDecoderFunction function);
    static void unregisterEncoderStream(const char* key, bool isExtension, CreateEncoderFunction function);

    // Initialised but not analysed; null when no entry fits or init fails.
    static AudioDecoderStream* createDecoderStream(const char* mimeType, QV::GP::IStorage* storage,
                                                   bool randomAccess, bool ownsStorage);
    // Opens the file for reading; the stream owns that storage.
    static AudioDecoderStream* createDecoderStream(const QV::GP::FileName& name);
    static AudioEncoderStream* createEncoderStream(const char* mimeType, QV::GP::IStorage* storage,
                                                   bool randomAccess, bool ownsStorage);
    static AudioEncoderStream* createEncoderStream(const QV::GP::FileName& name);

    static const AudioStreamEntry* findInCollection(std::vector<AudioStreamEntry>& list, const char* key,
                                                    bool isDecoder, CreateDecoderFunction decoder,
                                                    CreateEncoderFunction encoder, bool remove);

    static std::vector<AudioStreamEntry> m_collMIMETypes;
    static std::vector<AudioStreamEntry> m_collExtensions;

private:
    static void registerStream(const char* description, const char* key, bool isExtension,
                               CreateDecoderFunction decoder, CreateEncoderFunction encoder,
                               tAudioStreamPriority priority);
    static std::string convertToUpper(const char* text);
    static bool keyOfName(const QV::GP::FileName& name, std::string& key);
};

} // namespace QV::MEDIA
