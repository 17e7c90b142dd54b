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

std::vector<AudioStreamEntry> AudioStreamFactory::m_collMIMETypes;
std::vector<AudioStreamEntry> AudioStreamFactory::m_collExtensions;

std::string AudioStreamFactory::convertToUpper(const char* text)
{
    std::string upper = text ? text : "";
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

void AudioStreamFactory::registerDecoderStream(const char* description, const char* key, bool isExtension,
                                               CreateDecoderFunction function, tAudioStreamPriority priority)
{
    AudioStreamEntry entry;
    entry.description = description ? description : "";
    entry.key = convertToUpper(key);
    entry.isDecoder = true;
    entry.createDecoderFunction = function;
    entry.priority = priority;
    (isExtension ? m_collExtensions : m_collMIMETypes).push_back(std::move(entry));
}

void AudioStreamFactory::registerEncoderStream(const char* description, const char* key, bool isExtension,
                                               CreateEncoderFunction function, tAudioStreamPriority priority)
{
    AudioStreamEntry entry;
    entry.description = description ? description : "";
    entry.key = convertToUpper(key);
    entry.isDecoder = false;
    entry.createEncoderFunction = function;
    entry.priority = priority;
    (isExtension ? m_collExtensions : m_collMIMETypes).push_back(std::move(entry));
}

void AudioStreamFactory::unregisterDecoderStream(const char* key, bool isExtension,
                                                 CreateDecoderFunction function)
{
    findInCollection(isExtension ? m_collExtensions : m_collMIMETypes, key, true, function, nullptr, true);
}

void AudioStreamFactory::unregisterEncoderStream(const char* key, bool isExtension,
                                                 CreateEncoderFunction function)
{
    findInCollection(isExtension ? m_collExtensions : m_collMIMETypes, key, false, nullptr, function, true);
}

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
    for (const AudioStreamEntry& e : list)
        if (matches(e) && (!best || e.priority > best->priority))
            best = &e;
    return best;
}

AudioDecoderStream* AudioStreamFactory::createDecoderStream(const char* mimeType, QV::GP::IStorage* storage,
                                                            bool randomAccess, bool ownsStorage)
{
    const AudioStreamEntry* entry =
        findInCollection(m_collMIMETypes, mimeType, true, nullptr, nullptr, false);
    if (!entry || !entry->createDecoderFunction)
        return nullptr;
    AudioDecoderStream* stream = entry->createDecoderFunction(mimeType, false, nullptr);
    if (!stream)
        return nullptr;
    if (!stream->init(storage, randomAccess, ownsStorage))
    {
        delete stream;
        return nullptr;
    }
    return stream;
}

AudioEncoderStream* AudioStreamFactory::createEncoderStream(const char* mimeType, QV::GP::IStorage* storage,
                                                            bool randomAccess, bool ownsStorage)
{
    const AudioStreamEntry* entry =
        findInCollection(m_collMIMETypes, mimeType, false, nullptr, nullptr, false);
    if (!entry || !entry->createEncoderFunction)
        return nullptr;
    const std::string upper = convertToUpper(mimeType);
    AudioEncoderStream* stream = entry->createEncoderFunction(upper.c_str(), false, nullptr);
    if (!stream)
        return nullptr;
    if (!stream->init(storage, randomAccess, ownsStorage))
    {
        delete stream;
        return nullptr;
    }
    return stream;
}

bool AudioStreamFactory::keyOfName(const QV::GP::FileName& name, std::string& key)
{
    const std::string& ext = name.getNameExt();
    key = ext.empty() ? std::string() : ext.substr(1);
    if (key.empty() && name.getType())
        key = QV::GP::FileTypeManager::getDefaultExtension(name.getType());
    return !key.empty();
}

namespace
{

// Opens the file and hands it to a freshly made stream; nothing is left open on failure.
template <typename Stream, typename Create>
Stream* openOnFile(const QV::GP::FileName& name, const std::string& key, Create create,
                   QV::GP::IStorage::eAccessMode mode)
{
    auto* storage = new QV::GP::FileStorage;
    if (!storage->open(name, mode))
    {
        delete storage;
        return nullptr;
    }
    Stream* stream = create(key.c_str(), true, nullptr);
    if (!stream)
    {
        delete storage;
        return nullptr;
    }
    if (!stream->init(storage, true, true))
    {
        // The stream may or may not have taken the storage; deInit releases it when it did.
        if (stream->getStorage() == storage)
            stream->deInit();
        else
            delete storage;
        delete stream;
        return nullptr;
    }
    return stream;
}

} // namespace

AudioDecoderStream* AudioStreamFactory::createDecoderStream(const QV::GP::FileName& name)
{
    std::string key;
    if (!keyOfName(name, key))
        return nullptr;
    const AudioStreamEntry* entry =
        findInCollection(m_collExtensions, key.c_str(), true, nullptr, nullptr, false);
    if (!entry || !entry->createDecoderFunction)
        return nullptr;
    return openOnFile<AudioDecoderStream>(name, key, entry->createDecoderFunction,
                                          QV::GP::IStorage::eAccessRead);
}

AudioEncoderStream* AudioStreamFactory::createEncoderStream(const QV::GP::FileName& name)
{
    std::string key;
    if (!keyOfName(name, key))
        return nullptr;
    const AudioStreamEntry* entry =
        findInCollection(m_collExtensions, key.c_str(), false, nullptr, nullptr, false);
    if (!entry || !entry->createEncoderFunction)
        return nullptr;
    return openOnFile<AudioEncoderStream>(name, key, entry->createEncoderFunction,
                                          QV::GP::IStorage::eAccessWrite);
}

} // namespace QV::MEDIA
