/*
 * Writes resource containers and damaged variants of them into a temporary folder, then loads them
 * by bare name through ResourceMap. The fixture points DISQORA_RESOURCES at that folder, which is
 * how "Skin" leads to Skin.vrc. Writing takes a full FileName instead, built by name(). The last
 * test watches the process's memory mappings to see how long a loaded file stays mapped.
 */
#include "uia/src/draw/ResourceContainer.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "gp/src/MemoryStream.h"
#include "uia/src/draw/ResourceMap.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

using QV::GP::FileName;
using QV::UIA::ResourceContainer;
using QV::UIA::ResourceMap;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace
{
constexpr uint32_t kXTGA = 0x58544741;
constexpr uint32_t kFRM = 0x46524D20;

class ResourceContainerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QV::GP::FileTypeManager::init();
        // The trailing colon is the folder separator of this path style, so name() only has to
        // append the file name.
        m_base = FileName::POSIX2HFSPath(m_dir.path().string()) + ":";
        ::setenv("DISQORA_RESOURCES", m_dir.path().c_str(), 1);
    }
    void TearDown() override { ::unsetenv("DISQORA_RESOURCES"); }

    FileName name(const std::string& rest) const { return FileName(m_base + rest); }

    std::string entry(const ResourceMap& map, uint32_t type, uint32_t id) const
    {
        const ResourceMap::ResEntry* e = map.find(type, id);
        return e == nullptr ? std::string("<none>") : std::string(static_cast<const char*>(e->data), e->size);
    }

    TempDir m_dir;
    std::string m_base;
};
} // namespace

TEST_F(ResourceContainerTest, WrittenContainerMapsBack)
{
    writeFile(m_dir / "form.bin", "form bytes");
    {
        ResourceContainer c;
        ASSERT_TRUE(c.openWrite(name("Skin.vrc"), false));
        c.addResource(kXTGA, 7, "pixels", 6);
        c.addResource(kXTGA, 7, "later", 5); // a duplicate pair: the first stays
        EXPECT_TRUE(c.addResource(kFRM, 1, name("form.bin")));
        // A file that cannot be read is reported by the result, and the container can still be
        // closed and loaded afterwards.
        EXPECT_FALSE(c.addResource(kFRM, 2, name("missing.bin")));
        c.close();
    }
    const std::string bytes = readFile(m_dir / "Skin.vrc");
    // The header takes 24 bytes: 16 of signature with its closing zero, 4 of byte order marker and
    // 4 of version. Each entry follows as type, id and size, 4 bytes each, and then its data.
    ASSERT_GE(bytes.size(), 24u);
    EXPECT_EQ(bytes.substr(0, 16), std::string("#QV#RsrcContnr#\0", 16));
    EXPECT_EQ(bytes.substr(16, 4), "crsr");
    EXPECT_EQ(bytes.substr(24, 4), "AGTX"); // the type code stored little-endian

    ResourceMap map;
    ASSERT_TRUE(map.addResourcesFromContainer("Skin"));
    EXPECT_EQ(entry(map, kXTGA, 7), "pixels");
    EXPECT_EQ(entry(map, kFRM, 1), "form bytes");
    EXPECT_FALSE(map.addResource(kXTGA, 7, "x", 1));
    map.removeResource(kFRM, 1);
    map.removeResource(kXTGA, 7);
    // Empty after two removals, so the second entry written for id 7 was never kept behind the
    // first.
    EXPECT_TRUE(map.isEmpty());
    EXPECT_FALSE(map.addResourcesFromContainer("Absent"));
}

TEST_F(ResourceContainerTest, AppendingToAnEmptyFileWritesTheHeader)
{
    writeFile(m_dir / "Empty.vrc", "");
    {
        // There is no close() in this block or the next: the end of the scope must complete the
        // file before it is opened again.
        ResourceContainer c;
        ASSERT_TRUE(c.openWrite(name("Empty.vrc"), true));
        c.addResource(kXTGA, 1, "a", 1);
    }
    {
        ResourceContainer c;
        ASSERT_TRUE(c.openWrite(name("Empty.vrc"), true));
        c.addResource(kXTGA, 2, "bb", 2);
    }
    ResourceMap map;
    ASSERT_TRUE(map.addResourcesFromContainer("Empty"));
    EXPECT_EQ(entry(map, kXTGA, 1), "a");
    EXPECT_EQ(entry(map, kXTGA, 2), "bb");

    // An existing file without the header is not appended to.
    writeFile(m_dir / "Other.vrc", "not a container at all");
    ResourceContainer c;
    EXPECT_FALSE(c.openWrite(name("Other.vrc"), true));
    EXPECT_EQ(readFile(m_dir / "Other.vrc"), "not a container at all");
}

TEST_F(ResourceContainerTest, DamagedContainersAreRefused)
{
    std::string header("#QV#RsrcContnr#\0crsr\x01\0\0\0", 24);
    // Copies the bytes in the host's own order, so the result is little-endian only on a
    // little-endian host.
    auto le = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    const std::string good = le(kXTGA) + le(3) + le(2) + "ok";

    struct Case
    {
        const char* name;
        std::string bytes;
        bool result;
        bool keepsFirst;
    };
    // Trunc ends before the size field of its second entry, and Overrun claims 100 bytes where 5
    // follow. Both fail but leave the sound first entry in the map. Magic, Version and Marker
    // spoil the header, so no entry is read. Big is valid: its marker reads "rsrc" and its numbers
    // are stored high byte first.
    const Case cases[] = {
        {"Trunc", header + good + le(kXTGA) + le(4), false, true},
        {"Overrun", header + good + le(kXTGA) + le(4) + le(100) + "short", false, true},
        {"Magic", "#QV#RsrcContnrX" + header.substr(15) + good, false, false},
        {"Version", header.substr(0, 20) + le(2) + good, false, false},
        {"Marker", header.substr(0, 16) + "abcd" + header.substr(20) + good, false, false},
        {"Big",
         std::string("#QV#RsrcContnr#\0rsrc\0\0\0\x01", 24) + "XTGA" +
             std::string("\0\0\0\x03\0\0\0\x02", 8) + "ok",
         true, true},
    };
    for (const Case& c : cases)
    {
        writeFile(m_dir / (std::string(c.name) + ".vrc"), c.bytes);
        ResourceMap map;
        // A false result does not mean that nothing was added; keepsFirst tells which refused
        // files still leave an entry.
        EXPECT_EQ(map.addResourcesFromContainer(c.name), c.result) << c.name;
        EXPECT_EQ(entry(map, kXTGA, 3), c.keepsFirst ? "ok" : "<none>") << c.name;
    }
}

namespace
{
// How many mappings of the file the process holds, from the kernel's own list.
int containerMappingCount(const std::filesystem::path& file)
{
    const std::string maps = readFile("/proc/self/maps");
    int count = 0;
    for (size_t at = maps.find(file.string()); at != std::string::npos; at = maps.find(file.string(), at + 1))
        ++count;
    return count;
}
} // namespace

TEST_F(ResourceContainerTest, TheMapKeepsTheFileMappedUntilItIsClearedAndNothingElseDoes)
{
    std::string header("#QV#RsrcContnr#\0crsr\x01\0\0\0", 24);
    // The explicit length 14 is needed because the text contains zero bytes: 4 type, 4 id, 4 size
    // and 2 data.
    writeFile(m_dir / "Held.vrc", header + std::string("AGTX\x03\0\0\0\x02\0\0\0ok", 14));
    writeFile(m_dir / "Junk.vrc", "not a container at all");

    ResourceMap map;
    ASSERT_TRUE(map.addResourcesFromContainer("Held"));
    EXPECT_EQ(containerMappingCount(m_dir / "Held.vrc"), 1);
    EXPECT_EQ(entry(map, kXTGA, 3), "ok");
    map.clear();
    EXPECT_EQ(containerMappingCount(m_dir / "Held.vrc"), 0);

    // A refused file and a container opened but never mapped give their mapping back at once.
    EXPECT_FALSE(map.addResourcesFromContainer("Junk"));
    EXPECT_EQ(containerMappingCount(m_dir / "Junk.vrc"), 0);
    {
        ResourceContainer c;
        ASSERT_TRUE(c.openRead("Held"));
    }
    EXPECT_EQ(containerMappingCount(m_dir / "Held.vrc"), 0);

    {
        // Here the map's destructor has to release the file, with no call to clear().
        ResourceMap scoped;
        ASSERT_TRUE(scoped.addResourcesFromContainer("Held"));
        EXPECT_EQ(containerMappingCount(m_dir / "Held.vrc"), 1);
    }
    EXPECT_EQ(containerMappingCount(m_dir / "Held.vrc"), 0);
}
