// The details area headless: growing separators share the free width, the page controls wrap and
// re-arm, pages are rebuilt from the settings (unknown names skipped, modes kept by position and
// cut to three bits) and stored again, and the panel menu closes, moves and adds panels, a closed
// panel living until its menu handler has returned.
#include "PanelsFixture.h"

#include "Base/GUI/Panels/DetailFormSeparator.h"
#include "Base/GUI/Panels/DetailFormView.h"
#include "foundation/Value.h"
#include "tests/support/LogLines.h"

#include <algorithm>

using namespace panelstest;
using Base::GUI::Panels::DetailFormBase;
using Base::GUI::Panels::DetailsForm;

namespace
{

std::string stored(const Settings& settings, const wchar_t* key)
{
    Value value;
    settings.getEntry(String(key), value);
    return static_cast<const char*>(value.getString());
}

// Chooses an entry of a panel's own menu as a click on it does.
void choose(DetailFormBase& panel, const char* text)
{
    QV::KGL::PopupMenu& menu = panel.getPanelMenu();
    for (int i = 0; i < menu.getEntryCount(); ++i)
        if (menu.getEntry(i)->text == text)
        {
            QV::KGL::PopupMenuEventData data(QV::KGL::kControlEventValueChanged, nullptr, i, &menu);
            panel.onControlEvent(DetailFormBase::kPanelMenuID, QV::KGL::kControlEventValueChanged, &data);
            return;
        }
    ADD_FAILURE() << "no menu entry " << text;
}

} // namespace

TEST_F(PanelsTest, GrowingSeparatorsShareTheWidthTheOtherFormsLeave)
{
    struct Case
    {
        int fixedWidth;  // all other forms of the row together
        int minimum;     // of each growing separator
        int first, last; // the two separators' widths
    };
    // Edge forms and page selector take 4 + 164 + 4; one fixed separator makes up the rest.
    for (const Case& c : {Case{701, 20, 149, 150}, Case{990, 20, 20, 20}, Case{172 + 8, 8, 410, 410}})
    {
        DetailsForm& area = makeDetails(1000);
        DetailFormBase* fixed = area.addFormToPage(0, String(L"Separator"), nullptr);
        DetailFormBase* a = area.addFormToPage(0, String(L"Growing Separator"), nullptr);
        DetailFormBase* b = area.addFormToPage(0, String(L"Growing Separator"), nullptr);
        ASSERT_TRUE(fixed && a && b);
        fixed->resize(QV::GP::Point(c.fixedWidth - 172, fixed->getSize().y));
        for (DetailFormBase* growing : {a, b})
            growing->setResizable(true, QV::GP::Point(c.minimum, growing->getSize().y));
        area.updateGrowingSpeparators();
        EXPECT_EQ(a->getSize().x, c.first) << c.fixedWidth;
        EXPECT_EQ(b->getSize().x, c.last) << c.fixedWidth;
        EXPECT_EQ(rowNames(), "Undefined;View;Separator;Growing Separator;Growing Separator;Undefined");
        // The row runs on without gaps: the last form ends at the sum of all widths.
        const auto& panels = area.getPanelRow()->getPanels();
        EXPECT_EQ(panels.back()->getRect().right(), c.fixedWidth + c.first + c.last);

        // Closing one hands its width to the other at the next placing.
        area.removeFormFromPage(0, a);
        EXPECT_EQ(b->getSize().x, std::max(1000 - c.fixedWidth, c.minimum));
        deliverPosted();
    }
}

TEST_F(PanelsTest, PageControlsSelectWrapAndReArm)
{
    DetailsForm& area = makeDetails();
    struct Step
    {
        unsigned control;
        int value;
        int page; // after the step
    };
    const Step steps[] = {
        {DetailsForm::kPreviousPage, 1, 3}, {DetailsForm::kNextPage, 1, 0}, {DetailsForm::kNextPage, 1, 1},
        {DetailsForm::kPageFirst + 3, 1, 3}, {DetailsForm::kNextPage, 1, 0}, {DetailsForm::kNextPage, -1, 0},
        {DetailsForm::kPageFirst + 2, 0, 0}, {DetailsForm::kPageFirst + 2, 1, 2},
    };
    for (const Step& step : steps)
    {
        trigger(step.control, step.value);
        EXPECT_EQ(area.getCurrentPage(), step.page) << step.control << " " << step.value;
        EXPECT_EQ(app.controls.getControlByID(step.control)->getValue(0), 0) << "ready again at once";
    }
    area.selectPage(-1);
    EXPECT_EQ(area.getCurrentPage(), 0);
    area.selectPage(9);
    EXPECT_EQ(area.getCurrentPage(), 3);
    // The page selector lights the button of the page shown.
    auto* button = dynamic_cast<QV::KGL::SwitchControl*>(area.getPageSelector()->getControl(33));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->getIndex(), 1u);
}

TEST_F(PanelsTest, PagesAreRebuiltFromTheSettingsAndStoredAgain)
{
    DetailsForm& area = makeDetails();
    // An unknown name is skipped and the names after it keep their own modes; 9 is cut to 1.
    const std::vector<String> names = {String(L"View"), String(L"No Such Panel"), String(L"Separator"),
                                       String(L"Growing Separator")};
    app.settings.setEntry(String(L"Details.Page.2"), Value(names), true);
    app.settings.setEntry(String(L"Details.Page.2.Attr"), Value(std::vector<int>{0, 2, 9, 3}), true);
    area.onSettingsChanged(&app, app.settings, app.settings);

    const std::vector<DetailFormBase*>& page = area.getPage(1);
    ASSERT_EQ(page.size(), 3u);
    EXPECT_EQ(page[0]->getDeckMode(), 0);
    EXPECT_EQ(page[1]->getDeckMode(), 1);
    EXPECT_EQ(page[1]->getDeck(), 0);
    EXPECT_EQ(page[2]->getDeckMode(), 3);
    EXPECT_TRUE(area.getPage(0).empty());

    Settings out;
    area.onSettingsRetrieve(&app, out);
    EXPECT_EQ(stored(out, L"Details.Page.2"), "View;Separator;Growing Separator;");
    EXPECT_EQ(stored(out, L"Details.Page.2.Attr"), "0;1;3");
    EXPECT_EQ(stored(out, L"Details.Page.1"), "");

    // Applying the same settings again rebuilds nothing unless an entry is marked modified.
    out.resetModifiedFlags();
    area.onSettingsChanged(&app, out, out);
    EXPECT_EQ(area.getPage(1)[0], page[0]);
}

TEST_F(PanelsTest, APanelClosedFromItsOwnMenuLivesUntilTheHandlerHasReturned)
{
    DetailsForm& area = makeDetails();
    DetailFormBase* first = area.addFormToPage(0, String(L"Separator"), nullptr);
    DetailFormBase* closing = area.addFormToPage(0, String(L"View"), nullptr);
    ASSERT_TRUE(first && closing);
    choose(*closing, "Close this panel");
    // Off the page at once, deleted only when the posted event arrives (ASan sees any use after).
    EXPECT_EQ(area.getPage(0).size(), 1u);
    EXPECT_EQ(area.getPendingDeletions(), 1u);
    EXPECT_EQ(closing->getPanelName(), String(L"View"));
    deliverPosted();
    EXPECT_EQ(area.getPendingDeletions(), 0u);
    EXPECT_EQ(rowNames(), "Undefined;View;Separator;Undefined");
}

TEST_F(PanelsTest, ThePanelMenuMovesAndAddsPanels)
{
    DetailsForm& area = makeDetails();
    DetailFormBase* a = area.addFormToPage(0, String(L"Separator"), nullptr);
    DetailFormBase* b = area.addFormToPage(0, String(L"View"), nullptr);
    DetailFormBase* c = area.addFormToPage(0, String(L"Growing Separator"), nullptr);
    auto order = [&] { return area.getPage(0); };
    choose(*c, "Make first");
    EXPECT_EQ(order(), (std::vector<DetailFormBase*>{c, a, b}));
    choose(*c, "Move left");
    EXPECT_EQ(order(), (std::vector<DetailFormBase*>{c, a, b}));
    choose(*c, "Move right");
    EXPECT_EQ(order(), (std::vector<DetailFormBase*>{a, c, b}));
    choose(*a, "Make last");
    EXPECT_EQ(order(), (std::vector<DetailFormBase*>{c, b, a}));
    // A name from a panel's menu lands in front of that panel; from the area's menu at the end.
    choose(*b, "Separator");
    ASSERT_EQ(order().size(), 4u);
    EXPECT_EQ(order()[1]->getPanelName(), String(L"Separator"));
    EXPECT_EQ(order()[2], b);
    QV::KGL::PopupMenu& add = area.getAddPanelMenu();
    const int view = add.findIdxFromUserData(0);
    QV::KGL::PopupMenuEventData data(QV::KGL::kControlEventValueChanged, nullptr, view, &add);
    area.onControlEvent(DetailsForm::kAddMenuID, QV::KGL::kControlEventValueChanged, &data);
    EXPECT_EQ(order().back()->getPanelName(), String(add.getEntry(view)->text.c_str()));
}

TEST_F(PanelsTest, APanelThatRunsPastTheEdgeIsToldOfFromTheAreasMenuToo)
{
    DetailsForm& area = makeDetails(300);
    QV::KGL::PopupMenu& add = area.getAddPanelMenu();
    const int view = add.findIdxFromUserData(0);
    QV::KGL::PopupMenuEventData data(QV::KGL::kControlEventValueChanged, nullptr, view, &add);
    LogLines log;
    for (int i = 0; i < 12; ++i)
        area.onControlEvent(DetailsForm::kAddMenuID, QV::KGL::kControlEventValueChanged, &data);
    ASSERT_EQ(area.getPage(0).size(), 12u);
    EXPECT_TRUE(std::any_of(log.m_lines.begin(), log.m_lines.end(),
                            [](const std::string& line)
                            { return line.find("Details page 1 is full") != std::string::npos; }));
}

namespace
{

// Records the order of the hooks a deck change runs.
class RecordingPanel : public DetailFormBase
{
public:
    using DetailFormBase::DetailFormBase;
    void onDeckModeChange(EDeckMode oldMode, EDeckMode newMode) override
    {
        calls.push_back("mode " + std::to_string(oldMode) + ">" + std::to_string(newMode));
    }
    void onDeckFocusChange(int oldDeck, int newDeck) override
    {
        calls.push_back("deck " + std::to_string(oldDeck) + ">" + std::to_string(newDeck));
    }
    std::vector<std::string> calls;
};

} // namespace

TEST_F(PanelsTest, APanelFollowsTheFocusedDeckUntilADeckIsChosen)
{
    DetailsForm& area = makeDetails();
    app.controls.getControlByID(9)->setValue(0, 2);
    RecordingPanel panel(&app, &area);
    panel.setResourceManager(&app.resources);
    ASSERT_TRUE(panel.create(60));
    panel.reloadForm();
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"deck -1>2", "mode -1>0"}));
    panel.calls.clear();
    trigger(9, 0);
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"deck 2>0"}));
    panel.calls.clear();
    panel.setDeckMode(2);
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"deck 0>1", "mode 0>2"}));
    panel.calls.clear();
    trigger(9, 3);
    EXPECT_TRUE(panel.calls.empty());
    EXPECT_EQ(panel.getDeck(), 1);
    // A track loaded on another deck changes nothing; on the panel's deck the panel refreshes.
    SmartPtr<ContentEntry> none;
    panel.onDeckEntryChanged(&app, 3, none);
    panel.onDeckEntryChanged(&app, 1, none);
    EXPECT_EQ(panel.calls, (std::vector<std::string>{"deck 1>1"}));
    // A mode no deck answers to (an edited settings file) follows the focus.
    panel.setDeckMode(6);
    EXPECT_EQ(panel.getDeckMode(), 0);
    EXPECT_EQ(panel.getDeck(), 3);
}
