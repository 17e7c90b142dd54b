// The tooltips of the main window's forms as a user meets them: the mouse moved over a control of
// each form with tooltip rows, through the window's mouse events, puts the control's tooltip into
// the messages panel at once, before any frame, sub-forms of the skin included; resting there, the
// frames bring the bubble with the same text.
#include "MainWindowFixture.h"

#include "Base/GUI/MainWindow/PanelFormManager.h"
#include "Base/GUI/Panels/DetailsForm.h"
#include "Base/GUI/Panels/MessagesForm.h"
#include "Base/GUI/Panels/TooltipControl.h"
#include "Base/GUI/Panels/TooltipManager.h"
#include "foundation/StringTable.h"
#include "gp/src/MemoryStream.h"
#include "kgl/src/Controls/SubFormControl_KGL.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XMLEnvironment.h"
#include "uia/src/WindowEventData.h"

#include <filesystem>
#include <map>
#include <set>

using namespace mainwindowtest;

namespace
{

const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new XMLEnvironment);

// The details panels with tooltip rows, by form resource id.
const std::map<uint32_t, const wchar_t*> kPanels = {
    {39, L"Mode"},        {40, L"Cue Edit"},     {44, L"BeatJump"},       {45, L"BPM"},
    {46, L"Channel"},     {47, L"Master"},       {48, L"Loop Set"},       {49, L"Loop Slct"},
    {50, L"Loop Move"},   {51, L"Loop End"},     {52, L"Audio Recorder"}, {59, L"Clock"},
    {60, L"Separator"},   {61, L"Orvane Mix Recorder"}, {64, L"Key"},     {66, L"Loop Start"},
    {67, L"Cue List"},    {68, L"Channel Effect"}, {73, L"Decks"},        {74, L"Booth"},
    {78, L"System Info"}};

std::string text(const String& s)
{
    return static_cast<const char*>(s);
}

class TooltipRoadsTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        m_bTooltips = true;
        MainWindowTest::SetUp();
        const std::string xml =
            testsupport::readFile(std::filesystem::path(DISQORA_SKIN_SOURCES) / "strings" / "217.xml");
        QV::GP::MemoryStream stream;
        stream.init(QV::GP::IStorage::eAccessRead, const_cast<char*>(xml.data()), static_cast<uint32_t>(xml.size()));
        ASSERT_TRUE(StringTable::loadTable(stream, static_cast<unsigned int>(xml.size()), true));
        ASSERT_NE(window->getMessagesForm(), nullptr);
        window->getMessagesForm()->setMode(Base::GUI::Panels::MessagesForm::eModeTooltips);
        // Decks C and D shown, so the clock sections show too.
        window->handleScreenSetPanelMenu(13205);
    }

    // The details panel of that name, alone on the shown page.
    QV::KGL::Form* showPanel(const wchar_t* name)
    {
        Base::GUI::Panels::DetailsForm& details = *window->getDetailsForm();
        const int page = details.getCurrentPage();
        while (!details.getPage(page).empty())
            details.removeFormFromPage(page, details.getPage(page).front());
        QV::KGL::Form* panel = details.addFormToPage(page, String(name), nullptr);
        details.relayout();
        window->update(true);
        return panel;
    }
    static QV::KGL::Form* find(QV::KGL::Form* form, uint32_t id)
    {
        // A tab sub-form shows its page without marking it visible.
        if (form == nullptr)
            return nullptr;
        if (form->getID() == id)
            return form;
        for (QV::KGL::Control* control : form->getControls())
            if (auto* sub = dynamic_cast<QV::KGL::SubFormControl*>(control); sub != nullptr && control->isVisible())
                if (QV::KGL::Form* found = find(sub->getEmbeddedForm(), id))
                    return found;
        return nullptr;
    }
    QV::KGL::Form* shown(uint32_t id)
    {
        for (unsigned row = 0; row < Base::GUI::MainWindow::PanelFormManager::kRows; ++row)
            if (rows().isRowVisible(row))
                for (unsigned slot = 0; slot < rows().getRowFormCount(row); ++slot)
                    if (QV::KGL::Form* found = find(rows().getRowForm(row, slot), id))
                        return found;
        return nullptr;
    }
    std::string panelText()
    {
        Base::GUI::Panels::TooltipsForm& area = window->getMessagesForm()->getTooltipsForm();
        auto field = [&](uint32_t id)
        { return dynamic_cast<QV::KGL::TextEditControl*>(area.getControl(id))->getText(); };
        return field(1) + "|" + field(2);
    }
    void move(QV::GP::Point at)
    {
        QV::UIA::MouseEventData mouse;
        mouse.m_iX = at.x;
        mouse.m_iY = at.y;
        window->onEvent(QV::UIA::kEventMouseMove, &mouse);
    }
    // Moves onto a control of the form that has a row of its own and lies on top where it is;
    // what went wrong, or nothing. The form's id goes into `tried` when such a control exists.
    std::string hover(QV::KGL::Form& form, std::set<uint32_t>& tried)
    {
        for (const TooltipManager::TableRow& row : TooltipManager::tableRows())
        {
            if (uint32_t(row.formId) != form.getID() || row.controlId == 0)
                continue;
            QV::KGL::Control* control = form.getControl(row.controlId);
            if (control == nullptr || !control->isVisible())
                continue;
            const QV::GP::Rect inForm = control->getRect();
            const QV::GP::Point centreInForm(inForm.left() + inForm.width() / 2, inForm.top() + inForm.height() / 2);
            if (inForm.isEmpty() || form.pointOverControl(centreInForm, false) != control)
                continue;
            QV::GP::Rect r = inForm;
            form.getFormContainer()->translateRectFormToWindow(form, r);
            const QV::GP::Point at(r.left() + r.width() / 2, r.top() + r.height() / 2);
            TooltipManager::ToolTip tip;
            if (!TooltipManager::getTooltip(String(row.stringId), tip))
                return "no text for " + text(String(row.stringId));
            tried.insert(form.getID());
            const std::string expected = text(tip.title) + "|" + text(tip.text);
            window->getMessagesForm()->getTooltipsForm().onResetTooltip();
            move(at);
            std::string fault;
            if (panelText() != expected)
                fault += " control " + std::to_string(row.controlId) + ": the messages panel shows \"" + panelText() +
                         "\" at the move;";
            // The bubble of the control before may still show: it takes the new text within the
            // frames of its next refresh.
            auto bubbleShows = [&]
            {
                const auto* bubble = rows().getHint();
                return rows().isHintVisible() && bubble != nullptr &&
                       bubble->getText().find(text(tip.text)) != std::string::npos;
            };
            for (int frame = 0; frame < 60 && !bubbleShows(); ++frame)
                window->onEvent(2, nullptr);
            if (!bubbleShows())
                fault += " control " + std::to_string(row.controlId) + ": no bubble with its text;";
            return fault;
        }
        return "";
    }
};

} // namespace

TEST_F(TooltipRoadsTest, EveryFormsControlShowsItsTooltipAtTheMoveAndInTheBubble)
{
    Base::GUI::Panels::DetailsForm* details = window->getDetailsForm();
    ASSERT_NE(details, nullptr);
    // The forms with a row for a control of their own.
    std::set<uint32_t> forms, tried;
    for (const TooltipManager::TableRow& row : TooltipManager::tableRows())
        if (row.controlId != 0)
            forms.insert(uint32_t(row.formId));
    for (bool small : {false, true})
    {
        if (small)
        {
            window->handleScreenSetPanelMenu(13203);
            window->handleScreenSetPanelMenu(13204);
        }
        for (uint32_t id : forms)
        {
            QV::KGL::Form* form = nullptr;
            if (const auto panel = kPanels.find(id); panel != kPanels.end())
            {
                if (small)
                    continue;
                form = showPanel(panel->second);
            }
            else
                form = shown(id);
            if (form != nullptr && tried.count(id) == 0)
                EXPECT_EQ(hover(*form, tried), "") << "form " << id << (small ? " (small style)" : "");
        }
    }
    // Every form of the table with a control of its own row is met, but for the browser's pages
    // this window, with no collection, does not show: the list page and its bar, the track
    // editor and its bar, and the store's bar.
    for (uint32_t id : forms)
        if (id != 10 && id != 19 && id != 22 && id != 57 && id != 90)
            EXPECT_EQ(tried.count(id), 1u) << "form " << id << " was never hovered";
}

// A dialog of the program over the window: the pointer goes onto it in one move, and the desktop
// tells the window of that last move, at the pointer's new place, together with the leave. The
// control the dialog covers there shows its tooltip neither in the messages panel nor in a bubble;
// the same move without a leave shows both, as the pointer then is over the control.
TEST_F(TooltipRoadsTest, AMoveThatLeavesTheWindowShowsNoTooltipOfWhatLiesBelow)
{
    window->update(true);
    const uint32_t id = nativeId(*window);
    // The first control of a shown form that has a row of its own and lies on top at its middle.
    QV::GP::Point at;
    std::string expected;
    for (const TooltipManager::TableRow& row : TooltipManager::tableRows())
    {
        QV::KGL::Form* form = row.controlId != 0 ? shown(row.formId) : nullptr;
        QV::KGL::Control* control = form != nullptr ? form->getControl(row.controlId) : nullptr;
        TooltipManager::ToolTip tip;
        if (control == nullptr || !control->isVisible() || control->getRect().isEmpty() ||
            !TooltipManager::getTooltip(String(row.stringId), tip))
            continue;
        const QV::GP::Rect r = control->getRect();
        const QV::GP::Point middle(r.left() + r.width() / 2, r.top() + r.height() / 2);
        if (form->pointOverControl(middle, false) != control)
            continue;
        QV::GP::Rect inWindow = r;
        form->getFormContainer()->translateRectFormToWindow(*form, inWindow);
        at = QV::GP::Point(inWindow.left() + inWindow.width() / 2, inWindow.top() + inWindow.height() / 2);
        expected = text(tip.title) + "|" + text(tip.text);
        break;
    }
    ASSERT_FALSE(expected.empty()) << "no shown control has a tooltip";
    auto framesShowBubble = [&]
    {
        for (int frame = 0; frame < 60; ++frame)
        {
            window->onEvent(2, nullptr);
            if (rows().isHintVisible())
                return true;
        }
        return false;
    };

    for (bool leaves : {true, false})
    {
        window->getMessagesForm()->getTooltipsForm().onResetTooltip();
        pushMotion(id, at);
        if (leaves)
            pushWindowEvent(id, plat::InputEvent::Change::Leave);
        pump();
        EXPECT_EQ(panelText(), leaves ? "|" : expected) << (leaves ? "with the leave" : "without a leave");
        EXPECT_EQ(framesShowBubble(), !leaves) << (leaves ? "with the leave" : "without a leave");
        pushWindowEvent(id, plat::InputEvent::Change::Leave);
        pump();
    }
}
