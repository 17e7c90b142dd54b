// Documents inside binary streams, framed and unframed.
#include "qvxml/src/Document.h"

#include "gp/src/MemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using QV::GP::IStorage;
using QV::GP::MemoryStream;
using QV::XML::Document;
using QV::XML::Node;

namespace
{

std::vector<unsigned char> written(MemoryStream& stream)
{
    const auto& storage = stream.getMemoryStorage();
    return std::vector<unsigned char>(storage.getBuffer(), storage.getBuffer() + storage.getPos());
}

TEST(DocumentStream, FramedBlockLayoutAndReadBack)
{
    Document document;
    ASSERT_TRUE(document.create("MIX"));
    Node root;
    ASSERT_TRUE(document.getRoot(root));
    root.addChild("DECK", "A");
    const std::string text = document.toText();

    MemoryStream stream;
    ASSERT_TRUE(stream.init(IStorage::eAccessReadWrite, 64u, 64u));
    stream.writeU32(0xDEADBEEF); // something before the block
    ASSERT_TRUE(document.write(stream, true));
    stream.writeU32(0xFEEDFACE); // and after it

    const std::vector<unsigned char> bytes = written(stream);
    ASSERT_EQ(bytes.size(), 4 + 12 + text.size() + 4);
    const unsigned char header[] = {0x20, 0x4C, 0x4D, 0x58, 1, 0, 0, 0};
    EXPECT_EQ(std::memcmp(bytes.data() + 4, header, sizeof(header)), 0);
    uint32_t length = 0;
    std::memcpy(&length, bytes.data() + 12, 4);
    EXPECT_EQ(length, text.size());
    EXPECT_EQ(std::string(bytes.begin() + 16, bytes.begin() + 16 + text.size()), text);

    stream.getMemoryStorage().seek(4, IStorage::eSeekFromStart);
    Document reread;
    ASSERT_TRUE(reread.read(stream, 0));
    EXPECT_EQ(reread.toText(), text);
    EXPECT_EQ(stream.readU32(), 0xFEEDFACEu);
}

TEST(DocumentStream, UnframedReadTakesTheGivenSize)
{
    const std::string text = "<R a=\"1\"/>trailing bytes that are not read";
    MemoryStream stream;
    ASSERT_TRUE(stream.init(IStorage::eAccessRead, const_cast<char*>(text.data()), text.size()));
    Document document;
    ASSERT_TRUE(document.read(stream, 10));
    Node root;
    ASSERT_TRUE(document.getRoot(root));
    EXPECT_EQ(root.getAttribute("a"), "1");
    EXPECT_EQ(stream.getMemoryStorage().getPos(), 10);
}

// A framed header with the given fields, followed by a small document.
std::vector<unsigned char> frame(uint32_t tag, uint32_t version, uint32_t length, bool bigEndian = false)
{
    const std::string text = "<R/>";
    MemoryStream stream;
    stream.init(IStorage::eAccessWrite, 64u, 64u);
    if (bigEndian)
        stream.setByteOrder(QV::GP::Endian::eBigEndian);
    stream.writeU32(tag);
    stream.writeU32(version);
    stream.writeU32(length);
    stream.writeRaw(text.data(), static_cast<uint32_t>(text.size()));
    return written(stream);
}

TEST(DocumentStream, FrameHeaderIsChecked)
{
    struct Case
    {
        const char* what;
        std::vector<unsigned char> bytes;
        bool bigEndian;
        bool accepted;
    };
    const Case cases[] = {
        {"version 1", frame(0x584D4C20, 1, 4), false, true},
        {"version 0", frame(0x584D4C20, 0, 4), false, true},
        {"big-endian stream", frame(0x584D4C20, 1, 4, true), true, true},
        {"version 2", frame(0x584D4C20, 2, 4), false, false},
        {"wrong tag", frame(0x584D4C21, 1, 4), false, false},
        {"length beyond the data", frame(0x584D4C20, 1, 5), false, false},
        {"huge length", frame(0x584D4C20, 1, 0xFFFFFFF0u), false, false},
        {"header cut short", std::vector<unsigned char>{0x20, 0x4C, 0x4D, 0x58, 1, 0}, false, false},
        {"nothing at all", std::vector<unsigned char>{}, false, false},
    };
    for (const Case& c : cases)
    {
        std::vector<unsigned char> bytes = c.bytes;
        unsigned char dummy = 0;
        MemoryStream stream;
        stream.init(IStorage::eAccessRead, bytes.empty() ? &dummy : bytes.data(),
                    static_cast<uint32_t>(bytes.size()));
        if (c.bigEndian)
            stream.setByteOrder(QV::GP::Endian::eBigEndian);
        Document document;
        EXPECT_EQ(document.read(stream, 0), c.accepted) << c.what;
        EXPECT_EQ(document.isEmpty(), !c.accepted) << c.what;
    }
}

TEST(DocumentStream, WriteReportsAStreamThatIsFull)
{
    Document document;
    ASSERT_TRUE(document.create("ROOT"));
    unsigned char small[20];
    MemoryStream stream;
    ASSERT_TRUE(stream.init(IStorage::eAccessWrite, small, sizeof(small)));
    EXPECT_FALSE(document.write(stream, true));
}

} // namespace
