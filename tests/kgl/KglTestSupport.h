// Fixtures of the toolkit tests: resources written by the test into a real resource container in a
// temporary folder and registered with the application module, and little-endian record builders.
#pragma once

#include "gp/src/MemoryStream.h"
#include "gp/src/Region.h"
#include "platform/font/FontFace.h"
#include "tests/support/TempFolderTest.h"
#include "uia/src/AppModule.h"
#include "uia/src/draw/Picture.h"
#include "uia/src/draw/ResourceContainer.h"
#include "uia/src/draw/ResourceMap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace kgltest
{

// Little-endian record bytes, built by hand so that readers are checked against the layout itself.
class Bytes
{
public:
    // Each builder appends at the end and returns the object, so a record is written as one chain
    // in the order of its fields.
    Bytes& u8(uint8_t v)
    {
        m_data.push_back(static_cast<char>(v));
        return *this;
    }
    Bytes& u32(uint32_t v)
    {
        // The lowest byte goes first whatever the byte order of the machine: 0x11223344 becomes 44
        // 33 22 11.
        for (int i = 0; i < 4; ++i)
            m_data.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
    Bytes& s32(int32_t v) { return u32(static_cast<uint32_t>(v)); }
    Bytes& f32(float v)
    {
        uint32_t bits = 0;
        // Copies the bit pattern, not the numeric value: 1.0f gives 0x3F800000, stored as 00 00 80
        // 3F.
        std::memcpy(&bits, &v, sizeof bits);
        return u32(bits);
    }

    Bytes& str(const std::string& s)
    {
        // A four-byte length comes first and no zero byte follows, so "hi" takes six bytes.
        u32(static_cast<uint32_t>(s.size()));
        m_data += s;
        return *this;
    }
    Bytes& shortStr(const std::string& s)
    {
        // The length has to fit into one byte, so s may hold at most 255 characters.
        u8(static_cast<uint8_t>(s.size()));
        m_data += s;
        return *this;
    }
    Bytes& raw(const std::string& s)
    {
        m_data += s;
        return *this;
    }
    // Reference record: version 1, id.
    Bytes& ref(uint32_t id) { return u32(1).u32(id); }
    // Panel item record.
    Bytes& panel(uint32_t mode, uint32_t colour, uint32_t pictureID)
    {
        return u32(1).u32(mode).u32(colour).ref(pictureID);
    }
    // Picture-properties record.
    Bytes& properties(bool alpha, uint32_t orientation, uint32_t frames, uint32_t resize, int32_t top,
                      int32_t bottom, int32_t left, int32_t right)
    {
        // The flag is a single byte without padding, which makes the record 33 bytes long.
        return u32(1)
            .u8(alpha ? 1 : 0)
            .u32(orientation)
            .u32(frames)
            .u32(resize)
            .s32(top)
            .s32(bottom)
            .s32(left)
            .s32(right);
    }
    const std::string& str() const { return m_data; }
    size_t size() const { return m_data.size(); }

private:
    std::string m_data;
};

// A stream over a copy of the bytes.
class ReadStream
{
public:
    explicit ReadStream(const std::string& bytes) : m_bytes(bytes)
    {
        // The stream is given the address of the member copy, so callers may pass a temporary
        // string. The copy is declared before the stream and therefore outlives it.
        m_stream.init(QV::GP::IStorage::eAccessRead, m_bytes.data(), static_cast<uint32_t>(m_bytes.size()));
    }
    QV::GP::Stream& get() { return m_stream; }

private:
    std::string m_bytes;
    QV::GP::MemoryStream m_stream;
};

// A growing stream to write into; bytes() is what was written.
class WriteStream
{
public:
    WriteStream() { m_stream.init(QV::GP::IStorage::eAccessReadWrite, 0u, 256u); }
    QV::GP::Stream& get() { return m_stream; }
    std::string bytes()
    {
        // The length is the current stream position, so call this straight after writing, before
        // anything moves the position.
        const int size = m_stream.getStorage()->getPos();
        return std::string(reinterpret_cast<const char*>(m_stream.getMemoryStorage().getBuffer()),
                           static_cast<size_t>(size));
    }

private:
    QV::GP::MemoryStream m_stream;
};

inline std::string tgaOf(QV::UIA::Picture& picture)
{
    WriteStream out;
    picture.writeTGA(out.get(), QV::UIA::PictureProperties::eVertical);
    return out.bytes();
}

inline std::string fileBytes(const std::string& path)
{
    return testsupport::readFile(path);
}

class TestModule : public QV::UIA::AppModule
{
public:
    bool init() override { return true; }
    void deInit(bool) override {}
};

class KglTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        // The base class comes first because the folder path is needed below. The resource map is
        // emptied so that containers registered by an earlier test cannot be found.
        TempFolderTest::SetUp();
        QV::GP::Region::init();
        QV::UIA::s_theResourceMap.clear();
        setenv("DISQORA_RESOURCES", m_dir.path().c_str(), 1);
        // Building the member m_module must have made it the current module.
        ASSERT_EQ(QV::UIA::AppModule::getCurrentModule(), &m_module);
    }
    void TearDown() override
    {
        QV::UIA::s_theResourceMap.clear();
        unsetenv("DISQORA_RESOURCES");
        QV::GP::Region::deInit();
        TempFolderTest::TearDown();
    }

    void add(const char* type, uint32_t id, const std::string& bytes)
    {
        // Only queues the resource, which cannot be found until commit runs. The type needs four
        // characters, because commit reads all four; shorter names are padded with spaces, as in
        // "PM  ".
        m_pending.emplace_back(type, id, bytes);
    }
    void addPicture(uint32_t id, QV::UIA::Picture& picture) { add("XTGA", id, tgaOf(picture)); }
    // Writes the pending resources into a new container file and registers it.
    void commit()
    {
        // The counter gives every commit of a test its own file: kgltest0, kgltest1 and so on.
        const std::string container = "kgltest" + std::to_string(m_iContainers++);
        QV::UIA::ResourceContainer writer;
        ASSERT_TRUE(writer.openWrite(name(container + ".vrc"), false));
        for (const auto& [type, id, bytes] : m_pending)
        {
            // The first character becomes the highest byte, so "PM  " gives 0x504D2020. The casts
            // to uint8_t keep characters above 127 from spreading their sign into the other bytes.
            const uint32_t code = (uint32_t(uint8_t(type[0])) << 24) | (uint32_t(uint8_t(type[1])) << 16) |
                                  (uint32_t(uint8_t(type[2])) << 8) | uint32_t(uint8_t(type[3]));
            writer.addResource(code, id, bytes.data(), bytes.size());
        }
        // The file is closed before it is registered, and the queue is emptied so that the next
        // commit does not write the same resources again.
        writer.close();
        m_pending.clear();
        ASSERT_TRUE(m_module.registerResourceContainer(container.c_str()));
    }
    static std::string dejaVuBytes()
    {
        const std::string path = plat::font::findFontFile(plat::font::Family::Sans);
        // An empty result means that no font file was found on this machine, so a test has to
        // check for it before using the bytes.
        return path.empty() ? std::string() : fileBytes(path);
    }

    TestModule m_module;
    std::vector<std::tuple<std::string, uint32_t, std::string>> m_pending;
    int m_iContainers = 0;
};

// A picture of one colour.
inline void fill(QV::UIA::Picture& picture, int w, int h, uint32_t colour)
{
    // Size and content are both replaced, so tests also use this to wipe a target between two
    // drawings.
    picture.setSize(w, h, true);
    picture.clear(colour);
}

} // namespace kgltest
