// The written layout of documents, byte for byte.
#include "qvxml/src/Atom.h"
#include "qvxml/src/Document.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

using QV::XML::Atom;
using QV::XML::Document;
using QV::XML::Node;

namespace
{

// Expected text for documents made by create(), and also for a parsed one whose own declaration
// names no encoding. As a std::string it can be joined with the literals that follow it.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\" ?>\n";

// Uses EXPECT_TRUE because the ASSERT macros return without a value and so cannot stand in a
// function that returns a Node. After a failure the test therefore goes on with whatever getRoot()
// left in the node.
Node rootOf(Document& document)
{
    Node root;
    EXPECT_TRUE(document.getRoot(root));
    return root;
}

TEST(DocumentLayout, NewDocumentIsDeclarationAndEmptyRoot)
{
    Document document;
    ASSERT_TRUE(document.create("ROOT"));
    EXPECT_EQ(document.toText(), kDeclaration + "<ROOT/>\n");
}

// Each level is indented by two blanks. Only the root's children have an empty line before them,
// with one more before the root's end tag; G, one level deeper, follows its parent directly. An
// element that holds just text stays on one line.
TEST(DocumentLayout, NestedElementsAreIndentedWithEmptyLinesAroundRootChildren)
{
    Document document;
    ASSERT_TRUE(document.create("R"));
    Node root = rootOf(document);
    root.addAttribute("V", "1");
    Node c1;
    root.addChild("C1", nullptr, &c1);
    c1.addChild("G", "text");
    root.addChild("C2");

    EXPECT_EQ(document.toText(), kDeclaration + "<R V=\"1\">\n"
                                                "\n"
                                                "  <C1>\n"
                                                "    <G>text</G>\n"
                                                "  </C1>\n"
                                                "\n"
                                                "  <C2/>\n"
                                                "\n"
                                                "</R>\n");
}

// Attributes are written in name order whatever the order of the calls. The second value for A
// replaces the first, and a null value is written as an empty one, so N still appears.
TEST(DocumentLayout, AttributesAreSortedAndReplaced)
{
    Document document;
    ASSERT_TRUE(document.create("R"));
    Node root = rootOf(document);
    root.addAttribute("Z", "z");
    root.addAttribute("A", "first");
    root.addAttribute("M", "m");
    root.addAttribute("A", "second");
    root.addAttribute("N", nullptr);
    EXPECT_EQ(document.toText(), kDeclaration + "<R A=\"second\" M=\"m\" N=\"\" Z=\"z\"/>\n");
}

// An empty string still gives the element a text child, so it is written with a start and an end
// tag. Without text there is no child, and the short form is used.
TEST(DocumentLayout, EmptyTextAndNullTextChildren)
{
    Document document;
    ASSERT_TRUE(document.create("R"));
    Node root = rootOf(document);
    root.addChild("EMPTY", "");
    root.addChild("NONE");
    EXPECT_EQ(document.toText(), kDeclaration + "<R>\n\n  <EMPTY></EMPTY>\n\n  <NONE/>\n\n</R>\n");
}

TEST(DocumentLayout, TextAndAttributeEscapes)
{
    struct Case
    {
        const char* value;
        const char* asText;
        const char* asAttribute;
    };
    // In text, > is escaped only where it would complete "]]>", and quotes only in attributes. A
    // parser would turn a tab or line feed in an attribute into a blank, and a carriage return
    // anywhere into a line feed, so these go out as references. XML 1.0 has no form for the bell
    // character, not even as a reference, so U+FFFD takes its place.
    const Case cases[] = {
        {"a<b&c>d", "a&lt;b&amp;c>d", "a&lt;b&amp;c>d"},
        {"say \"hi\" 'x'", "say \"hi\" 'x'", "say &quot;hi&quot; 'x'"},
        {"x]]>y", "x]]&gt;y", "x]]>y"},
        {"two\nlines\tand\r", "two\nlines\tand&#xD;", "two&#xA;lines&#x9;and&#xD;"},
        {"bell\x07", "bell\xEF\xBF\xBD", "bell\xEF\xBF\xBD"},
        {"caf\xC3\xA9 \xF0\x9F\x8E\xB5", "caf\xC3\xA9 \xF0\x9F\x8E\xB5", "caf\xC3\xA9 \xF0\x9F\x8E\xB5"},
    };
    for (const Case& c : cases)
    {
        Document document;
        ASSERT_TRUE(document.create("R"));
        Node root = rootOf(document);
        root.addAttribute("A", c.value);
        root.setContent(c.value);
        EXPECT_EQ(document.toText(), kDeclaration + "<R A=\"" + c.asAttribute + "\">" + c.asText + "</R>\n")
            << c.value;
    }
}

TEST(DocumentLayout, ValuesSurviveWriteAndRead)
{
    // These are values a parser could change: markup characters, line ends and tabs, blanks at
    // both ends, and characters of two and four bytes. The bell character is left out because its
    // replacement cannot be undone.
    const std::string values[] = {"a<b&c>d", "x]]>y", "two\nlines\tand\rend", "  padded  ",
                                  "caf\xC3\xA9 \xF0\x9F\x8E\xB5"};
    Document document;
    ASSERT_TRUE(document.create("R"));
    Node root = rootOf(document);
    for (const std::string& value : values)
    {
        Node child;
        root.addChild("V", value.c_str(), &child);
        child.addAttribute("A", value.c_str());
    }
    Document reread;
    ASSERT_TRUE(reread.parse(document.toText()));
    Node node = rootOf(reread);
    ASSERT_TRUE(node.toChild());
    for (const std::string& value : values)
    {
        EXPECT_EQ(node.getContent(), value);
        EXPECT_EQ(node.getAttribute("A"), value);
        // Children come back in the order they were added, so node and value advance together.
        // After the last value there is no sibling to move to, which is why the result goes
        // unchecked.
        node.toNext();
    }
}

TEST(DocumentLayout, ParsedFileIsRewrittenWithItsOwnLayoutAndPassesXmllint)
{
    // Brings together what the writer changes (single quotes, unsorted attributes, uneven white
    // space) and what it must keep: the comment before the root, the processing instruction and
    // the CDATA section.
    const std::string input = "<?xml version='1.0'?>\n"
                              "<!-- collection -->\n"
                              "<LIST b='2' a='1'>\t<E>  <F x='&lt;'/>\n  </E><T>one &amp; two</T>"
                              "<W>   </W><?keep this?><C><![CDATA[<raw>]]></C></LIST>";
    Document document;
    ASSERT_TRUE(document.parse(input));
    // White space between elements gives way to the writer's own. W loses its blanks but keeps an
    // empty text child, hence both tags. The processing instruction is indented like an element,
    // but gets no empty line before it.
    const std::string expected = kDeclaration + "<!-- collection -->\n"
                                                "<LIST a=\"1\" b=\"2\">\n"
                                                "\n"
                                                "  <E>\n"
                                                "    <F x=\"&lt;\"/>\n"
                                                "  </E>\n"
                                                "\n"
                                                "  <T>one &amp; two</T>\n"
                                                "\n"
                                                "  <W></W>\n"
                                                "  <?keep this?>\n"
                                                "\n"
                                                "  <C><![CDATA[<raw>]]></C>\n"
                                                "\n"
                                                "</LIST>\n";
    const std::string written = document.toText();
    EXPECT_EQ(written, expected);

    // Read back and written again, only the white-space element changes: it has no child left.
    Document again;
    ASSERT_TRUE(again.parse(written));
    std::string rewritten = written;
    // The search text is 7 characters long. With nothing between the tags, the parser makes no
    // text child, so the second writing uses the short form.
    rewritten.replace(rewritten.find("<W></W>"), 7, "<W/>");
    EXPECT_EQ(again.toText(), rewritten);

    if (testsupport::haveTool("xmllint"))
    {
        testsupport::TempDir dir;
        testsupport::writeFile(dir / "out.xml", written);
        const auto result = testsupport::runCommand({"xmllint", "--noout", (dir / "out.xml").string()});
        EXPECT_EQ(result.exitCode, 0) << result.output;
    }
}

TEST(DocumentLayout, ParsedDocumentKeepsItsEncodingAndReferencesWhatItCannotCarry)
{
    // "é" as a Latin-1 byte; the euro sign added later has no Latin-1 form.
    Document document;
    ASSERT_TRUE(document.parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><R>caf\xE9</R>"));
    Node root = rootOf(document);
    // Content is handed out as UTF-8 whatever the encoding of the input: the single byte E9
    // becomes C3 A9.
    EXPECT_EQ(root.getContent(), "caf\xC3\xA9");
    root.addAttribute("P", "\xE2\x82\xAC 5");
    // The content goes back to the single byte E9 under the kept declaration, while the euro sign,
    // U+20AC, is written as a character reference.
    EXPECT_EQ(document.toText(), "<?xml version=\"1.0\" encoding=\"ISO-8859-1\" standalone=\"no\" ?>\n"
                                 "<R P=\"&#x20AC; 5\">caf\xE9</R>\n");
}

} // namespace

namespace
{

// Writes each 16-bit unit as two bytes in the order asked for and adds no byte order mark; the
// callers put that in front. Surrogate pairs need no special care: U+1F3B5 is the units D83C and
// DFB5, or the bytes 3C D8 B5 DF in little-endian order.
std::string utf16(const std::u16string& text, bool bigEndian)
{
    std::string bytes;
    for (const char16_t unit : text)
    {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// Every encoding a document can arrive in is written back in a form the parser reads again, with
// the same content.
TEST(DocumentLayout, DocumentsOfEveryInputEncodingReadBackAfterWriting)
{
    // The characters take two, three and four bytes in UTF-8, and the last one needs a surrogate
    // pair in UTF-16. utf8Body must spell the same document, since all cases are checked against
    // the same content.
    const std::u16string body = u"<R A=\"\u00e9\u20ac\">caf\u00e9 \U0001F3B5</R>";
    const std::u16string declared = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>" + body;
    const std::string utf8Body = "<R A=\"\xC3\xA9\xE2\x82\xAC\">caf\xC3\xA9 \xF0\x9F\x8E\xB5</R>";
    const struct
    {
        const char* name;
        // Must be a std::string: UTF-16 text has a zero byte in each ASCII character, where a
        // plain C string would end.
        std::string bytes;
    } cases[] = {
        {"UTF-8 without declaration", utf8Body},
        {"UTF-8 with byte order mark", "\xEF\xBB\xBF" + utf8Body},
        {"UTF-8 declared", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + utf8Body},
        {"UTF-16 LE mark only", "\xFF\xFE" + utf16(body, false)},
        {"UTF-16 BE mark only", "\xFE\xFF" + utf16(body, true)},
        {"UTF-16 LE declared", "\xFF\xFE" + utf16(declared, false)},
        {"UTF-16 BE declared", "\xFE\xFF" + utf16(declared, true)},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Document first;
        ASSERT_TRUE(first.parse(c.bytes));
        const std::string written = first.toText();
        Document second;
        ASSERT_TRUE(second.parse(written)) << written;
        Node root = rootOf(second);
        EXPECT_EQ(root.getContent(), "caf\xC3\xA9 \xF0\x9F\x8E\xB5");
        EXPECT_EQ(root.getAttribute("A"), "\xC3\xA9\xE2\x82\xAC");
        // The first writing may differ from the input, but writing what was read back must change
        // nothing more.
        EXPECT_EQ(second.toText(), written);
    }
}

} // namespace

// A document read and written again is the same bytes from the first write on, mixed content
// included: the layout the writer adds around text is not read back as part of the text.
TEST(DocumentLayout, WrittenTextIsAFixedPointOfReadAndWrite)
{
    // The sources put text before, after and between child elements, with line breaks, outer
    // blanks, a comment and a CDATA section, since these are the places where added indentation
    // could be taken for content.
    for (const std::string& source :
         {std::string("<R>a<B/></R>"), std::string("<R>\n  a &amp; b\n  <B>x</B>tail<!--c--></R>"),
          std::string("<R><B/> lead and trail </R>"), std::string("<R><![CDATA[ kept ]]><B/></R>")})
    {
        Document first;
        ASSERT_TRUE(first.parse(source, "first")) << source;
        const std::string written = first.toText();
        Document second;
        ASSERT_TRUE(second.parse(written, "second")) << written;
        // Compared with the first writing, not with the source, whose layout the writer is free to
        // change once.
        EXPECT_EQ(second.toText(), written) << source;
    }
}
