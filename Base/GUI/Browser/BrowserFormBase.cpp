/*
 * Builds the browser panel, refreshes it and takes it down. The constructor joins the callback
 * sources, create makes the lists and places the hosts, postInitSubForms fills the hosts with the
 * tree, pages and bars, and reloadForm then loads those parts; each step uses what the one before
 * it set. deInit undoes this, withdrawing the parts and subscriptions before the forms go.
 * Callbacks for log lines, ended stores, decks and collection entries just set an atomic flag or
 * queue a value under m_pendingLock, and update picks these up on the user-interface thread.
 */
#include "Base/GUI/Browser/BrowserFormBase.h"

#include "Base/GUI/Browser/BrowserCommands.h"
#include "Base/GUI/Browser/BrowserContextMenus.h"
#include "Base/GUI/Browser/BrowserControlsList.h"
#include "Base/GUI/Browser/BrowserControlsTrackEdit.h"
#include "Base/GUI/Browser/BrowserControlsTrackstore.h"
#include "Base/GUI/Browser/BrowserNavigation.h"
#include "Base/GUI/Browser/BrowserPageList.h"
#include "Base/GUI/Browser/BrowserPageTrackEdit.h"
#include "Base/GUI/Browser/BrowserPageTrackstore.h"
#include "Base/GUI/Browser/BrowserPreviewPlayer.h"
#include "Base/GUI/Browser/BrowserProgressForm.h"
#include "Base/GUI/Browser/BrowserSearch.h"
#include "Base/GUI/Browser/BrowserShortCutsForm.h"
#include "Base/GUI/Browser/FormPlaces.h"
#include "Base/GUI/Controls/SplitterControl.h"
#include "Base/GUI/DialogBase/UserTexts.h"
#include "app/api/IAppBase.h"
#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentListAccessorBase.h"
#include "collection/ContentListManager.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "controls/Settings.h"
#include "foundation/Log.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/SubFormControl_KGL.h"
#include "kgl/src/Controls/TabSubFormControl_KGL.h"
#include "recording/AudioRecorder.h"
#include "recording/MixRecorder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace Base::GUI::Browser
{

BrowserFormBase::BrowserFormBase(IAppBase* app) : m_pApp(app)
{
    // Registration comes ahead of any form creation: the skin's sub-form controls make their
    // embedded forms by these class ids, and postInitSubForms later looks for the results by
    // dynamic_cast.
    QV::KGL::Form::addFormClass(BrowserPreviewPlayer::kClassID, &BrowserPreviewPlayer::createObject);
    QV::KGL::Form::addFormClass(BrowserProgressForm::kClassID, &BrowserProgressForm::createObject);
    QV::KGL::Form::addFormClass(BrowserSearch::kClassID, &BrowserSearch::createObject);
    QV::KGL::Form::addFormClass(BrowserNavigation::kClassID, &BrowserNavigation::createObject);
    // With no application the control and list managers stay null, which subscribeControls,
    // makeHistoryList and saveContentList test for.
    if (m_pApp != nullptr)
    {
        m_pApp->addCallbackSink(this);
        m_pControlManager = m_pApp->getControlManager();
        m_spCollectionManager = m_pApp->getContentCollectionManager();
        m_spListManager = m_pApp->getContentListManager();
        if (m_spListManager)
            m_spListManager->addCallbackSink(this);
        if (recording::AudioRecorder* recorder = m_pApp->getAudioRecorder())
            recorder->addCallbackSink(this);
    }
    initAudioCDIndices();
    Log::addCallbackSink(this);
}

// The log, the recorder and the list manager are left first, because they can call in from other
// threads and write into the pending queues while the panel is being taken apart.
BrowserFormBase::~BrowserFormBase()
{
    Log::removeCallbackSink(this);
    if (m_pApp != nullptr)
        if (recording::AudioRecorder* recorder = m_pApp->getAudioRecorder())
            recorder->removeCallbackSink(this);
    if (m_spListManager)
        m_spListManager->removeCallbackSink(this);
    // Inside a destructor the virtual call runs this class's deInit, not an override further down.
    // The owner may have called it before, so it has to bear a second run: its null tests and
    // m_bControlsSubscribed skip what is already undone.
    deInit();
    removeAllPages();
    if (m_pApp != nullptr)
        m_pApp->removeCallbackSink(this);
}

// The form's result is held back until the lists, subscriptions and menus exist. When the form
// fails these still stand and just the three hosts stay null, which the later steps test for.
bool BrowserFormBase::create(uint32_t resourceID)
{
    const bool made = QV::KGL::Form::create(resourceID);
    SmartPtr<ContentCollection> noCollection;
    m_spContentListSearch = ContentList::create(m_pApp, eContentListTypeSet, m_spCollectionManager, noCollection);
    m_spContentListExplorer = ContentList::create(m_pApp, eContentListTypeSet, m_spCollectionManager, noCollection);
    m_spContentListCollectionSet =
        ContentList::create(m_pApp, eContentListTypeSet, m_spCollectionManager, noCollection);
    m_spContentListHistory = makeHistoryList();
    for (SmartPtr<ContentList>& list : m_spContentListAudioCD)
        list = ContentList::create(m_pApp, eContentListTypeList, m_spCollectionManager, noCollection);
    // The mix recorder's own list of the mix's tracks, which it keeps up to date as it records.
    if (recording::MixRecorder* recorder = m_pApp != nullptr ? m_pApp->getMixRecorder() : nullptr)
        m_spMixHistoryList = recorder->getMixHistoryList();
    subscribeControls(true);
    m_pContextMenus = std::make_unique<BrowserContextMenus>(m_pApp);
    m_pContextMenus->createContextMenus();
    if (!made)
        return false;
    m_pPagesHost = placeControl(*this, kPagesHost, new QV::KGL::TabSubFormControl());
    m_pLeftColumn = placeControl(*this, kLeftColumn, new QV::KGL::PanelSubFormControl());
    m_pSplitter = placeControl(*this, kSplitter, new Controls::SplitterControl());
    return true;
}

// Tries three sources in turn: the play cursor's list, the list file, then a list in memory. A
// null result from one leads on to the next.
SmartPtr<ContentList> BrowserFormBase::makeHistoryList()
{
    // A panel made again in the same run (a new skin) goes on with the run's history.
    if (SmartPtr<ContentListAccessorBase> cursor = m_pApp != nullptr ? m_pApp->getPlaylistAccessor() : nullptr)
        if (SmartPtr<ContentListHistory> history = cursor->getHistoryList())
            return history;
    SmartPtr<ContentList> list;
    const QV::GP::FileName file = makeHistoryFileName();
    if (m_spListManager && !file.getFull().empty())
    {
        // The file name carries the current second, so this finds something only when a file of
        // that very name is there already. It loads in the foreground, without a dialog.
        list = loadContentList(file, false, false, true, 0, nullptr, false, false);
        // Not written now: the file appears when the history is locked at the end of the run.
        if (!list)
            list = m_spListManager->createContentList(eContentListTypeProtocol, file);
    }
    // Reached without a list manager or a playlists folder, and also when the manager gave no
    // list.
    if (!list)
    {
        SmartPtr<ContentCollection> noCollection;
        list = ContentList::create(m_pApp, eContentListTypeProtocol, m_spCollectionManager, noCollection);
    }
    return list;
}

// Reads the clock at each call, so two calls can name two files. The hour has no leading zero
// while minutes and seconds do: 9:07:03 gives "9h07m03", and in plain text order "10h" comes
// before "9h".
QV::GP::FileName BrowserFormBase::makeHistoryFileName() const
{
    const std::string folder = playlistsFolder().getPath();
    // makeHistoryList reads the empty name as "keep the history in memory".
    if (m_pApp == nullptr || folder.empty())
        return {};
    int day = 0, month = 0, year = 0, second = 0, minute = 0, hour = 0;
    m_pApp->getLocalDate(day, month, year);
    m_pApp->getLocalTime(second, minute, hour);
    char name[128];
    std::snprintf(name, sizeof name, "%s_%04d-%02d-%02d_%dh%02dm%02d.qrb",
                  static_cast<const char*>(m_pApp->getApplicationID()), year, month, day, hour, minute, second);
    QV::GP::FileName file(folder + "History" + QV::GP::FileName::cDIR_SEPERATOR);
    file.setName(name);
    return file;
}

// Repeating a call with the same value does nothing, so create subscribes once and deInit may run
// twice. Commands that have no control in the manager are passed over.
void BrowserFormBase::subscribeControls(bool on)
{
    if (m_pControlManager == nullptr || on == m_bControlsSubscribed)
        return;
    int count = 0;
    const BrowserCommand* commands = browserCommands(count);
    for (int i = 0; i < count; ++i)
        if (Control* control = m_pControlManager->getControlByID(commands[i].id))
        {
            // The 1 is the sink class: onControlValueChanged then runs in the main window's pass
            // over the class-1 sinks.
            if (on)
                control->addCallbackSink(this, 1, Control::kAllChannels);
            else
                control->removeCallbackSink(this);
        }
    m_bControlsSubscribed = on;
}

// Needs create to have run, since it fills the hosts placed there. A host, page or bar that is
// null is skipped, so a panel with fewer parts still comes up.
void BrowserFormBase::postInitSubForms()
{
    if (m_pLeftColumn != nullptr)
    {
        // Held by the unique_ptr until its form is made: if create fails the tree is destroyed
        // here, m_pTree stays null and the column keeps its plain form.
        auto tree = std::make_unique<BrowserStdTree>();
        tree->setResourceManager(getResourceManager());
        if (tree->create(kTreeForm))
        {
            placeControl(*tree, BrowserStdTree::kTreeControlID, new QV::KGL::TreeControl());
            m_pControlsHost = placeControl(*tree, kControlsHost, new QV::KGL::TabSubFormControl());
            // The panel places the tree's parts itself and lets go of those with no room (a short panel).
            tree->setResizable(true, QV::GP::Point(120, 1));
            tree->setOwner(m_pApp, this);
            tree->setTreeOwner(this);
            // The tree takes the place of the plain form the column made; the column owns it.
            if (QV::KGL::Form* old = m_pLeftColumn->getEmbeddedForm())
            {
                // The column must let go of the old form, both as a member and as the form shown,
                // before the delete; otherwise it would keep a pointer to freed memory.
                m_pLeftColumn->removeForm(old);
                m_pLeftColumn->showForm(nullptr);
                old->deInit();
                delete old;
            }
            // From here m_pTree is a plain pointer to a form the column owns; deInit clears it and
            // must not delete it.
            m_pTree = tree.release();
            m_pLeftColumn->showForm(m_pTree);
            m_pLeftColumn->addForm(m_pTree, true);
            const QV::GP::Rect column = m_pLeftColumn->getRect();
            m_pTree->resize(QV::GP::Point(column.width(), column.height()));
            m_pTree->addCallbackSink(this);
            // Finds a part through its host control's embedded form and gives it its owner. The
            // result is null when the control is missing, is no sub-form host or holds some other
            // kind of form. Each owner set here is withdrawn in deInit.
            auto part = [this](uint32_t id) -> BrowserComponentBase*
            {
                auto* host = dynamic_cast<QV::KGL::SubFormControl*>(m_pTree->getControl(id));
                auto* component =
                    host != nullptr ? dynamic_cast<BrowserComponentBase*>(host->getEmbeddedForm()) : nullptr;
                if (component != nullptr)
                    component->setOwner(m_pApp, this);
                return component;
            };
            m_pComponentA = part(kComponentA);
            m_pComponentB = part(kComponentB);
            m_pSearch = dynamic_cast<BrowserSearch*>(part(kSearchHost));
        }
    }
    // The page pointers start empty in this class and are tested one by one. A page needs its
    // resource manager and its form before addPage hands it to the host.
    if (m_pPageEmpty)
    {
        m_pPageEmpty->setResourceManager(getResourceManager());
        m_pPageEmpty->create(kEmptyPageForm);
        m_pPageEmpty->setResizable(true, QV::GP::Point(200, 1));
        addPage(m_pPageEmpty.get());
    }
    if (m_pPageList)
    {
        m_pPageList->setResourceManager(getResourceManager());
        m_pPageList->create(kListPageForm);
        m_pPageList->setResizable(true, QV::GP::Point(200, 1));
        addPage(m_pPageList.get());
    }
    if (auto* host = dynamic_cast<QV::KGL::SubFormControl*>(getControl(kProgressHost)))
        m_pProgress = dynamic_cast<BrowserProgressForm*>(host->getEmbeddedForm());
    if (m_pProgress != nullptr)
    {
        m_pProgress->setData(m_pApp, this);
        m_pProgress->reloadForm();
    }
    if (m_pPageTrackEdit)
    {
        m_pPageTrackEdit->setResourceManager(getResourceManager());
        m_pPageTrackEdit->create(kTrackEditPageForm);
        m_pPageTrackEdit->setResizable(true, QV::GP::Point(200, 1));
        addPage(m_pPageTrackEdit.get());
    }
    if (m_pPageTrackstore)
    {
        // Here the owner is set ahead of create; for the other pages addPage does it afterwards.
        // addPage repeats the call with the same values.
        m_pPageTrackstore->setOwner(m_pApp, this);
        m_pPageTrackstore->setResourceManager(getResourceManager());
        m_pPageTrackstore->create(kTrackstorePageForm);
        m_pPageTrackstore->setResizable(true, QV::GP::Point(200, 1));
        addPage(m_pPageTrackstore.get());
    }
    // Pairs each button bar with its form number. The plain pointers are for the loop and for
    // m_vecControls; the unique_ptr members stay the owners.
    for (auto [bar, form] : {std::pair<BrowserComponentBase*, uint32_t>{m_pControlsEmpty.get(), kEmptyControlsForm},
                             {m_pControlsList.get(), kListControlsForm},
                             {m_pControlsTrackEdit.get(), kTrackEditControlsForm},
                             {m_pControlsTrackstore.get(), kTrackstoreControlsForm}})
        if (bar != nullptr)
        {
            bar->setResourceManager(getResourceManager());
            bar->create(form);
            addControls(bar);
        }
    // Follows the creation of both page and bar, as it links the two. Without an editor page the
    // bar gets null, and deInit cuts the link before the forms go.
    if (m_pControlsTrackEdit)
        m_pControlsTrackEdit->setAttachedTrackEditControl(m_pPageTrackEdit ? m_pPageTrackEdit->getTrackEdit()
                                                                            : nullptr);
    if (auto* host = dynamic_cast<QV::KGL::SubFormControl*>(getControl(kShortCutsHost)))
        m_pShortCuts = dynamic_cast<BrowserShortCutsForm*>(host->getEmbeddedForm());
    if (m_pShortCuts != nullptr)
    {
        m_pShortCuts->setResizable(true, QV::GP::Point(200, 16));
        m_pShortCuts->setData(m_pApp, this);
        m_pShortCuts->reloadForm();
    }
    m_pMessageLabel = dynamic_cast<QV::KGL::LabelControl*>(getControl(kMessageLabel));
    if (m_pMessageLabel != nullptr)
        m_pMessageLabel->setVisible(false);
    // Null selects the empty page and the empty bar. This comes after addPage and addControls, so
    // that the hosts already know the forms they are asked to activate.
    setCurrPage(nullptr);
    setCurrControls(nullptr);
    if (m_pSplitter != nullptr)
    {
        m_pSplitter->setOwner(this);
        m_pSplitter->setProperties(m_pLeftColumn, m_pPagesHost, true, nullptr);
        m_pSplitter->addCallbackSink(this);
    }
}

// Runs after postInitSubForms, which fills m_vecPages and m_vecControls. The pages load before the
// list bar is attached, because the bar needs the list control the list page makes while loading.
void BrowserFormBase::reloadForm()
{
    setIAppBase(m_pApp);
    if (m_pTree != nullptr)
        m_pTree->onReloadForm();
    for (BrowserComponentBase* page : m_vecPages)
        page->onReloadForm();
    for (BrowserComponentBase* component : columnParts())
        if (component != nullptr)
            component->onReloadForm();
    for (BrowserComponentBase* bar : m_vecControls)
        bar->onReloadForm();
    // The list page places its list control at its load; the bar acts on that one.
    if (m_pControlsList)
        m_pControlsList->setAttachedListControl(m_pPageList ? m_pPageList->getListControl() : nullptr);
    if (m_pTree != nullptr)
        m_pTree->selectTreeNode(String(), true, false, true);
}

// Entries may be null, so callers test each one. After deInit all three are null, which is why
// deInit walks them before it clears the members.
std::array<BrowserComponentBase*, 3> BrowserFormBase::columnParts() const
{
    return {m_pComponentA, m_pComponentB, m_pSearch};
}

// Defined here because the header only forward-declares BrowserProgressForm, and the conversion to
// its base needs the full class. Null stays null.
ProgressIndicator* BrowserFormBase::getProgressIndicator() const
{
    return m_pProgress;
}

// The order matters: parts, controls and sinks withdraw while the objects they point to still
// exist, then the lists are released, and the base form is taken down last.
void BrowserFormBase::deInit()
{
    subscribeControls(false);
    // The parts go with the tree's form; they withdraw from the application, the controls and
    // the track list before any of them goes.
    for (BrowserComponentBase* component : columnParts())
        if (component != nullptr)
            component->setOwner(m_pApp, nullptr);
    m_pComponentA = m_pComponentB = nullptr;
    m_pSearch = nullptr;
    m_spTypedOrigin = SmartPtr<ContentList>();
    m_pProgress = nullptr;
    if (m_pContextMenus)
        m_pContextMenus->clearContextMenus();
    if (m_pControlsTrackEdit)
        m_pControlsTrackEdit->setAttachedTrackEditControl(nullptr);
    if (m_pControlsList)
        m_pControlsList->setAttachedListControl(nullptr);
    if (m_pSplitter != nullptr)
        m_pSplitter->removeCallbackSink(this);
    if (m_pTree != nullptr)
    {
        m_pTree->removeCallbackSink(this);
        m_pTree->selectTreeNode(String(), false, false, true);
    }
    if (m_spSubscribedCollection)
        m_spSubscribedCollection->removeCallbackSink(this);
    m_spSubscribedCollection = SmartPtr<ContentCollection>();
    // The list page and the change log each hold on to a list of their own, so they are emptied
    // along with the members below.
    if (m_pPageList)
        m_pPageList->setCurrContentList(SmartPtr<ContentList>(), 0);
    m_changeLog.attach(SmartPtr<ContentList>());
    m_spCurrContentList = m_spContentListPlaylist = m_spContentListSearch = m_spContentListHistory =
        m_spContentListExplorer = m_spContentListCollection = m_spContentListCollectionSet = m_spContentListUser =
            m_spContentListRecordings = m_spMixHistoryList = SmartPtr<ContentList>();
    for (SmartPtr<ContentList>& list : m_spContentListAudioCD)
        list = SmartPtr<ContentList>();
    for (auto& lists : m_mapIPodPlaylists)
        lists.clear();
    // The plain pointers cleared below lead to the form's own controls. They were needed above for
    // unsubscribing and would dangle after this call; null makes the tests in the other methods
    // skip them.
    QV::KGL::Form::deInit();
    m_pShortCuts = nullptr;
    m_pTree = nullptr;
    m_pSplitter = nullptr;
    m_pPagesHost = nullptr;
    m_pControlsHost = nullptr;
    m_pLeftColumn = nullptr;
    m_pMessageLabel = nullptr;
}

// Serves pages and bars alike: current is a reference to m_pCurrPage or m_pCurrControls and is
// changed here. Passing the part that is already current does not deactivate it, but activates and
// refreshes it again. A null part leaves nothing current.
void BrowserFormBase::activatePart(BrowserComponentBase*& current, BrowserComponentBase* part,
                                   QV::KGL::TabSubFormControl* host)
{
    if (current != nullptr && current != part)
    {
        current->onActivate(false);
        current->setVisible(false);
    }
    current = part;
    if (part == nullptr)
        return;
    part->setVisible(true);
    part->onActivate(true);
    if (host != nullptr)
        host->activateForm(part);
    // Forced, because update passes over hidden pages: a page coming back may have missed changes
    // while it was away.
    part->onUpdate(true);
}

void BrowserFormBase::setCurrPage(BrowserComponentBase* page)
{
    activatePart(m_pCurrPage, page != nullptr ? page : m_pPageEmpty.get(), m_pPagesHost);
    if (m_pCurrPage != nullptr && m_pSplitter != nullptr)
        m_pSplitter->moveTo(0);
}

void BrowserFormBase::setCurrControls(BrowserComponentBase* bar)
{
    activatePart(m_pCurrControls, bar != nullptr ? bar : m_pControlsEmpty.get(), m_pControlsHost);
}

// A null or already listed bar is refused before anything changes, so no bar is loaded twice by
// reloadForm. Without a host the bar is still listed and owned.
bool BrowserFormBase::addControls(BrowserComponentBase* bar)
{
    if (bar == nullptr || std::find(m_vecControls.begin(), m_vecControls.end(), bar) != m_vecControls.end())
        return false;
    m_vecControls.push_back(bar);
    bar->setOwner(m_pApp, this);
    if (m_pControlsHost != nullptr)
        m_pControlsHost->addForm(bar, false);
    return true;
}

// Works as addControls does, for pages. The vector does not own its pages, so a page must be
// removed before it is destroyed.
bool BrowserFormBase::addPage(BrowserComponentBase* page)
{
    if (page == nullptr || std::find(m_vecPages.begin(), m_vecPages.end(), page) != m_vecPages.end())
        return false;
    m_vecPages.push_back(page);
    page->setOwner(m_pApp, this);
    if (m_pPagesHost != nullptr)
        m_pPagesHost->addForm(page, false);
    return true;
}

bool BrowserFormBase::removePage(BrowserComponentBase* page)
{
    const auto found = std::find(m_vecPages.begin(), m_vecPages.end(), page);
    if (found == m_vecPages.end())
        return false;
    if (m_pPagesHost != nullptr)
        m_pPagesHost->removeForm(page);
    page->setOwner(m_pApp, nullptr);
    m_vecPages.erase(found);
    // No replacement is chosen: nothing is current until the next setCurrPage. The null also keeps
    // activatePart from calling the removed page.
    if (m_pCurrPage == page)
        m_pCurrPage = nullptr;
    return true;
}

// Unlike removePage this touches neither the host nor m_pCurrPage. The destructor calls it after
// deInit, when the host is gone.
void BrowserFormBase::removeAllPages()
{
    for (BrowserComponentBase* page : m_vecPages)
        page->setOwner(m_pApp, nullptr);
    m_vecPages.clear();
}

// The handed-over state is taken first and the parts refresh after it, so they draw from current
// data in the same pass.
void BrowserFormBase::update(bool force)
{
    // Stops an update started from within an update. The recursive mutex alone would let the same
    // thread through again.
    if (m_bInUpdate)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_csUpdate);
    m_bInUpdate = true;
    // The flag is cleared before the rebuild, not after: a change arriving meanwhile sets it again
    // and the next update rebuilds once more. The subsets come before the tree, whose counts are
    // read from them.
    if (m_bCollectionChanged.exchange(false))
    {
        m_subsets.rebuild(m_spContentListCollection);
        if (m_pTree != nullptr)
            m_pTree->setCollectionChanged();
    }
    if (m_pTree != nullptr)
        m_pTree->onUpdate(force);
    updateTrackstoreDownloads();
    showPendingMessages();
    listClosedRecordings();
    // Read once, outside the loop; exchanging it inside would let the first visible page use up
    // the change and leave the others stale.
    const bool decks = m_bDecksChanged.exchange(false);
    for (BrowserComponentBase* page : m_vecPages)
        if (page->isVisible())
            page->onUpdate(force || decks);
    for (BrowserComponentBase* component : columnParts())
        if (component != nullptr)
            component->onUpdate(force);
    if (m_pProgress != nullptr)
        m_pProgress->update(force);
    showInfo(m_spCurrContentList);
    if (m_pCurrControls != nullptr)
        m_pCurrControls->onUpdate(force);
    m_bInUpdate = false;
}

void BrowserFormBase::showPendingMessages()
{
    std::vector<String> messages;
    std::vector<std::string> failed;
    {
        // The lock covers just the two swaps. Logging threads wait briefly, and a log line raised
        // by the label work below can enter onLog, which takes this same non-recursive mutex.
        std::lock_guard<std::mutex> lock(m_pendingLock);
        messages.swap(m_pendingMessages);
        failed.swap(m_failedStores);
    }
    // Last, so that the label shows it rather than the store's own log lines.
    for (const std::string& name : failed)
    {
        const std::string text = name + ": " +
                                 UserTexts::text("IDS_CANNOT_SAVE_LIST",
                                                 "The playlist could not be saved. Its changes are kept in memory only.");
        messages.push_back(String(text.c_str()));
    }
    // Without a label the messages taken above are dropped, so the queues do not grow.
    if (m_pMessageLabel == nullptr)
        return;
    // Of several messages the last one is shown: three log lines and one failed store in the same
    // update show the store. A new message also starts the countdown again at 250.
    if (!messages.empty())
    {
        m_iMessageBlink = kMessageBlinkUpdates;
        m_pMessageLabel->setText(std::string(static_cast<const char*>(messages.back())));
        m_pMessageLabel->setVisible(true);
        resized();
        return;
    }
    if (m_iMessageBlink <= 0)
        return;
    // Bit 8 of the countdown picks the colour, so it changes every eight updates. From 250 the
    // first step gives 249 (bit set, 0xFFFF0000), 247 to 240 have it clear (0xFF000000), and 239
    // sets it again. At 0 the label is hidden and the panel laid out anew.
    if (--m_iMessageBlink == 0)
    {
        m_pMessageLabel->setVisible(false);
        resized();
    }
    else
        m_pMessageLabel->setColor((m_iMessageBlink & 8) != 0 ? 0xFFFF0000 : 0xFF000000);
}

void BrowserFormBase::onLog(const LogEntry& entry)
{
    // The line may come from any thread: it is only kept here, and the label takes it in the
    // next update on the user-interface thread.
    if (entry.getVerbosity() != eVerbosityError && entry.getVerbosity() != eVerbosityWarning)
        return;
    std::lock_guard<std::mutex> lock(m_pendingLock);
    m_pendingMessages.push_back(entry.getLine());
}

void BrowserFormBase::onContentListSerialize(SmartPtr<ContentListManager>, SmartPtr<ContentList>,
                                             const QV::GP::FileName& file, bool writing, bool success)
{
    if (!writing)
        return;
    std::lock_guard<std::mutex> lock(m_pendingLock);
    // The erase stands first in the condition so that the key goes on success too. A store without
    // a key was not queued by saveContentList, and its failure is not reported here.
    if (m_queuedStores.erase(storeKey(file)) != 0 && !success)
        m_failedStores.push_back(file.getNameBody());
}

void BrowserFormBase::onDeckEntryChanged(IAppBase*, int, SmartPtr<ContentEntry>&)
{
    // Arrives on the deck's load thread: the list repaints its glyphs and colours in the next update.
    m_bDecksChanged = true;
}

// Setting a flag keeps this cheap: a thousand tracks added between two updates cost one rebuild of
// the subsets, in the next update.
void BrowserFormBase::onContentCollectionEntryAdded(SmartPtr<ContentEntry>&)
{
    m_bCollectionChanged = true;
}

void BrowserFormBase::onContentCollectionEntryRemoved(SmartPtr<ContentEntry>&)
{
    m_bCollectionChanged = true;
}

void BrowserFormBase::onContentCollectionEntryChanged(SmartPtr<ContentEntry>&, EContentListDirtyState level,
                                                      EContentEntryProperties property, const Value&)
{
    // The subsets and the tree's counts read the artist, release, label and genre alone: a play
    // count, a size or a title changing leaves them as they are.
    if (level == 0)
        return;
    switch (property)
    {
    // A change of "all" properties can include any of the four below, so it counts as well.
    case eContentEntryPropertyAll:
    case eContentEntryPropertyArtist:
    case eContentEntryPropertyAlbum:
    case eContentEntryPropertyLabel:
    case eContentEntryPropertyGenre:
        m_bCollectionChanged = true;
        break;
    default:
        break;
    }
}

// False when there are no menus at all, otherwise the menus' own answer for the current category.
// The drag is cancelled only if the category has a list menu; without one the click leaves the
// drag alone.
bool BrowserFormBase::showContextMenu(const QV::GP::Point& point, bool tree, QV::KGL::Form* form)
{
    if (!m_pContextMenus)
        return false;
    // A right click on a row must not also start a drag of it.
    if (!tree && m_pPageList && m_pCurrPage == m_pPageList.get())
        if (DisqoraListControl* list = m_pPageList->getListControl();
            list != nullptr && m_pContextMenus->getMenu(m_eCurrCategory, false) != nullptr)
            list->cancelMouseDrag();
    return m_pContextMenus->showContextMenu(m_eCurrCategory, point, tree, form);
}

::BrowserShortCutsForm* BrowserFormBase::getShortCuts()
{
    return m_pShortCuts;
}

// Insert and erase must agree however the path is capitalised: "Lists/Party.QRB" and
// "lists/party.qrb" give one key. The lambda takes unsigned char because tolower is undefined for
// negative char values, which bytes above 127 can be.
std::string BrowserFormBase::storeKey(const QV::GP::FileName& file)
{
    std::string key = file.getFull();
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return key;
}

// For a direct store the result is the whole answer. For a queued one true means just that it was
// accepted; onContentListSerialize learns how it ended.
bool BrowserFormBase::saveContentList(const QV::GP::FileName& file, bool queued)
{
    if (!m_spListManager)
        return false;
    // A queued store ends later on the list manager's thread, where nobody waits for its answer:
    // its failure is shown when it ends.
    if (queued)
    {
        // The key goes in before the store is started, since the store may end on the other thread
        // before storeContentList returns, and its failure would then find no key. The block ends
        // the lock before that call, because the callback takes the same mutex.
        std::lock_guard<std::mutex> lock(m_pendingLock);
        m_queuedStores.insert(storeKey(file));
    }
    if (m_spListManager->storeContentList(file, queued))
        return true;
    // The caller learns of this failure from the return value, so the key is withdrawn; left
    // behind, it would wait for an end that need not come.
    std::lock_guard<std::mutex> lock(m_pendingLock);
    m_queuedStores.erase(storeKey(file));
    return false;
}

} // namespace Base::GUI::Browser
