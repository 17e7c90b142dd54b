// Every button of the skin that gives the right button a path of its own (a hold, a second
// control, a jump, a menu) takes it: a right press and release, through the main window's mouse
// events, hold the button down and reach its effect (an application control changes, or its own
// menu opens), never the panel's menu behind it.
#include "MainWindowFixture.h"

#include "Base/GUI/Panels/DetailFormBase.h"
#include "Base/GUI/Panels/DetailsForm.h"
#include "kgl/src/Controls/SubFormControl_KGL.h"
#include "kgl/src/Menus/PopupMenu_KGL.h"
#include "tests/support/DeckDouble.h"
#include "uia/src/WindowEventData.h"

#include <set>

using namespace mainwindowtest;

namespace
{

struct RightButtons
{
    uint32_t form;
    const wchar_t* panel; // a details panel added to the shown page, or none: a form of the rows
    std::vector<uint32_t> buttons;
    bool effect = true; // false: what the button does needs more than this window holds
};

const std::vector<RightButtons>& rightButtons()
{
    static const std::vector<RightButtons> table = {
        {40, L"Cue Edit", {36, 42}},
        {67, L"Cue List", {30, 31, 32, 33, 34, 35}},
        {44, L"BeatJump", {30, 31, 32, 33, 34, 35}},
        {45, L"BPM", {31, 36, 42}},
        {64, L"Key", {32}},
        {59, L"Clock", {30, 32}},
        {48, L"Loop Set", {31, 32, 34, 36, 38}},
        {49, L"Loop Slct", {32}},
        {50, L"Loop Move", {30, 31, 32, 33, 34, 35}},
        {66, L"Loop Start", {30, 31, 32, 33, 34, 35}},
        {51, L"Loop End", {30, 31, 32, 33, 34, 35}},
        {46, L"Channel", {33, 34, 36, 39}},
        {68, L"Channel Effect", {31, 32, 33, 34}},
        {68, L"Master Effect", {31, 32, 33, 34}},
        {75, nullptr, {301, 303, 304}},
        {79, nullptr, {301, 303, 304}},
        {76, nullptr, {804, 805, 806, 822, 823}},
        {93, nullptr, {804, 805, 806, 822, 823}},
        {28, nullptr, {300, 301}},
        {84, nullptr, {300}},
        {27, nullptr, {300, 301}},
        {85, nullptr, {300, 301}},
        {13, nullptr, {103}},
        {82, nullptr, {103}},
        {20, nullptr, {84, 85, 300, 301}},
        {87, nullptr, {84, 85, 300, 301}},
        {72, nullptr, {30, 32}},
        {88, nullptr, {30, 32}},
        // A right click on a favourite opens the browser's menu for the slot's list: an empty
        // slot has none.
        {58, nullptr, {31, 32, 33, 34, 35, 36, 37, 38, 39, 40}, false},
    };
    return table;
}

class RightButtonTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // Deck A holds six cue points, for the Cue List's buttons.
        for (int i = 0; i < 6; ++i)
        {
            engine::deck::AudioDeckBase::CuePoint cue;
            cue.m_pos = 1000.0 * (i + 1);
            cue.setLabel("Cue");
            deck.addCuePoint(cue);
        }
        app.decks[0] = &deck;
        // Deck A's input selected, so the Channel panel's talk-over takes presses.
        control(129).setValue(0, 1);
        // Decks C and D shown, so the clock sections show too.
        window->handleScreenSetPanelMenu(13205);
    }
    void TearDown() override
    {
        QV::KGL::PopupMenu::closeCascade();
        MainWindowTest::TearDown();
        app.decks[0] = nullptr;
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
    // The form of that resource id among the forms the window shows.
    QV::KGL::Form* shown(uint32_t id)
    {
        for (unsigned row = 0; row < Base::GUI::MainWindow::PanelFormManager::kRows; ++row)
            if (rows().isRowVisible(row))
                for (unsigned slot = 0; slot < rows().getRowFormCount(row); ++slot)
                    if (QV::KGL::Form* found = find(rows().getRowForm(row, slot), id))
                        return found;
        return nullptr;
    }
    std::vector<int> values() const
    {
        std::vector<int> all;
        for (int i = 0; i < app.controls.getControls(); ++i)
        {
            Control* control = app.controls.getControlIndex(unsigned(i));
            for (unsigned channel = 0; channel < control->getChannels(); ++channel)
                all.push_back(control->getValue(int(channel)));
        }
        return all;
    }
    void right(QV::GP::Point at, uint32_t action)
    {
        QV::UIA::MouseButtonEventData mouse;
        mouse.m_iX = at.x;
        mouse.m_iY = at.y;
        mouse.m_uButton = QV::UIA::kMouseRight;
        mouse.m_uAction = action;
        window->onEvent(QV::UIA::kEventMouseButton, &mouse);
    }
    // Presses and releases the right button on the button; what went wrong, or nothing.
    std::string rightClick(QV::KGL::Form& form, uint32_t id, bool effect)
    {
        auto* button = dynamic_cast<QV::KGL::SwitchControl*>(form.getControl(id));
        if (button == nullptr)
            return "no such button";
        if (!button->isEnabled())
            return "disabled";
        QV::GP::Rect r = button->getRect();
        form.getFormContainer()->translateRectFormToWindow(form, r);
        const QV::GP::Point centre(r.left() + r.width() / 2, r.top() + r.height() / 2);
        auto* panel = dynamic_cast<Base::GUI::Panels::DetailFormBase*>(&form);
        const std::vector<int> before = values();
        right(centre, QV::UIA::kMousePress);
        std::string fault;
        if (!button->isPressed())
            fault += " not held down by the right button;";
        if (panel != nullptr && panel->getPanelMenu().isOpen())
            fault += " the panel's menu opened;";
        const std::vector<int> held = values();
        right(centre, QV::UIA::kMouseRelease);
        const bool menu = QV::KGL::PopupMenu::m_pMasterPopup != nullptr &&
                          (panel == nullptr || QV::KGL::PopupMenu::m_pMasterPopup != &panel->getPanelMenu());
        if (effect && held == before && values() == before && !menu)
            fault += " no effect;";
        if (button->isPressed())
            fault += " still down after the release;";
        QV::KGL::PopupMenu::closeCascade();
        return fault;
    }

    decktest::DeckDouble deck;
};

} // namespace

TEST_F(RightButtonTest, EveryButtonWithARightPathTakesTheRightButton)
{
    Base::GUI::Panels::DetailsForm* details = window->getDetailsForm();
    ASSERT_NE(details, nullptr);
    std::set<uint32_t> met, tried;
    // The rows in both deck styles: big first, then small.
    for (bool small : {false, true})
    {
        if (small)
        {
            window->handleScreenSetPanelMenu(13203);
            window->handleScreenSetPanelMenu(13204);
        }
        for (const RightButtons& row : rightButtons())
        {
            QV::KGL::Form* form = nullptr;
            if (row.panel != nullptr)
            {
                if (small)
                    continue;
                form = showPanel(row.panel);
            }
            else
            {
                form = shown(row.form);
                if (form == nullptr)
                    continue;
            }
            ASSERT_NE(form, nullptr) << row.form;
            EXPECT_EQ(form->getID(), row.form);
            met.insert(row.form);
            for (uint32_t id : row.buttons)
            {
                // A disabled button takes no press at all (an effect's button it does not use).
                const std::string fault = rightClick(*form, id, row.effect);
                if (fault == "disabled")
                    continue;
                tried.insert(row.form);
                EXPECT_EQ(fault, "") << "form " << row.form << " button " << id << (small ? " (small style)" : "");
            }
        }
    }
    for (const RightButtons& row : rightButtons())
        EXPECT_EQ(tried.count(row.form), 1u) << "form " << row.form << (met.count(row.form) != 0 ? " has no enabled button" : " is never shown");
}

// Cue Edit's LIST and TYPE open their menus and are no switches: after a click each stands unlit,
// as before it.
TEST_F(RightButtonTest, CueEditsListAndTypeOpenTheirMenusAndStayUnlit)
{
    QV::KGL::Form* panel = showPanel(L"Cue Edit");
    ASSERT_NE(panel, nullptr);
    for (uint32_t id : {44u, 41u})
    {
        auto* button = dynamic_cast<QV::KGL::SwitchControl*>(panel->getControl(id));
        ASSERT_NE(button, nullptr);
        QV::GP::Rect r = button->getRect();
        panel->getFormContainer()->translateRectFormToWindow(*panel, r);
        for (uint32_t action : {QV::UIA::kMousePress, QV::UIA::kMouseRelease})
        {
            QV::UIA::MouseButtonEventData mouse;
            mouse.m_iX = r.left() + r.width() / 2;
            mouse.m_iY = r.top() + r.height() / 2;
            mouse.m_uButton = QV::UIA::kMouseLeft;
            mouse.m_uAction = action;
            window->onEvent(QV::UIA::kEventMouseButton, &mouse);
        }
        EXPECT_NE(QV::KGL::PopupMenu::m_pMasterPopup, nullptr) << id << " opened no menu";
        QV::KGL::PopupMenu::closeCascade();
        EXPECT_EQ(button->getIndex(), 0u) << id << " stays lit";
    }
}
