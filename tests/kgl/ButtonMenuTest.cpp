// Drop-down buttons in a headless window: their menu text list, opening, choosing, Escape and records.
#include "FormContainerSupport.h"
#include "FormTestSupport.h"
#include "KglTestSupport.h"
#include "kgl/src/Menus/ButtonMenu_KGL.h"

#include <gtest/gtest.h>

using namespace kgltest;
using QV::GP::Point;
using QV::GP::Rect;
using QV::KGL::ButtonMenuControl;
using QV::KGL::PopupMenu;

namespace
{

// Writes the events down as strings in the order they arrive, so a test can compare a whole
// sequence at once.
class ButtonListener : public QV::KGL::ControlListener
{
public:
    bool onControlEvent(uint32_t, uint32_t eventID, QV::KGL::ControlEventData* data) override
    {
        std::string entry = std::to_string(eventID);
        // Only event 100001 is read as switch data; the cast would be wrong for other events. Its
        // entry becomes "100001:3" for index 3.
        if (eventID == 100001)
            entry += ":" + std::to_string(static_cast<QV::KGL::SwitchControlEventData*>(data)->m_uIndex);
        // Event 100002 is left out, so the expected lists do not mention it.
        if (eventID != 100002)
            m_events.push_back(entry);
        return false;
    }
    std::vector<std::string> m_events;
};

class ButtonMenuTest : public WindowFormTest
{
protected:
    void SetUp() override
    {
        WindowFormTest::SetUp();
        m_pButton = new ButtonMenuControl();
        m_pButton->setID(9);
        m_pButton->setPosition(Rect(20, 20, 80, 36));
        m_pButton->m_menu.m_iMinWidth = 60;
        m_pButton->addEventListener(&m_listener);
        m_pForm->addControl(m_pButton);
        m_pButton->setMenuItems("A,-,B,C");
    }
    void TearDown() override
    {
        // An open menu is closed while its window still exists; the cascade is reached through a
        // static call and is not tied to this fixture.
        PopupMenu::closeCascade();
        WindowFormTest::TearDown();
    }
    // Id 1001 sends a move and ignores the last two arguments. Any other id sends a button event,
    // where action 1 is a press and 2 a release, and button 2 is the right one.
    bool mouse(uint32_t id, int x, int y, uint32_t action = 1, uint32_t button = 1)
    {
        if (id == 1001)
        {
            auto move = moveAt(x, y);
            return m_pWindow->getFormManager()->sendEvent(id, &move);
        }
        auto press = buttonAt(x, y, action, button);
        return m_pWindow->getFormManager()->sendEvent(id, &press);
    }
    ButtonMenuControl* m_pButton = nullptr;
    ButtonListener m_listener;
};

} // namespace

TEST_F(ButtonMenuTest, MenuItemsFromTextAndBack)
{
    const PopupMenu& menu = m_pButton->m_menu;
    ASSERT_EQ(menu.getEntryCount(), 4);
    EXPECT_EQ(menu.getEntry(0)->userData, 0);
    // "-" makes a disabled separator that takes up an index but no user data: B is entry 2 with
    // data 1.
    EXPECT_TRUE(menu.getEntry(1)->disabled);
    EXPECT_EQ(menu.getEntry(2)->text, "B");
    EXPECT_EQ(menu.getEntry(2)->userData, 1); // the index counts separators, the data do not
    EXPECT_EQ(menu.getEntry(3)->userData, 2);
    EXPECT_EQ(m_pButton->getMenuItems(), "A,-,B,C");
    // An empty item between commas is kept as an entry, while a trailing comma adds none, so three
    // entries come back as "x,,y".
    m_pButton->setMenuItems("x,,y,");
    EXPECT_EQ(m_pButton->m_menu.getEntryCount(), 3);
    EXPECT_EQ(m_pButton->getMenuItems(), "x,,y");

    m_pButton->setMenuItems("A,-,B,C");
    m_pButton->setIndex(2);
    EXPECT_STREQ(m_pButton->getText(), "B");
    m_pButton->setUseMenuItemAsCaption(false);
    // With the flag off a new index no longer changes the caption, which stays at "B" although
    // entry 3 is C.
    m_pButton->setIndex(3);
    EXPECT_STREQ(m_pButton->getText(), "B");
}

TEST_F(ButtonMenuTest, PressOpensDragChoosesEscapeCancels)
{
    mouse(1000, 30, 25, 1);
    PopupMenu& menu = m_pButton->m_menu;
    ASSERT_TRUE(menu.isOpen());
    EXPECT_EQ(menu.getPopupRect().left(), 20); // covering the button
    EXPECT_EQ(menu.getPopupRect().top(), 20);
    // The press alone opens the menu and starts the edit; no choice has been reported yet.
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100101", "100004"}));

    // The release comes late enough; a drag into the menu and a release there choose C.
    for (int i = 0; i < 14; ++i)
        m_pWindow->getFormManager()->sendEvent(2, nullptr);
    // C is entry 3 because the separator counts as a row. The extra 2 pixels put the point inside
    // the row and not on its edge.
    const int rowC = menu.getContentRect().top() + 3 * menu.getLineHeight() + 2;
    mouse(1001, 30, rowC);
    mouse(1000, 30, rowC, 2);
    EXPECT_FALSE(menu.isOpen());
    EXPECT_EQ(m_pButton->getIndex(), 3u);
    EXPECT_STREQ(m_pButton->getText(), "C");
    // The chosen index is reported before the event that ends the edit.
    EXPECT_EQ(m_listener.m_events, (std::vector<std::string>{"100101", "100004", "100001:3", "100005"}));
    // A capture left behind would keep sending mouse events to the button after the menu has
    // closed.
    EXPECT_EQ(m_pForm->getMouseCaptureControl(), nullptr);

    // Escape closes the menu and cancels the edit; a right press opens nothing.
    m_listener.m_events.clear();
    mouse(1000, 30, 25, 1);
    ASSERT_TRUE(menu.isOpen());
    QV::UIA::KeyDownEventData escape;
    escape.m_uKey = 1;
    m_pWindow->getFormManager()->sendEvent(1100, &escape);
    EXPECT_FALSE(menu.isOpen());
    EXPECT_EQ(m_listener.m_events.back(), "100005");
    m_listener.m_events.clear();
    // Completes the press that opened the menu before Escape closed it, so the right press below
    // starts from a released button. Neither may record an event.
    mouse(1000, 30, 25, 2); // the release of that press
    mouse(1000, 30, 25, 1, 2);
    EXPECT_FALSE(menu.isOpen());
    EXPECT_EQ(m_listener.m_events, std::vector<std::string>{});

    // With the menu below the button a click leaves it open; a press on the button then only
    // closes it.
    ButtonMenuControl::setDefaultPopupLocation(1);
    mouse(1000, 30, 25, 1);
    mouse(1000, 30, 25, 2);
    ASSERT_TRUE(menu.isOpen());
    // 36 is the bottom edge of the button, so the menu no longer covers it and the release falls
    // outside the menu.
    EXPECT_EQ(menu.getPopupRect().top(), 36);
    mouse(1000, 30, 25, 1);
    EXPECT_FALSE(menu.isOpen());
    // The release after the closing press must not open the menu again.
    mouse(1000, 30, 25, 2);
    EXPECT_FALSE(menu.isOpen());
    ButtonMenuControl::setDefaultPopupLocation(0);
    EXPECT_EQ(m_pForm->getMouseCaptureControl(), nullptr);
}

TEST_F(ButtonMenuTest, RecordsKeepTheCaptionFlagAndTheMenu)
{
    // Set to false so that the value read back differs from the default that `back` starts with.
    m_pButton->setUseMenuItemAsCaption(false);
    WriteStream out;
    ASSERT_TRUE(m_pButton->write(out.get()));
    ButtonMenuControl back;
    ReadStream in(out.bytes());
    ASSERT_TRUE(back.read(in.get()));
    EXPECT_FALSE(back.getUseMenuItemAsCaption());
    EXPECT_EQ(back.getMenuItems(), "A,-,B,C");

    // Version 1 (no flag) keeps the default; version 3 is refused.
    ButtonMenuControl probe;
    WriteStream switchOnly;
    // The qualified call writes just the base class part. With the menu's record written
    // separately, the loop can put any version number between the two.
    ASSERT_TRUE(probe.SwitchControl::write(switchOnly.get()));
    const std::string head = switchOnly.bytes();
    WriteStream menuOnly;
    ASSERT_TRUE(probe.m_menu.write(menuOnly.get()));
    for (uint32_t version : {1u, 3u})
    {
        Bytes b;
        b.raw(head).u32(version).raw(menuOnly.bytes());
        ButtonMenuControl old;
        old.setUseMenuItemAsCaption(true);
        ReadStream oldIn(b.str());
        // Version 1 has to read completely, 3 has to fail, and in both cases the flag must stay as
        // set before the read.
        EXPECT_EQ(old.read(oldIn.get()), version == 1) << version;
        EXPECT_TRUE(old.getUseMenuItemAsCaption());
    }
}
