// Reading refuses every broken or unsafe input as a whole.
#include "qvxml/src/Document.h"

#include "foundation/Log.h"

#include "tests/support/LogLines.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using QV::XML::Document;
using QV::XML::Node;

namespace
{

TEST(DocumentParse, BrokenInputIsRefusedAndLeavesNoTree)
{
    struct Case
    {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"truncated after a child", "<?xml version=\"1.0\"?>\n<R>\n  <A/>\n  <B x=\"1\"/>\n"},
        {"truncated in a tag", "<R><A/><B x=\"1"},
        {"mismatched tags", "<R><A></B></R>"},
        {"two roots", "<R/><S/>"},
        {"no root", "<?xml version=\"1.0\"?><!-- nothing -->"},
        {"Latin-1 bytes declared as UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><R>caf\xE9</R>"},
        {"unknown encoding", "<?xml version=\"1.0\" encoding=\"NO-SUCH-CODE\"?><R/>"},
        {"undefined entity", "<R>&nothing;</R>"},
        {"nested entities beyond the limit",
         "<!DOCTYPE R [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\"><!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\">]>"
         "<R>&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;</R>"},
    };
    for (const Case& c : cases)
    {
        LogLines log;
        Document document;
        ASSERT_TRUE(document.create("OLD"));
        EXPECT_FALSE(document.parse(c.text, "case.xml")) << c.what;
        ASSERT_EQ(log.m_lines.size(), 1u) << c.what;
        EXPECT_EQ(log.m_lines[0].rfind("ERROR: XML: cannot read case.xml", 0), 0u) << log.m_lines[0];
        EXPECT_TRUE(document.isEmpty()) << c.what;
        Node root;
        EXPECT_FALSE(document.getRoot(root)) << c.what;
    }
}

TEST(DocumentParse, ExternalEntitiesAreNeverRead)
{
    testsupport::TempDir dir;
    const auto secret = dir / "secret.txt";
    testsupport::writeFile(secret, "SECRET-CONTENT");
    const std::string uri = "file://" + secret.string();

    const std::string general = "<!DOCTYPE R [<!ENTITY s SYSTEM \"" + uri + "\">]><R>&s;</R>";
    const std::string parameter = "<!DOCTYPE R [<!ENTITY % p SYSTEM \"" + uri + "\"> %p;]><R/>";
    const std::string unused = "<!DOCTYPE R [<!ENTITY s SYSTEM \"" + uri + "\">]><R>plain</R>";
    for (const std::string& text : {general, parameter})
    {
        LogLines log;
        Document document;
        EXPECT_FALSE(document.parse(text)) << text;
        EXPECT_TRUE(document.isEmpty());
        ASSERT_EQ(log.m_lines.size(), 1u);
        EXPECT_NE(log.m_lines[0].find("refused the external entity"), std::string::npos) << log.m_lines[0];
    }

    // Declaring without using is harmless; the declared file is still not read.
    Document document;
    ASSERT_TRUE(document.parse(unused));
    EXPECT_EQ(document.toText().find("SECRET-CONTENT"), std::string::npos);
}

TEST(DocumentParse, ManyPredefinedEntitiesAreFine)
{
    std::string text = "<R>";
    for (int i = 0; i < 5000; ++i)
        text += "&amp;&#x41;";
    text += "</R>";
    Document document;
    ASSERT_TRUE(document.parse(text));
    Node root;
    ASSERT_TRUE(document.getRoot(root));
    EXPECT_EQ(root.getContent().size(), 10000u);
}

TEST(DocumentParse, ExternalDTDIsSkippedWithoutFetching)
{
    // Property-list exports name a DTD on the web; the document itself must still read.
    Document document;
    ASSERT_TRUE(document.parse("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<!DOCTYPE plist PUBLIC \"-//X//DTD PLIST 1.0//EN\" "
                               "\"http://203.0.113.1/PropertyList-1.0.dtd\">\n"
                               "<plist version=\"1.0\"><dict/></plist>"));
    Node root;
    ASSERT_TRUE(document.getRoot(root));
    EXPECT_EQ(root.getAttribute("version"), "1.0");
}

TEST(DocumentParse, EncodingsAreDetected)
{
    const std::string utf16 = std::string("\xFF\xFE", 2) + std::string("<\0R\0>\0\xE9\0<\0/\0R\0>\0", 16);
    const std::string latin1 = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R>\xE9</R>";
    const std::string utf8bom = "\xEF\xBB\xBF<R>\xC3\xA9</R>";
    for (const std::string& text : {utf16, latin1, utf8bom})
    {
        Document document;
        ASSERT_TRUE(document.parse(text));
        Node root;
        ASSERT_TRUE(document.getRoot(root));
        EXPECT_EQ(root.getContent(), "\xC3\xA9");
    }
}

} // namespace
