// The browser's context menus: the entries of each category's tree and list menus as one table,
// and what a chosen entry sets.
#include "Base/GUI/Browser/BrowserCommands.h"
#include "Base/GUI/Browser/BrowserContextMenus.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "tests/support/AppBaseDouble.h"

#include <gtest/gtest.h>

#include <string>

namespace Base::GUI::Browser
{

namespace
{

// The menu's entries joined by '|', a separator as '-'; "none" for no menu.
std::string entries(EBrowserCategory category, bool tree, unsigned decks = 2)
{
    QV::KGL::PopupMenu menu;
    // A false return means that the category has no such menu, which is kept apart from a menu
    // with no entries: that one would give an empty text.
    if (!BrowserContextMenus::createContextMenu(category, tree, menu, decks))
        return "none";
    std::string text;
    // The bar goes before every entry but the first, so "Eject CD", a separator and "Export
    // Playlist" would read "Eject CD|-|Export Playlist".
    for (int i = 0; i < menu.getEntryCount(); ++i)
        text += (i > 0 ? "|" : "") + (menu.getEntry(i)->text.empty() ? std::string("-") : menu.getEntry(i)->text);
    return text;
}

// The shared pieces of the expected texts. This one and the next two end in a separator and a bar,
// so another piece can follow directly; kExport and kDecks have no bar at the end and close a
// menu.
const std::string kTail = "Reset Played-State|-|Add to Collection|-|";
const std::string kTags = "Read File Tags (Async)|Write File Tags (Async)|-|";
const std::string kAdd = "Add to Playlist as Next|Add to Playlist at End|-|";
const std::string kExport = "Export Playlist|Export Track List|Export printable";
// Names decks A and B, which fits the default of two decks in entries(). For four decks the test
// appends the other two.
const std::string kDecks = "Search in Playlists|Show In Finder|-|Load Track in Deck A|Load Track in Deck B";

// An application whose control manager holds the browser's controls. BrowserContextMenus is given
// only the application, and the test reads the same controls to see what a choice has set.
class MenuApp : public AppBaseDouble
{
public:
    // The controls are created here, so they exist before any menu object is built on this
    // application.
    MenuApp() { createBrowserControls(&m_controls); }
    ControlManager* getControlManager() override { return &m_controls; }
    ControlManager m_controls;
};

} // namespace

TEST(BrowserContextMenus, EachCategoryOffersItsEntriesInOrder)
{
    // One row for each menu: the category, whether it is the tree's or the list's, and the full
    // text expected from entries(). A changed, moved or missing entry therefore fails its own row.
    struct Case
    {
        EBrowserCategory category;
        bool tree;
        std::string expected;
    } cases[] = {
        {eBrowserCategoryCurrentPlaylist, true,
         "Analyze (Async)|Relocate|Clear|-|Delete|-|" + kTail + kTags + kExport},
        {eBrowserCategoryCurrentPlaylist, false,
         "Edit|Analyze (Async)|Relocate|Delete|-|" + kTail + kTags + kDecks},
        {eBrowserCategoryCollection, true,
         "Analyze (Async)|Relocate|Save|-|Check Consistency|-|Import Music Folders|Import from iTunes|"
         "Import Collection|-|Clear|-|Delete|-|Reset Played-State|-|" +
             kTags + kAdd + kExport},
        {eBrowserCategoryCollection, false,
         "Edit|Analyze (Async)|Relocate|-|Delete|-|Reset Played-State|-|" + kTags + kAdd + kDecks},
        {eBrowserCategoryPlaylist, true,
         "Lock/Unlock|Analyze (Async)|Relocate|Save|Rename|Clear|-|Delete|-|" + kTail + kTags + kAdd + kExport},
        {eBrowserCategoryMix, true,
         "Load Mix|-|Relocate|" + kTail + kTags + kExport},
        {eBrowserCategoryUserLists, true, "Create Playlist"},
        {eBrowserCategoryUserLists, false, "none"},
        {eBrowserCategoryAudioCD0, true, "Eject CD|-|" + kTail + kExport},
        {eBrowserCategoryAudioCD1, false, kTail + kDecks},
        {eBrowserCategoryExplorer, true, "none"},
        {eBrowserCategoryRadio, false, "none"},
        {eBrowserCategoryTrackstore, true, "none"},
        {eBrowserCategoryNone, true, "none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(entries(c.category, c.tree), c.expected) << c.category << (c.tree ? " tree" : " list");
    // Kept out of the table because its rows use two decks. With four, the entries for C and D
    // follow those for A and B.
    EXPECT_EQ(entries(eBrowserCategorySearch, false, 4),
              "Edit|Analyze (Async)|Relocate|Delete|-|Reset Played-State|-|" + kTags + kAdd + kDecks +
                  "|Load Track in Deck C|Load Track in Deck D");
}

TEST(BrowserContextMenus, AChoiceSetsItsControlOnceForTheMenuItCameFrom)
{
    MenuApp app;
    BrowserContextMenus menus(&app);
    // Builds the menus that getMenu hands out below.
    menus.createContextMenus();
    ASSERT_NE(menus.getMenu(eBrowserCategoryPlaylist, true), nullptr);
    // The id only tells tree from list: the collection's tree menu further down answers to the
    // same one. Which category's menu it was has to come from the menu itself, passed in the event
    // data.
    EXPECT_EQ(menus.getMenu(eBrowserCategoryPlaylist, true)->getID(), BrowserContextMenus::kTreeMenuID);
    EXPECT_EQ(menus.getMenu(eBrowserCategoryPlaylist, false)->getID(), BrowserContextMenus::kListMenuID);

    // "Delete": the playlist from the tree menu (posted 3336), the tracks from the list menu (3211).
    Control* deleteTracks = app.m_controls.getControlByID(kCmdListDelete);
    // The first argument is false for a list menu and true for a tree menu.
    EXPECT_TRUE(menus.handleContextMenu(false, 5557));
    EXPECT_EQ(deleteTracks->getValue(0), 1);
    // The value says what is asked for, the dirty flag that the change is still to be picked up.
    EXPECT_TRUE(deleteTracks->isDirty(0, kCommandChangeMask));

    // "Load Track in Deck B" twice before it ran: the control stays set once.
    Control* load = app.m_controls.getControlByID(kCmdDeckLoadSelected);
    EXPECT_TRUE(menus.handleContextMenu(false, 5571));
    // Stands in for the moment when the change has been noticed but the command has not yet reset
    // the value. The second choice then finds 1 already there, so nothing changes and the flag
    // stays clear. The index is the deck: 1 for B, 0 for A, which must stay untouched.
    load->testAndClearDirty(1, kCommandChangeMask);
    EXPECT_TRUE(menus.handleContextMenu(false, 5571));
    EXPECT_EQ(load->getValue(1), 1);
    EXPECT_FALSE(load->isDirty(1, kCommandChangeMask));
    EXPECT_EQ(load->getValue(0), 0);

    EXPECT_FALSE(menus.handleContextMenu(true, 5580)); // no such entry

    // A choice from the menu's event; a menu closed without one only forgets the open menu.
    QV::KGL::PopupMenu* tree = menus.getMenu(eBrowserCategoryCollection, true);
    Control* analyze = app.m_controls.getControlByID(kCmdTreeAnalyze);
    // Entry 0 of the collection's tree menu, the first name in its row of the table above.
    QV::KGL::PopupMenuEventData chosen(0, nullptr, 0, tree); // "Analyze (Async)"
    EXPECT_TRUE(menus.onControlEvent(BrowserContextMenus::kTreeMenuID, QV::KGL::kControlEventValueChanged, &chosen));
    EXPECT_EQ(analyze->getValue(0), 1);
    QV::KGL::ControlEventData closed;
    // Closing sends plain event data without an entry, and it still counts as handled.
    EXPECT_TRUE(menus.onControlEvent(BrowserContextMenus::kTreeMenuID, QV::KGL::PopupMenu::kEventMenuClosed, &closed));
    EXPECT_EQ(menus.getCurrContextMenu(), nullptr);
}

} // namespace Base::GUI::Browser
