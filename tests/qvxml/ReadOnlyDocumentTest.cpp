// The read-only document: every cursor reads as it reads a Document parsed from the same text,
// broken or unsafe input is refused as a whole, and edits through its cursors change nothing.
#include "qvxml/src/ReadOnlyDocument.h"
#include "qvxml/src/ReadProgress.h"

#include "qvxml/src/Atom.h"
#include "qvxml/src/Document.h"

#include "foundation/Log.h"
#include "gp/src/FileName.h"

#include "tests/support/LogLines.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using QV::XML::Atom;
using QV::XML::Document;
using QV::XML::Node;
using QV::XML::ReadOnlyDocument;

namespace
{

// Everything a cursor can read at its element, in one comparable text.
std::string describe(const Node& node)
{
    static const char* const names[] = {"a", "b", "TYPE", "DIR", "x:y", "caf\xC3\xA9", "missing"};
    std::string text = "<" + node.getName() + ">";
    Atom content;
    text += node.getContent(content) ? " content[" + content.getString() + "]" : " no content";
    text += " wide[" + std::to_string(node.getWStrContent().size()) + "]";
    for (const char* name : names)
    {
        Atom value;
        if (node.getAttribute(name, value))
            text += std::string(" ") + name + "=" + value.getString();
        std::wstring wide;
        const std::wstring wideName(name, name + std::char_traits<char>::length(name));
        if (node.getWCharAttribute(wideName.c_str(), wide))
            text +=
                " wide " + std::to_string(wide.size()) + ":" + std::to_string(wide.empty() ? 0 : wide.back());
        std::u16string utf16;
        const std::u16string utf16Name(name, name + std::char_traits<char>::length(name));
        if (node.getUTF16Attribute(utf16Name.c_str(), utf16))
            text += " utf16 " + std::to_string(utf16.size());
    }
    return text;
}

// The whole tree in document order, walked with the cursor moves only.
std::string walk(Node node)
{
    std::string text = describe(node);
    Node child = node;
    if (child.toChild())
    {
        text += " {";
        do
        {
            text += walk(child);
            Node parent = child;
            EXPECT_TRUE(parent.toParent());
            EXPECT_EQ(parent.getName(), node.getName());
        } while (child.toNext());
        text += " }";
    }
    return text;
}

TEST(ReadOnlyDocument, ReadsLikeTheDocumentOfTheSameText)
{
    const char* const texts[] = {
        "<R/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<R a=\"1\" b=\"two words\">\n  <E TYPE=\"1\" "
        "DIR=\"/M\xC3\xBCsik/\xF0\x9F\x8E\xB5/\"/>\n"
        "  <E TYPE=\"&amp;&lt;&#x41;&#x1F3B5;\"></E>\n</R>\n",
        "<R>first<A/>last</R>",
        "<R>text<![CDATA[raw <b>]]></R>",
        "<R><![CDATA[one]]>two</R>",
        "<R>before<!-- note -->after</R>",
        "<R>kept<!-- only a comment after --></R>",
        "<R>kept<?pi data?></R>",
        "<R><!-- only a comment --></R>",
        "<R>a &amp; b &#233; c</R>",
        "<!DOCTYPE R [<!ATTLIST E a CDATA \"default\"><!ENTITY w \"word\"><!-- in the subset -->]>"
        "<R><E/><E a=\"own\">&w; and &w;</E></R>",
        "<R x:y=\"colon\" caf\xC3\xA9=\"\xC3\xA9t\xC3\xA9\"><x:y/></R>",
        "<R>\n  <A>\n    <B b=\"deep\">x</B>\n  </A>\n  <C/>\n</R>",
    };
    for (const char* text : texts)
    {
        Document dom;
        ASSERT_TRUE(dom.parse(text)) << text;
        ReadOnlyDocument readOnly;
        ASSERT_TRUE(readOnly.parse(text)) << text;
        Node domRoot;
        Node readOnlyRoot;
        ASSERT_TRUE(dom.getRoot(domRoot));
        ASSERT_TRUE(readOnly.getRoot(readOnlyRoot));
        EXPECT_EQ(walk(readOnlyRoot), walk(domRoot)) << text;

        // Above the root: the document itself, and nothing above that.
        ASSERT_TRUE(domRoot.toParent());
        ASSERT_TRUE(readOnlyRoot.toParent());
        EXPECT_EQ(readOnlyRoot.getName(), domRoot.getName());
        EXPECT_FALSE(readOnlyRoot.toParent());
        EXPECT_FALSE(domRoot.toParent());
    }
}

TEST(ReadOnlyDocument, BrokenOrUnsafeInputIsRefusedAsAWhole)
{
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "secret.txt", "SECRET-CONTENT");
    const std::string uri = "file://" + (dir / "secret.txt").string();
    struct Case
    {
        const char* what;
        std::string text;
        const char* reason;
    };
    const Case cases[] = {
        {"empty", "", ""},
        {"truncated after a child", "<?xml version=\"1.0\"?>\n<R>\n  <A/>\n  <B x=\"1\"/>\n", ""},
        {"truncated in a tag", "<R><A/><B x=\"1", ""},
        {"mismatched tags", "<R><A></B></R>", ""},
        {"no root", "<?xml version=\"1.0\"?><!-- nothing -->", ""},
        {"undefined entity", "<R>&nothing;</R>", ""},
        {"external entity", "<!DOCTYPE R [<!ENTITY s SYSTEM \"" + uri + "\">]><R a=\"1\">&s;</R>",
         "refused the external entity"},
        {"external parameter entity", "<!DOCTYPE R [<!ENTITY % p SYSTEM \"" + uri + "\"> %p;]><R/>",
         "refused the external entity"},
        {"nested entities beyond the limit",
         "<!DOCTYPE R [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">"
         "<!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]><R>&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;</R>",
         ""},
    };
    for (const Case& c : cases)
    {
        LogLines log;
        ReadOnlyDocument document;
        ASSERT_TRUE(document.parse("<OLD/>"));
        EXPECT_FALSE(document.parse(c.text, "case.xml")) << c.what;
        ASSERT_EQ(log.m_lines.size(), 1u) << c.what;
        EXPECT_EQ(log.m_lines[0].rfind("ERROR: XML: cannot read case.xml", 0), 0u) << log.m_lines[0];
        EXPECT_NE(log.m_lines[0].find(c.reason), std::string::npos) << log.m_lines[0];
        EXPECT_TRUE(document.isEmpty()) << c.what;
        Node root;
        EXPECT_FALSE(document.getRoot(root)) << c.what;
    }
}

TEST(ReadOnlyDocument, OpensAFileAndRefusesAMissingOrEmptyOne)
{
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "list.xml", "<R a=\"1\"><E/></R>");
    testsupport::writeFile(dir / "empty.xml", "");
    auto name = [&](const char* file)
    { return QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath((dir / file).string())); };

    ReadOnlyDocument document;
    ASSERT_TRUE(document.open(name("list.xml")));
    Node root;
    ASSERT_TRUE(document.getRoot(root));
    EXPECT_EQ(root.getAttribute("a"), "1");
    for (const char* file : {"missing.xml", "empty.xml"})
    {
        LogLines log;
        EXPECT_FALSE(document.open(name(file))) << file;
        EXPECT_TRUE(document.isEmpty()) << file;
        EXPECT_EQ(log.m_lines.size(), 1u) << file;
    }
}

TEST(ReadOnlyDocument, EditsThroughItsCursorsChangeNothing)
{
    ReadOnlyDocument document;
    ASSERT_TRUE(document.parse("<R a=\"1\"><E/>text</R>"));
    Node root;
    ASSERT_TRUE(document.getRoot(root));
    const std::string before = walk(root);

    root.addAttribute("a", "2");
    root.addAttribute("b", "3");
    root.setContent("other");
    Node added;
    root.addChild("NEW", "x", &added);
    EXPECT_FALSE(added.isValid());
    Node child = root;
    ASSERT_TRUE(child.toChild());
    root.removeChild(child);
    EXPECT_FALSE(child.isValid());
    EXPECT_FALSE(root.cloneNode().isValid());
    EXPECT_EQ(walk(root), before);

    // Nor does a cursor on it reach into a Document.
    Document dom;
    ASSERT_TRUE(dom.create("R"));
    Node domRoot;
    ASSERT_TRUE(dom.getRoot(domRoot));
    EXPECT_FALSE(dom.importNode(root, true).isValid());
    EXPECT_FALSE(domRoot.appendChild(root).isValid());
    EXPECT_EQ(dom.toText().find("E"), std::string::npos);
}

} // namespace

TEST(ReadOnlyDocument, AFileReadTellsItsBytesToTheReadingThreadsObserverOnly)
{
    testsupport::TempDir dir;
    // Large enough for the parser to take it in several blocks.
    std::string text = "<R>";
    for (int i = 0; i < 20000; ++i)
        text += "<E a=\"" + std::to_string(i) + "\"/>";
    text += "</R>";
    testsupport::writeFile(dir / "list.xml", text);
    const QV::GP::FileName name(QV::GP::FileName::POSIX2HFSPath((dir / "list.xml").string()));

    std::vector<std::pair<uint64_t, uint64_t>> told;
    {
        QV::XML::ScopedReadProgress observer([&](uint64_t read, uint64_t total) { told.emplace_back(read, total); });
        ReadOnlyDocument document;
        ASSERT_TRUE(document.open(name));
    }
    ASSERT_GE(told.size(), 2u) << "the bar moves while the file is read, not only at its end";
    for (size_t i = 0; i < told.size(); ++i)
    {
        EXPECT_EQ(told[i].second, text.size());
        if (i > 0)
            EXPECT_GE(told[i].first, told[i - 1].first);
    }
    EXPECT_EQ(told.back().first, text.size());

    // Cleared at the scope's end: a later read tells nobody.
    const size_t count = told.size();
    ReadOnlyDocument again;
    ASSERT_TRUE(again.open(name));
    EXPECT_EQ(told.size(), count);
}
