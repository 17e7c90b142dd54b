// Building, navigating and reading documents.
#include "qvxml/src/Atom.h"
#include "qvxml/src/Document.h"

#include <gtest/gtest.h>

using QV::XML::Atom;
using QV::XML::Document;
using QV::XML::Node;

namespace
{

TEST(DocumentTree, CursorWalksElementsOnly)
{
    Document document;
    ASSERT_TRUE(document.parse("<R><!-- c -->text<A/>more<?pi x?><B><C/></B></R>"));
    Node node;
    ASSERT_TRUE(document.getRoot(node));
    EXPECT_TRUE(node.isName("R"));
    ASSERT_TRUE(node.toChild());
    EXPECT_EQ(node.getName(), "A");
    EXPECT_FALSE(node.toChild());
    EXPECT_EQ(node.getName(), "A");
    ASSERT_TRUE(node.toNext());
    EXPECT_TRUE(node.isName(std::string("B")));
    EXPECT_FALSE(node.toNext());
    ASSERT_TRUE(node.toChild());
    EXPECT_TRUE(node.isName("C"));
    EXPECT_FALSE(node.isName("c"));
    ASSERT_TRUE(node.toParent());
    ASSERT_TRUE(node.toParent());
    EXPECT_TRUE(node.isName("R"));

    // From the root to the document node and back.
    ASSERT_TRUE(node.toParent());
    EXPECT_FALSE(node.toParent());
    ASSERT_TRUE(node.toChild());
    EXPECT_TRUE(node.isName("R"));

    Node nowhere;
    EXPECT_FALSE(nowhere.toChild());
    EXPECT_FALSE(nowhere.toNext());
    EXPECT_FALSE(nowhere.toParent());
    EXPECT_FALSE(nowhere.isName("R"));
    EXPECT_EQ(nowhere.getAttribute("A"), "");
}

TEST(DocumentTree, GetRootByIndexCountsEveryChildOfTheDocument)
{
    Document document;
    Node node;
    EXPECT_FALSE(document.getRoot(node));
    ASSERT_TRUE(document.parse("<!-- first --><R/>"));
    EXPECT_FALSE(document.getRoot(node, 0));
    EXPECT_FALSE(node.isValid());
    ASSERT_TRUE(document.getRoot(node, 1));
    EXPECT_TRUE(node.isName("R"));
    EXPECT_FALSE(document.getRoot(node, 2));
}

TEST(DocumentTree, ContentIsTheLastTextChild)
{
    Document document;
    ASSERT_TRUE(document.create("R"));
    Node root;
    ASSERT_TRUE(document.getRoot(root));

    Atom atom;
    atom.set("unchanged");
    EXPECT_FALSE(root.getContent(atom));
    EXPECT_STREQ(atom.get(), "unchanged");

    Node child;
    root.addChild("C", nullptr, &child);
    ASSERT_TRUE(root.getContent(atom));
    EXPECT_STREQ(atom.get(), "");

    child.setContent("one");
    child.setContent("two");
    EXPECT_EQ(child.getContent(), "two");

    // A pretty-printed root whose only child is an element reads back as white space.
    Document reread;
    ASSERT_TRUE(reread.parse(document.toText()));
    ASSERT_TRUE(reread.getRoot(root));
    ASSERT_TRUE(root.getContent(atom));
    EXPECT_EQ(atom.getString(), "\n\n");
}

TEST(DocumentTree, WideAndUTF16TextKeepCharactersBeyondTheBasicPlane)
{
    Document document;
    ASSERT_TRUE(document.create("R"));
    Node root;
    ASSERT_TRUE(document.getRoot(root));
    const std::wstring title = L"Caf\u00e9 \U0001F3B5";
    root.addWCharAttribute(L"TITLE", title.c_str());
    root.setWStrContent(title.c_str());

    Document reread;
    ASSERT_TRUE(reread.parse(document.toText()));
    ASSERT_TRUE(reread.getRoot(root));
    std::wstring value;
    ASSERT_TRUE(root.getWCharAttribute(L"TITLE", value));
    EXPECT_EQ(value, title);
    EXPECT_EQ(root.getWStrContent(), title);
    EXPECT_EQ(root.getAttribute("TITLE"), "Caf\xC3\xA9 \xF0\x9F\x8E\xB5");

    std::u16string utf16 = u"keep";
    EXPECT_FALSE(root.getUTF16Attribute(u"MISSING", utf16));
    EXPECT_EQ(utf16, u"keep");
    EXPECT_FALSE(root.getWCharAttribute(L"MISSING", value));
    EXPECT_TRUE(value.empty());
    root.addUTF16Attribute(u"U", u"\u00e9");
    ASSERT_TRUE(root.getUTF16Attribute(u"U", utf16));
    EXPECT_EQ(utf16, u"\u00e9");
}

TEST(DocumentTree, RemoveCloneImportAndAppend)
{
    Document document;
    ASSERT_TRUE(document.create("R"));
    Node root;
    ASSERT_TRUE(document.getRoot(root));
    Node a, b;
    root.addChild("A", "a", &a);
    a.addAttribute("K", "v");
    root.addChild("B", nullptr, &b);

    Node copy = root.appendChild(a.cloneNode());
    EXPECT_EQ(copy.getAttribute("K"), "v");

    Node stranger;
    a.removeChild(stranger); // not a child: nothing happens
    root.removeChild(b);
    EXPECT_FALSE(b.isValid());

    Document other;
    ASSERT_TRUE(other.create("O"));
    Node otherRoot;
    ASSERT_TRUE(other.getRoot(otherRoot));
    otherRoot.appendChild(other.importNode(a, true));

    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n";
    EXPECT_EQ(document.toText(), declaration + "<R>\n\n  <A K=\"v\">a</A>\n\n  <A K=\"v\">a</A>\n\n</R>\n");
    EXPECT_EQ(other.toText(), declaration + "<O>\n\n  <A K=\"v\">a</A>\n\n</O>\n");
}

TEST(DocumentTree, MisuseIsReportedAndLeavesTheTreeAlone)
{
    Document document;
    EXPECT_FALSE(document.create("bad name"));
    EXPECT_TRUE(document.isEmpty());
    ASSERT_TRUE(document.create("R"));
    Node root;
    ASSERT_TRUE(document.getRoot(root));
    Node child;
    root.addChild("no good", "x", &child);
    root.addAttribute("1st", "x");
    EXPECT_FALSE(child.isValid());
    EXPECT_EQ(document.toText(), "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n<R/>\n");
}

} // namespace
