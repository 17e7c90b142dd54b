// The track editor as the browser shows it in the main window: clicks and keys go through the
// window, the frame ticks between them, as a user meets the fields.
#include "Base/GUI/Browser/BrowserCategory.h"
#include "Base/GUI/Browser/BrowserFormBase.h"
#include "Base/GUI/Browser/BrowserPageList.h"
#include "Base/GUI/Browser/BrowserPageTrackEdit.h"
#include "Base/GUI/Browser/BrowserTrackEdit.h"
#include "collection/ContentEntryTrack.h"
#include "kgl/src/Controls/SelectorControl_KGL.h"
#include "kgl/src/Controls/SwitchControlEx_KGL.h"
#include "tests/Base/GUI/MainWindow/MainWindowFixture.h"
#include "uia/src/WindowEventData.h"

namespace browsereditorfieldstest
{

using Base::GUI::Browser::BrowserTrackEdit;

// The fixture opens the main window, gives its browser a list with one selected track and switches
// it to track edit mode. Clicks and characters are handed to the window's onEvent and not to a
// field, so the window's own routing decides which field receives them. After a mouse event or a
// typed text, tick updates the window and pumps pending events, so the checks see the settled
// state. Edit mode is left and the list released before the base fixture tears the window down.
class BrowserEditorFieldsTest : public mainwindowtest::MainWindowTest
{
protected:
    void SetUp() override
    {
        // The editor's own control classes, beside the main window's.
        QV::KGL::SelectorControl::doRegister();
        // Registered before the base SetUp, so that both classes are known by the time the window
        // and its forms are built.
        QV::KGL::Control::addControlClass(&QV::KGL::SwitchControlEx::getClassID,
                                          &QV::KGL::SwitchControlEx::createControl);
        MainWindowTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so this one must stop
        // by itself before it uses the window.
        if (HasFatalFailure())
            return;
        browser = window->getBrowser();
        ASSERT_NE(browser, nullptr);
        SmartPtr<ContentCollection> none;
        SmartPtr<ContentCollectionManager> manager;
        tracks = ContentList::create(&app, eContentListTypeList, manager, none);
        SmartPtr<ContentEntryTrack> track(new ContentEntryTrack(&app));
        track->setTitle(String("Walk"));
        track->setArtist(String("Nova"));
        tracks->add(SmartPtr<ContentEntry>(track.get()), -1, false, false, false);
        tracks->setSelection(0, true);
        browser->onTreeSelect(String(Base::GUI::Browser::categoryPrefix(eBrowserCategoryCollection)),
                              eBrowserCategoryCollection);
        // Set after the tree selection, so that the test's own list is the current one when edit
        // mode is entered.
        browser->getPageList()->setCurrContentList(tracks, 0);
        browser->enterTrackEditMode(true, true);
        ASSERT_TRUE(browser->isTrackEditMode());
        editor = browser->getPageTrackEdit()->getTrackEdit();
        // Checks that the control exists and has the right type before the test relies on field(),
        // whose reference cast throws on another type.
        ASSERT_NE(dynamic_cast<QV::KGL::TextEditControl*>(editor->getControl(20)), nullptr);
        tick();
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that stopped early, when browser may still be null.
        if (browser != nullptr)
            browser->leaveTrackEditMode();
        tracks.reset();
        MainWindowTest::TearDown();
    }
    void tick()
    {
        window->update(false);
        pump();
    }
    QV::KGL::TextEditControl& field(uint32_t id)
    {
        // The id must belong to a control of the editor, as the pointer is dereferenced unchecked.
        return dynamic_cast<QV::KGL::TextEditControl&>(*editor->getControl(id));
    }
    // A left click in the middle of the field, at window coordinates.
    void click(uint32_t id)
    {
        const QV::GP::Rect r = field(id).getRect();
        // The rectangle is in the editor's coordinates: left 100 and width 60 give x = 130, which
        // the next call moves to window coordinates in place.
        QV::GP::Point middle(r.left() + r.width() / 2, r.top() + r.height() / 2);
        editor->translatePointToWindow(middle);
        // A frame passes after the press and another after the release, as with a real click.
        for (uint32_t action : {QV::UIA::kMousePress, QV::UIA::kMouseRelease})
        {
            QV::UIA::MouseButtonEventData button;
            button.m_iX = middle.x;
            button.m_iY = middle.y;
            button.m_uButton = QV::UIA::kMouseLeft;
            button.m_uAction = action;
            window->onEvent(QV::UIA::kEventMouseButton, &button);
            tick();
        }
    }
    void type(const std::string& text)
    {
        for (char c : text)
        {
            QV::UIA::CharEventData typed;
            // The cast keeps a byte above 127 from turning negative. Each byte becomes one event,
            // so the text should be plain ASCII.
            typed.m_cChar = static_cast<unsigned char>(c);
            typed.m_uChar = static_cast<unsigned char>(c);
            window->onEvent(QV::UIA::kEventChar, &typed);
        }
        tick();
    }

    Base::GUI::Browser::BrowserFormBase* browser = nullptr;
    SmartPtr<ContentList> tracks;
    // Borrowed from the browser's edit page and set at the end of SetUp; the fixture does not
    // delete it.
    BrowserTrackEdit* editor = nullptr;
};

// A click on another field ends the edit of the one being typed into: the keys that follow go to
// the field clicked, whichever field was edited before.
TEST_F(BrowserEditorFieldsTest, AClickOnAnotherFieldTakesTheKeysFromTheOneBeingEdited)
{
    constexpr uint32_t kTitle = 3;
    constexpr uint32_t kArtist = 4;
    constexpr uint32_t kComment = 20;
    for (uint32_t first : {kComment, kTitle})
    {
        SCOPED_TRACE(first);
        click(first);
        ASSERT_TRUE(field(first).isEditing());
        type("typed");
        const std::string before = field(first).getText();
        EXPECT_NE(before.find("typed"), std::string::npos);

        click(kArtist);
        EXPECT_FALSE(field(first).isEditing());
        EXPECT_TRUE(field(kArtist).isEditing());
        type("Hand");
        EXPECT_EQ(field(first).getText(), before);
        EXPECT_NE(field(kArtist).getText().find("Hand"), std::string::npos);

        QV::UIA::KeyDownEventData enter;
        enter.m_uKey = 13;
        window->onEvent(QV::UIA::kEventKeyDown, &enter);
        tick();
    }
}

} // namespace browsereditorfieldstest
