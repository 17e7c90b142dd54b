#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "kgl/src/Fonts/Font_KGL.h"
#include "kgl/src/Lists/InPlaceEditor_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "tests/kgl/FormTestSupport.h"
#include "uia/src/ClipBoard.h"
#include "uia/src/WindowEventData.h"

#include <gtest/gtest.h>

#include <memory>

using namespace kgltest;
using QV::GP::Point;
using QV::GP::Rect;
using QV::KGL::Control;
using QV::KGL::Form;
using QV::KGL::TextEditControl;
using QV::UIA::Picture;

namespace
{

struct TeRecorder : QV::KGL::ControlListener
{
    bool onControlEvent(uint32_t, uint32_t eventID, QV::KGL::ControlEventData* data) override
    {
        std::string entry = std::to_string(eventID);
        if (eventID == QV::KGL::kControlEventValueChanged)
            entry += "=" + *static_cast<QV::KGL::TextEditEventData*>(data)->m_pText;
        m_events.push_back(entry);
        return true;
    }
    std::vector<std::string> m_events;
};

bool teKey(TextEditControl& field, uint32_t key, bool first = true)
{
    QV::UIA::KeyDownEventData down;
    down.m_uKey = key;
    down.m_bFirstPress = first;
    return field.onEvent(QV::UIA::kEventKeyDown, &down);
}

void teType(TextEditControl& field, uint32_t character)
{
    QV::UIA::CharEventData typed;
    typed.m_uChar = character;
    typed.m_cChar = character < 256 ? static_cast<unsigned char>(character) : '?';
    field.onEvent(QV::UIA::kEventChar, &typed);
}

// A field without a font, where every character measures 8 pixels.
std::unique_ptr<TextEditControl> teField(const std::string& text, Rect rect = Rect(0, 0, 200, 20))
{
    auto field = std::make_unique<TextEditControl>();
    field->setPosition(rect);
    field->setTextBorderLeft(0);
    field->setTextBorderRight(0);
    field->setTextBorderTop(0);
    field->setTextBorderBottom(0);
    field->setText(text);
    return field;
}

struct TeLineCase
{
    const char* text;
    int wrap;
    bool suppress;
    std::vector<std::string> lines; // each line's text as laid out, then its width after '|'
};

TEST(TextEditLayoutTest, LinesWrapAtSpacesBreakLongWordsAndKeepLineFeeds)
{
    const TeLineCase cases[] = {
        {"", 40, false, {"|0"}},
        {"abcdefgh", 40, false, {"abcde|40", "fgh|24"}},
        {"ab cd", 24, false, {"ab |16", "cd|16"}},       // the space stays on the line, not in its width
        {"ab\ncd", 200, false, {"ab\n|16", "cd|16"}},   // a line feed closes its line
        {"ab\n", 200, false, {"ab\n|16"}},              // and makes no empty last line
        {"\nx", 200, false, {"\n|0", "x|8"}},
        {"ab   cd", 24, false, {"ab |24", "  |8", "cd|16"}},
        {"ab   cd", 24, true, {"ab |24", "cd|16"}}, // read-only lines never start with spaces
        {"abc", 4, false, {"a|4", "b|4", "c|4"}},    // a character wider than the area stands alone
    };
    for (const TeLineCase& c : cases)
    {
        auto field = teField(c.text);
        field->setMultiLine(true);
        field->setReadOnly(c.suppress);
        field->setSuppressLeadingSpacesInReadOnlyMode(c.suppress);
        std::vector<std::string> lines;
        std::optional<int> at = 0;
        while (at)
        {
            int length = 0;
            int width = 0;
            const int start = *at;
            at = field->getNextLine(start, length, width, c.wrap);
            lines.push_back(std::string(c.text).substr(static_cast<size_t>(start), static_cast<size_t>(length)) +
                            "|" + std::to_string(width));
        }
        EXPECT_EQ(lines, c.lines) << c.text << " at " << c.wrap;
    }
    // One line, the empty text included, reports 1 by 1: no scroll bars.
    auto empty = teField("");
    empty->setMultiLine(true);
    int w = 0;
    int h = 0;
    empty->getTotalSize(w, h);
    EXPECT_EQ(Point(w, h), Point(1, 1));
    EXPECT_EQ(empty->getNumLines(), 1);
}

TEST(TextEditEditingTest, CursorAndErasingWorkByCharacterAndCommitReportsTheText)
{
    // "a", "é" (2 bytes), "€" (3 bytes), "b".
    auto field = teField("a\xC3\xA9\xE2\x82\xAC" "b");
    TeRecorder recorder;
    field->addEventListener(&recorder);
    ASSERT_TRUE(field->startEditMode(Point(5, 5)));
    EXPECT_EQ(recorder.m_events, std::vector<std::string>{"100004"});
    EXPECT_TRUE(field->hasSelection());
    teKey(*field, 23); // End: after the four characters
    EXPECT_EQ(field->getCursorPos(), 4);
    teKey(*field, 131); // Left, then Backspace erases the whole euro sign
    teKey(*field, 5);
    EXPECT_EQ(field->getText(), "a\xC3\xA9" "b");
    teType(*field, 0xFC); // a typed character is inserted whole
    EXPECT_EQ(field->getText(), "a\xC3\xA9\xC3\xBC" "b");
    EXPECT_EQ(field->getCursorPos(), 3);
    teKey(*field, 131 | 0x10000000); // Shift+Left selects the new character
    teKey(*field, 21);               // and Delete erases it
    EXPECT_EQ(field->getText(), "a\xC3\xA9" "b");
    teType(*field, 7); // control characters are ignored
    EXPECT_EQ(field->getText(), "a\xC3\xA9" "b");

    // Shift+Right at the end keeps the selection; Right alone clears it.
    teKey(*field, 22);
    teKey(*field, 23 | 0x10000000);
    teKey(*field, 132 | 0x10000000);
    EXPECT_TRUE(field->hasSelection());
    teKey(*field, 132);
    EXPECT_FALSE(field->hasSelection());

    // Return commits once; its repeats do nothing.
    recorder.m_events.clear();
    EXPECT_TRUE(teKey(*field, 13));
    teKey(*field, 13, false);
    EXPECT_EQ(recorder.m_events, (std::vector<std::string>{"100001=a\xC3\xA9" "b", "100005"}));
    EXPECT_EQ(field->getEditState(), TextEditControl::eIdle);
    // Leaving an idle field still reports the text.
    recorder.m_events.clear();
    field->leaveEditMode();
    EXPECT_EQ(recorder.m_events, std::vector<std::string>{"100001=a\xC3\xA9" "b"});

    // Escape restores the saved text and ends the edit without a value event.
    field->startEditMode(Point(1, 1));
    teType(*field, 'z');
    recorder.m_events.clear();
    teKey(*field, 1);
    EXPECT_EQ(field->getText(), "a\xC3\xA9" "b");
    EXPECT_EQ(recorder.m_events, std::vector<std::string>{"100005"});

    // An application update repeating the text shown when editing began leaves the typing alone.
    field->startEditMode(Point(1, 1));
    teType(*field, 'q');
    field->setValue("a\xC3\xA9" "b");
    EXPECT_EQ(field->getText(), "q");
    field->setValue("new");
    EXPECT_EQ(field->getText(), "new");
    // Read-only fields take no keys.
    field->setReadOnly(true);
    EXPECT_EQ(field->getEditState(), TextEditControl::eIdle);
    EXPECT_FALSE(teKey(*field, 131));
}

TEST(TextEditEditingTest, ClipboardKeepsPasswordsCutsAtTheLimitAndPastesLineFeeds)
{
    QV::UIA::ClipBoard::setText("before");
    auto secret = teField("hunter2");
    secret->setPasswordMode(true);
    secret->startEditMode(Point(1, 1));
    teKey(*secret, 'C' | 0x20000000);
    teKey(*secret, 'X' | 0x20000000);
    std::string board;
    ASSERT_TRUE(QV::UIA::ClipBoard::getText(board));
    EXPECT_EQ(board, "before"); // a password never reaches the clipboard
    EXPECT_EQ(secret->getText(), "hunter2");

    auto field = teField("ab");
    field->startEditMode(Point(1, 1));
    teKey(*field, 'C' | 0x20000000);
    ASSERT_TRUE(QV::UIA::ClipBoard::getText(board));
    EXPECT_EQ(board, "ab");
    teKey(*field, 23);
    QV::UIA::ClipBoard::setText("x\ny");
    teKey(*field, 'V' | 0x20000000);
    EXPECT_EQ(field->getText(), "abx\ny"); // unfiltered, also in a single-line field
    // A paste beyond the limit is cut at a character boundary.
    field->setTextLimit(7);
    QV::UIA::ClipBoard::setText("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC");
    teKey(*field, 'V' | 0x20000000);
    EXPECT_EQ(field->getText(), "abx\ny\xE2\x82\xAC\xE2\x82\xAC");
    EXPECT_EQ(field->getCursorPos(), 7);
}

TEST(TextEditEditingTest, WrappedParagraphStepsThroughWrapPointsAndUpDownKeepX)
{
    // Lines at 40 pixels (5 characters): "abcde", "fghij", "kl".
    auto field = teField("abcdefghijkl", Rect(0, 0, 46, 60)); // the pane's border takes 3 a side
    field->setMultiLine(true);
    field->calcDrawArea();
    ASSERT_EQ(field->getDrawArea().width(), 40);
    ASSERT_EQ(field->getNumLines(), 3);
    field->startEditMode(Point(1, 1));
    teKey(*field, 132);
    teKey(*field, 132);
    teKey(*field, 132);
    teKey(*field, 132);
    EXPECT_EQ(field->getCursorPos(), 4);
    teKey(*field, 132); // to the end of the first line
    EXPECT_EQ(field->getCursorPos(), 5);
    EXPECT_TRUE(field->isCursorAtLineEnd());
    teKey(*field, 132); // the same offset, shown at the start of the next line
    EXPECT_EQ(field->getCursorPos(), 5);
    EXPECT_FALSE(field->isCursorAtLineEnd());
    teKey(*field, 132);
    teKey(*field, 132); // offset 7 = "h", x 16
    teKey(*field, 130); // Down keeps x: "k" + 2 would pass the last line's end
    EXPECT_EQ(field->getCursorPos(), 12);
    teKey(*field, 130); // Down on the last line stays
    EXPECT_EQ(field->getCursorPos(), 12);
    teKey(*field, 129);
    teKey(*field, 129);
    EXPECT_EQ(field->getCursorPos(), 2);
    teKey(*field, 129); // Up on the first line stays
    EXPECT_EQ(field->getCursorPos(), 2);
}

// Form 400: 100x30 white, a text field at (10,5)-(90,25) over the 4x12 glyph font whose glyph n
// is coloured 0xFF0000nn.
class TextEditDrawTest : public KglTest
{
protected:
    void SetUp() override
    {
        KglTest::SetUp();
        TextEditControl::doRegister();
        Picture glyphs;
        fill(glyphs, 256 * 4, 12, 0);
        for (int n = 0; n < 256; ++n)
            glyphs.fillArea(n * 4, 0, 4, 12, 0xFF000000u | static_cast<uint32_t>(n));
        addPicture(30, glyphs);
        add("PM  ", 1, Bytes().u32(3).s32(0).str());
        add("FM  ", 1, Bytes().u32(3).s32(1).u32(1).u32(0).str());
        add("FNT ", 1, Bytes().u32(1).u32(0).ref(30).ref(0).ref(0).u32(0xFFFFFFFF).u32(0xFF000000).str());
        Bytes form;
        form.u32(5).panel(1, 0xFFFFFFFF, 0).s32(100).s32(30).u8(0).s32(1);
        form.u32(1).u32(5).str("TextEdit").str("");
        control6(form, 10, 5, 90, 25, false, 0, 3);
        form.u32(5);
        textPanel(form, 1, 0xFF202020, 0, 1, "AB");
        form.u8(0).u8(0).u8(0).u8(0);
        add("FRM ", 400, form.str());
        commit();
        ASSERT_TRUE(m_resources.init(1, 1));
    }
    void TearDown() override
    {
        m_resources.deInit();
        Control::unregisterAllControlClasses();
        QV::KGL::InPlaceEditor::setFactory(nullptr);
        KglTest::TearDown();
    }
    QV::KGL::ResourceManager m_resources;
};

TEST_F(TextEditDrawTest, DrawsTextPasswordStarsAndRegistersAsTheListsEditor)
{
    Form form;
    form.setResourceManager(&m_resources);
    ASSERT_TRUE(form.create(400));
    auto* field = dynamic_cast<TextEditControl*>(form.getControl(5));
    ASSERT_NE(field, nullptr);
    ASSERT_NE(field->getFont(), nullptr);
    Picture target;
    fill(target, 100, 30, 0);
    redraw(form, target);
    EXPECT_EQ(target.getPixel(5, 5), 0xFFFFFFFFu);  // form
    EXPECT_EQ(target.getPixel(10, 5), 0xFF000041u); // "A" at the text area's corner
    EXPECT_EQ(target.getPixel(14, 16), 0xFF000042u); // "B"
    EXPECT_EQ(target.getPixel(18, 5), 0xFF202020u); // the panel after the text
    field->setPasswordMode(true);
    redraw(form, target);
    EXPECT_EQ(target.getPixel(10, 5), 0xFF00002Au); // "*" per character
    EXPECT_EQ(target.getPixel(14, 5), 0xFF00002Au);
    EXPECT_EQ(target.getPixel(18, 5), 0xFF202020u);
    // A multi-line field draws inside its pane's border, which clips: its first glyph whole there.
    field->setPasswordMode(false);
    field->setMultiLine(true);
    redraw(form, target);
    EXPECT_EQ(target.getPixel(13, 8), 0xFF000041u);
    EXPECT_EQ(target.getPixel(16, 8), 0xFF000041u) << "the first glyph is cut at the pane's border";
    EXPECT_EQ(target.getPixel(17, 8), 0xFF000042u);
    field->setMultiLine(false);

    // The lists make their in-place editor through the registered factory.
    ASSERT_NE(QV::KGL::InPlaceEditor::getFactory(), nullptr);
    QV::KGL::InPlaceEditor* editor = QV::KGL::InPlaceEditor::getFactory()(0x80000007u, 1, 4);
    std::unique_ptr<Control> owned(&editor->getControl());
    EXPECT_EQ(owned->getID(), 0x80000007u);
    EXPECT_EQ(owned->getFormLayer(), 4u);
    editor->setEditText("cell");
    owned->setPosition(Rect(0, 0, 50, 10));
    EXPECT_TRUE(editor->startEditing(Point(0, 0)));
    EXPECT_TRUE(editor->isEditing());
    EXPECT_EQ(editor->getEditText(), "cell");
}

TEST(TextEditRecordTest, RecordsRoundTripAndRefuseUnknownVersions)
{
    Bytes base;
    control6(base, 0, 0, 40, 12, false, 0, 3);
    // Version 1: font id, text, alignments as bools.
    TextEditControl one;
    ReadStream r1(Bytes(base).u32(1).u32(0).str("old").u8(1).u8(0).str());
    ASSERT_TRUE(one.read(r1.get()));
    EXPECT_EQ(one.getText(), "old");
    EXPECT_EQ(one.getTextPanelItem().getHorzAlignment(), QV::KGL::eAlignCenter);

    TextEditControl written;
    written.setText("round");
    written.setMultiLine(true);
    written.setPasswordMode(true);
    WriteStream out;
    ASSERT_TRUE(written.write(out.get()));
    TextEditControl back;
    ReadStream in(out.bytes());
    ASSERT_TRUE(back.read(in.get()));
    EXPECT_EQ(back.getText(), "round");
    EXPECT_TRUE(back.isMultiLine());
    EXPECT_TRUE(back.isPasswordMode());
    EXPECT_FALSE(back.isReadOnly());
    for (uint32_t version : {0u, 7u})
    {
        ReadStream bad(Bytes(base).u32(version).u32(0).str("x").u8(0).u8(0).str());
        EXPECT_FALSE(TextEditControl().read(bad.get())) << version;
    }
}

} // namespace
