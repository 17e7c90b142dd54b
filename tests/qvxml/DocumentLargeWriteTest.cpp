// Documents larger than one output slice and block: the text is made and written piecewise, and
// must come out exactly as one piece would.
#include "qvxml/src/Document.h"

#include "gp/src/FileName.h"
#include "gp/src/MemoryStream.h"

#include "tests/support/TempFolderTest.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>

using QV::GP::FileName;
using QV::XML::Document;
using QV::XML::Node;

namespace
{

using DocumentLargeWriteTest = TempFolderTest;

// Values whose UTF-8 forms take one to four bytes a character, around each length's bounds,
// mixed with what must be escaped.
const char* const kValues[] = {
    "plain",
    "\x7F\xC2\x80 last of one byte, first of two",
    "\xDF\xBF\xE0\xA0\x80 last of two, first of three",
    "\xE2\x82\xAC euro & \xEF\xBF\xBD",
    "\xEF\xBF\xBC\xF0\x90\x80\x80 last of three, first of four",
    "\xF0\x9F\x8E\xB5 <note> \xF4\x8F\xBF\xBF",
    "quote \" tab\t line\n cr\r bell\x07",
};
const char* const kEscaped[] = {
    "plain",
    "\x7F\xC2\x80 last of one byte, first of two",
    "\xDF\xBF\xE0\xA0\x80 last of two, first of three",
    "\xE2\x82\xAC euro &amp; \xEF\xBF\xBD",
    "\xEF\xBF\xBC\xF0\x90\x80\x80 last of three, first of four",
    "\xF0\x9F\x8E\xB5 &lt;note> \xF4\x8F\xBF\xBF",
    "quote &quot; tab&#x9; line&#xA; cr&#xD; bell\xEF\xBF\xBD",
};

// Some 2.5 MB of text: many output slices and several blocks.
void buildLarge(Document& document, std::string& expected)
{
    ASSERT_TRUE(document.create("LIST"));
    Node root;
    ASSERT_TRUE(document.getRoot(root));
    expected = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n<LIST>\n";
    constexpr int kCount = 16000;
    for (int i = 0; i < kCount; ++i)
    {
        const size_t k = static_cast<size_t>(i) % std::size(kValues);
        // A padding of changing length moves every slice and block edge around the characters.
        const std::string pad(static_cast<size_t>(i % 13), 'x');
        Node entry;
        root.addChild("ENTRY", nullptr, &entry);
        entry.addAttribute("NAME", (pad + kValues[k]).c_str());
        entry.addAttribute("ID", std::to_string(i).c_str());
        Node info;
        entry.addChild("INFO", (std::string(kValues[k]) + pad).c_str(), &info);
        info.addAttribute("B", kValues[(k + 1) % std::size(kValues)]);
        expected += "\n  <ENTRY ID=\"" + std::to_string(i) + "\" NAME=\"" + pad + kEscaped[k] + "\">\n" +
                    "    <INFO B=\"" + kEscaped[(k + 1) % std::size(kValues)] + "\">" +
                    // Line feeds and tabs stand as they are in text.
                    (k == 6 ? std::string("quote \" tab\t line\n cr&#xD; bell\xEF\xBF\xBD") : kEscaped[k]) +
                    pad + "</INFO>\n  </ENTRY>\n";
    }
    expected += "\n</LIST>\n";
}

TEST_F(DocumentLargeWriteTest, TextAndFileAreExactlyTheExpectedText)
{
    Document document;
    std::string expected;
    buildLarge(document, expected);
    ASSERT_GT(expected.size(), 2u << 20);

    EXPECT_TRUE(document.toText() == expected);
    ASSERT_TRUE(document.write(name("large.xml")));
    const std::string written = testsupport::readFile(m_dir / "large.xml");
    ASSERT_EQ(written.size(), expected.size());
    EXPECT_TRUE(written == expected);
    if (testsupport::haveTool("xmllint"))
    {
        const auto result = testsupport::runCommand({"xmllint", "--noout", (m_dir / "large.xml").string()});
        EXPECT_EQ(result.exitCode, 0) << result.output;
    }
}

TEST_F(DocumentLargeWriteTest, StreamThatFillsUpMidwayIsReported)
{
    Document document;
    std::string expected;
    buildLarge(document, expected);
    // Room for the first blocks only: the failure comes after some of the text went out.
    std::string room(3u << 19, '\0');
    QV::GP::MemoryStream stream;
    ASSERT_TRUE(stream.init(QV::GP::IStorage::eAccessWrite, room.data(), static_cast<uint32_t>(room.size())));
    EXPECT_FALSE(document.write(stream, false));
}

} // namespace
