// The main window headless: the rows each layout shows, the paths that choose a layout, the
// layout text in the settings, the size and view rules, the quit check, the window's controls
// and the mouse on the deck forms.
#include "MainWindowFixture.h"

#include "Base/GUI/Browser/BrowserFormBase.h"
#include "Base/GUI/Browser/BrowserPageList.h"
#include "Base/GUI/Browser/DisqoraListControl.h"
#include "Base/GUI/Browser/DisqoraDragDropFormat.h"
#include "Base/GUI/Deck/DisplayPhaseTempoBarForm.h"
#include "Base/GUI/Panels/TooltipControl.h"
#include "Base/GUI/MainWindow/ScreenSetText.h"
#include "collection/ContentEntryTrack.h"
#include "controls/Settings.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/Controls/SubFormControl_KGL.h"
#include "kgl/src/Forms/AboutDialog2_KGL.h"
#include "Base/GUI/MainWindow/Splash.h"
#include "uia/src/Application.h"
#include "uia/src/WindowEventData.h"

#include <functional>

using namespace mainwindowtest;
using Base::GUI::MainWindow::eDeckStyleBig;
using Base::GUI::MainWindow::eDeckStyleSmall;
using Base::GUI::MainWindow::ScreenSet;
using QV::GP::Point;

namespace
{

std::vector<uint32_t> rowResources(Base::GUI::MainWindow::PanelFormManager& manager, unsigned row)
{
    std::vector<uint32_t> ids;
    for (unsigned slot = 0; slot < manager.getRowFormCount(row); ++slot)
        ids.push_back(manager.getRowForm(row, slot)->getID());
    return ids;
}

std::string labelText(QV::KGL::Form& form, uint32_t id)
{
    auto* label = dynamic_cast<QV::KGL::LabelControl*>(form.getControl(id));
    return label != nullptr ? label->getText() : std::string("<none>");
}

// The header's layout-name field.
std::string layoutName(QV::KGL::Form& header)
{
    auto* field = dynamic_cast<QV::KGL::TextEditControl*>(header.getControl(4));
    return field != nullptr ? field->getText() : std::string("<none>");
}

} // namespace

TEST_F(MainWindowTest, TheFirstLayoutShowsEveryRowOfThePlan)
{
    EXPECT_EQ(shownRows(), "0 1 2 4 9 10 12");
    EXPECT_EQ(app.activeDecks, 2u);
    // Decks with their pitch faders, then each deck's effect, EQ and channel forms around the mixer.
    const std::vector<uint32_t> big = {7, 34, 94, 42, 27, 42, 26, 42, 28, 42, 29, 42, 28, 42, 26, 42, 27, 42, 34, 94, 8};
    const std::vector<uint32_t> small = {35, 32, 95, 89, 85, 89, 81, 89, 84, 89, 86, 89, 84, 89, 81, 89, 85, 89, 32, 95, 36};
    EXPECT_EQ(rowResources(rows(), 4), big);
    EXPECT_EQ(rowResources(rows(), 7), big);
    EXPECT_EQ(rowResources(rows(), 5), small);
    EXPECT_EQ(rowResources(rows(), 8), small);
    EXPECT_EQ(rows().getRowForm(7, 1), window->getDeckForm(0, 2));
    EXPECT_EQ(rows().getRowForm(8, 18), window->getDeckForm(1, 3));
    // Each deck form shows its own deck's letter in its style.
    auto letter = [](QV::KGL::Form* form)
    { return dynamic_cast<QV::KGL::SwitchControl*>(form->getControl(40))->getPictureID(); };
    EXPECT_EQ(letter(window->getDeckForm(0, 0)), 122u);
    EXPECT_EQ(letter(window->getDeckForm(1, 3)), 130u);

    // Row 4 runs edge to edge without gaps; the rows stack to the window's height exactly.
    int x = 0;
    for (unsigned slot = 0; slot < rows().getRowFormCount(4); ++slot)
    {
        const QV::GP::Rect r = rectOf(rows().getRowForm(4, slot));
        EXPECT_EQ(r.left(), x) << slot;
        x = r.right();
    }
    EXPECT_EQ(x, 1280);
    EXPECT_EQ(rectOf(&window->getHeaderForm()).top(), 0);
    EXPECT_EQ(rectOf(&window->getFooterForm()).bottom(), 778);
    EXPECT_EQ(rectOf(window->getBrowserPanel()).bottom(), rectOf(&window->getFooterForm()).top());
    EXPECT_EQ(window->getHeaderForm().getBackgroundColor(), 0xFF303131u);
    EXPECT_EQ(layoutName(window->getHeaderForm()), "Layout #1");
}

TEST_F(MainWindowTest, EveryPathChoosesALayoutAndItsRowsShow)
{
    // Layout 2 shows decks C and D (small style by default): rows 6 and 8 join.
    window->handleScreenSetMenu(13102);
    window->handleScreenSetPanelMenu(13205);
    EXPECT_EQ(shownRows(), "0 1 2 4 6 8 9 10 12");
    EXPECT_EQ(app.activeDecks, 4u);

    window->handleScreenSetMenu(13101);
    EXPECT_EQ(shownRows(), "0 1 2 4 9 10 12");
    writeAsMapping(4188, 1); // "Window Layout #2"
    EXPECT_EQ(window->getCurrentScreenSet(), 1);
    EXPECT_EQ(shownRows(), "0 1 2 4 6 8 9 10 12");
    EXPECT_EQ(control(4188).getValue(0), 0);
    EXPECT_EQ(control(4186).getValue(0), 1);
    writeAsMapping(4206, 1); // "Window Layout Toggle": back to the layout before
    EXPECT_EQ(window->getCurrentScreenSet(), 0);
    EXPECT_EQ(shownRows(), "0 1 2 4 9 10 12");
    EXPECT_EQ(control(4206).getValue(0), 0);
    writeAsMapping(4206, 1);
    EXPECT_EQ(window->getCurrentScreenSet(), 1);
    writeAsMapping(4186, 0); // "Window Layout Select"
    EXPECT_EQ(window->getCurrentScreenSet(), 0);
    EXPECT_EQ(shownRows(), "0 1 2 4 9 10 12");

    // The header's layout menu: its marks follow the selection, its entries choose.
    QV::KGL::PopupMenu& menu = window->getLayoutMenu();
    window->onControlEvent(44, 100001, nullptr);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(menu.getState(i), i == 0 ? 1 : 2) << i;
    QV::KGL::PopupMenuEventData chosen(1000, nullptr, 1, &menu);
    window->onControlEvent(6666, 100001, &chosen);
    menu.close(true);
    EXPECT_EQ(window->getCurrentScreenSet(), 1);
    EXPECT_EQ(shownRows(), "0 1 2 4 6 8 9 10 12");
    window->showScreenSetMenu();
    EXPECT_EQ(menu.getState(0), 2);
    EXPECT_EQ(menu.getState(1), 1);
    menu.close(true);

    for (int i = 0; i < 10; ++i)
    {
        writeAsMapping(4187 + unsigned(i), 1);
        EXPECT_EQ(window->getCurrentScreenSet(), i);
        EXPECT_EQ(layoutName(window->getHeaderForm()), "Layout #" + std::to_string(i + 1));
    }
}

TEST_F(MainWindowTest, ALockedLayoutForgetsChangesUntilItIsUnlocked)
{
    window->handleScreenSetMenu(13102);
    window->handleScreenSetPanelMenu(13215); // lock
    window->handleScreenSetPanelMenu(13211); // hide the browser
    EXPECT_FALSE(rows().isRowVisible(10));
    window->handleScreenSetMenu(13103);
    window->handleScreenSetMenu(13102);
    EXPECT_TRUE(rows().isRowVisible(10));

    window->handleScreenSetPanelMenu(13211);
    window->handleScreenSetPanelMenu(13215); // unlock: what shows becomes the layout
    window->handleScreenSetMenu(13103);
    window->handleScreenSetMenu(13102);
    EXPECT_FALSE(rows().isRowVisible(10));
    EXPECT_FALSE(window->getScreenSet(1).showBrowser);
}

TEST_F(MainWindowTest, ThePanelsMenuShowsTheCurrentLayout)
{
    QV::KGL::PopupMenu& menu = window->getPanelsMenu();
    window->handleScreenSetPanelMenu(13201); // details off
    window->showPanelsMenu(Point(10, 10));
    const QV::KGL::PopupMenu::Entry* messages = menu.getEntry(menu.findIdxFromUserData(13202));
    EXPECT_TRUE(messages->disabled);
    EXPECT_EQ(menu.getState(menu.findIdxFromUserData(13205)), 1); // decks C and D hidden: checked
    EXPECT_EQ(menu.getState(menu.findIdxFromUserData(13201)), 2);
    EXPECT_EQ(menu.getEntry(menu.findIdxFromUserData(13203))->text, "Minimize Deck A and B");
    menu.close(true);
    EXPECT_EQ(shownRows(), "0 2 4 9 10 12");
}

TEST_F(MainWindowTest, LayoutsGoToTheSettingsAndComeBack)
{
    Settings::initSettings();
    Settings stored;
    window->onSettingsRetrieve(&app, stored);
    Value value;
    ASSERT_TRUE(stored.getModifiedEntry(String(L"View.ScreenSet.0"), value));
    EXPECT_EQ(std::string(static_cast<const char*>(value.getString())).rfind(
                  "Layout #1;0;1;1;1;1;1;1;1;big;small;0;0;0;1;0;1;1", 0),
              0u);

    ScreenSet club = ScreenSet::storedDefault(3);
    club.name = String(L"Club;night");
    club.showDecksCD = true;
    club.deckStyleCD = eDeckStyleBig;
    Settings changed;
    changed.setEntry(String(L"View.ScreenSet.3"), Value(Base::GUI::MainWindow::screenSetToList(club)), true);
    changed.setEntry(String(L"View.ScreenSet.Selected"), Value(3), true);
    window->onSettingsChanged(&app, stored, changed);
    EXPECT_EQ(window->getCurrentScreenSet(), 3);
    EXPECT_EQ(std::string(static_cast<const char*>(window->getCurrentSet().name)), "Club;night");
    EXPECT_EQ(shownRows(), "0 1 2 4 6 7 9 10 12");

    Settings damaged;
    damaged.setEntry(String(L"View.ScreenSet.Selected"), Value(12), true);
    damaged.setEntry(String(L"View.ScreenSet.5"), Value(std::vector<String>{String(L"Broken"), String(L"1")}), true);
    window->onSettingsChanged(&app, changed, damaged);
    EXPECT_EQ(window->getCurrentScreenSet(), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(window->getScreenSet(5).name)), "Layout #6");
}

TEST_F(MainWindowTest, SizesAndViewsKeepToTheirMinimumAndComeBack)
{
    window->setWindowSize(900, 600, true);
    EXPECT_EQ(window->getStoredSize(), Point(1024, 685));
    int w = 800, h = 700;
    EXPECT_FALSE(window->isWindowSizeAcceptable(w, h));
    EXPECT_EQ(Point(w, h), Point(1024, 700));

    // The player view: no decks, no panels (its own row 3 is still empty), a smaller minimum.
    window->setPlayerView(true);
    EXPECT_EQ(shownRows(), "0 2 9 10 12");
    window->setWindowSize(900, 600, true);
    EXPECT_EQ(window->getStoredSize(), Point(900, 600));
    window->setPlayerView(false);
    pump(); // the platform window's resize comes back as the size to keep
    EXPECT_EQ(window->getStoredSize(), Point(1024, 685));
    EXPECT_EQ(shownRows(), "0 1 2 4 9 10 12");

    window->setWindowSize(1200, 750, true);
    window->setWindowPos(40, 60, true);
    window->setMiniView(true, true);
    // Only the plain background face stands for the empty mini row.
    EXPECT_EQ(shownRows(), "11");
    // The rows are laid out at the mini size: the window shrinks to the empty mini row.
    EXPECT_EQ(Point(rows().m_iWindowWidth, rows().m_iWindowHeight), Base::GUI::MainWindow::FrameWindowBase::kMiniSize);
    window->setMiniView(false, true);
    EXPECT_EQ(shownRows(), "0 1 2 4 9 10 12");
    EXPECT_EQ(window->getStoredSize(), Point(1200, 750));
    EXPECT_EQ(window->getStoredPosition(), window->getPosition(true));

    // Full screen without the browser: the background form takes the spare height.
    window->setFullScreenMode(true, 1920, 1080);
    window->handleScreenSetPanelMenu(13211);
    EXPECT_EQ(rows().getFillRow(), 11);
    EXPECT_TRUE(rows().isRowVisible(11));
    window->setFullScreenMode(false, 0, 0);
    // In a window too: the window keeps its size and the background fills it.
    EXPECT_EQ(rows().getFillRow(), 11);
    EXPECT_TRUE(rows().isRowVisible(11));
    EXPECT_EQ(rectOf(window->getBackgroundForm()).bottom(), window->getStoredSize().y);
    window->handleScreenSetPanelMenu(13211);
    EXPECT_EQ(rows().getFillRow(), 10);
    EXPECT_FALSE(rows().isRowVisible(11));
}

TEST_F(MainWindowTest, QuittingAsksAndRefusesWhereThePartSays)
{
    struct Case
    {
        const char* what;
        bool terminal, allowQuit, live;
        int answer;
        bool closes;
        const char* message;
    } cases[] = {
        {"yes", false, false, false, QV::GP::Message::eBtnYes, true, "IDS_MSG_REALLY_QUIT"},
        {"no", false, false, false, QV::GP::Message::eBtnNo, false, "IDS_MSG_REALLY_QUIT"},
        {"terminal mode", true, false, false, QV::GP::Message::eBtnYes, false,
         "Deactivate \"Terminal Mode\" to quit Disqora."},
        {"terminal mode that allows quitting", true, true, false, QV::GP::Message::eBtnYes, true,
         "IDS_MSG_REALLY_QUIT"},
        {"live", false, false, true, QV::GP::Message::eBtnYes, false, "Disable \"LIVE\" mode to quit Disqora."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        app.terminalMode = c.terminal;
        host.allowQuit = c.allowQuit;
        host.live = c.live;
        host.answer = c.answer;
        host.messages.clear();
        EXPECT_EQ(window->onClose(), c.closes);
        ASSERT_EQ(host.messages.size(), 1u);
        EXPECT_EQ(host.messages[0], c.message);
    }
    // In full screen a quit leaves full screen first.
    app.terminalMode = host.live = false;
    host.answer = QV::GP::Message::eBtnYes;
    host.fullScreen = true;
    EXPECT_TRUE(window->onClose());
    EXPECT_FALSE(host.fullScreen);

    // The window's close box never closes it: it asks the application to quit.
    bool allow = true;
    EXPECT_TRUE(window->onEvent(QV::UIA::kEventWindowCloseRequest, reinterpret_cast<QV::UIA::EventData*>(&allow)));
    EXPECT_FALSE(allow);
    EXPECT_EQ(app.commands, std::vector<int>{int(QV::UIA::kCommandQuit)});
}

TEST_F(MainWindowTest, DeckModeButtonsSetTheModeAndCueSnap)
{
    writeAsMapping(2582, 1); // vinyl
    EXPECT_EQ(control(2582).getValue(0), 0);
    EXPECT_EQ(control(2580).getValue(0), 2);
    window->update(false);
    for (unsigned deck = 0; deck < 4; ++deck)
        EXPECT_EQ(control(2311).getValue(deck), 0) << deck;
    writeAsMapping(2581, 1); // snap
    window->update(false);
    EXPECT_EQ(control(2580).getValue(0), 0);
    for (unsigned deck = 0; deck < 4; ++deck)
        EXPECT_EQ(control(2311).getValue(deck), 1) << deck;
    writeAsMapping(2583, 1); // CD
    EXPECT_EQ(control(2580).getValue(0), 1);
}

// The knobs and faders of the mixer's forms below a form, sub-forms included.
static void slidersOf(const QV::KGL::Form& form, std::vector<QV::KGL::SliderControl*>& out)
{
    for (QV::KGL::Control* control : form.getControls())
    {
        if (auto* slider = dynamic_cast<QV::KGL::SliderControl*>(control))
            out.push_back(slider);
        else if (auto* host = dynamic_cast<QV::KGL::SubFormControl*>(control); host && host->getEmbeddedForm())
            slidersOf(*host->getEmbeddedForm(), out);
    }
}

// The values the forms start with are no change to show: after the first update no knob shows its
// value text in place of its caption; a change after that does.
TEST_F(MainWindowTest, KnobsShowNoValueTextForTheirStartingValues)
{
    window->update(false);
    std::vector<QV::KGL::SliderControl*> knobs;
    for (int deck = 0; deck < 2; ++deck)
        if (QV::KGL::Form* eq = window->getEQForm(0, deck))
            slidersOf(*eq, knobs);
    ASSERT_FALSE(knobs.empty());
    for (QV::KGL::SliderControl* knob : knobs)
        EXPECT_FALSE(knob->isValueDisplayed()) << "knob " << knob->getID() << " shows its starting value";

    Control& low = control(engine::EQLow);
    low.setValue(0, low.getValue(0) == low.getMaximum() ? low.getMinimum() : low.getMaximum());
    window->update(false);
    size_t shown = 0;
    for (QV::KGL::SliderControl* knob : knobs)
        shown += knob->isValueDisplayed() ? 1 : 0;
    EXPECT_GT(shown, 0u) << "deck A's low knobs show their new value";
    EXPECT_LT(shown, knobs.size()) << "only the changed knobs show their value";
}

TEST_F(MainWindowTest, TheMouseOnADeckFocusesItAndItsHandleSwitchesThePairsStyle)
{
    window->handleScreenSetPanelMenu(13205); // decks C and D
    auto click = [this](QV::KGL::Form* form, Point inForm, uint32_t button, uint32_t action)
    {
        QV::UIA::MouseButtonEventData data;
        const QV::GP::Rect r = rectOf(form);
        data.m_iX = r.left() + inForm.x;
        data.m_iY = r.top() + inForm.y;
        data.m_uButton = button;
        data.m_uAction = action;
        window->onEvent(QV::UIA::kEventMouseButton, &data);
    };
    // (200, 100) lies on the waveform, which holds the mouse until the button is released.
    click(window->getDeckForm(0, 1), Point(200, 100), QV::UIA::kMouseLeft, QV::UIA::kMousePress);
    click(window->getDeckForm(0, 1), Point(200, 100), QV::UIA::kMouseLeft, QV::UIA::kMouseRelease);
    EXPECT_EQ(control(9).getValue(0), 1);
    EXPECT_TRUE(rows().isRowVisible(8));
    click(window->getDeckForm(1, 2), Point(200, 100), QV::UIA::kMouseLeft, QV::UIA::kMouseDoublePress);
    click(window->getDeckForm(1, 2), Point(200, 100), QV::UIA::kMouseLeft, QV::UIA::kMouseRelease);
    EXPECT_TRUE(rows().isRowVisible(8)); // not on the handle
    EXPECT_EQ(control(9).getValue(0), 2);
    click(window->getDeckForm(1, 2), Point(20, 12), QV::UIA::kMouseLeft, QV::UIA::kMouseDoublePress);
    EXPECT_TRUE(rows().isRowVisible(7));
    EXPECT_FALSE(rows().isRowVisible(8));
    EXPECT_EQ(window->getCurrentSet().deckStyleCD, eDeckStyleBig);
    EXPECT_EQ(window->getCurrentSet().deckStyleAB, eDeckStyleBig);
}

// A DJ clicks deck B and at once double-clicks a row of the track list: the track goes to deck B,
// with no frame of the window between the click and the double click, and no engine that has taken
// the new focus yet. A click back on deck A sends the next one there.
TEST_F(MainWindowTest, ADoubleClickRightAfterAClickOnADeckLoadsThatDeck)
{
    window->update(false);
    Base::GUI::Browser::BrowserPageList* page = window->getBrowser()->getPageList();
    ASSERT_NE(page, nullptr);
    Base::GUI::Browser::DisqoraListControl* list = page->getListControl();
    ASSERT_NE(list, nullptr);
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentCollectionManager> manager;
    app.collection = ContentList::create(&app, eContentListTypeSet, manager, none);
    for (int i = 0; i < 4; ++i)
        app.collection->add(SmartPtr<ContentEntry>(new ContentEntryTrack(&app)), -1, false, false, true);
    window->getBrowser()->onCollectionLoaded(&app);
    window->getBrowser()->onTreeSelect(String(L"$COLLECTION"), eBrowserCategoryCollection);
    window->update(false);
    const SmartPtr<ContentList> tracks = window->getBrowser()->getCurrContentList();
    ASSERT_TRUE(tracks);
    ASSERT_EQ(Control::s_iFocusedDeck.load(), 0);

    const uint32_t id = nativeId(*window);
    auto inWindow = [](QV::KGL::Form* form, Point at)
    {
        form->translatePointToWindow(at);
        return at;
    };
    auto rowAt = [&](int row)
    {
        const QV::GP::Rect cell = list->getCellPos(row, list->getViewColumn(eContentListColumnTitle));
        Point at(list->getRect().left() + list->getOrigin().x + cell.left() + cell.width() / 2,
                 list->getRect().top() + list->getOrigin().y + cell.top() + cell.height() / 2);
        return inWindow(list->getForm(), at);
    };
    // A click on the deck's form, then a double click on the row, as the X server sends them.
    auto clickDeckThenDoubleClickRow = [&](int deck, int row)
    {
        QV::KGL::Form* form = window->getDeckForm(0, deck);
        const Point onDeck = inWindow(form, Point(rectOf(form).width() / 2, 14));
        const Point onRow = rowAt(row);
        pushMotion(id, onDeck);
        pushButton(id, plat::eButtonLeft, true, 1, onDeck.x, onDeck.y);
        pushButton(id, plat::eButtonLeft, false, 1, onDeck.x, onDeck.y);
        pushMotion(id, onRow);
        pushButton(id, plat::eButtonLeft, true, 1, onRow.x, onRow.y);
        pushButton(id, plat::eButtonLeft, false, 1, onRow.x, onRow.y);
        pushButton(id, plat::eButtonLeft, true, 2, onRow.x, onRow.y);
        pushButton(id, plat::eButtonLeft, false, 2, onRow.x, onRow.y);
        pump();
    };
    clickDeckThenDoubleClickRow(1, 2);
    ASSERT_EQ(app.loads.size(), 1u);
    EXPECT_EQ(app.loads[0].first, 1u) << "the track went to another deck than the one clicked";
    EXPECT_EQ(app.loads[0].second.get(), tracks->getEntry(2).get());
    clickDeckThenDoubleClickRow(0, 3);
    ASSERT_EQ(app.loads.size(), 2u);
    EXPECT_EQ(app.loads[1].first, 0u);
    EXPECT_EQ(app.loads[1].second.get(), tracks->getEntry(3).get());
}

TEST_F(MainWindowTest, TracksDroppedOnADeckLoadThereAndADeckDroppedOnAnotherDuplicates)
{
    using Base::GUI::Browser::DisqoraDragDropFormat;
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentCollectionManager> manager;
    SmartPtr<ContentList> tracks = ContentList::create(&app, eContentListTypeList, manager, none);
    for (int i = 0; i < 4; ++i)
        tracks->add(SmartPtr<ContentEntry>(new ContentEntryTrack(&app)), -1, false, false, false);
    SmartPtr<ContentList> empty = ContentList::create(&app, eContentListTypeList, manager, none);
    auto at = [&](QV::KGL::Form* form)
    {
        QV::UIA::DragDropRequestEventData request;
        const QV::GP::Rect r = rectOf(form);
        request.m_iX = r.left() + 200;
        request.m_iY = r.top() + 100;
        return request;
    };
    auto drop = [&](QV::KGL::Form* form, QV::UIA::DragDropFormat format, QV::UIA::DragDropData* data)
    {
        QV::UIA::DragDropRequestEventData request = at(form);
        request.m_uFormat = format;
        request.m_pData = data;
        window->onEvent(QV::UIA::kEventDragRequest, &request);
        if (request.m_pTarget != window.get())
            return false;
        QV::UIA::DragDropReceiveEventData receive(request);
        window->onEvent(QV::UIA::kEventDragReceive, &receive);
        return true;
    };
    // The list's last selected entry, or its first without a selection; deck B takes the focus.
    tracks->setSelection(3, true);
    DisqoraDragDropFormat selected(tracks, false, false, String(L"$COLLECTION"));
    EXPECT_TRUE(drop(window->getDeckForm(0, 1), DisqoraDragDropFormat::s_hDragDropFormat, &selected));
    tracks->clearSelection();
    EXPECT_TRUE(drop(window->getDeckForm(0, 0), DisqoraDragDropFormat::s_hDragDropFormat, &selected));
    DisqoraDragDropFormat nothing(empty, false, false, String());
    EXPECT_TRUE(drop(window->getDeckForm(0, 0), DisqoraDragDropFormat::s_hDragDropFormat, &nothing));
    ASSERT_EQ(app.loads.size(), 2u);
    EXPECT_EQ(app.loads[0].first, 1u);
    EXPECT_EQ(app.loads[0].second.get(), tracks->getEntry(3).get());
    EXPECT_EQ(app.loads[1].first, 0u);
    EXPECT_EQ(app.loads[1].second.get(), tracks->getEntry(0).get());
    EXPECT_EQ(control(9).getValue(0), 0);
    // Off the decks the window takes nothing; the mixer is no deck.
    EXPECT_FALSE(drop(window->getMixerForm(0, 0), DisqoraDragDropFormat::s_hDragDropFormat, &selected));

    // Deck B onto itself is refused; onto deck A it duplicates B there.
    Base::GUI::Browser::DisqoraDuplicateDeckDragDropData deckB;
    deckB.m_nDeck = 1;
    EXPECT_FALSE(drop(window->getDeckForm(0, 1), DisqoraDragDropFormat::s_hDragDuplicateDeck, &deckB));
    EXPECT_TRUE(drop(window->getDeckForm(0, 0), DisqoraDragDropFormat::s_hDragDuplicateDeck, &deckB));
    EXPECT_EQ(control(2400).getValue(0), 1);
    EXPECT_EQ(app.loads.size(), 2u);
}

// A deck dragged by its handle as the window's mouse events bring it: a press on deck B's handle
// that does not move is a click and drags nothing; one that moves drags the deck, and its release
// over deck D duplicates B there.
TEST_F(MainWindowTest, DraggingADecksHandleOntoAnotherDeckDuplicatesIt)
{
    window->handleScreenSetPanelMenu(13205); // decks C and D
    window->update(false);
    app.mainWindow = window.get();
    const uint32_t id = nativeId(*window);
    auto inWindow = [](QV::KGL::Form* form, Point at)
    {
        form->translatePointToWindow(at);
        return at;
    };
    const Point handle = inWindow(window->getDeckForm(0, 1), Point(20, 12));
    const Point deckD = inWindow(window->getDeckForm(1, 3), Point(200, 20));
    pushMotion(id, handle);
    pushButton(id, plat::eButtonLeft, true, 1, handle.x, handle.y);
    pushMotion(id, handle.x + 1, handle.y);
    pushButton(id, plat::eButtonLeft, false, 1, handle.x + 1, handle.y);
    pump();
    EXPECT_EQ(control(2400).getValue(3), -1) << "a click on the handle dragged the deck";

    pushButton(id, plat::eButtonLeft, true, 1, handle.x, handle.y);
    pushMotion(id, handle.x + 12, handle.y + 12);
    pushMotion(id, deckD);
    pushButton(id, plat::eButtonLeft, false, 1, deckD.x, deckD.y);
    pump();
    pump();
    EXPECT_EQ(control(2400).getValue(3), 1) << "deck B dropped on deck D was not duplicated there";
    app.mainWindow = nullptr;
}

TEST_F(MainWindowTest, TheApplicationReachesTheBrowserPanelForItsCommands)
{
    ::BrowserFormBase* browser = window->getBrowserForm();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(dynamic_cast<Base::GUI::Browser::BrowserFormBase*>(browser), window->getBrowser());
}

TEST_F(MainWindowTest, TheHeaderButtonsReachTheApplication)
{
    Base::GUI::MainWindow::HeaderForm& header = window->getHeaderForm();
    header.onControlEvent(5, 100001, nullptr);
    header.onControlEvent(14, 100001, nullptr);
    header.onControlEvent(10, 100001, nullptr);
    EXPECT_EQ(app.aboutBoxes, 1);
    EXPECT_EQ(host.setups, 1);
    EXPECT_EQ(host.fullScreenSwitches, 1);
    app.terminalMode = true;
    header.onControlEvent(10, 100001, nullptr);
    header.onControlEvent(6, 100001, nullptr);
    EXPECT_EQ(host.fullScreenSwitches, 1);
    EXPECT_EQ(app.aboutBoxes, 2);
    window->getFooterForm().onControlEvent(6, 100001, nullptr);
    EXPECT_EQ(app.aboutBoxes, 3);
}

TEST_F(MainWindowTest, TheAboutBoxAndTheSplashShowFromTheSkin)
{
    QV::KGL::ResourceManager resources;
    ASSERT_TRUE(resources.init(8000, 8000));
    {
        QV::KGL::StandardAboutDialog2 about;
        about.init(&resources);
        QV::KGL::Form& form = about.getForm();
        EXPECT_EQ(form.getSize(), Point(400, 232));
        EXPECT_EQ(labelText(form, 2), "1.2.3"); // the version the module gives
        EXPECT_NE(labelText(form, 9), "");      // the processor's extensions
        QV::KGL::ControlEventData data;
        EXPECT_TRUE(about.onControlEvent(3, 100001, &data)); // the close switch
    }
    resources.deInit();

    Base::GUI::MainWindow::Splash splash;
    splash.show(nullptr);
    ASSERT_NE(splash.getForm(), nullptr);
    EXPECT_EQ(splash.getForm()->getSize(), Point(400, 200));
    EXPECT_EQ(labelText(*splash.getForm(), 2), "1.2.3");
    splash.hide();
    pump();
}

namespace
{

using Panel = Base::GUI::Browser::BrowserFormBase;

class LayoutSwitchTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        if (HasFatalFailure())
            return;
        browser = window->getBrowser();
        ASSERT_NE(browser, nullptr);
        // As the application's settings load reaches the panel; then the layout is applied again.
        Settings::initSettings();
        Settings settings;
        browser->readSettings(settings);
        window->setWindowSize(1280, 778, true);
    }
    // The panels menu opened by a right click on the header, and one of its entries chosen.
    void choose(int command)
    {
        QV::UIA::MouseButtonEventData press;
        press.m_iX = 40;
        press.m_iY = 30;
        press.m_uButton = QV::UIA::kMouseRight;
        press.m_uAction = QV::UIA::kMousePress;
        window->onEvent(QV::UIA::kEventMouseButton, &press);
        QV::KGL::PopupMenu& menu = window->getPanelsMenu();
        QV::KGL::PopupMenuEventData chosen(1000, nullptr, menu.findIdxFromUserData(command), &menu);
        window->onControlEvent(6667, 100001, &chosen);
        menu.close(true);
    }
    bool checked(int command)
    {
        window->showPanelsMenu(Point(10, 10));
        QV::KGL::PopupMenu& menu = window->getPanelsMenu();
        const bool on = menu.getState(menu.findIdxFromUserData(command)) == 1;
        menu.close(true);
        return on;
    }
    QV::KGL::Control& part(uint32_t id) { return *browser->getControl(id); }
    QV::KGL::Control& treePart(uint32_t id) { return *browser->getTree()->getControl(id); }

    Panel* browser = nullptr;
};

} // namespace

// Each browser switch of the layout shows or hides its part, which takes or gives back its room,
// and the menu's check mark tells what shows.
TEST_F(LayoutSwitchTest, EachBrowserSwitchShowsAndHidesItsPart)
{
    const int bottom = browser->getSize().y - 4;
    struct Case
    {
        int command;
        const char* what;
        bool first;
        std::function<bool()> shown;
        std::function<bool()> placed;
    };
    const Case cases[] = {
        {13212, "progress strip", true, [&] { return browser->isProgressBarShown() && part(6).isVisible(); },
         [&]
         {
             return part(6).isVisible() ? part(4).getRect().bottom() + 4 == part(6).getRect().top() &&
                                              part(6).getRect().bottom() == bottom
                                        : part(4).getRect().bottom() == bottom;
         }},
        {13213, "favorites bar", false, [&] { return browser->isShortcutBarShown() && part(5).isVisible(); },
         [&]
         {
             return part(5).isVisible() ? part(2).getRect().bottom() + 4 == part(5).getRect().top()
                                        : part(2).getRect().bottom() == bottom;
         }},
        {13214, "button bars", true,
         [&] { return browser->areControlsShown() && treePart(Panel::kControlsHost).isVisible(); },
         [&]
         {
             const int right = treePart(2).getRect().right();
             return treePart(Panel::kControlsHost).isVisible()
                        ? right == treePart(Panel::kControlsHost).getRect().left()
                        : right == browser->getTree()->getSize().x;
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (bool expected : {c.first, !c.first, c.first})
        {
            EXPECT_EQ(c.shown(), expected);
            EXPECT_EQ(checked(c.command), expected);
            EXPECT_TRUE(c.placed());
            choose(c.command);
        }
        choose(c.command);
    }
    // The pre-listen player stands over the strip, never under it.
    EXPECT_LE(browser->getTree()->getControl(Panel::kComponentA)->getRect().bottom() + part(4).getRect().top(),
              part(6).getRect().top());
}

// Without its pitch fader a deck keeps its tempo control: the knob of its tempo bar.
TEST_F(LayoutSwitchTest, APitchFaderHiddenGivesTheDeckItsTempoKnob)
{
    auto knob = [&](int deck)
    {
        return window->getDeckForm(0, deck)->getPhaseTempoBar()->getControl(
            Base::GUI::Deck::DisplayPhaseTempoBarForm::kTempoSlider);
    };
    ASSERT_NE(knob(0), nullptr);
    for (bool pitch : {true, false, true})
    {
        SCOPED_TRACE(pitch);
        EXPECT_EQ(window->getCurrentSet().showPitchFader, pitch);
        for (int deck : {0, 1})
        {
            EXPECT_EQ(window->getPitchForm(0, deck)->isVisible(), pitch);
            EXPECT_EQ(knob(deck)->isVisible(), !pitch);
        }
        choose(13206);
    }
}

// A layout that needs more height than the window has keeps the footer at the window's bottom
// edge and leaves the browser its list alone; with room again the browser's parts come back.
TEST_F(LayoutSwitchTest, ACrowdedLayoutKeepsTheFooterInTheWindowAndMakesTheBrowserCompact)
{
    choose(13205); // decks C and D
    choose(13204); // in the big style, as A and B
    EXPECT_EQ(shownRows(), "0 1 2 4 6 7 9 10 12");
    EXPECT_EQ(rectOf(&window->getFooterForm()).bottom(), 778);
    EXPECT_EQ(window->getStoredSize(), Point(1280, 778));
    EXPECT_FALSE(browser->isTreeSectionShown());
    EXPECT_FALSE(browser->isListHeaderShown());
    EXPECT_FALSE(browser->isProgressBarShown());
    EXPECT_FALSE(part(6).isVisible());
    EXPECT_LE(rectOf(window->getBrowserPanel()).bottom(), 778);

    choose(13204); // C and D small again: the browser has its room
    EXPECT_EQ(rectOf(&window->getFooterForm()).bottom(), 778);
    EXPECT_TRUE(browser->isTreeSectionShown());
    EXPECT_TRUE(browser->isProgressBarShown());
    EXPECT_TRUE(treePart(2).isVisible());
    // The column's parts stand one under the other above the strip.
    const int playerTop = treePart(Panel::kComponentA).getRect().top();
    EXPECT_GE(playerTop, treePart(2).getRect().bottom());
    EXPECT_LE(part(4).getRect().bottom(), part(6).getRect().top());
}

// The layout's name is typed into the header's field: a double click selects it (typing then goes
// to the field, not to the keyboard mapping), Return names the layout.
TEST_F(LayoutSwitchTest, TypingIntoTheLayoutNameRenamesTheLayout)
{
    auto* field = dynamic_cast<QV::KGL::TextEditControl*>(window->getHeaderForm().getControl(4));
    ASSERT_NE(field, nullptr);
    const QV::GP::Rect r = field->getRect();
    // A double click selects the whole name, as in any text field.
    for (uint32_t action : {QV::UIA::kMousePress, QV::UIA::kMouseRelease, QV::UIA::kMouseDoublePress,
                            QV::UIA::kMouseRelease})
    {
        QV::UIA::MouseButtonEventData click;
        click.m_iX = r.left() + r.width() / 2;
        click.m_iY = r.top() + r.height() / 2;
        click.m_uButton = QV::UIA::kMouseLeft;
        click.m_uAction = action;
        window->onEvent(QV::UIA::kEventMouseButton, &click);
    }
    EXPECT_TRUE(field->isEditing());
    for (char c : std::string("Club;Set"))
    {
        QV::UIA::CharEventData typed;
        typed.m_cChar = static_cast<unsigned char>(c);
        typed.m_uChar = static_cast<unsigned char>(c);
        window->onEvent(QV::UIA::kEventChar, &typed);
    }
    QV::UIA::KeyDownEventData enter;
    enter.m_uKey = 13;
    window->onEvent(QV::UIA::kEventKeyDown, &enter);
    EXPECT_FALSE(field->isEditing());
    // A ";" would part the layout's entries in the settings.
    EXPECT_EQ(std::string(static_cast<const char*>(window->getScreenSet(0).name)), "Club,Set");
    EXPECT_EQ(std::string(static_cast<const char*>(window->getCurrentSet().name)), "Club,Set");
    EXPECT_EQ(layoutName(window->getHeaderForm()), "Club,Set");
    window->handleScreenSetMenu(13102);
    EXPECT_EQ(layoutName(window->getHeaderForm()), "Layout #2");
}

// The header's LAYOUTS button, clicked through the window, hangs the layout menu from the name
// field, as wide as the field whatever its entries' texts.
TEST_F(MainWindowTest, TheLayoutMenuOpensAsWideAsTheNameField)
{
    QV::KGL::Form& header = window->getHeaderForm();
    const QV::GP::Rect field = header.getControl(4)->getRect();
    const QV::GP::Rect button = header.getControl(44)->getRect();
    for (uint32_t action : {QV::UIA::kMousePress, QV::UIA::kMouseRelease})
    {
        QV::UIA::MouseButtonEventData click;
        click.m_iX = button.left() + button.width() / 2;
        click.m_iY = button.top() + button.height() / 2;
        click.m_uButton = QV::UIA::kMouseLeft;
        click.m_uAction = action;
        window->onEvent(QV::UIA::kEventMouseButton, &click);
    }
    QV::KGL::PopupMenu& menu = window->getLayoutMenu();
    ASSERT_TRUE(menu.isOpen());
    EXPECT_EQ(menu.getPopupRect().width(), field.width());
    EXPECT_EQ(menu.getPopupRect().left(), field.left());
    EXPECT_EQ(menu.getPopupRect().top(), field.bottom());
    menu.close(true);
}

// A small deck without its pitch fader: its tempo knob, reached through the window's mouse
// events, turns up with the wheel, down with a drag, and back to the centre with a double click.
TEST_F(MainWindowTest, ASmallDeckWithoutItsPitchFaderTakesItsTempoFromItsKnob)
{
    window->setDeckStyle(0, eDeckStyleSmall);
    window->handleScreenSetPanelMenu(13206); // pitch fader off
    QV::KGL::Form* deck = window->getDeckForm(1, 0);
    ASSERT_TRUE(deck->isVisible());
    auto* holder = dynamic_cast<QV::KGL::SubFormControl*>(deck->getControl(8));
    ASSERT_NE(holder, nullptr);
    QV::KGL::Control* knob = holder->getEmbeddedForm()->getControl(3000);
    ASSERT_TRUE(knob != nullptr && knob->isVisible());
    const QV::GP::Rect r = knob->getRect();
    // The scale's middle, 26 pixels in from the knob's left edge, in the window.
    const Point at(rectOf(deck).left() + holder->getRect().left() + r.left() + 26 + 32,
                   rectOf(deck).top() + holder->getRect().top() + r.top() + r.height() / 2);
    auto mouse = [&](uint32_t action, int dx)
    {
        QV::UIA::MouseEventData move;
        move.m_iX = at.x + dx;
        move.m_iY = at.y;
        window->onEvent(QV::UIA::kEventMouseMove, &move);
        if (action == 0)
            return;
        QV::UIA::MouseButtonEventData data;
        data.m_iX = at.x + dx;
        data.m_iY = at.y;
        data.m_uButton = QV::UIA::kMouseLeft;
        data.m_uAction = action;
        window->onEvent(QV::UIA::kEventMouseButton, &data);
    };
    auto tempo = [&] { return control(123).getValue(0); };
    ASSERT_EQ(tempo(), 32768);
    mouse(0, 0);
    QV::UIA::MouseWheelEventData wheel;
    wheel.m_iX = at.x;
    wheel.m_iY = at.y;
    wheel.m_iDelta = 1;
    window->onEvent(QV::UIA::kEventMouseWheel, &wheel);
    EXPECT_GT(tempo(), 32768);
    mouse(QV::UIA::kMousePress, 0);
    mouse(0, -3);
    mouse(0, -6);
    mouse(QV::UIA::kMouseRelease, -6);
    const int dragged = tempo();
    EXPECT_LT(dragged, 32768);
    mouse(QV::UIA::kMousePress, -6);
    mouse(QV::UIA::kMouseRelease, -6);
    mouse(QV::UIA::kMouseDoublePress, -6);
    mouse(QV::UIA::kMouseRelease, -6);
    EXPECT_EQ(tempo(), 32768) << dragged << " before the double click";
}

namespace
{

// A control with a tooltip, answering the window's hint question as the panels' controls do.
class HintedControl : public QV::KGL::Control
{
public:
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override
    {
        if (id == QV::KGL::kEventHintRequest && data != nullptr)
        {
            static_cast<QV::KGL::HintRequestEventData*>(data)->m_strText = text;
            return true;
        }
        return QV::KGL::Control::onEvent(id, data);
    }
    std::string text;
};

} // namespace

// The hint bubble fits its text within 220 x 440 pixels and the window, and a refreshed shorter
// text leaves it as large as it was, all through the window's mouse and frame events.
TEST_F(MainWindowTest, TheHintBubbleFitsItsTextAndNeverShrinksOnARefresh)
{
    QV::KGL::Form& header = window->getHeaderForm();
    auto* hinted = new HintedControl();
    hinted->setID(900);
    hinted->setFormLayer(9);
    header.addControl(hinted);
    auto hover = [&](int x)
    {
        hinted->setPosition(QV::GP::Rect(x, 4, x + 20, 40));
        QV::UIA::MouseEventData move;
        move.m_iX = x + 10;
        move.m_iY = 20;
        window->onEvent(QV::UIA::kEventMouseMove, &move);
        for (int tick = 0; tick < 60 && !rows().isHintVisible(); ++tick)
            window->onEvent(2, nullptr);
    };
    std::string longText;
    for (int i = 0; i < 40; ++i)
        longText += "a long hint over many lines ";
    struct Case
    {
        const char* what;
        std::string text;
        int x;
        bool widest, atRightEdge;
    };
    const Case cases[] = {
        {"short", "Play", 100, false, false},
        {"long", "\n" + longText, 100, true, false},
        {"long at the right edge", "\n" + longText, 1250, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        hinted->text = c.text;
        hover(c.x);
        ASSERT_TRUE(rows().isHintVisible());
        const QV::GP::Rect r = rows().getHint()->getRect();
        EXPECT_LE(r.width(), 220);
        EXPECT_LE(r.height(), 440);
        EXPECT_GE(r.width(), 50);
        EXPECT_EQ(r.width() == 220, c.widest) << r.width();
        if (c.widest)
            EXPECT_GT(r.height(), 100);
        else
            EXPECT_LT(r.height(), 40);
        EXPECT_EQ(r.right() == 1280, c.atRightEdge) << r.right();
        EXPECT_LE(r.right(), 1280);
        EXPECT_GE(r.left(), 0);
        // Away from the control the bubble goes.
        QV::UIA::MouseEventData away;
        away.m_iX = 600;
        away.m_iY = 400;
        window->onEvent(QV::UIA::kEventMouseMove, &away);
        EXPECT_FALSE(rows().isHintVisible());
    }

    // The shown hint's text refreshed shorter: the bubble keeps its size.
    hinted->text = "\n" + longText;
    hover(100);
    ASSERT_TRUE(rows().isHintVisible());
    const QV::GP::Rect before = rows().getHint()->getRect();
    hinted->text = "Play";
    for (int tick = 0; tick < 30; ++tick)
        window->onEvent(2, nullptr);
    ASSERT_TRUE(rows().isHintVisible());
    EXPECT_EQ(rows().getHint()->getText(), "Play");
    EXPECT_EQ(rows().getHint()->getRect().width(), before.width());
    EXPECT_EQ(rows().getHint()->getRect().height(), before.height());
    header.detachControl(900);
    delete hinted;
}

// Every line of a hint shows in its bubble without a scroll bar, however its words wrap: texts
// of one to thirty words under a title, each wrapping at its own place near the bubble's widest.
TEST_F(MainWindowTest, TheHintBubbleShowsEveryLineOfItsText)
{
    QV::KGL::Form& header = window->getHeaderForm();
    auto* hinted = new HintedControl();
    hinted->setID(900);
    hinted->setFormLayer(9);
    hinted->setPosition(QV::GP::Rect(100, 4, 120, 40));
    header.addControl(hinted);
    const char* words[] = {"Sets", "the",   "deck's", "tempo:",  "drag",    "it,",    "or",     "turn",
                           "the",  "wheel", "over",   "it;",     "a",       "double", "click",  "puts",
                           "it",   "back",  "to",     "the",     "track's", "own",    "tempo,", "and",
                           "the",  "pitch", "fader",  "follows", "along.",  "Wrapped"};
    std::string text = "Tempo\n";
    for (const char* word : words)
    {
        text += word;
        SCOPED_TRACE(text);
        hinted->text = text;
        QV::UIA::MouseEventData move;
        move.m_iX = 110;
        move.m_iY = 20;
        window->onEvent(QV::UIA::kEventMouseMove, &move);
        for (int tick = 0; tick < 60 && !rows().isHintVisible(); ++tick)
            window->onEvent(2, nullptr);
        ASSERT_TRUE(rows().isHintVisible());
        const Base::GUI::Panels::TooltipControl* hint = rows().getHint();
        EXPECT_FALSE(hint->isVertBarShown()) << hint->getRect().width() << " x " << hint->getRect().height();
        EXPECT_LE(hint->getRect().width(), 220);
        QV::UIA::MouseEventData away;
        away.m_iX = 600;
        away.m_iY = 400;
        window->onEvent(QV::UIA::kEventMouseMove, &away);
        text += ' ';
    }
    header.detachControl(900);
    delete hinted;
}
