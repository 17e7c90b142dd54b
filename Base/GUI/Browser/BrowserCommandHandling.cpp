// What the browser's mappable commands do when their controls change (the controls themselves are
// in BrowserCommands).
#include "Base/GUI/Browser/BrowserCommands.h"
#include "Base/GUI/Browser/BrowserFormBase.h"
#include "Base/GUI/Browser/BrowserSearch.h"
#include "Base/GUI/Browser/BrowserPageList.h"
#include "app/api/IAppBase.h"
#include "collection/ContentListAccessorBase.h"
#include "collection/Scheduler.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "foundation/Log.h"
#include "recording/MixRecorder.h"

namespace Base::GUI::Browser
{

namespace
{

// The bits set when a control is marked as changed from here. The two masks below are single bits
// of it, so that they can be left out or cleared separately.
constexpr uint32_t kChangeMask = 0x700F;
constexpr uint32_t kEngineBit = 0x0001;
constexpr uint32_t kSinkClass1Bit = 0x1000;

} // namespace

// Turns a control change into one command run and then puts the control back to rest. Selection
// commands also replay the presses that came in before this pass.
void BrowserFormBase::onControlValueChanged(Control* control, int channel)
{
    if (control == nullptr || channel < 0 || unsigned(channel) >= control->getChannels())
        return;
    const unsigned ch = unsigned(channel);
    const int value = control->getValue(ch);
    // Zero is the resting value that the resets below write, so it is never taken as a press.
    if (value == 0)
        return;
    const BrowserCommand* command = findBrowserCommand(control->getID());
    if (command == nullptr)
        return;
    const bool selection = isSelectionCommand(command->id);
    // Commands in group A run without a list on the page; the others are skipped until there is
    // one.
    const bool acts = command->groupA || getPageListList();
    if (acts)
        runCommand(control, ch, value);
    if (selection)
    {
        // A move that could not act keeps its value for a later pass, but not the presses that
        // came with it: they would all land at once when the list shows again.
        if (!acts || (command->id >= kCmdTreeSelectUpDown && m_pTree == nullptr))
        {
            control->takeQueuedSteps(ch);
            return;
        }
        // Queued steps are replayed by their sign: 3 gives three moves forward and -2 gives two
        // back. The value is already 0 by then, and runCommand takes the direction from its
        // argument, not from the control.
        control->setValueSilent(ch, 0);
        // Presses that came before this pass and that the range could not hold move once each.
        for (int queued = control->takeQueuedSteps(ch); queued != 0; queued += queued > 0 ? -1 : 1)
            runCommand(control, ch, queued > 0 ? 1 : -1);
        // Leaves 0x600E of 0x700F: the change is announced without the bits 0x0001 and 0x1000.
        control->setDirty(ch, kChangeMask & ~(kEngineBit | kSinkClass1Bit));
        return;
    }
    // This reset also happens when the command could not act, so such a press is dropped instead
    // of waiting for a list as a selection move does.
    if (control->getKind() == 1)
        control->setValueSilent(ch, 0);
}

// Expects an id from the command table, since the lookup is not tested again. A command with a
// posted number is only passed on to the application; the others are carried out in the switch.
void BrowserFormBase::runCommand(Control* control, unsigned channel, int value)
{
    const unsigned id = control->getID();
    const BrowserCommand* command = findBrowserCommand(id);
    if (command->postedCommand != 0)
    {
        if (m_pApp != nullptr)
            m_pApp->postCommand(command->postedCommand);
        return;
    }
    // May be null for group A commands, so their cases (tree selection, navigation, lock and load
    // mix) must not use it. The list cases rely on the caller having checked it.
    const SmartPtr<ContentList> list = getPageListList();
    const bool forward = value > 0;
    switch (id)
    {
    case kCmdSearch:
        if (m_pSearch != nullptr)
            m_pSearch->enterSearchEntry();
        break;
    case kCmdListSelectUpDown:
    case kCmdListSelectPage:
    case kCmdListSelectTopBottom:
        // The two comparisons choose the width of the move: both are false for a single step. The
        // last argument extends the selection instead of moving it.
        m_pPageList->select(forward, id == kCmdListSelectPage, id == kCmdListSelectTopBottom, false);
        break;
    case kCmdListSelectExtend:
    case kCmdListSelectExtendPage:
    case kCmdListSelectExtendTopBottom:
        m_pPageList->select(forward, id == kCmdListSelectExtendPage, id == kCmdListSelectExtendTopBottom, true);
        break;
    case kCmdTreeSelectUpDown:
        if (m_pTree != nullptr)
        {
            if (value < 0)
                m_pTree->onTreeSelectUp(false);
            else
                m_pTree->onTreeSelectDown(false);
        }
        break;
    case kCmdTreeSelectExpand:
        // The value is never 0 here, so -1 collapses and 1 expands.
        if (m_pTree != nullptr)
            m_pTree->onTreeSelectExpand(value < 1 ? BrowserStdTree::eCollapse : BrowserStdTree::eExpand);
        break;
    case kCmdListSelectAll:
        list->selectAll();
        break;
    case kCmdDeckLoadSelected:
    {
        // A negative index means that nothing is selected. The control's channel is the deck, so
        // channel 2 warns about deck C.
        const int index = list->getTopSelection();
        SmartPtr<ContentEntry> entry = index >= 0 ? list->getEntry(index) : SmartPtr<ContentEntry>();
        if (entry && m_pApp != nullptr)
            m_pApp->loadDeck(channel, entry, false);
        else if (!entry) // a key that loads nothing says why in the message line
            Log::warnf("Deck %c: no track selected.", char('A' + channel % 4));
        control->testAndClearDirty(channel, kEngineBit | kSinkClass1Bit);
        break;
    }
    case kCmdListAddToPlaylistNext:
    case kCmdListAddToPlaylistEnd:
    case kCmdTreeAddToPlaylistNext:
    case kCmdTreeAddToPlaylistEnd:
        // The first flag picks the place, after the playing track or at the end. The second limits
        // list commands to the selected rows, while tree commands add the whole list.
        addToPlaylist(list, id == kCmdListAddToPlaylistNext || id == kCmdTreeAddToPlaylistNext,
                      id == kCmdListAddToPlaylistNext || id == kCmdListAddToPlaylistEnd);
        break;
    case kCmdListAddToCollection:
        if (SmartPtr<ContentList> collection = m_pApp != nullptr ? m_pApp->getCollectionList() : SmartPtr<ContentList>())
            collection->addContentList(list, -1, false, true, true);
        break;
    case kCmdListResetPlayed:
    case kCmdTreeResetPlayed:
    case kCmdListAnalyze:
    case kCmdTreeAnalyze:
    case kCmdListReadTag:
    case kCmdTreeReadTag:
    case kCmdListWriteTag:
    case kCmdTreeWriteTag:
    {
        // The list commands have ids below 3300 and the tree commands above: 3213 analyses the
        // selected rows, 3338 the whole list.
        const bool selectedOnly = id < 3300;
        Scheduler* scheduler = m_pApp != nullptr ? m_pApp->getScheduler() : nullptr;
        const int n = list->getEntryCount();
        // One loop serves both ways: selected rows are followed from one to the next until a
        // negative index ends the walk, otherwise i counts through the list.
        for (int i = selectedOnly ? list->getTopSelection() : 0; i >= 0 && i < n;
             i = selectedOnly ? list->getNextSelection(i) : i + 1)
        {
            SmartPtr<ContentEntry> entry = list->getEntry(i);
            if (!entry)
                continue;
            if (id == kCmdListResetPlayed || id == kCmdTreeResetPlayed)
            {
                if (entry->getEntryType() == eContentEntryTypeTrack)
                {
                    auto* track = static_cast<ContentEntryTrack*>(entry.get());
                    if (track->hasPlayState(ContentEntryTrack::ePlayStatePlayed))
                        track->setPlayState(ContentEntryTrack::ePlayStatePlayed, false);
                }
                continue;
            }
            // Tested inside the loop because resetting the played state needs no scheduler and
            // must work without one.
            if (scheduler == nullptr)
                continue;
            const bool analyse = id == kCmdListAnalyze || id == kCmdTreeAnalyze;
            const bool read = id == kCmdListReadTag || id == kCmdTreeReadTag;
            // Analysis is queued as job type 3 with 200, reading tags as type 1 and writing them
            // as type 2, both with 255.
            scheduler->addJob(entry, EJobType(analyse ? 3 : read ? 1 : 2), analyse ? 200 : 255, true);
        }
        break;
    }
    case kCmdListEdit:
    case kCmdTreeEdit:
        if (DisqoraListControl* control = m_pPageList->getListControl(); control != nullptr && control->isEditable())
        {
            const bool explorer = m_eCurrCategory == eBrowserCategoryExplorerFolder ||
                                  m_eCurrCategory == eBrowserCategoryExplorerPlaylist ||
                                  m_eCurrCategory == eBrowserCategoryExplorerMix;
            if (id == kCmdListEdit)
                enterTrackEditMode(true, !explorer);
            else
                enterTrackEditMode(false, false);
        }
        break;
    case kCmdTreeLockPlaylist:
        if (forward)
            toggleContentListLock();
        break;
    case kCmdNavigationBack:
    case kCmdNavigationForward:
        if (value > 0)
            navigate(id == kCmdNavigationForward);
        break;
    case kCmdListSave:
        // A list without a file name has nowhere to be saved, so the command leaves it alone.
        if (!list->getFileName().getFull().empty())
        {
            list->setDirty(EContentListDirtyState(1));
            saveContentList(list->getFileName(), false);
        }
        break;
    case kCmdTreeLoadMix:
    {
        QV::GP::FileName file;
        recording::MixRecorder* mixes = m_pApp != nullptr ? m_pApp->getMixRecorder() : nullptr;
        if (m_pTree != nullptr && mixes != nullptr && m_pTree->getContentListFileNameFromPath(m_pTree->getSelectedPath(), file))
            mixes->loadMix(file);
        break;
    }
    case kCmdEditLastRecorded:
    case kCmdDeleteLastRecorded:
        showLastRecording(id == kCmdEditLastRecorded);
        break;
    default:
        break;
    }
}

// Shows the recordings node and selects its last entry, then edits it or sets off the delete
// command. It does nothing while a track is being edited or when there are no recordings.
void BrowserFormBase::showLastRecording(bool edit)
{
    if (m_bTrackEditMode || !m_spContentListRecordings || m_spContentListRecordings->getEntryCount() == 0 ||
        m_pTree == nullptr)
        return;
    // The category's prefix alone is the path of its top node. The node is selected first, so that
    // the edit or delete that follows works on the recordings list.
    m_pTree->selectTreeNode(String(categoryPrefix(eBrowserCategoryRecorder)), true, false, true);
    m_spContentListRecordings->clearSelection();
    m_spContentListRecordings->setSelection(m_spContentListRecordings->getEntryCount() - 1, true);
    if (edit)
    {
        enterTrackEditMode(true, false);
        return;
    }
    // The delete command of the next control pass asks before it deletes.
    Control* remove = m_pApp != nullptr && m_pApp->getControlManager() != nullptr
                          ? m_pApp->getControlManager()->getControlByID(kCmdListDelete)
                          : nullptr;
    // A value of 1 means that a delete is already waiting, so it is not raised a second time.
    if (remove != nullptr && remove->getValue(0) != 1)
    {
        remove->setValueSilent(0, 1);
        remove->setDirty(0, kChangeMask);
    }
}

// Adds the source, or its selected rows, to the current playlist. Without a playlist accessor
// "next" falls back to the end.
void BrowserFormBase::addToPlaylist(const SmartPtr<ContentList>& source, bool asNext, bool selectedOnly)
{
    if (!m_spContentListPlaylist || !source)
        return;
    int position = -1;
    if (asNext && m_pApp != nullptr)
        if (SmartPtr<ContentListAccessorBase> accessor = m_pApp->getPlaylistAccessor())
        {
            // With the play cursor at 4 in a list of 10 the tracks go in at 5. With the cursor at
            // 9 the next position would be 10, past the last entry, so -1 appends.
            const int next = accessor->getPlayCursor() + 1;
            position = next < m_spContentListPlaylist->getEntryCount() ? next : -1;
        }
    m_spContentListPlaylist->addContentList(source, position, false, selectedOnly, false);
}

} // namespace Base::GUI::Browser
