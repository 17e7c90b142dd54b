// The tooltip manager: texts split into title and text, the table's first-wins rule, and the
// lookup under a point through the messages panel's page holder, falling back to the form's own
// row and resetting the tooltip area where nothing has one.
#include "PanelsFixture.h"

#include "foundation/StringTable.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "gp/src/MemoryStream.h"
#include "tests/support/TestSupport.h"

#include <filesystem>
#include <map>
#include <regex>
#include <set>

using namespace panelstest;
using Base::GUI::Panels::MessagesForm;

namespace
{

void loadStrings(const std::string& entries)
{
    const std::string xml = "<STRINGTABLE VERSION=\"1\"><TABLE>" + entries + "</TABLE></STRINGTABLE>";
    QV::GP::MemoryStream stream;
    stream.init(QV::GP::IStorage::eAccessRead, const_cast<char*>(xml.data()), static_cast<uint32_t>(xml.size()));
    ASSERT_TRUE(StringTable::loadTable(stream, static_cast<unsigned int>(xml.size()), true));
}

std::string text(const String& s)
{
    return static_cast<const char*>(s);
}

// Records what the manager tells its sinks.
struct Shown : TooltipManagerSink
{
    void onDisplayTooltip(const String& title, const String& body) override { last = text(title) + "|" + text(body); }
    void onResetTooltip() override { last = "reset"; }
    std::string last;
};

} // namespace

TEST_F(PanelsTest, ATooltipSplitsAtItsFirstLineFeed)
{
    loadStrings("<STRING ID=\"IDS_T_PLAIN\"><p>only text</p></STRING>"
                "<STRING ID=\"IDS_T_THREE\"><p>Title&#10;second&#10;third</p></STRING>"
                "<STRING ID=\"IDS_T_EMPTY_TITLE\"><p>&#10;text</p></STRING>");
    struct Case
    {
        const wchar_t* id;
        bool found;
        const char* title;
        const char* body;
    };
    for (const Case& c : {Case{L"IDS_T_PLAIN", true, "", "only text"}, Case{L"IDS_T_THREE", true, "Title", "second\nthird"},
                          Case{L"IDS_T_EMPTY_TITLE", true, "", "text"}, Case{L"IDS_T_MISSING", false, "", ""}})
    {
        TooltipManager::ToolTip tip;
        EXPECT_EQ(TooltipManager::getTooltip(String(c.id), tip), c.found) << text(String(c.id));
        EXPECT_EQ(text(tip.title), c.title);
        EXPECT_EQ(text(tip.text), c.body);
    }
}

TEST_F(PanelsTest, TheLookupUnderAPointFindsTheInnerControlThenTheFormsOwnRow)
{
    loadStrings("<STRING ID=\"IDS_T_SWITCH\"><p>Console&#10;Shows the log.</p></STRING>"
                "<STRING ID=\"IDS_T_AREA\"><p>Tooltips&#10;What lies under the mouse.</p></STRING>"
                "<STRING ID=\"IDS_T_SECOND\"><p>Other&#10;never shown</p></STRING>");
    app.tooltips.addTooltip(69, 31, String(L"IDS_T_SWITCH"));
    app.tooltips.addTooltip(69, 31, String(L"IDS_T_SECOND"));
    app.tooltips.addTooltip(24, 0, String(L"IDS_T_AREA"));
    app.tooltips.addTooltip(24, 2, String(L"IDS_T_NOT_IN_THE_TABLE"));
    MessagesForm& panel = makeMessages();
    QV::KGL::FormManager container;
    container.addForm(&panel, true);
    app.tooltips.setFormContainer(&container);
    Shown shown;
    app.tooltips.addCallbackSink(&shown);
    TooltipManager::ToolTip tip;

    auto centre = [&](uint32_t id)
    {
        const QV::GP::Rect r = panel.getControl(id)->getRect();
        return QV::GP::Point((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2);
    };
    EXPECT_TRUE(app.tooltips.updateToolTip(centre(MessagesForm::kModeSwitch), tip));
    EXPECT_EQ(shown.last, "Console|Shows the log.");
    // Inside the page holder: the tooltip area's text field has a row whose text is missing, so
    // the area's own row shows.
    EXPECT_TRUE(app.tooltips.updateToolTip(centre(MessagesForm::kPages), tip));
    EXPECT_EQ(shown.last, "Tooltips|What lies under the mouse.");
    // The panel's title has no row and the panel none of its own: the area is emptied.
    EXPECT_FALSE(app.tooltips.updateToolTip(centre(3), tip));
    EXPECT_EQ(shown.last, "reset");
    // The tooltip area itself shows what it is told.
    app.tooltips.updateToolTip(centre(MessagesForm::kModeSwitch), tip);
    auto* title = dynamic_cast<QV::KGL::TextEditControl*>(panel.getTooltipsForm().getControl(1));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->getText(), "Console");

    // The hint query gets title, line feed and text.
    QV::KGL::HintRequestEventData query;
    const QV::GP::Point at = centre(MessagesForm::kModeSwitch);
    query.m_iX = at.x;
    query.m_iY = at.y;
    EXPECT_TRUE(panel.onEvent(Base::GUI::Panels::TooltipFormBase::kEventHintQuery, &query));
    EXPECT_EQ(query.m_strText, "Console\nShows the log.");
    app.tooltips.removeCallbackSink(&shown);
    container.removeForm(&panel);
}

TEST_F(PanelsTest, ASinkThatLeavesWhileBeingToldIsNotToldAgain)
{
    struct Leaving : TooltipManagerSink
    {
        void onResetTooltip() override
        {
            ++calls;
            manager->removeCallbackSink(this);
            manager->addCallbackSink(&late);
        }
        TooltipManager* manager = nullptr;
        Shown late;
        int calls = 0;
    } leaving;
    leaving.manager = &app.tooltips;
    app.tooltips.addCallbackSink(&leaving);
    QV::KGL::Form empty;
    empty.resize(QV::GP::Point(10, 10));
    QV::KGL::FormManager container;
    app.tooltips.setFormContainer(&container);
    TooltipManager::ToolTip tip;
    for (int i = 0; i < 2; ++i)
        app.tooltips.updateToolTip(&empty, QV::GP::Point(1, 1), tip);
    EXPECT_EQ(leaving.calls, 1);
    EXPECT_EQ(leaving.late.last, "reset"); // added during the first pass, told in the second
    app.tooltips.removeCallbackSink(&leaving.late);
}

// Every hint of the table, shown in the messages panel as the skin builds it, fits the text field's
// two whole lines: no line under the field's edge and no scroll bar, which a hint could never use
// (the pointer that moves to it shows another hint).
TEST_F(PanelsTest, EveryHintFitsTheMessagesPanelsTwoLines)
{
    const std::string xml =
        testsupport::readFile(std::filesystem::path(DISQORA_SKIN_SOURCES) / "strings" / "217.xml");
    QV::GP::MemoryStream stream;
    stream.init(QV::GP::IStorage::eAccessRead, const_cast<char*>(xml.data()), static_cast<uint32_t>(xml.size()));
    ASSERT_TRUE(StringTable::loadTable(stream, static_cast<unsigned int>(xml.size()), true));
    MessagesForm& panel = makeMessages();
    panel.setMode(MessagesForm::eModeTooltips);
    auto* field = dynamic_cast<QV::KGL::TextEditControl*>(panel.getTooltipsForm().getControl(2));
    ASSERT_NE(field, nullptr);
    const int lineHeight = field->getLineHeight();
    ASSERT_GT(lineHeight, 0);
    // Two whole lines inside the border.
    EXPECT_GE(field->getRect().height() - 2 * field->getBorder(), 2 * lineHeight);
    int shown = 0;
    for (const TooltipManager::TableRow& row : TooltipManager::tableRows())
    {
        TooltipManager::ToolTip tip;
        if (!TooltipManager::getTooltip(String(row.stringId), tip))
            continue;
        panel.getTooltipsForm().onDisplayTooltip(tip.title, tip.text);
        EXPECT_LE(field->getNumLines(), 2) << text(tip.text);
        EXPECT_FALSE(field->isVertBarShown()) << text(tip.text);
        ++shown;
    }
    EXPECT_GT(shown, 50);
}

// The table against the skin: every row names a form of the skin and a control that form holds,
// and a tooltip string the skin's table has, once. A row filed under a form id the skin gives
// another form, or a control it does not hold, would never show.
TEST(TooltipTable, EveryRowNamesAControlOfTheSkinAndAString)
{
    std::map<int, std::set<int>> forms;
    const std::regex formId("<FORM[^>]*\\bID=\"(\\d+)\"");
    const std::regex controlId("<CONTROL[^>]*?\\bID=\"(\\d+)\"");
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(DISQORA_SKIN_SOURCES) / "forms"))
    {
        const std::string xml = testsupport::readFile(entry.path());
        std::smatch form;
        if (!std::regex_search(xml, form, formId))
            continue;
        std::set<int>& controls = forms[std::stoi(form[1])];
        for (auto it = std::sregex_iterator(xml.begin(), xml.end(), controlId); it != std::sregex_iterator(); ++it)
            controls.insert(std::stoi((*it)[1]));
    }
    ASSERT_GT(forms.size(), 100u);
    const std::string tooltips = testsupport::readFile(std::filesystem::path(DISQORA_SKIN_SOURCES) / "strings" / "217.xml");
    std::set<std::pair<int, int>> seen;
    for (const TooltipManager::TableRow& row : TooltipManager::tableRows())
    {
        const std::string id = text(String(row.stringId));
        const auto form = forms.find(row.formId);
        ASSERT_NE(form, forms.end()) << "form " << row.formId << " (" << id << ") is not in the skin";
        EXPECT_TRUE(row.controlId == 0 || form->second.count(int(row.controlId)) == 1)
            << "form " << row.formId << " holds no control " << row.controlId << " (" << id << ")";
        EXPECT_NE(tooltips.find("<STRING ID=\"" + id + "\">"), std::string::npos) << id << " is not a tooltip string";
        EXPECT_TRUE(seen.emplace(row.formId, int(row.controlId)).second)
            << "form " << row.formId << " control " << row.controlId << " has two rows";
    }
    // The phase and tempo bars, the waveform and its zoom buttons, the search field, the tree, the
    // pre-listen player, the favourites bar and the footer are described.
    for (const auto& [form, control] : std::vector<std::pair<int, int>>{
             {76, 806}, {93, 821}, {77, 32}, {77, 130}, {16, 3}, {17, 2}, {14, 12}, {58, 31}, {97, 6}})
        EXPECT_EQ(seen.count({form, control}), 1u) << "form " << form << " control " << control;
}
