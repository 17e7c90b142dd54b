// XML files: read whole, written as a whole replacement.
#include "qvxml/src/Document.h"

#include "gp/src/FileName.h"

#include "tests/support/TempFolderTest.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using QV::GP::FileName;
using QV::XML::Document;
using QV::XML::Node;

namespace
{

using DocumentFileTest = TempFolderTest;

TEST_F(DocumentFileTest, WrittenFileReadsBackAndPassesXmllint)
{
    Document document;
    ASSERT_TRUE(document.create("COLLECTION"));
    Node root;
    ASSERT_TRUE(document.getRoot(root));
    Node track;
    root.addChild("TRACK", nullptr, &track);
    // The value holds a two-byte UTF-8 character and both characters that must be escaped, so an
    // error in encoding or escaping shows in the file or on rereading.
    track.addAttribute("TITLE", "Caf\xC3\xA9 & <Friends>");
    ASSERT_TRUE(document.write(name("collection.xml")));

    const std::string text = testsupport::readFile(m_dir / "collection.xml");
    EXPECT_EQ(text, document.toText());
    if (testsupport::haveTool("xmllint"))
    {
        const auto result =
            testsupport::runCommand({"xmllint", "--noout", (m_dir / "collection.xml").string()});
        EXPECT_EQ(result.exitCode, 0) << result.output;
    }

    Document reread;
    ASSERT_TRUE(reread.open(name("collection.xml")));
    // The same node now moves over to the reread document; toChild() then steps it from the root
    // down to TRACK.
    ASSERT_TRUE(reread.getRoot(root));
    ASSERT_TRUE(root.toChild());
    EXPECT_EQ(root.getAttribute("TITLE"), "Caf\xC3\xA9 & <Friends>");
}

TEST_F(DocumentFileTest, WriteReplacesTheWholeFile)
{
    // The old content is far longer than the new document, so any part of it left behind would
    // make the comparison fail.
    testsupport::writeFile(m_dir / "list.xml", std::string(5000, 'x'));
    struct stat before = {};
    ASSERT_EQ(stat((m_dir / "list.xml").c_str(), &before), 0);

    Document document;
    ASSERT_TRUE(document.create("LIST"));
    ASSERT_TRUE(document.write(name("list.xml")));
    EXPECT_EQ(testsupport::readFile(m_dir / "list.xml"), document.toText());

    // A new file renamed into place, not the old one rewritten.
    struct stat after = {};
    ASSERT_EQ(stat((m_dir / "list.xml").c_str(), &after), 0);
    // Both files have the same path, so only the inode number can tell a replaced file from one
    // that was rewritten.
    EXPECT_NE(before.st_ino, after.st_ino);
}

TEST_F(DocumentFileTest, UnwritablePlaceFailsAndKeepsTheOldFile)
{
    Document document;
    ASSERT_TRUE(document.create("LIST"));
    EXPECT_FALSE(document.write(name("no such folder:list.xml")));

    // A folder in the way of the rename: the write fails and the folder is untouched.
    std::filesystem::create_directory(m_dir / "taken.xml");
    // The file inside keeps the folder from being empty, and its content shows afterwards that
    // nothing was removed to make way for the document.
    testsupport::writeFile(m_dir / "taken.xml" / "inside", "kept");
    EXPECT_FALSE(document.write(name("taken.xml")));
    EXPECT_EQ(testsupport::readFile(m_dir / "taken.xml" / "inside"), "kept");
}

TEST_F(DocumentFileTest, UnusableFilesAreRefused)
{
    testsupport::writeFile(m_dir / "empty.xml", "");
    testsupport::writeFile(m_dir / "cut.xml",
                           "<?xml version=\"1.0\"?>\n<LIST>\n  <TRACK A=\"1\"/>\n  <TRACK");
    testsupport::writeFile(m_dir / "latin1.xml",
                           "<?xml version=\"1.0\" encoding=\"UTF-8\"?><LIST T=\"caf\xE9\"/>");
    // One file does not exist, one has no root element, one ends inside a tag, and one declares
    // UTF-8 but holds a lone E9 byte, which is not valid UTF-8.
    for (const char* file : {"missing.xml", "empty.xml", "cut.xml", "latin1.xml"})
    {
        Document document;
        EXPECT_FALSE(document.open(name(file))) << file;
        // The cut file has a complete TRACK before the break, yet a failed open() must leave
        // nothing of it in the document.
        EXPECT_TRUE(document.isEmpty()) << file;
    }
    // Reading never changes the file.
    EXPECT_EQ(testsupport::readFile(m_dir / "cut.xml"),
              "<?xml version=\"1.0\"?>\n<LIST>\n  <TRACK A=\"1\"/>\n  <TRACK");
}

} // namespace
