// String tables: texts by key, later tables overriding earlier ones.
#include "foundation/StringTable.h"

#include "gp/src/MemoryStream.h"
#include "platform/files/ResourceFiles.h"
#include "qvxml/src/Init_XML.h"

#include "tests/support/TestSupport.h"

#include <filesystem>

#include <gtest/gtest.h>

#include <string>

namespace
{

// Each test works on the one table behind StringTable's static functions, so it is set up and
// emptied around every test and no text leaks from one test to the next. The XML library is
// started once for the whole suite and outlives those set-ups.
class StringTableTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { QV::XML::Lib::init(0x1000002, 69); }
    static void TearDownTestSuite() { QV::XML::Lib::deInit(); }

    // With no resource module named, texts come in through load below; a test that uses add has to
    // call init again with a module.
    void SetUp() override { StringTable::init(nullptr); }
    void TearDown() override { StringTable::deInit(); }

    // Runs the bytes of xml through a read-only memory stream. The const_cast only satisfies
    // init's parameter type, and xml must stay alive until loadTable returns, which it does here.
    static bool load(const std::string& xml)
    {
        QV::GP::MemoryStream stream;
        stream.init(QV::GP::IStorage::eAccessRead, const_cast<char*>(xml.data()),
                    static_cast<uint32_t>(xml.size()));
        return StringTable::loadTable(stream, static_cast<unsigned int>(xml.size()), false);
    }

    static std::string text(const char* key) { return static_cast<const char*>(StringTable::get(key)); }
};

// Holds entries that must load next to ones that must not: one outside TABLE, one whose first
// child is not a p, one without an ID and one under another element name. The second TABLE shows
// that reading goes on after the first.
const char* const kBase = R"(<?xml version="1.0" encoding="UTF-8"?>
<STRINGTABLE VERSION="1">
  <HEAD><STRING ID="IDS_IN_HEAD"><p>ignored</p></STRING></HEAD>
  <TABLE>
    <STRING ID="IDS_REALLY_CLEAR_LIST"><p>Really clear the list?</p></STRING>
    <STRING ID="IDS_ENTER_LIST_NAME"><p>Enter a name &amp; press Return</p></STRING>
    <STRING ID="IDS_BOLD_FIRST"><b>bold</b><p>after</p></STRING>
    <STRING><p>no id</p></STRING>
    <STRING ID="IDS_EMPTY"><p/></STRING>
    <OTHER ID="IDS_OTHER"><p>other</p></OTHER>
  </TABLE>
  <TABLE>
    <STRING ID="IDS_CAFE"><p>Caf&#xE9;</p></STRING>
  </TABLE>
</STRINGTABLE>)";

TEST_F(StringTableTest, LoadsTextsByKey)
{
    ASSERT_TRUE(load(kBase));
    EXPECT_EQ(text("IDS_REALLY_CLEAR_LIST"), "Really clear the list?");
    EXPECT_EQ(text("IDS_ENTER_LIST_NAME"), "Enter a name & press Return");
    EXPECT_EQ(StringTable::get("IDS_CAFE"), String(L"Caf\u00e9"));
    EXPECT_TRUE(StringTable::exists("IDS_EMPTY"));
    EXPECT_EQ(text("IDS_EMPTY"), "");
    for (const char* missing : {"IDS_IN_HEAD", "IDS_BOLD_FIRST", "IDS_OTHER", "IDS_NEVER_LOADED"})
    {
        EXPECT_FALSE(StringTable::exists(missing)) << missing;
        EXPECT_EQ(text(missing), "???") << missing;
    }
}

TEST_F(StringTableTest, LaterTableOverridesItsKeysAndKeepsTheOthers)
{
    ASSERT_TRUE(load(kBase));
    // The root is named T here, so loading does not depend on the root's name.
    ASSERT_TRUE(load(
        R"(<T VERSION="2"><TABLE><STRING ID="IDS_REALLY_CLEAR_LIST"><p>Liste wirklich leeren?</p></STRING>
                        <STRING ID="IDS_NEW"><p>neu</p></STRING></TABLE></T>)"));
    EXPECT_EQ(text("IDS_REALLY_CLEAR_LIST"), "Liste wirklich leeren?");
    EXPECT_EQ(text("IDS_NEW"), "neu");
    EXPECT_EQ(text("IDS_ENTER_LIST_NAME"), "Enter a name & press Return");
}

TEST_F(StringTableTest, UnusableTablesChangeNothing)
{
    ASSERT_TRUE(load(kBase));
    // In order: no VERSION, no TABLE, a root never closed, and plain text. The third has a
    // complete entry for IDS_CAFE before the input ends, so a reader that stored entries as it
    // went would fail the check below.
    const char* const broken[] = {
        "<T><TABLE><STRING ID=\"IDS_CAFE\"><p>no version</p></STRING></TABLE></T>",
        "<T VERSION=\"1\"/>",
        "<T VERSION=\"1\"><TABLE><STRING ID=\"IDS_CAFE\"><p>cut short</p></STRING></TABLE>",
        "not XML at all",
    };
    for (const char* xml : broken)
    {
        EXPECT_FALSE(load(xml)) << xml;
        EXPECT_EQ(StringTable::get("IDS_CAFE"), String(L"Caf\u00e9")) << xml;
    }
}

TEST_F(StringTableTest, AddsTablesFromTheResourceModuleInOrder)
{
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "STAB");
    testsupport::writeFile(dir / "STAB" / "209", kBase);
    testsupport::writeFile(dir / "STAB" / "217", R"(<T VERSION="1"><TABLE>
        <STRING ID="IDS_ENTER_LIST_NAME"><p>Name?</p></STRING></TABLE></T>)");
    plat::ResourceModule module{dir.path().string()};
    StringTable::init(&module);

    ASSERT_TRUE(StringTable::add(209, false));
    ASSERT_TRUE(StringTable::add(217, false));
    // No file 210 was written, so add reports failure and the texts of 209 and 217 stay.
    EXPECT_FALSE(StringTable::add(210, false));
    EXPECT_EQ(text("IDS_ENTER_LIST_NAME"), "Name?");
    EXPECT_EQ(text("IDS_REALLY_CLEAR_LIST"), "Really clear the list?");

    // The module usually ends with the start-up that named it: after deInit it is never read.
    StringTable::deInit();
    // The file for 209 is still on disk, so this refusal comes from the module having been
    // dropped.
    EXPECT_FALSE(StringTable::add(209, false));
    EXPECT_FALSE(StringTable::exists("IDS_REALLY_CLEAR_LIST"));
}

TEST_F(StringTableTest, DeInitEmptiesTheTable)
{
    ASSERT_TRUE(load(kBase));
    // TearDown calls deInit once more after this, so a repeated call must be harmless.
    StringTable::deInit();
    EXPECT_EQ(text("IDS_REALLY_CLEAR_LIST"), "???");
    EXPECT_FALSE(StringTable::exists("IDS_REALLY_CLEAR_LIST"));
}

} // namespace
