/*
 * Shows one content list at a time as a grid of tracks and turns clicks and sort requests into
 * list operations and calls to its sinks. setContentList swaps the list together with its callback
 * registration, column layout and scroll position; cell text, icons and row colours are then
 * looked up row by row from the current list. The list pointer is guarded by m_listLock and the
 * list's contents by the registry lock of its collection manager; where both are held, m_listLock
 * is taken first. Normal and history lists have separate column layouts, and the one not on screen
 * waits as a settings string.
 */
#include "Base/GUI/Browser/DisqoraListControl.h"

#include "Base/GUI/Browser/BrowserEvents.h"

#include "app/api/IAppBase.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentListAccessorBase.h"
#include "foundation/ReadWriteLock.h"
#include "kgl/src/Value_KGL.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/draw/Picture.h"

#include <algorithm>
#include <sstream>

namespace Base::GUI::Browser
{

namespace
{

constexpr uint32_t kSortMarkColour = 0xff9c9d9d;

// The model lock of a list for a scope (its collection manager's registry lock).
class ListModelLock
{
public:
    // A null list, or one without a manager, leaves m_pLock null, and the destructor then has
    // nothing to leave.
    ListModelLock(const SmartPtr<ContentList>& list, ReadWriteLock::eBlockWhat what)
    {
        if (list && list->getContentCollectionManager())
        {
            // Just the address of the lock is kept, so the list must outlive the guard. Callers
            // declare their list pointer before the guard, which destroys it after the guard.
            m_pLock = &list->getContentCollectionManager()->getRegistryLock();
            m_what = what;
            m_pLock->enterCriticalSection(what);
        }
    }
    ~ListModelLock()
    {
        if (m_pLock != nullptr)
            m_pLock->leaveCriticalSection(m_what);
    }
    // A copy would leave the same critical section a second time from its own destructor.
    ListModelLock(const ListModelLock&) = delete;
    ListModelLock& operator=(const ListModelLock&) = delete;

private:
    ReadWriteLock* m_pLock = nullptr;
    ReadWriteLock::eBlockWhat m_what = ReadWriteLock::eRead;
};

} // namespace

DisqoraListControl::DisqoraListControl() : ListControlCustomControls(kDataColumns)
{
    setAutoScrollToSelectedRow(true);
    // View order 0, 24, 1, 27, 28, 29, 2, 3, ..., 23, 25, 26.
    std::vector<int> order = {0, 24, 1, 27, 28, 29};
    // Appends the ids that are not placed yet: 2 to 23, then 25 and 26. With the six given first,
    // that makes 30 columns.
    for (int id = 2; id < kDataColumns; ++id)
        if (id != 24 && id < 27)
            order.push_back(id);
    // The layout text is the column count followed by pairs of id and width, so it begins "30 0 35
    // 24 16 1 35 27 100".
    std::string layout = std::to_string(order.size()) + " ";
    for (int id : order)
    {
        int width = 100;
        switch (id)
        {
        case 0: case 1: case 6: case 10: width = 35; break;
        case 24: width = 16; break;
        case 4: width = 50; break;
        case 14: width = 200; break;
        case 20: case 21: case 25: case 26: width = 80; break;
        case 22: width = 74; break;
        case 2: case 3: width = 220; break;
        default: break;
        }
        layout += std::to_string(id) + " " + std::to_string(width) + " ";
    }
    setSettings(layout);
    // The order matters: the history layout is read back while columns 27 to 29 are still enabled,
    // the normal layout after they have been disabled.
    getSettings(m_sSettingsHistory);
    hideHistoryColumns(true);
    getSettings(m_sSettingsNormal);
}

DisqoraListControl::~DisqoraListControl()
{
    // Takes this control off the list's callback sinks, so the list keeps no pointer to a
    // destroyed object. It also stores the scroll position and notifies the sinks, which must
    // therefore still exist if they are registered.
    setContentList(SmartPtr<ContentList>(), 0);
}

void DisqoraListControl::hideHistoryColumns(bool hide)
{
    for (int id = 27; id <= 29; ++id)
        enableColumn(id, !hide);
}

void DisqoraListControl::onInit(QV::KGL::Form* form)
{
    // The grid list makes the cell controls' drawing instances afresh unless it holds them.
    if (m_drawingControls.empty())
        m_storeButtonPainters.clear();
    ListControlCustomControls::onInit(form);
    setMouseButtonMask(3);
    setListDrawSelectionUsingSelectionFont(true);
    // Any of these pointers can be null, so the drawing code tests a picture before using it.
    m_pStatusIcons = allocPicture(kStatusPicture);
    m_pRatingStars = allocPicture(kStarsPicture);
    m_pSortArrowPicture = allocPicture(kSortArrowPicture);
}

void DisqoraListControl::onDestroy()
{
    // Releases just the pictures that were obtained. The pointers are cleared afterwards, so a
    // second call releases nothing twice.
    if (m_pSortArrowPicture != nullptr)
        releasePicture(kSortArrowPicture);
    if (m_pRatingStars != nullptr)
        releasePicture(kStarsPicture);
    if (m_pStatusIcons != nullptr)
        releasePicture(kStatusPicture);
    m_pSortArrowPicture = m_pRatingStars = m_pStatusIcons = nullptr;
    // The grid list deletes the drawing instances.
    m_storeButtonPainters.clear();
    ListControlCustomControls::onDestroy();
}

SmartPtr<ContentList> DisqoraListControl::getContentList() const
{
    // The caller gets its own counted pointer and can go on using the list after the lock is gone,
    // even if setContentList has put another one in place.
    std::lock_guard<std::recursive_mutex> lock(m_listLock);
    return m_pContentList;
}

void DisqoraListControl::setContentList(const SmartPtr<ContentList>& list, int flags)
{
    SmartPtr<ContentList> old;
    // Read before the swap, because the steps below can move the origin and this position belongs
    // to the old list.
    const QV::GP::Point leftAt = getOrigin();
    {
        std::lock_guard<std::recursive_mutex> lock(m_listLock);
        old = m_pContentList;
        if (old)
            old->removeCallbackSink(this);
        // A null list counts as a normal one, so clearing the control from history mode brings the
        // normal layout back.
        const bool history = list && list->getContentListType() == eContentListTypeProtocol;
        if (history != m_bHistoryMode)
        {
            // The live layout is saved under the mode being left before the other is applied, so
            // widths and order changed by the user survive the switch. m_bHistoryMode must still
            // hold the old mode here and is updated afterwards.
            getSettings(m_bHistoryMode ? m_sSettingsHistory : m_sSettingsNormal);
            setSettings(history ? m_sSettingsHistory : m_sSettingsNormal);
        }
        m_bHistoryMode = history;
        m_pContentList = list;
        // The flags are independent bits: 12, for example, gives an editable list with list
        // commands that is not read-only.
        m_bReadOnly = (flags & 2) != 0;
        m_bEditable = (flags & 4) != 0;
        m_bListCommands = (flags & 8) != 0;
        // The anchor is a row number in the old list and means nothing in the new one. The sort
        // mark is dropped too, until the new list is sorted.
        m_nSelectionAnchor = -1;
        m_sortList.clear();
        m_nSortColumn = -1;
        m_nSortDirection = 2;
        // Setting the same list again removes the sink above and adds it here, so it is registered
        // once and not twice.
        if (list)
            list->addCallbackSink(this);
    }
    // Each list keeps where it was scrolled to, so that going back to it shows the same rows.
    if (old && old != list)
        old->setViewPosition(leftAt.x, leftAt.y);
    // The row count is announced before the origin is restored, so that the stored position is
    // applied to the new list's rows and not to the old ones.
    onNumRowsChanged();
    if (list && list != old)
        setOrigin(QV::GP::Point(list->getViewPosition(0), list->getViewPosition(1)), false);
    // Sinks are called after m_listLock has been released, so one that waits for another thread
    // does not block that thread on this lock.
    notify([&](DisqoraListControlSink* sink) { sink->onDisqoraListControlSetContentList(list); });
    invalidate(0);
}

int DisqoraListControl::getNumRows() const
{
    std::lock_guard<std::recursive_mutex> lock(m_listLock);
    return m_pContentList ? m_pContentList->getEntryCount() : 0;
}

SmartPtr<ContentEntryTrack> DisqoraListControl::getTrackByIndex(int row) const
{
    std::lock_guard<std::recursive_mutex> lock(m_listLock);
    if (!m_pContentList)
        return SmartPtr<ContentEntryTrack>();
    SmartPtr<ContentEntry> entry = m_pContentList->getEntry(row);
    // A row can also hold a folder or another kind of entry; it gives an empty pointer, just as a
    // missing entry does.
    if (!entry || entry->getEntryType() != eContentEntryTypeTrack)
        return SmartPtr<ContentEntryTrack>();
    return SmartPtr<ContentEntryTrack>(static_cast<ContentEntryTrack*>(entry.get()));
}

SmartPtr<ContentList> DisqoraListControl::getSelectedTracks() const
{
    std::lock_guard<std::recursive_mutex> lock(m_listLock);
    if (!m_pContentList)
        return SmartPtr<ContentList>();
    SmartPtr<ContentCollection> noCollection;
    // The result is a separate list of the same type. It is null when no list is shown or none can
    // be made, and empty when no track is selected.
    SmartPtr<ContentList> tracks =
        ContentList::create(m_pApp, m_pContentList->getContentListType(),
                            m_pContentList->getContentCollectionManager(), noCollection);
    if (!tracks)
        return tracks;
    // Write mode, although the source is just read: the new list has the same manager, so this one
    // lock covers the adds to it as well.
    ListModelLock model(m_pContentList, ReadWriteLock::eWrite);
    const int n = m_pContentList->getEntryCount();
    // The walk ends at the first index outside 0 to n - 1, which also covers an empty selection.
    for (int row = m_pContentList->getTopSelection(); row >= 0 && row < n; row = m_pContentList->getNextSelection(row))
    {
        SmartPtr<ContentEntry> entry = m_pContentList->getEntry(row);
        if (entry && entry->getEntryType() == eContentEntryTypeTrack)
            tracks->add(entry, -1, false, false, true);
    }
    return tracks;
}

bool DisqoraListControl::moveSelectedEntries(int first)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_listLock);
        if (m_pContentList)
            m_pContentList->moveSelectedEntries(first);
    }
    invalidate(0);
    // Runs after the lock scope above has closed, so the sinks are not called with m_listLock
    // held.
    notify([](DisqoraListControlSink* sink) { sink->onDisqoraListControlOperationCompleted(); });
    return true;
}

void DisqoraListControl::getCellValue(int row, int dataCol, QV::KGL::AlphaNumericalValue& value)
{
    // Status and rating are drawn as pictures by getIconInfo, so their text must stay empty or it
    // would appear beside the icons.
    if (dataCol == eContentListColumnStatus || dataCol == eContentListColumnRating || dataCol == eContentListColumnNone)
    {
        value.setString("");
        return;
    }
    SmartPtr<ContentEntryTrack> track = getTrackByIndex(row);
    SmartPtr<ContentList> list = getContentList();
    if (!track || !list)
    {
        // Covers a row past the end of the list as well as an entry that is not a track.
        value.setString("entry not found");
        return;
    }
    ListModelLock lock(list, ReadWriteLock::eRead);
    list->getEntryValue(ContentListItem(row, track), dataCol, value);
}

std::string DisqoraListControl::getPureHeaderText(int dataCol)
{
    // The position in this table is the data column id. A new column needs its text at that index;
    // an entry left out would be a null pointer, from which no std::string can be built.
    static const char* const kHeaders[kDataColumns] = {
        "",         "#",           "Title",        "Artist",  "Time",     "BPM",       "Track",       "Release",
        "Label",    "Genre",       "Key",          "Comment", "Key Lyrics", "Comment2", "File",      "Analyzed",
        "Remixer",  "Producer",    "Mix",          "Catalog No.", "Release Date", "Bitrate", "Rating", "PlayCount",
        "",         "Last Played", "Import Date",  "Starttime", "Duration", "Deck"};
    if (dataCol < 0 || dataCol >= kDataColumns)
        return "unknown";
    return kHeaders[dataCol];
}

const std::string& DisqoraListControl::getHeaderText(int dataCol)
{
    // The function returns a reference, so the text needs storage that outlives the call. The next
    // call overwrites it for all callers; copy the text before asking for another column.
    static std::string s_text;
    s_text = getPureHeaderText(dataCol);
    return s_text;
}

std::string DisqoraListControl::getPopupMenuEntry(int dataCol) const
{
    // The header text can be empty where the column is narrow, so the menu needs names of its own
    // for these two columns.
    if (dataCol == eContentListColumnStatus)
        return "Icons";
    if (dataCol == eContentListColumnNone)
        return "Prelisten";
    // The start time column and those after it belong to history lists; for other lists the text
    // is empty.
    if (dataCol >= eContentListColumnStartTime && !m_bHistoryMode)
        return std::string();
    return getPureHeaderText(dataCol);
}

String DisqoraListControl::getIconString(const SmartPtr<ContentEntryTrack>& track)
{
    if (!track)
        return String();
    // These two marks stand alone: an unverified or unreadable track shows no play state in this
    // text, unlike in getIconInfo, which adds the deck icons as well.
    if (!track->isVerified())
        return String(L"?");
    if (!track->isReadable(false))
        return String(L"!");
    const int state = track->getPlayState();
    String text;
    if (state & ContentEntryTrack::ePlayStatePlayed)
        text += L'P';
    if (state & ContentEntryTrack::ePlayStateInPlaylist)
        text += L'Q';
    // Relies on the four deck states being consecutive bits from deck A upwards. A played track
    // loaded in decks A and C gives "PAC".
    for (int deck = 0; deck < 4; ++deck)
        if (state & (ContentEntryTrack::ePlayStateDeckA << deck))
            text += wchar_t(L'A' + deck);
    return text;
}

uint32_t DisqoraListControl::deckRowColour(int playState)
{
    static const uint32_t kDeckColours[4] = {0xff35563d, 0xff53405b, 0xff3c5256, 0xff59473a};
    // The first deck found wins, so a track loaded in B and C takes the colour of B. Decks come
    // before the preview player, and 0 means that the row keeps its normal colour.
    for (int deck = 0; deck < 4; ++deck)
        if (playState & (ContentEntryTrack::ePlayStateDeckA << deck))
            return kDeckColours[deck];
    if (playState & ContentEntryTrack::ePlayStatePreview)
        return 0xff5e6364;
    return 0;
}

void DisqoraListControl::getIconInfo(int row, int dataCol, std::vector<tIconInfo>& icons)
{
    if (dataCol == eContentListColumnRating)
    {
        SmartPtr<ContentEntryTrack> track = getTrackByIndex(row);
        if (track && m_pRatingStars != nullptr)
            icons.emplace_back(m_pRatingStars, QV::KGL::eAlignRight, uint32_t(track->getRanking() / 51));
        return;
    }
    if (dataCol != eContentListColumnStatus)
        return;
    SmartPtr<ContentEntryTrack> track = getTrackByIndex(row);
    if (!track || m_pStatusIcons == nullptr)
        return;
    auto add = [&](uint32_t frame) { icons.emplace_back(m_pStatusIcons, QV::KGL::eAlignLeft, frame); };
    // Readability is asked of verified tracks only, so at most one of these two icons appears.
    if (!track->isVerified())
        add(11);
    else if (!track->isReadable(false))
        add(5);
    const int state = track->getPlayState();
    // Frames 0 to 3 are the icons of decks A to D, so the deck index serves as the frame number. A
    // track in several decks gets an icon for each.
    for (int deck = 0; deck < 4; ++deck)
        if (state & (ContentEntryTrack::ePlayStateDeckA << deck))
            add(uint32_t(deck));
    if (state & ContentEntryTrack::ePlayStatePlayed)
        add(10);
    if (state & ContentEntryTrack::ePlayStateInPlaylist)
        add(7);
    // The row is worked out by onDraw before the rows are painted. It is -1 when there is none,
    // which matches no row.
    if (row == m_nNextPlayRow)
        add(12);
}

void DisqoraListControl::invalidate(uint32_t aspects)
{
    // While a paint has borrowed a colour, requests are dropped. Otherwise the colour changes in
    // drawListRow and drawHeaderCell could ask for a new paint from inside the current one,
    // without end.
    if (!m_bRowColourSet)
        ListControlCustomControls::invalidate(aspects);
}

void DisqoraListControl::drawListRow(QV::UIA::Picture& picture, int row, int firstCol, int lastCol)
{
    if (SmartPtr<ContentEntryTrack> track = getTrackByIndex(row))
        if (const uint32_t colour = deckRowColour(track->getPlayState()))
        {
            // The flag goes up before the colour changes and comes down after it is restored, so
            // that invalidate ignores both changes. It also tells the code below that there is a
            // colour to put back.
            m_bRowColourSet = true;
            setListColor(colour);
        }
    ListControlCustomControls::drawListRow(picture, row, firstCol, lastCol);
    if (m_bRowColourSet)
    {
        setListColor(kBaseRowColour);
        m_bRowColourSet = false;
    }
}

void DisqoraListControl::drawHeaderCell(QV::UIA::Picture& picture, int col, const QV::GP::Rect& rect)
{
    const int dataCol = getDataColumn(col);
    // The position and pre-listen columns are drawn plain even when the list is sorted by them.
    if (dataCol != m_nSortColumn || dataCol == eContentListColumnNumber || dataCol == eContentListColumnNone)
    {
        ListControlCustomControls::drawHeaderCell(picture, col, rect);
        return;
    }
    // The current header colour is saved and restored, so the mark stays on this one cell and the
    // next header cells are drawn as before.
    const uint32_t colour = getHeaderColor();
    m_bRowColourSet = true;
    setHeaderColor(kSortMarkColour);
    ListControlCustomControls::drawHeaderCell(picture, col, rect);
    setHeaderColor(colour);
    m_bRowColourSet = false;
    // Direction 2 means unsorted and gets no arrow. Direction 0 uses frame 1 of the picture, the
    // other direction frame 0.
    if (m_pSortArrowPicture != nullptr && m_nSortDirection != 2)
    {
        const int frameWidth = m_pSortArrowPicture->getAnimationWidth();
        const int frameHeight = m_pSortArrowPicture->getAnimationHeight();
        // Places the arrow on the bottom edge, 4 pixels in from the right: with a right edge of
        // 200 and a frame 10 wide, x is 186.
        picture.putPicture(rect.right() - frameWidth - 4, rect.bottom() - frameHeight, *m_pSortArrowPicture,
                           m_nSortDirection == 0 ? 1u : 0u, nullptr);
    }
}

bool DisqoraListControl::onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region)
{
    SmartPtr<ContentList> list = getContentList();
    m_nNextPlayRow = -1;
    if (m_pApp != nullptr && list)
        if (SmartPtr<ContentListAccessorBase> accessor = m_pApp->getPlaylistAccessor())
            if (accessor->getContentList() == list)
                m_nNextPlayRow = accessor->getNextEntryIndex(eContentEntryTypeTrack);
    // Held for the whole paint, so that the rows do not change under the registry lock between one
    // cell and the next. Read locks taken for single cells during the paint nest inside it.
    ListModelLock lock(list, ReadWriteLock::eRead);
    return ListControlCustomControls::onDraw(picture, region);
}

void DisqoraListControl::refreshIfChanged()
{
    // Reading and clearing the flag is one atomic step. A change reported while the refresh runs
    // sets it again and is picked up by the next call.
    if (m_bChanged.exchange(false))
    {
        onNumRowsChanged();
        invalidate(0);
    }
}

void DisqoraListControl::setRowSelected(int row, bool selected)
{
    if (SmartPtr<ContentList> list = getContentList())
        list->setSelection(row, selected);
}

bool DisqoraListControl::getRowSelected(int row) const
{
    SmartPtr<ContentList> list = getContentList();
    return list && list->getSelection(row);
}

void DisqoraListControl::onSortRequest(const SortList& keys)
{
    SmartPtr<ContentList> list = getContentList();
    // Without keys just the header mark is reset; the entries stay in the order they have.
    if (keys.empty() || !list)
    {
        m_nSortColumn = -1;
        m_nSortDirection = 2;
        return;
    }
    ContentListSortOrder order;
    for (const auto& [view, direction] : keys)
    {
        // The keys name columns by their place on screen, while the list sorts by data id. In the
        // default layout, view column 2 is data column 1.
        const int data = getDataColumn(int(view));
        if (data < 0)
            continue;
        // Any direction other than reverse becomes ascending, eSortNone included.
        eListSortDirection d = direction == eSortReverse ? eListSortDescending : eListSortAscending;
        // The position column always sorts descending: its first click shows the list's end first.
        if (data == eContentListColumnNumber && direction != eSortNone)
            d = eListSortDescending;
        order.emplace_back(unsigned(data), d);
    }
    // A click on the pre-listen header sorts nothing and leaves the present sort mark alone.
    if (order.empty() || order.front().first == unsigned(eContentListColumnNone))
        return;
    list->sort(order);
    onListSort(list, order);
    invalidate(0);
}

void DisqoraListControl::onListSort(const SmartPtr<ContentList>&, const ContentListSortOrder& order)
{
    if (order.empty())
    {
        m_nSortColumn = -1;
        m_nSortDirection = 2;
    }
    else
    {
        // The first key decides the mark; further keys affect the order of the entries but are not
        // shown in the header.
        m_nSortColumn = int(order.front().first);
        m_nSortDirection = int(order.front().second);
    }
    markChanged();
}

bool DisqoraListControl::sort(EContentListColumns column, eSortDirection direction)
{
    // sortColumn works with places on screen, so the data id is translated first. A column that
    // has no place gives false and no sort.
    const int view = getViewColumn(column);
    if (view < 0)
        return false;
    sortColumn(view, direction);
    return true;
}

void DisqoraListControl::resetSorting()
{
    m_sortList.clear();
    refreshSorting();
    // Set after refreshSorting, so that the mark ends up cleared whatever that call has done to
    // it.
    m_nSortColumn = -1;
    m_nSortDirection = 2;
}

int DisqoraListControl::getPageRows() const
{
    // The lower bound of 1 keeps the division below from dividing by zero when there is no row
    // height yet.
    const int rowHeight = std::max(1, getStandardRowHeight());
    const int area = getRect().bottom() - getRect().top() - (m_bHeader ? getHeaderHeight() : 0);
    // An area under two rows still pages by one row, never by none.
    return std::max(1, area / rowHeight - 1);
}

void DisqoraListControl::select(bool forward, bool page, bool toEnd, bool extend)
{
    SmartPtr<ContentList> list = getContentList();
    if (!list || list->getEntryCount() == 0)
        return;
    int target = 0;
    {
        // One write lock spans reading the current row, clearing and selecting, so code that takes
        // the same lock does not meet the list with its selection half changed.
        ListModelLock lock(list, ReadWriteLock::eWrite);
        const int n = list->getEntryCount();
        const int current = list->getCurrentIndex();
        if (toEnd)
            target = forward ? n - 1 : 0;
        else
        {
            const int step = page ? getPageRows() : 1;
            target = forward ? current + step : current - step;
        }
        // Keeps the target inside the list: with 10 rows, row 8 current and a page of 5, the sum
        // 13 becomes 9. A step up from row 0 stays on row 0.
        target = std::clamp(target, 0, n - 1);
        if (!extend)
        {
            list->clearSelection();
            list->setSelection(target, true);
            m_nSelectionAnchor = -1;
        }
        else
        {
            // The anchor is taken on the first extending step, before the selection is cleared,
            // and then stays put. Later steps rebuild the range from it, so the range can shrink
            // again. A plain move drops the anchor.
            if (m_nSelectionAnchor < 0)
                m_nSelectionAnchor = list->getCurrentIndex();
            list->clearSelection();
            // With no current row there is nothing to extend from, so the target alone is
            // selected.
            if (m_nSelectionAnchor < 0)
                list->setSelection(target, true);
            else
            {
                const int step = target >= m_nSelectionAnchor ? 1 : -1;
                // Walks from the anchor to the target, in either direction, so that the target is
                // selected last: anchor 5 and target 3 select 5, 4, 3. The test comes after the
                // selection, so both ends are included.
                for (int row = m_nSelectionAnchor;; row += step)
                {
                    list->setSelection(row, true);
                    if (row == target)
                        break;
                }
            }
        }
    }
    scrollToCell(target, -1);
    invalidate(0);
}

void DisqoraListControl::showInvisibleTrack(const SmartPtr<ContentEntry>& entry)
{
    SmartPtr<ContentList> list = getContentList();
    // An entry that is in the list more than once is shown at its first place.
    const int row = list && entry ? list->getFirstIndex(entry) : -1;
    if (row < 0)
        return;
    const QV::GP::Rect cell = getCellPos(row, 0);
    const QV::GP::Rect& work = getWorkArea();
    const QV::GP::Point origin = getOrigin();
    // Turns the visible area into the coordinates of the cells by taking off the origin. With both
    // tops at 0, origin -200, a header of 20 and a work area ending at 400, the band runs from 220
    // to 600.
    const int bandTop = work.top() - getRect().top() - origin.y + (hasHeader() ? getHeaderHeight() : 0);
    const int bandBottom = work.bottom() - getRect().top() - origin.y;
    int y = origin.y;
    // A row out of sight comes to the middle of the band, so the tracks after it show as well.
    if (cell.bottom() > bandBottom || cell.top() < bandTop)
        y += (bandTop + bandBottom) / 2 - cell.top();
    setOrigin(QV::GP::Point(origin.x, y), false);
}

bool DisqoraListControl::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    // While the mouse is captured, an operation is under way, so its events go straight to the
    // base class.
    if (id == kEventMouseButton && data != nullptr && !hasMouseCapture())
    {
        auto* button = static_cast<QV::UIA::MouseButtonEventData*>(data);
        const QV::GP::Point point(button->m_iX, button->m_iY);
        const auto [row, col] = getCellUnderPoint(point);
        const bool onCell = row >= 0 && row < getNumRows() && col >= 0 && col < getNumCols();
        if (onCell && button->m_uButton == QV::UIA::kMouseLeft && button->m_uAction == QV::UIA::kMouseDoublePress)
        {
            // The double click's first click opens no editor: the row is loaded, not renamed.
            cancelPendingEdit();
            // Remembers that the base class did not see this press, so that the matching release
            // can be kept from it as well.
            m_bDoubleClickHandled = true;
            SmartPtr<ContentList> list = getContentList();
            SmartPtr<ContentEntry> entry = list ? list->getEntry(row) : SmartPtr<ContentEntry>();
            // The pre-listen column asks for the preview deck; the rest of the row activates it.
            if (entry && getDataColumn(col) == eContentListColumnNone)
                notify([&](DisqoraListControlSink* sink) { sink->onPreListenRequest(entry); });
            else if (entry)
            {
                // A copy: the compilers of the fuzz build take no structured binding into a lambda.
                const int activated = row;
                notify([&](DisqoraListControlSink* sink) { sink->onActivateRequest(entry, activated); });
            }
            return true;
        }
        if (onCell && button->m_uButton == QV::UIA::kMouseLeft && button->m_uAction == QV::UIA::kMouseRelease &&
            m_bDoubleClickHandled)
        {
            m_bDoubleClickHandled = false;
            return true;
        }
    }
    // Outside editing, keys are not passed to the base class and count as unhandled. In an open
    // editor they go on to the base class below.
    if (id == kEventKeyDown && !isInEditMode())
    {
        // A key (a deck's load key, say) pressed while a slow click waits goes where keys go; the
        // cell that click would open stays closed, so that later keys cannot type into it.
        cancelPendingEdit();
        return false;
    }
    // The event id is tested before the cast, because other events carry data of other types.
    const bool right = id == kEventMouseButton && data != nullptr &&
                       static_cast<QV::UIA::MouseButtonEventData*>(data)->m_uButton == QV::UIA::kMouseRight;
    // Raised just for the length of the base call, so that code reached from there can tell a
    // right click; it is lowered again before returning.
    m_bRightButtonEvent = right;
    const bool handled = ListControlCustomControls::onEvent(id, data);
    m_bRightButtonEvent = false;
    return handled;
}

void DisqoraListControl::setShowHeader(bool show)
{
    m_bHeader = show;
    invalidate(0);
}

// The live layout belongs to normal lists whenever no history list is shown, so a layout read
// from the settings before the first list arrives is the one that list shows.
void DisqoraListControl::getSettingsNormal(std::string& text) const
{
    if (!m_bHistoryMode)
        getSettings(text);
    else
        text = m_sSettingsNormal;
}

void DisqoraListControl::getSettingsHistory(std::string& text) const
{
    if (m_bHistoryMode)
        getSettings(text);
    else
        text = m_sSettingsHistory;
}

namespace
{

// A stored layout that names no column (the settings' first-start value "0") keeps the default.
bool namesColumns(const std::string& text)
{
    // Looks at the leading count alone. An empty text or one that does not start with a number
    // fails the read and is treated like "0".
    std::istringstream in(text);
    int count = 0;
    return (in >> count) && count > 0;
}

} // namespace

// A stored layout is only ever applied through setSettings, which refuses a text with a column
// out of range or named twice; a refused text is not kept either.
void DisqoraListControl::setSettingsNormal(const std::string& text)
{
    if (!namesColumns(text))
        return;
    // While a history list is on screen the text is just stored; setContentList applies it on the
    // return to a normal list.
    if (m_bHistoryMode)
        m_sSettingsNormal = text;
    else if (setSettings(text))
    {
        // A stored layout may have the history columns switched on, so they are hidden and the
        // layout is read back, which keeps the corrected form and not the text as given.
        hideHistoryColumns(true);
        getSettings(m_sSettingsNormal);
    }
}

void DisqoraListControl::setSettingsHistory(const std::string& text)
{
    if (!namesColumns(text))
        return;
    if (!m_bHistoryMode)
        m_sSettingsHistory = text;
    else if (setSettings(text))
        m_sSettingsHistory = text;
}

void DisqoraListControl::regenerateHistoryColumns()
{
    // Brings the three history columns back in line with the current mode: shown for a history
    // list, hidden for others.
    hideHistoryColumns(!m_bHistoryMode);
}

} // namespace Base::GUI::Browser
