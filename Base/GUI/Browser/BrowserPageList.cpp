/*
 * Connects the track grid of a browser page to the panel that owns it and to the application. The
 * page keeps the current content list itself and hands it to the grid, so the list survives while
 * no grid exists. Requests from the grid come back through the callback methods and go on to the
 * owner, its tree, its pre-listen player or a deck. Grid events arrive in onControlEvent, which
 * sends them to the context menu or to the drag and drop methods. Those methods share the drag
 * data and the tree path that tells a reorder from an insertion.
 */
#include "Base/GUI/Browser/BrowserPageList.h"

#include "Base/GUI/Browser/BrowserFormBase.h"
#include "Base/GUI/Browser/BrowserPreListen.h"
#include "Base/GUI/Browser/FormPlaces.h"
#include "app/api/FrameWindowBase.h"
#include "app/api/IAppBase.h"
#include "Base/GUI/Browser/BrowserStdTree.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "controls/Settings.h"
#include "kgl/src/Menus/PopupMenu_KGL.h"
#include "foundation/Log.h"
#include "kgl/src/Forms/FormContainer_KGL.h"
#include "kgl/src/Forms/ManagerContainer_KGL.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/DragDropManager.h"

#include <utility>

namespace Base::GUI::Browser
{

BrowserPageList::~BrowserPageList()
{
    // The application and the grid hold plain pointers to this page as a sink, so both must drop
    // them before it goes.
    if (m_bAppSink && m_pApp != nullptr)
        m_pApp->removeCallbackSink(this);
    if (DisqoraListControl* list = getListControl())
    {
        list->removeEventListener(this);
        list->removeCallbackSink(this);
        list->setContentList(SmartPtr<ContentList>(), 0);
    }
}

DisqoraListControl* BrowserPageList::getListControl() const
{
    // The result is null while the control is missing or is of another type, as before
    // onReloadForm has placed the grid. Callers therefore test it each time.
    return dynamic_cast<DisqoraListControl*>(getControl(kListControlID));
}

void BrowserPageList::onReloadForm()
{
    // The form can be loaded again, and the flag keeps the page from registering with the
    // application twice. The destructor reads the same flag.
    if (!m_bAppSink && m_pApp != nullptr)
    {
        m_pApp->addCallbackSink(this);
        m_bAppSink = true;
    }
    DisqoraListControl* list = placeControl(*this, kListControlID, new DisqoraListControl());
    if (list == nullptr)
        return;
    // Listeners are added only when the grid differs from the one of the last load. The settings
    // below are applied on every load.
    if (list != m_pListControl)
    {
        list->addEventListener(this);
        list->addCallbackSink(this);
    }
    m_pListControl = list;
    list->setApp(m_pApp);
    list->enableDragSource(true);
    list->enableDropTarget(true);
    list->setListFontID(11);
    list->setHeaderFontID(12);
    list->setListSelectedFontID(13);
    list->setStandardRowHeight(18);
    list->setListTextBorderLeft(4);
    list->setHeaderTextBorderLeft(4);
    list->setBackgroundColor(0xff2a2e2f);
    list->setHeaderColor(0xff4a5051);
    list->setListColor(DisqoraListControl::kBaseRowColour);
    list->setListSelectionColor(0xff6a7f86);
    list->setSelectionMode(QV::KGL::eSelectionMultiple);
    // A list set before the grid existed reaches it here, because setCurrContentList stores the
    // list even when there is no control.
    list->setContentList(m_pCurrContentList, 0);
}

bool BrowserPageList::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    if (id == QV::UIA::kEventMouseButton && data != nullptr)
    {
        const auto* mouse = static_cast<const QV::UIA::MouseButtonEventData*>(data);
        const QV::GP::Point point(mouse->m_iX, mouse->m_iY);
        // Only a right press inside the column header opens the column menu. Releases and clicks
        // elsewhere go to the base class.
        if (mouse->m_uButton == QV::UIA::kMouseRight && mouse->m_uAction != QV::UIA::kMouseRelease)
            if (DisqoraListControl* list = getListControl(); list != nullptr && list->inHeader(point))
                return showContextMenu(point);
    }
    return BrowserComponentBase::onEvent(id, data);
}

bool BrowserPageList::showContextMenu(const QV::GP::Point& point)
{
    DisqoraListControl* list = getListControl();
    if (list == nullptr)
        return false;
    // The menu is a member because the choice comes back later through onControlEvent, after this
    // method has returned. Opening it again replaces the previous menu.
    m_pColumnMenu = std::make_unique<QV::KGL::PopupMenu>();
    m_pColumnMenu->setID(kColumnMenuID);
    m_pColumnMenu->addEventListener(this);
    list->createColumnContextMenu(*m_pColumnMenu);
    m_pColumnMenu->popup(point, this, true, true);
    return true;
}

void BrowserPageList::onSettingsChanged(IAppBase*, const Settings&, const Settings& newSettings)
{
    DisqoraListControl* list = getListControl();
    if (list == nullptr)
        return;
    Value value;
    // Each entry is applied only if it was modified, so unrelated changes leave the column layout
    // as it is.
    if (newSettings.getModifiedEntry(String("Browser.List.Normal"), value))
        list->setSettingsNormal(std::string(static_cast<const char*>(value.getString())));
    if (newSettings.getModifiedEntry(String("Browser.List.History"), value))
        list->setSettingsHistory(std::string(static_cast<const char*>(value.getString())));
    // The setting says hide while the control takes show, hence the negation: a setting of true
    // passes false.
    if (newSettings.getModifiedEntry(String("Browser.Trackstore.Hide"), value))
        list->setShowTrackstoreIcons(!value.getBool());
    if (newSettings.getModifiedEntry(String("Browser.List.AllowInplaceEdit"), value))
        list->setAllowInplaceEdit(value.getBool());
}

void BrowserPageList::onSettingsRetrieve(IAppBase*, Settings& settings)
{
    DisqoraListControl* list = getListControl();
    if (list == nullptr)
        return;
    std::string text;
    list->getSettingsNormal(text);
    settings.setEntry(String("Browser.List.Normal"), Value(String(text.c_str())), true);
    list->getSettingsHistory(text);
    settings.setEntry(String("Browser.List.History"), Value(String(text.c_str())), true);
}

void BrowserPageList::onUpdate(bool force)
{
    // A hidden page drops the pending track and does no list work, so a track requested earlier
    // cannot move the list when the page appears again.
    if (!isVisible())
    {
        m_pInvisibleTrack.reset();
        return;
    }
    const SmartPtr<ContentEntry> track = std::move(m_pInvisibleTrack);
    if (DisqoraListControl* list = getListControl())
    {
        // The requested track is handed to the grid before the refresh. A full redraw is added
        // only for a forced update.
        if (track)
            list->showInvisibleTrack(track);
        list->refreshIfChanged();
        if (force)
            list->invalidate(0);
    }
}

void BrowserPageList::onActivate(bool active)
{
    if (!active)
        m_pInvisibleTrack.reset();
}

void BrowserPageList::showInvisibleTrack(const SmartPtr<ContentEntry>& entry)
{
    // A hidden page forgets the track: shown again later, it keeps its own scroll position.
    m_pInvisibleTrack = isVisible() ? entry : SmartPtr<ContentEntry>();
}

void BrowserPageList::setCurrContentList(const SmartPtr<ContentList>& list, int flags)
{
    // The member is set first because the drag and drop methods work on it, and onReloadForm
    // passes it to a grid created later.
    m_pCurrContentList = list;
    if (DisqoraListControl* control = getListControl())
        control->setContentList(list, flags);
}

void BrowserPageList::select(bool forward, bool page, bool toEnd, bool extend)
{
    if (DisqoraListControl* list = getListControl())
        list->select(forward, page, toEnd, extend);
}

void BrowserPageList::showListHeader(bool show)
{
    if (DisqoraListControl* list = getListControl())
        list->setShowHeader(show);
}

// The focused deck as "Deck Focus Select" holds it: a click on a deck writes it at once, while the
// shared focused-deck index follows only once the deck logic has taken the change, which may come
// after a double click that follows the click closely.
void BrowserPageList::onActivateRequest(SmartPtr<ContentEntry>& entry, int)
{
    // An empty entry or a missing application loads nothing.
    if (m_pApp == nullptr || !entry)
        return;
    const Control* focus = m_pControlManager != nullptr ? m_pControlManager->getControlByID(kDeckFocusSelect) : nullptr;
    // The shared index serves only when the manager or its control is missing.
    const int deck = focus != nullptr ? focus->getValue(0) : Control::s_iFocusedDeck.load();
    m_pApp->loadDeck(unsigned(deck), entry, false);
}

void BrowserPageList::onPreListenRequest(SmartPtr<ContentEntry>& entry)
{
    if (BrowserPreListen* player = m_pOwner != nullptr ? m_pOwner->getPreListen() : nullptr)
        player->prelisten(entry);
}

void BrowserPageList::onSearchRequest(const SearchExpression& expression)
{
    // The second argument is true in every category but the trackstore.
    if (m_pOwner != nullptr)
        m_pOwner->search(expression, m_pOwner->getCurrCategory() != eBrowserCategoryTrackstore, true, false, true);
}

void BrowserPageList::onTreeSelectRequest(const String& path)
{
    if (BrowserStdTree* tree = m_pOwner != nullptr ? m_pOwner->getTree() : nullptr)
        tree->selectTreeNode(path, true, false, true);
}

void BrowserPageList::onDisqoraListControlOperationCompleted()
{
    // The end of a list edit is passed on to the owner's change log, whose entries the back button
    // undoes before it walks the visited tree nodes.
    if (m_pOwner != nullptr)
        m_pOwner->onOperationCompleted();
}

String BrowserPageList::currentTreePath() const
{
    // This path marks where a drag began: onDragRequest stores it in the drag data, and both drop
    // methods compare it with the path selected at that moment.
    const BrowserStdTree* tree = m_pOwner != nullptr ? m_pOwner->getTree() : nullptr;
    return tree != nullptr ? tree->getSelectedPath() : String();
}

bool BrowserPageList::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    if (controlID == kColumnMenuID && m_pColumnMenu != nullptr && eventID == QV::KGL::kControlEventValueChanged)
    {
        const auto* choice = dynamic_cast<const QV::KGL::PopupMenuEventData*>(data);
        DisqoraListControl* list = getListControl();
        // The index must lie within the menu: with 5 entries, 0 to 4 are accepted, while -1 and 5
        // pick nothing. The event counts as handled either way.
        if (choice != nullptr && list != nullptr && choice->menu != nullptr && choice->index >= 0 &&
            choice->index < choice->menu->getEntryCount())
            list->onColumnContextMenuClicked(choice->menu->getEntry(choice->index)->userData);
        return true;
    }
    if (controlID != kListControlID)
        return false;
    // Only the grid's own events carry the grid's record.
    auto event = [data] { return static_cast<ListEvent*>(data); };
    // The cast in event() is unchecked, so it is called only in the drag start, drag over and drop
    // cases.
    switch (eventID)
    {
    case QV::KGL::DETAIL::kGridEventMouse:
    {
        // A right press on a row opens the browser's list menu for the selected tracks.
        const auto* mouse = data != nullptr ? static_cast<const QV::UIA::MouseButtonEventData*>(data->m_pEventData)
                                            : nullptr;
        if (mouse == nullptr || mouse->m_uButton != QV::UIA::kMouseRight ||
            mouse->m_uAction == QV::UIA::kMouseRelease || m_pOwner == nullptr)
            return false;
        return m_pOwner->showContextMenu(QV::GP::Point(mouse->m_iX, mouse->m_iY), false, this);
    }
    case QV::KGL::DETAIL::kGridEventDragStart:
        return onDragRequest(event());
    case QV::KGL::DETAIL::kGridEventDragOver:
        return onDropRequest(event());
    case QV::KGL::DETAIL::kGridEventDrop:
        return onDropReceive(event());
    case QV::KGL::DETAIL::kGridEventDragEnded:
        Log::log(Log::eTrace, String(L"Releasing List-D'n'D Data."));
        // The drag data stays in the member for the whole drag. Assigning a fresh object lets go
        // of the dragged tracks once the drag has ended.
        m_dragData = DisqoraDragDropFormat();
        return false;
    default:
        return false;
    }
}

bool BrowserPageList::onDragRequest(ListEvent*)
{
    DisqoraListControl* control = getListControl();
    if (!m_pCurrContentList || control == nullptr)
        return false;
    Log::logf(Log::eTrace, String(L"Creating List-D'n'D Data (Copying ContentList 0x%08x)."),
               unsigned(reinterpret_cast<uintptr_t>(m_pCurrContentList.get())));
    // The selection and the tree path are taken at the start of the drag, so the drop can still
    // tell its source if another node is selected meanwhile.
    m_dragData = DisqoraDragDropFormat(control->getSelectedTracks(), false, false, currentTreePath());
    m_dragData.startDrag(m_pApp, this);
    return true;
}

bool BrowserPageList::onDropRequest(ListEvent* event)
{
    auto* request = event != nullptr ? static_cast<QV::UIA::DragDropRequestEventData*>(event->m_pEventData) : nullptr;
    // A drop is refused without a list, on a locked list, or when the data has another format. The
    // format is tested before m_pData is looked at.
    if (request == nullptr || !m_pCurrContentList || m_pCurrContentList->isLocked() ||
        request->m_uFormat != DisqoraDragDropFormat::s_hDragDropFormat)
        return false;
    const auto* data = dynamic_cast<const DisqoraDragDropFormat*>(request->m_pData);
    // A tree node cannot be dropped on the list it is showing. Data with the same path that did
    // not come from the tree passes, since onDropReceive treats it as a reorder.
    if (data == nullptr || (data->m_bFromTree && data->m_sTreePath == currentTreePath()))
        return false;
    const SmartPtr<ContentList> dragged = data->getContentList();
    // A drag that carries no tracks is refused here, so the grid offers no drop for it.
    return dragged && dragged->getEntryCount() > 0;
}

bool BrowserPageList::onDropReceive(ListEvent* event)
{
    auto* receive = event != nullptr ? static_cast<QV::UIA::DragDropRequestEventData*>(event->m_pEventData) : nullptr;
    if (receive == nullptr || receive->m_uFormat != DisqoraDragDropFormat::s_hDragDropFormat || !m_pCurrContentList)
        return false;
    const auto* data = dynamic_cast<const DisqoraDragDropFormat*>(receive->m_pData);
    if (data == nullptr)
        return false;
    const int n = m_pCurrContentList->getEntryCount();
    // A row outside the list becomes -1, meaning no particular row. With 10 entries, row 3 stays 3
    // and row 10 becomes -1; in an empty list the result is always -1.
    const int row = event->getRow() >= 0 && event->getRow() < n ? event->getRow() : -1;
    DisqoraListControl* control = getListControl();
    // Rows dragged within their own list reorder it: the control moves them and closes the
    // operation, so that one step back restores the order.
    if (data->m_sTreePath == currentTreePath())
    {
        if (control != nullptr)
            control->moveSelectedEntries(row);
        else
            m_pCurrContentList->moveSelectedEntries(row);
    }
    else if (const SmartPtr<ContentList> dragged = data->getContentList())
        m_pCurrContentList->addContentList(dragged, row, false, false, true);
    // The grid is redrawn after a reorder as well as after an insertion.
    if (control != nullptr)
        control->invalidate(0);
    return true;
}

} // namespace Base::GUI::Browser
