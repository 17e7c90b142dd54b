// Elements written one at a time give the bytes the whole document gives: the same builders run
// on a Document's tree and on an ElementStream's scratch elements, and the texts must match.
#include "qvxml/src/Atom.h"
#include "qvxml/src/Document.h"
#include "qvxml/src/ElementStream.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using QV::XML::Atom;
using QV::XML::Document;
using QV::XML::ElementStream;
using QV::XML::Node;

namespace
{

using StreamBuilder = std::function<void(Node&)>;

// The root "R" with attribute V and one child per builder, each built by it, as a whole document.
std::string streamWholeText(const std::vector<std::pair<const char*, StreamBuilder>>& children)
{
    Document document;
    EXPECT_TRUE(document.create("R"));
    Node root;
    EXPECT_TRUE(document.getRoot(root));
    root.addAttribute("V", "8");
    for (const auto& [name, build] : children)
    {
        Node child;
        root.addChild(name, nullptr, &child);
        build(child);
    }
    return document.toText();
}

// The same, an element at a time, the scratch elements dropped after each child.
std::string streamedText(const std::vector<std::pair<const char*, StreamBuilder>>& children)
{
    std::string text;
    ElementStream out(
        [&text](const char* bytes, size_t count)
        {
            text.append(bytes, count);
            return true;
        });
    Node root = out.createElement("R");
    root.addAttribute("V", "8");
    out.startElement(root, 0);
    for (const auto& [name, build] : children)
    {
        Node child = out.createElement(name);
        build(child);
        out.writeElement(child, 1);
        out.recycle();
    }
    out.endElement("R", 0);
    EXPECT_TRUE(out.finish());
    return text;
}

TEST(ElementStream, EveryLayoutCaseGivesTheWholeDocumentBytes)
{
    const std::vector<std::pair<const char*, StreamBuilder>> cases = {
        {"SORTED",
         [](Node& e)
         {
             e.addAttribute("Z", "z");
             e.addAttribute("A", "first");
             Atom number;
             number.setInt(-42);
             e.addAttribute("M", number);
             e.addAttribute("A", "second");
             e.addAttribute("N", nullptr);
             e.addWCharAttribute(L"TITLE", L"T\u00efl\u00e9 \U0001F3B5");
         }},
        {"EMPTY", [](Node& e) { e.addChild("TEXT", ""); }},
        {"NONE", [](Node&) {}},
        {"ESCAPES",
         [](Node& e)
         {
             e.addAttribute("Q", "<a & \"b\">\r\n\tc");
             e.addUTF16Attribute(u"L", u"lone \xD800 and \x01 control");
             e.setContent("x ]]> <y> & \"z\"\r\n");
         }},
        // What XML cannot carry becomes U+FFFD on both paths: malformed UTF-8, a lone surrogate,
        // a wide character beyond U+10FFFF, the non-characters U+FFFE and U+FFFF; a wide
        // surrogate pair is one character.
        {"UNUSABLE",
         [](Node& e)
         {
             e.addAttribute("BAD", "cut \xC3 \xE2\x82 \xF0\x9F\x8E, \xEF\xBF\xBE \xEF\xBF\xBF, kept \xEF\xBF\xBD \x7F");
             const wchar_t wide[] = {L'w', 0xD83C, 0xDFB5, 0xD800, L'x', 0xDC00, 0x110000, 0xFFFF, L'\t', 0};
             e.addWCharAttribute(L"WIDE", wide);
             e.setContent("a ]]> b ]> c \x01 \xFF");
         }},
        {"MIXED",
         [](Node& e)
         {
             e.addChild("BLANK", "   \n\t");
             e.setContent("kept");
             Node inner;
             e.addChild("INNER", nullptr, &inner);
             inner.addChild("LEAF", "leaf");
             inner.addAttribute("DEPTH", "3");
             e.addChild("AFTER", "after");
         }},
        {"REPLACED",
         [](Node& e)
         {
             e.setContent("old");
             e.setWStrContent(L"new \u00fc");
         }},
        // A small element after large ones: nothing of the earlier elements' reused memory shows.
        {"SMALL", [](Node& e) { e.addAttribute("ONLY", "1"); }},
    };
    const std::string whole = streamWholeText(cases);
    EXPECT_EQ(streamedText(cases), whole);
    EXPECT_NE(whole.find("<EMPTY>\n    <TEXT></TEXT>\n  </EMPTY>"), std::string::npos) << whole;
}

TEST(ElementStream, ScratchElementsReadBackAndRearrangeLikeTheTree)
{
    const StreamBuilder build = [](Node& e)
    {
        Node first;
        Node second;
        e.addChild("FIRST", "one", &first);
        e.addChild("SECOND", nullptr, &second);
        second.addWCharAttribute(L"NAME", L"s\u00e9cond");
        Node copy = second.cloneNode();
        copy.addAttribute("COPY", "1");
        e.appendChild(copy);
        e.removeChild(first);

        // What the serializers read back from the element they write.
        Node cursor(e);
        ASSERT_TRUE(cursor.toChild());
        EXPECT_EQ(cursor.getName(), "SECOND");
        std::wstring name;
        EXPECT_TRUE(cursor.getWCharAttribute(L"NAME", name));
        EXPECT_EQ(name, L"s\u00e9cond");
        EXPECT_FALSE(cursor.getWCharAttribute(L"COPY", name));
        ASSERT_TRUE(cursor.toNext());
        EXPECT_EQ(cursor.getAttribute("COPY"), "1");
        EXPECT_FALSE(cursor.toNext());
        ASSERT_TRUE(cursor.toParent());
        EXPECT_TRUE(cursor.isName("MOVES"));
    };
    const std::vector<std::pair<const char*, StreamBuilder>> cases = {{"MOVES", build}};
    EXPECT_EQ(streamedText(cases), streamWholeText(cases));
}

} // namespace
