/*
 * Finds the creation function registered for a MIME type or file extension and returns a stream
 * already started on its storage. Registration appends to one of two static lists, and creation
 * picks an entry through findInCollection, so entries must be registered before a stream is asked
 * for. Decoders and encoders share the same templates, with StreamKind supplying what differs. The
 * MIME path works on the caller's storage; the file path opens its own and hands it to the stream.
 */
#include "media/AudioStreamFactory.h"

#include "gp/src/FileName.h"
#include "gp/src/FileStorage.h"
#include "gp/src/FileTypeManager.h"
#include "media/AudioDecoderStream.h"
#include "media/AudioEncoderStream.h"

#include <algorithm>
#include <cctype>

namespace QV::MEDIA
{

// Each list holds decoders and encoders together; isDecoder separates them during a search.
std::vector<AudioStreamEntry> AudioStreamFactory::m_collMIMETypes;
std::vector<AudioStreamEntry> AudioStreamFactory::m_collExtensions;

std::string AudioStreamFactory::convertToUpper(const char* text)
{
    // Null becomes an empty key.
    std::string upper = text ? text : "";
    // toupper is undefined for negative values, hence the cast to unsigned char. "audio/mpeg"
    // becomes "AUDIO/MPEG".
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

void AudioStreamFactory::registerStream(const char* description, const char* key, bool isExtension,
                                        CreateDecoderFunction decoder, CreateEncoderFunction encoder,
                                        tAudioStreamPriority priority)
{
    // Duplicates are not looked for: registering the same function twice keeps two entries, and
    // unregistering it removes both.
    AudioStreamEntry entry;
    entry.description = description ? description : "";
    entry.key = convertToUpper(key);
    // The kind follows from which function is given, so registerDecoderStream needs a non-null
    // function; with null the entry would count as an encoder.
    entry.isDecoder = decoder != nullptr;
    entry.createDecoderFunction = decoder;
    entry.createEncoderFunction = encoder;
    entry.priority = priority;
    (isExtension ? m_collExtensions : m_collMIMETypes).push_back(std::move(entry));
}

void AudioStreamFactory::registerDecoderStream(const char* description, const char* key, bool isExtension,
                                               CreateDecoderFunction function, tAudioStreamPriority priority)
{
    registerStream(description, key, isExtension, function, nullptr, priority);
}

void AudioStreamFactory::registerEncoderStream(const char* description, const char* key, bool isExtension,
                                               CreateEncoderFunction function, tAudioStreamPriority priority)
{
    registerStream(description, key, isExtension, nullptr, function, priority);
}

void AudioStreamFactory::unregisterDecoderStream(const char* key, bool isExtension,
                                                 CreateDecoderFunction function)
{
    // A null function matches any, so it removes all decoders registered under the key.
    findInCollection(isExtension ? m_collExtensions : m_collMIMETypes, key, true, function, nullptr, true);
}

void AudioStreamFactory::unregisterEncoderStream(const char* key, bool isExtension,
                                                 CreateEncoderFunction function)
{
    findInCollection(isExtension ? m_collExtensions : m_collMIMETypes, key, false, nullptr, function, true);
}

// Searches or removes by upper-cased key and kind; a null decoder or encoder function places no
// condition on the entry. Removal drops all matches and returns null. A returned pointer refers
// into the vector, so it must not be kept across a registration or removal.
const AudioStreamEntry* AudioStreamFactory::findInCollection(std::vector<AudioStreamEntry>& list,
                                                             const char* key, bool isDecoder,
                                                             CreateDecoderFunction decoder,
                                                             CreateEncoderFunction encoder, bool remove)
{
    const std::string upper = convertToUpper(key);
    auto matches = [&](const AudioStreamEntry& e)
    {
        return e.key == upper && e.isDecoder == isDecoder &&
               (!decoder || e.createDecoderFunction == decoder) &&
               (!encoder || e.createEncoderFunction == encoder);
    };
    if (remove)
    {
        list.erase(std::remove_if(list.begin(), list.end(), matches), list.end());
        return nullptr;
    }
    const AudioStreamEntry* best = nullptr;
    // The strict comparison keeps the earlier of equals: of priorities 5, 9 and 9 the second entry
    // is returned.
    for (const AudioStreamEntry& e : list)
        if (matches(e) && (!best || e.priority > best->priority))
            best = &e;
    return best;
}

bool AudioStreamFactory::keyOfName(const QV::GP::FileName& name, std::string& key)
{
    const std::string& ext = name.getNameExt();
    // The first character, the dot, is dropped: ".ogg" gives "ogg". An extension of just "."
    // leaves the key empty, like none at all.
    key = ext.empty() ? std::string() : ext.substr(1);
    // A name without a usable extension can still be matched through its file type. If that gives
    // nothing either, the result is false and no stream is made.
    if (key.empty() && name.getType())
        key = QV::GP::FileTypeManager::getDefaultExtension(name.getType());
    return !key.empty();
}

namespace
{

// What tells decoders and encoders apart in the registry.
template <typename Stream> struct StreamKind;
// The access mode belongs to the kind, so createOnFile opens a decoder's file for reading and an
// encoder's for writing.
template <> struct StreamKind<AudioDecoderStream>
{
    static constexpr bool c_bDecoder = true;
    static constexpr QV::GP::IStorage::eAccessMode c_eFileAccess = QV::GP::IStorage::eAccessRead;
    static CreateDecoderFunction createFunction(const AudioStreamEntry& entry)
    {
        return entry.createDecoderFunction;
    }
};
// Must offer the same members as the decoder's version, because the templates below use them by
// name.
template <> struct StreamKind<AudioEncoderStream>
{
    static constexpr bool c_bDecoder = false;
    static constexpr QV::GP::IStorage::eAccessMode c_eFileAccess = QV::GP::IStorage::eAccessWrite;
    static CreateEncoderFunction createFunction(const AudioStreamEntry& entry)
    {
        return entry.createEncoderFunction;
    }
};

// The creation function of the best entry for key, or null.
template <typename Stream>
auto findCreateFunction(std::vector<AudioStreamEntry>& list, const std::string& key)
    -> decltype(StreamKind<Stream>::createFunction(list.front()))
{
    // Null functions leave key and kind as the only conditions, so priority decides among the
    // matches.
    const AudioStreamEntry* entry = AudioStreamFactory::findInCollection(
        list, key.c_str(), StreamKind<Stream>::c_bDecoder, nullptr, nullptr, false);
    // The function pointer is copied out, so nothing points into the list afterwards.
    return entry ? StreamKind<Stream>::createFunction(*entry) : nullptr;
}

// The stream of the best entry for a MIME type, started on storage; null when none fits or
// its start fails.
template <typename Stream>
Stream* createOnStorage(std::vector<AudioStreamEntry>& list, const std::string& key,
                        QV::GP::IStorage* storage, bool randomAccess, bool ownsStorage)
{
    const auto create = findCreateFunction<Stream>(list, key);
    Stream* stream = create ? create(key.c_str(), false, nullptr) : nullptr;
    if (!stream)
        return nullptr;
    // On failure the stream is deleted without deInit, so a failing init must leave m_bInitialised
    // false or the base destructor's assertion fires. The storage is not deleted here, even with
    // ownsStorage set.
    if (!stream->init(storage, randomAccess, ownsStorage))
    {
        delete stream;
        return nullptr;
    }
    return stream;
}

// The stream of the best entry for a file's extension, on the opened file; nothing is left
// open on failure.
template <typename Stream>
Stream* createOnFile(std::vector<AudioStreamEntry>& list, const std::string& key,
                     const QV::GP::FileName& name)
{
    // Looked up before the file is opened, so an unknown extension leaves the file untouched.
    const auto create = findCreateFunction<Stream>(list, key);
    if (!create)
        return nullptr;
    auto* storage = new QV::GP::FileStorage;
    if (!storage->open(name, StreamKind<Stream>::c_eFileAccess))
    {
        delete storage;
        return nullptr;
    }
    // The key goes in as keyOfName left it, not upper-cased, while the MIME path passes an
    // upper-cased one. The true marks it as an extension.
    Stream* stream = create(key.c_str(), true, nullptr);
    if (!stream)
    {
        delete storage;
        return nullptr;
    }
    // Random access and ownership are both true: once init succeeds, the stream's deInit deletes
    // the storage.
    if (!stream->init(storage, true, true))
    {
        // The stream may or may not have taken the storage; deInit releases it when it did.
        if (stream->getStorage() == storage)
            stream->deInit();
        else
            delete storage;
        // This comes last because the base destructor does not release the storage.
        delete stream;
        return nullptr;
    }
    return stream;
}

} // namespace

AudioDecoderStream* AudioStreamFactory::createDecoderStream(const char* mimeType, QV::GP::IStorage* storage,
                                                            bool randomAccess, bool ownsStorage)
{
    // Converting here means the creation function also receives the upper-cased type; the
    // conversion in findInCollection then changes nothing.
    return createOnStorage<AudioDecoderStream>(m_collMIMETypes, convertToUpper(mimeType), storage,
                                               randomAccess, ownsStorage);
}

AudioEncoderStream* AudioStreamFactory::createEncoderStream(const char* mimeType, QV::GP::IStorage* storage,
                                                            bool randomAccess, bool ownsStorage)
{
    return createOnStorage<AudioEncoderStream>(m_collMIMETypes, convertToUpper(mimeType), storage,
                                               randomAccess, ownsStorage);
}

AudioDecoderStream* AudioStreamFactory::createDecoderStream(const QV::GP::FileName& name)
{
    std::string key;
    return keyOfName(name, key) ? createOnFile<AudioDecoderStream>(m_collExtensions, key, name) : nullptr;
}

AudioEncoderStream* AudioStreamFactory::createEncoderStream(const QV::GP::FileName& name)
{
    std::string key;
    return keyOfName(name, key) ? createOnFile<AudioEncoderStream>(m_collExtensions, key, name) : nullptr;
}

} // namespace QV::MEDIA
