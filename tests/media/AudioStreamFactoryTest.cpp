/*
 * Checks how decoders are registered in the factory's static collections, looked up by MIME type
 * or file extension, and used to create streams. Lookup ignores case, and priority decides between
 * decoders sharing a key. As the collections are shared by the whole process, the fixture empties
 * them around each test.
 */
#include "media/AudioStreamFactory.h"

#include "gp/src/MemoryStorage.h"
#include "media/MP3DecoderStream.h"
#include "media/OggVorbisDecoderStream.h"

#include <gtest/gtest.h>

using namespace QV::MEDIA;

namespace
{

int s_made = 0;
// Counts its calls, so a test can tell that the factory used this function; the real stream it
// returns can be initialised.
AudioDecoderStream* makeOther(const char*, bool, void*)
{
    ++s_made;
    return new OggVorbisDecoderStream;
}

struct Factory : ::testing::Test
{
    void SetUp() override
    {
        AudioStreamFactory::m_collMIMETypes.clear();
        AudioStreamFactory::m_collExtensions.clear();
        s_made = 0;
    }
    // Clears again afterwards, so no registration reaches a later test.
    void TearDown() override { SetUp(); }

    // Returns the entry chosen for the key, or null when there is none; the flag selects which
    // collection is searched.
    static const AudioStreamEntry* find(const char* key, bool extension)
    {
        return AudioStreamFactory::findInCollection(extension ? AudioStreamFactory::m_collExtensions
                                                              : AudioStreamFactory::m_collMIMETypes,
                                                    key, true, nullptr, nullptr, false);
    }
};

} // namespace

TEST_F(Factory, RegistersTheDecodersUnderUpperCaseKeys)
{
    MP3DecoderStream::doRegister();
    OggVorbisDecoderStream::doRegister();
    EXPECT_EQ(AudioStreamFactory::m_collMIMETypes.size(), 12u);
    ASSERT_NE(find("Audio/MPEG", false), nullptr);
    EXPECT_EQ(find("audio/mpeg", false)->key, "AUDIO/MPEG");
    EXPECT_EQ(find("MP3", true)->createDecoderFunction, &MP3DecoderStream::createDecoder);
    EXPECT_EQ(find("ogg", true)->description, "Ogg Vorbis");
    EXPECT_EQ(find("audio/x-wav", false), nullptr);

    // Unregistering one decoder leaves the other's entries in place.
    MP3DecoderStream::doUnregister();
    EXPECT_EQ(find("mp3", true), nullptr);
    EXPECT_NE(find("ogg", true), nullptr);
    OggVorbisDecoderStream::doUnregister();
    EXPECT_TRUE(AudioStreamFactory::m_collMIMETypes.empty());
    EXPECT_TRUE(AudioStreamFactory::m_collExtensions.empty());
}

TEST_F(Factory, HighestPriorityWinsAndTheEarliestAmongEquals)
{
    AudioStreamFactory::registerDecoderStream("a", "ogg", true, &OggVorbisDecoderStream::createDecoder, 128);
    // Registered later but with 200 against 128, so it wins. The pair below ties at 128, and the
    // first one registered stays ahead.
    AudioStreamFactory::registerDecoderStream("b", "ogg", true, &makeOther, 200);
    EXPECT_EQ(find("ogg", true)->description, "b");
    AudioStreamFactory::registerDecoderStream("c", "x", true, &makeOther, 128);
    AudioStreamFactory::registerDecoderStream("d", "x", true, &OggVorbisDecoderStream::createDecoder, 128);
    EXPECT_EQ(find("X", true)->description, "c");
}

TEST_F(Factory, CreatesAnInitialisedStreamByMIMEType)
{
    AudioStreamFactory::registerDecoderStream("o", "application/ogg", false, &makeOther, 128);
    QV::GP::MemoryStorage storage;
    char byte = 0;
    // A single zero byte is no Ogg data, yet the stream counts as initialised: creation does not
    // depend on valid content.
    storage.init(QV::GP::IStorage::eAccessRead, &byte, 1);
    // No decoder is registered for this type, so the result is null and makeOther is not called;
    // the count below stays at 1.
    EXPECT_EQ(AudioStreamFactory::createDecoderStream("audio/mpeg", &storage, true, false), nullptr);
    AudioDecoderStream* stream =
        AudioStreamFactory::createDecoderStream("APPLICATION/Ogg", &storage, true, false);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(s_made, 1);
    EXPECT_TRUE(stream->isInitialised());
    // The stream refers to the caller's storage, which must outlive it. The caller also owns the
    // stream, and ends it with deInit and delete.
    EXPECT_EQ(stream->getStorage(), &storage);
    stream->deInit();
    delete stream;
}
