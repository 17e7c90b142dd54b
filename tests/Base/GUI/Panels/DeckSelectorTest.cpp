// A panel's deck selector in a window, clicked as the user clicks it (events through the window's
// dispatch): a "Loop Set" panel pinned to deck B locks deck B's loop while deck A has the focus,
// its deck letter shows B, and back on "Focus" it follows the focus again.
#include "PanelsFixture.h"

#include "Base/GUI/Panels/DetailFormLoopPresets.h"

#include <chrono>
#include <thread>

using namespace panelstest;
using Base::GUI::Panels::DetailFormBase;
using Base::GUI::Panels::DetailFormLoopPresets;

namespace
{

class DeckSelectorTest : public PanelsInWindowTest
{
protected:
    void click(QV::GP::Point at)
    {
        const uint32_t id = nativeId(window);
        pushMotion(id, at);
        pushButton(id, 1, true, 1, at.x, at.y);
        pushButton(id, 1, false, 1, at.x, at.y);
        pump();
    }
    // Lets the frame timer run, so a menu takes a click after the one that opened it.
    void wait()
    {
        for (int i = 0; i < 10; ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            pump();
        }
    }
    int lock(unsigned deck)
    {
        return app.controls.getControlByID(DetailFormLoopPresets::kLoopLock)->getValue(deck);
    }
};

} // namespace

TEST_F(DeckSelectorTest, TheSelectorPinsThePanelToADeckAndBackToTheFocus)
{
    app.controls.createControl(String(L"Loop Lock"), DetailFormLoopPresets::kLoopLock, 4, 1, 0, 1, 0);
    Base::GUI::Panels::DetailsForm& area = makeDetails(1000);
    window.getFormManager()->addForm(&area, true);
    ASSERT_TRUE(window.create());
    pump();
    auto* panel = area.addFormToPage(0, String(L"Loop Set"), nullptr);
    ASSERT_NE(panel, nullptr);
    auto* selector =
        dynamic_cast<QV::KGL::ButtonMenuControl*>(panel->getControl(DetailFormBase::kDeckSelector));
    auto* letter = dynamic_cast<QV::KGL::LabelControl*>(panel->getControl(DetailFormBase::kDeckLabel));
    ASSERT_NE(selector, nullptr) << "form 48 has no deck selector";
    ASSERT_NE(letter, nullptr) << "form 48 has no deck letter";
    ASSERT_EQ(selector->m_menu.getEntryCount(), 5);
    EXPECT_STREQ(selector->getText(), "Focus");
    EXPECT_EQ(panel->getDeck(), 0);

    // The menu opens over the button, in the window's overlay; its third row is "Deck B".
    click(centre(*panel, DetailFormBase::kDeckSelector));
    ASSERT_TRUE(selector->m_menu.isOpen());
    wait();
    const QV::GP::Rect rows = selector->m_menu.getContentRect();
    QV::GP::Point deckB((rows.left() + rows.right()) / 2,
                        rows.top() + 2 * selector->m_menu.getLineHeight() + 4);
    click(deckB);
    EXPECT_FALSE(selector->m_menu.isOpen());
    EXPECT_EQ(panel->getDeckMode(), 2);
    EXPECT_EQ(panel->getDeck(), 1);
    EXPECT_STREQ(selector->getText(), "Deck B");
    EXPECT_EQ(letter->getPictureIndex(), 1u);

    // LOCK acts on deck B, whatever the focus says; the focus moving leaves the panel on B.
    click(centre(*panel, DetailFormLoopPresets::kLock));
    EXPECT_EQ(lock(1), 1);
    EXPECT_EQ(lock(0), 0);
    trigger(DetailFormBase::kDeckFocusSelect, 2);
    EXPECT_EQ(panel->getDeck(), 1);

    // Back on "Focus" the panel follows the focused deck C at once.
    click(centre(*panel, DetailFormBase::kDeckSelector));
    wait();
    QV::GP::Point focus((rows.left() + rows.right()) / 2, rows.top() + 4);
    click(focus);
    EXPECT_EQ(panel->getDeckMode(), 0);
    EXPECT_EQ(panel->getDeck(), 2);
    EXPECT_EQ(letter->getPictureIndex(), 2u);
}
