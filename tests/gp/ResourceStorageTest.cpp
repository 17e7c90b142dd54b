/*
 * Tests storages that load a resource, named by a type and a number, into memory. In the fixture a
 * module is a folder with one subfolder per type and one file per number; a module can instead
 * supply a lookup function that delivers the bytes. The tests read and change the loaded copy,
 * check which identifiers are accepted, and use the module opened globally when none is passed.
 */
#include "gp/src/ResourceStorage.h"

#include "platform/files/ResourceFiles.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace QV::GP;
using testsupport::TempDir;
using testsupport::writeFile;

namespace
{

class ResourceStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directories(m_dir / "STAB");
        std::filesystem::create_directories(m_dir / "STR");
        writeFile(m_dir / "STAB" / "128", "twelve bytes");
        // The file for identifier 40000: as a signed 16-bit number it becomes 40000 - 65536 =
        // -25536.
        writeFile(m_dir / "STAB" / "-25536", "negative");
        writeFile(m_dir / "STAB" / "129", "");
        // Type codes have four characters, so "STR " ends in a blank that the folder name leaves
        // out.
        writeFile(m_dir / "STR" / "1", "blank-padded type");
        m_module.folder = m_dir.path().string();
    }

    TempDir m_dir;
    plat::ResourceModule m_module;
};

} // namespace

TEST_F(ResourceStorageTest, ReadsAPrivateCopyOfTheResource)
{
    ResourceStorage s;
    ASSERT_TRUE(s.init(&m_module, 128, "STAB"));
    EXPECT_EQ(s.getMemoryBufferSize(), 12u);
    EXPECT_EQ(s.getPos(), 0);
    // One byte more than the resource and zeroed, so the text ends properly after 12 bytes.
    char buf[13] = {};
    EXPECT_EQ(s.read(buf, 12), 12u);
    EXPECT_EQ(std::string(buf), "twelve bytes");
    EXPECT_EQ(s.getState(), IStorage::eStateEndReached);
    // Reaching the end is not an error in itself; only asking for more turns the state into one.
    EXPECT_EQ(s.read(buf, 1), 0u);
    EXPECT_EQ(s.getState(), IStorage::eStateError);

    // Writes change the copy only and never grow it.
    s.seek(0, IStorage::eSeekFromStart);
    EXPECT_EQ(s.write("TW", 2), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.getMemoryBuffer()), 2), "TW");
    EXPECT_EQ(testsupport::readFile(m_dir / "STAB" / "128"), "twelve bytes");
    s.deInit();
    EXPECT_EQ(s.getPos(), -1);
    EXPECT_EQ(s.getMemoryBuffer(), nullptr);
}

TEST_F(ResourceStorageTest, LookupRules)
{
    ResourceStorage s;
    EXPECT_TRUE(s.init(&m_module, 40000, "STAB")); // the signed 16-bit identifier
    EXPECT_FALSE(s.init(&m_module, 129, "STAB"));  // a resource without data
    EXPECT_FALSE(s.init(&m_module, 130, "STAB"));
    EXPECT_EQ(s.getState(), IStorage::eStateClosed);
    EXPECT_TRUE(s.init(&m_module, 1, "STR "));
    // Four characters long like any type, but it would lead out of the module's folder, so it is
    // refused.
    EXPECT_FALSE(s.init(&m_module, 1, "../S"));

    EXPECT_FALSE(s.init(nullptr, 128, "STAB")); // no module open
    // From here a null module means this one, until it is closed again below.
    plat::openResourceModule(&m_module);
    ResourceStream stream;
    ASSERT_TRUE(stream.init(nullptr, 128, "STAB"));
    EXPECT_EQ(stream.readU8(), 't');
    plat::closeResourceModule(&m_module);
    EXPECT_FALSE(s.init(nullptr, 128, "STAB"));
}

// A module whose resources are already in memory (the application's container) answers through
// its lookup and never through its folder.
TEST_F(ResourceStorageTest, AModuleWithALookupReadsFromIt)
{
    plat::ResourceModule inMemory;
    inMemory.folder = m_module.folder;
    inMemory.lookup = [](uint32_t type, int16_t id, std::vector<unsigned char>& data)
    {
        // The type arrives as a number with its first character in the highest byte: 0x53, 0x54,
        // 0x41, 0x42 spell "STAB".
        if (type != 0x53544142u || id != 209)
            return false;
        data.assign({'<', 'x', '/', '>'});
        return true;
    };
    ResourceStorage s;
    ASSERT_TRUE(s.init(&inMemory, 209, "STAB"));
    EXPECT_EQ(s.getMemoryBufferSize(), 4u);
    EXPECT_FALSE(s.init(&inMemory, 128, "STAB")); // the folder has it, the lookup does not
}
