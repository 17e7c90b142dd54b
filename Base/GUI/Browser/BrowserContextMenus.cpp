/*
 * Builds a popup menu per category and kind (tree or list) and turns a chosen entry into a set
 * browser control. Entry ids tie the steps together: canDoOf says what a category allows,
 * createContextMenu adds the matching ids, and findEntry maps an id to its text and controls. The
 * menus must have been created before showContextMenu can find one. A choice comes back through
 * onControlEvent, which passes its id to handleContextMenu.
 */
#include "Base/GUI/Browser/BrowserContextMenus.h"

#include "Base/GUI/Browser/BrowserCommands.h"
#include "app/api/IAppBase.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "engine/deck/MixerDeck.h"

namespace Base::GUI::Browser
{

namespace
{

// An entry of the menus and the control it sets from the tree menu and from the list menu.
struct MenuEntry
{
    // Also stored as the menu entry's user data, so that a choice can be looked up here again.
    int id;
    const char* text;
    // Differs from listControl where a command exists both for the whole node and for the selected
    // tracks: Analyze sets 3338 from the tree and 3213 from the list. Where there is one command,
    // both columns repeat its id.
    unsigned treeControl;
    unsigned listControl;
};

// The four Load Track rows share control 3076. handleContextMenu tells the decks apart by entry
// id, so 5570 to 5573 must stay consecutive and in deck order.
const MenuEntry kEntries[] = {
    {5555, "Edit", 3339, 3215},
    {5556, "Analyze (Async)", 3338, 3213},
    {5557, "Delete", 3336, 3211},
    {5558, "Reset Played-State", 3337, 3212},
    {5559, "Clear", 3224, 3224},
    {5560, "Rename", 3349, 3349},
    {5561, "Check Consistency", 3077, 3077},
    {5562, "Relocate", 3340, 3216},
    {5563, "Add to Collection", 3343, 3217},
    {5564, "Import Music Folders", 3345, 3345},
    {5565, "Save", 3214, 3214},
    {5566, "Read File Tags (Async)", 3341, 3218},
    {5567, "Write File Tags (Async)", 3342, 3219},
    {5568, "Add to Playlist as Next", 3350, 3209},
    {5569, "Add to Playlist at End", 3351, 3210},
    {5570, "Load Track in Deck A", 3076, 3076},
    {5571, "Load Track in Deck B", 3076, 3076},
    {5572, "Load Track in Deck C", 3076, 3076},
    {5573, "Load Track in Deck D", 3076, 3076},
    {5574, "Export Playlist", 3346, 3346},
    {5575, "Export Track List", 3347, 3347},
    {5576, "Export printable", 3348, 3348},
    {5577, "Import from iTunes", 3344, 3344},
    {5578, "Import Collection", 3353, 3353},
    {5579, "Create Playlist", 3352, 3352},
    {5582, "Search in Playlists", 3357, 3357},
    {5583, "Show In Finder", 3358, 3358},
    {5584, "Load Mix", 3356, 3356},
    {5585, "Lock/Unlock", 3359, 3359},
    {5586, "Eject CD", 2598, 2598},
    {5587, "Eject CD", 2599, 2599},
};

const MenuEntry* findEntry(int id)
{
    for (const MenuEntry& entry : kEntries)
        if (entry.id == id)
            return &entry;
    return nullptr;
}

// What a category's menus offer; the columns of the table each category has a row in.
struct CanDo
{
    // The rows in canDoOf are positional, so a field moved or inserted here shifts the meaning of
    // their values.
    bool addToPlaylist, remove, save, addToCollection, importITunes, importMusic, relocate, rename,
        checkConsistency, analyze, edit, tags, loadMix;
};

// Categories 0, 12, 18, 22 and 27 have no row.
bool canDoOf(EBrowserCategory category, CanDo& out)
{
    //                                   N  D  S  C  I  F  R  M  K  A  E  T  X
    static const CanDo current = {0, 1, 0, 1, 0, 0, 1, 0, 0, 1, 1, 1, 0};
    static const CanDo search = {1, 1, 0, 0, 0, 0, 1, 0, 0, 1, 1, 1, 0};
    static const CanDo collection = {1, 1, 1, 0, 1, 1, 1, 0, 1, 1, 1, 1, 0};
    static const CanDo subsetHead = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 1, 0};
    static const CanDo subset = {1, 1, 0, 0, 0, 1, 1, 0, 0, 1, 1, 1, 0};
    // Read by column, a playlist allows N, D, S, C, R, M, A, E and T, but not the imports (I, F),
    // the consistency check (K) or Load Mix (X).
    static const CanDo playlist = {1, 1, 1, 1, 0, 0, 1, 1, 0, 1, 1, 1, 0};
    static const CanDo mix = {0, 0, 0, 1, 0, 0, 1, 0, 0, 0, 1, 1, 1};
    static const CanDo explorer = {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    static const CanDo explorerMix = {1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static const CanDo loopPool = {1, 1, 0, 1, 0, 0, 1, 0, 0, 1, 1, 1, 0};
    static const CanDo recordings = {1, 1, 0, 1, 0, 0, 0, 0, 0, 1, 1, 1, 0};
    static const CanDo mixRecordings = {1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 1, 0};
    static const CanDo history = {0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 1, 1, 0};
    static const CanDo audioCD = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    static const CanDo iPod = {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0};
    switch (category)
    {
    case eBrowserCategoryCurrentPlaylist: out = current; return true;
    case eBrowserCategorySearch: out = search; return true;
    case eBrowserCategoryCollection: out = collection; return true;
    case eBrowserCategoryArtists:
    case eBrowserCategoryReleases:
    case eBrowserCategoryLabels:
    case eBrowserCategoryGenres: out = subsetHead; return true;
    case eBrowserCategoryArtist:
    case eBrowserCategoryRelease:
    case eBrowserCategoryLabel:
    case eBrowserCategoryGenre: out = subset; return true;
    case eBrowserCategoryPlaylist: out = playlist; return true;
    case eBrowserCategoryMix: out = mix; return true;
    case eBrowserCategoryExplorerFolder:
    case eBrowserCategoryExplorerPlaylist: out = explorer; return true;
    case eBrowserCategoryExplorerMix: out = explorerMix; return true;
    case eBrowserCategoryLoopPool: out = loopPool; return true;
    case eBrowserCategoryRecorder: out = recordings; return true;
    case eBrowserCategoryMixRecorder: out = mixRecordings; return true;
    case eBrowserCategoryHistory: out = history; return true;
    case eBrowserCategoryAudioCD0:
    case eBrowserCategoryAudioCD1: out = audioCD; return true;
    case eBrowserCategoryIPod: out = iPod; return true;
    default: return false;
    }
}

// The id must have a row in kEntries, since the lookup result is used without a null test.
void add(QV::KGL::PopupMenu& menu, int id)
{
    menu.addEntry(findEntry(id)->text, "", id);
}

} // namespace

BrowserContextMenus::BrowserContextMenus(IAppBase* app) : m_pApp(app) {}

BrowserContextMenus::~BrowserContextMenus()
{
    // The menus have this object as their listener, so they are closed and destroyed while it is
    // still whole.
    clearContextMenus();
}

void BrowserContextMenus::clearContextMenus()
{
    // m_pCurrContextMenu points into the map without owning the menu, so an open menu is closed
    // and the pointer dropped before the map destroys it.
    if (m_pCurrContextMenu != nullptr && m_pCurrContextMenu->isOpen())
        m_pCurrContextMenu->close(true);
    m_pCurrContextMenu = nullptr;
    m_mapContextMenus.clear();
}

void BrowserContextMenus::createContextMenus()
{
    clearContextMenus();
    engine::deck::MixerDeck* mixer = m_pApp != nullptr ? m_pApp->getMixer() : nullptr;
    // Without a mixer two decks are assumed, which leaves out the entries for decks C and D. The
    // count is built into the menus, so a changed number of decks shows only after another call.
    const unsigned decks = mixer != nullptr ? mixer->getDeckCount() : 2;
    for (int c = 1; c <= 27; ++c)
        for (bool tree : {true, false})
        {
            auto menu = std::make_unique<QV::KGL::PopupMenu>();
            if (!createContextMenu(EBrowserCategory(c), tree, *menu, decks))
                continue;
            // Both kinds report to this listener; the id tells onControlEvent whether the choice
            // came from a tree or a list menu, but not from which category.
            menu->setID(tree ? kTreeMenuID : kListMenuID);
            menu->addEventListener(this);
            m_mapContextMenus[{EBrowserCategory(c), tree}] = std::move(menu);
        }
}

bool BrowserContextMenus::createContextMenu(EBrowserCategory category, bool tree, QV::KGL::PopupMenu& menu,
                                            unsigned decks)
{
    if (category > eBrowserCategoryIPod)
        return false;
    if (category == eBrowserCategoryUserLists)
    {
        if (!tree)
            return false;
        add(menu, 5579);
        return true;
    }
    CanDo r{};
    if (!canDoOf(category, r))
        return false;
    if (tree && (category == eBrowserCategoryAudioCD0 || category == eBrowserCategoryAudioCD1))
    {
        // Each drive has its own eject control: entry 5586 sets 2598 for AudioCD0, entry 5587 sets
        // 2599 for AudioCD1.
        add(menu, category == eBrowserCategoryAudioCD0 ? 5586 : 5587);
        menu.addSeparator();
    }
    const bool collection = category == eBrowserCategoryCollection;
    // For a playlist the tree menu starts with Lock/Unlock, Analyze, Relocate, Save, Rename, Clear
    // and Delete. The save, rename, consistency and Load Mix flags count only in this branch, the
    // edit flag only in the other.
    if (tree)
    {
        if (category == eBrowserCategoryPlaylist)
            add(menu, 5585);
        if (r.loadMix)
        {
            add(menu, 5584);
            menu.addSeparator();
        }
        if (r.analyze)
            add(menu, 5556);
        if (r.relocate)
            add(menu, 5562);
        if (r.save)
            add(menu, 5565);
        if (r.rename)
            add(menu, 5560);
        if (r.checkConsistency)
        {
            menu.addSeparator();
            add(menu, 5561);
        }
        if (r.importMusic)
        {
            menu.addSeparator();
            add(menu, 5564);
        }
        if (r.importITunes)
            add(menu, 5577);
        if (collection)
            add(menu, 5578);
        if (r.importMusic || r.importITunes || collection)
            menu.addSeparator();
        if (r.remove)
        {
            add(menu, 5559);
            menu.addSeparator();
            add(menu, 5557);
            menu.addSeparator();
        }
    }
    else
    {
        if (r.edit)
            add(menu, 5555);
        if (r.analyze)
            add(menu, 5556);
        if (r.relocate)
            add(menu, 5562);
        if (r.importITunes || collection)
            menu.addSeparator();
        if (r.remove)
        {
            add(menu, 5557);
            menu.addSeparator();
        }
    }
    // Needs no flag: each category with a row in the table gets this entry in both menus.
    add(menu, 5558);
    menu.addSeparator();
    if (r.addToCollection)
    {
        add(menu, 5563);
        menu.addSeparator();
    }
    if (r.tags)
    {
        add(menu, 5566);
        add(menu, 5567);
        menu.addSeparator();
    }
    if (r.addToPlaylist)
    {
        add(menu, 5568);
        add(menu, 5569);
        menu.addSeparator();
    }
    if (tree)
    {
        add(menu, 5574);
        add(menu, 5575);
        add(menu, 5576);
        return true;
    }
    add(menu, 5582);
    add(menu, 5583);
    menu.addSeparator();
    add(menu, 5570);
    add(menu, 5571);
    // C and D come as a pair, so a count of three offers both; handleContextMenu ignores a choice
    // whose channel the control lacks.
    if (decks > 2)
    {
        add(menu, 5572);
        add(menu, 5573);
    }
    return true;
}

QV::KGL::PopupMenu* BrowserContextMenus::getMenu(EBrowserCategory category, bool tree) const
{
    // The map keeps ownership; the returned pointer holds only until the menus are next created or
    // cleared.
    const auto found = m_mapContextMenus.find({category, tree});
    return found != m_mapContextMenus.end() ? found->second.get() : nullptr;
}

bool BrowserContextMenus::showContextMenu(EBrowserCategory category, const QV::GP::Point& point, bool tree,
                                          QV::KGL::Form* form)
{
    QV::KGL::PopupMenu* menu = getMenu(category, tree);
    if (menu == nullptr)
        return false;
    menu->popup(point, form, true, true);
    // Set after popup, so that a close event for an earlier menu arriving during that call cannot
    // wipe out the new pointer.
    m_pCurrContextMenu = menu;
    return true;
}

bool BrowserContextMenus::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    if (controlID != kTreeMenuID && controlID != kListMenuID)
        return false;
    if (eventID == QV::KGL::PopupMenu::kEventMenuClosed)
        m_pCurrContextMenu = nullptr;
    else if (eventID == QV::KGL::kControlEventValueChanged)
    {
        // The entry is read from the menu named in the event, not from m_pCurrContextMenu, which a
        // close event may already have set to null.
        const auto* choice = dynamic_cast<const QV::KGL::PopupMenuEventData*>(data);
        if (choice != nullptr && choice->index >= 0 && choice->menu != nullptr &&
            choice->index < choice->menu->getEntryCount())
            handleContextMenu(controlID == kTreeMenuID, choice->menu->getEntry(choice->index)->userData);
    }
    return true;
}

bool BrowserContextMenus::handleContextMenu(bool tree, int entry)
{
    const MenuEntry* found = findEntry(entry);
    if (found == nullptr)
        return false;
    ControlManager* controls = m_pApp != nullptr ? m_pApp->getControlManager() : nullptr;
    Control* control = controls != nullptr ? controls->getControlByID(tree ? found->treeControl : found->listControl)
                                            : nullptr;
    // True means that the entry is known, not that a control was set: without a manager or control
    // the choice has no effect.
    if (control == nullptr)
        return true;
    // For the load entries the deck is the channel: 5572 - 5570 = 2 for deck C. Other entries use
    // channel 0.
    const unsigned channel = entry >= 5570 && entry <= 5573 ? unsigned(entry - 5570) : 0;
    if (channel >= control->getChannels() || control->getValue(channel) == 1)
        return true;
    // Set once: a second choice before the command ran loads or acts only once.
    control->setDirty(channel, kCommandChangeMask);
    control->setValue(channel, 1);
    return true;
}

} // namespace Base::GUI::Browser
