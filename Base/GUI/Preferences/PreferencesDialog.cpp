/*
 * Runs the preferences window around one settings copy, m_settings, that the sinks, the pages and
 * the store share. On creation the tree string is parsed into nodes, and the pages it names are
 * built at once and cached by id; selecting a node only swaps which of them the page area shows.
 * Opening the window lets the sinks fill the copy before the pages read it, and applying runs the
 * other way: pages, sinks, flag reset, store. The page cache owns the pages, while the node lists
 * and the displayed list merely point into it, so destroy must empty all three together.
 */
#include "Base/GUI/Preferences/PreferencesDialog.h"

#include "Base/GUI/MessageBox/DialogManager.h"
#include "app/api/IAppBase.h"
#include "foundation/Log.h"
#include "kgl/src/Controls/MultiSubFormControl_KGL.h"
#include "kgl/src/Forms/FormManager_KGL.h"
#include "uia/src/events/EventData.h"

#include <algorithm>

namespace Base::GUI::Preferences
{

namespace
{

// The tree's icons: groups closed and open, a leaf with pages, a leaf without.
constexpr int kIconGroupClosed = 0;
constexpr int kIconGroupOpen = 1;
constexpr int kIconLeaf = 2;
constexpr int kIconEmptyLeaf = 3;

} // namespace

PreferencesDialog::PreferencesDialog(IAppBase* app) : m_pApp(app)
{
    m_bOkOnEnter = true;
    m_bCancelOnEscape = true;
}

PreferencesDialog::~PreferencesDialog()
{
    // The maps are emptied and the pointers nulled by destroy, so after an earlier explicit
    // destroy this call finds no page to delete twice.
    destroy();
}

void PreferencesDialog::addCallbackSink(PreferencesDialogSink* sink)
{
    std::lock_guard lock(m_csSinks);
    // A sink awaiting removal is still in m_sinks, so dropping the removal request is enough to
    // add it again.
    if (m_sinksToRemove.erase(sink) != 0)
        return;
    if (std::find(m_sinks.begin(), m_sinks.end(), sink) != m_sinks.end())
        return;
    // While notifySinks walks m_sinks, a push_back could reallocate the vector under its loop, so
    // the newcomer waits in m_sinksToAdd.
    if (m_bNotifying)
        m_sinksToAdd.insert(sink);
    else
        m_sinks.push_back(sink);
}

void PreferencesDialog::removeCallbackSink(PreferencesDialogSink* sink)
{
    std::lock_guard lock(m_csSinks);
    // A sink that was only waiting to be added has not reached m_sinks yet; withdrawing the
    // request completes the removal.
    if (m_sinksToAdd.erase(sink) != 0)
        return;
    auto at = std::find(m_sinks.begin(), m_sinks.end(), sink);
    if (at == m_sinks.end())
        return;
    if (m_bNotifying)
        m_sinksToRemove.insert(sink);
    else
        m_sinks.erase(at);
}

// Calls each sink with the lock released, so a sink may add or remove sinks from inside its call.
// While m_bNotifying is set such changes go to the two waiting sets, and they are merged into
// m_sinks after the loop. If sink A adds B during its call, B is not called in this round but is
// in the list for the next.
template <class F> void PreferencesDialog::notifySinks(F&& call)
{
    std::unique_lock lock(m_csSinks);
    m_bNotifying = true;
    // A sink may add sinks during its call; those wait in their own set, so the list stays.
    for (PreferencesDialogSink* sink : m_sinks)
    {
        // Checked anew before each call, so a sink that an earlier one has just removed is no
        // longer called, even though it is still in the list.
        if (m_sinksToRemove.count(sink) != 0)
            continue;
        lock.unlock();
        call(*sink);
        lock.lock();
    }
    m_bNotifying = false;
    for (PreferencesDialogSink* sink : m_sinksToAdd)
        if (std::find(m_sinks.begin(), m_sinks.end(), sink) == m_sinks.end())
            m_sinks.push_back(sink);
    m_sinksToAdd.clear();
    for (PreferencesDialogSink* sink : m_sinksToRemove)
        m_sinks.erase(std::remove(m_sinks.begin(), m_sinks.end(), sink), m_sinks.end());
    m_sinksToRemove.clear();
}

bool PreferencesDialog::create(const app::DisqoraDialogBaseStatic::CreateData& data)
{
    QV::KGL::ResourceManager* resources = app::DisqoraDialogBaseStatic::getResourceManager();
    m_mainForm.setResourceManager(resources);
    // A missing form is only logged and creation goes on; the control lookups below check for
    // null, so the tree and page area are simply left out.
    if (!m_mainForm.create(kFormID))
        Log::log(Log::eError, String("The preferences window's form is missing from the skin."));
    getFormManager()->addForm(&m_mainForm, true);
    m_blankPage.setResourceManager(resources);
    m_blankPage.create(PreferenceDialogPageBlank::kFormID);

    for (uint32_t id : {uint32_t(eOkButton), uint32_t(eCancelButton), uint32_t(eApplyButton), uint32_t(eTree)})
        if (QV::KGL::Control* control = m_mainForm.getControl(id))
            control->addEventListener(this);
    m_pTree = dynamic_cast<QV::KGL::TreeControl*>(m_mainForm.getControl(eTree));
    m_pPageArea = dynamic_cast<QV::KGL::MultiSubFormControl*>(m_mainForm.getControl(ePageArea));
    if (m_pPageArea != nullptr)
    {
        m_pPageArea->m_iGap = 0;
        // Below the last page the window's own face shows through.
        if (QV::KGL::Form* own = m_pPageArea->getEmbeddedForm())
            own->setBackgroundDrawMode(QV::KGL::eDrawModeNone);
    }

    m_nodePages.clear();
    m_pages.clear();
    if (m_pTree != nullptr)
    {
        setUpTree();
        // The parser shares this one position across all its recursion levels, so each level
        // continues where the inner one stopped.
        int position = 0;
        // A malformed string leaves the tree as far as it was built.
        generateTreeEntriesRecursive(Settings::getSettingsTree(), *m_pTree, position, 0, *m_pTree->getRootNode());
    }
    // No node is selected yet, so this puts the blank page into the page area.
    onSelectTreeNode(nullptr);
    return DisqoraModelessDialogBase::create(data);
}

void PreferencesDialog::setUpTree()
{
    m_pTree->setShowRootNode(false);
    m_pTree->setItemDrawSelectionUsingSelectionFont(true);
    m_pTree->setDragEnabled(false);
    m_pTree->setDropEnabled(false);
}

// Reads decimal digits from position on and stops at the first other character, leaving position
// on it: "5049;" gives 5, 50, 504, 5049 and stops at the semicolon. With no digit the value is 0,
// which the parser takes as a leaf without pages. False means the string ended before a closing
// character, even if digits were read.
bool PreferencesDialog::getNumber(const String& tree, int& position, int& value)
{
    value = 0;
    for (; position < tree.getLength(); ++position)
    {
        const wchar_t c = tree[position];
        if (c < L'0' || c > L'9')
            return true;
        value = value * 10 + int(c - L'0');
    }
    return false;
}

// Reads one nesting level. In "Sync{MIDI:5049;}" the letters gather in name until the brace makes
// a group of it; the inner call makes leaf MIDI with page 5049, the semicolon clears name and
// leaf, and the closing brace returns to the outer level. Returning false stops all levels, and
// the nodes made so far stay.
bool PreferencesDialog::generateTreeEntriesRecursive(const String& tree, QV::KGL::TreeControl& control, int& position,
                                                     int depth, Node& parent)
{
    std::wstring name;
    Node* leaf = nullptr;
    const auto appendPage = [this](Node* node, int id)
    {
        // Builds the page now rather than on selection. Ids of 0 add nothing, and an id listed
        // under several leaves yields the same cached page.
        if (node != nullptr && id > 0)
            m_nodePages[node].push_back(getForm(id));
    };
    for (; position < tree.getLength(); ++position)
    {
        const wchar_t c = tree[position];
        switch (c)
        {
        case L'{':
        {
            Node* group = control.addSubNode(parent, String(name.c_str()), 0, false, nullptr);
            group->m_iIconIndex = kIconGroupClosed;
            group->m_iOpenIconIndex = kIconGroupOpen;
            ++position;
            if (!generateTreeEntriesRecursive(tree, control, position, depth + 1, *group))
                return false;
            // The inner call left position on the closing brace, and the loop's increment steps
            // past it.
            name.clear();
            leaf = nullptr;
            break;
        }
        case L':':
        {
            leaf = control.addSubNode(parent, String(name.c_str()), 0, false, nullptr);
            ++position;
            int id = 0;
            if (!getNumber(tree, position, id))
                return false;
            // The character that ended the number must still be handled by this switch; stepping
            // back lets the loop's increment land on it again.
            --position;
            leaf->m_iIconIndex = leaf->m_iOpenIconIndex = id > 0 ? kIconLeaf : kIconEmptyLeaf;
            // Creates the entry even when no page follows, so pagesOf returns an empty list for a
            // bare leaf and null for a group.
            m_nodePages[leaf];
            appendPage(leaf, id);
            break;
        }
        case L',':
        {
            // A comma belongs to a leaf's list; one anywhere else ends the parse.
            if (leaf == nullptr)
                return false;
            ++position;
            int id = 0;
            if (!getNumber(tree, position, id))
                return false;
            --position;
            appendPage(leaf, id);
            break;
        }
        case L';':
            name.clear();
            leaf = nullptr;
            break;
        case L'}':
            // A closing brace is valid only inside a group; at depth 0 it ends the parse as
            // malformed.
            return depth > 0;
        default:
            name += c;
            break;
        }
    }
    // Running out of characters is a success only at the top level; deeper down a closing brace is
    // missing.
    return depth == 0;
}

PreferenceDialogPageBase* PreferencesDialog::getForm(int pageID)
{
    auto known = m_pages.find(pageID);
    if (known != m_pages.end())
        return known->second;
    PreferenceDialogPageBase* page = createFormRuntimeClass(pageID);
    page->setResourceManager(app::DisqoraDialogBaseStatic::getResourceManager());
    page->create(uint32_t(pageID));
    m_pages.emplace(pageID, page);
    return page;
}

const PreferencesDialog::PageList* PreferencesDialog::pagesOf(Node* node) const
{
    auto entry = m_nodePages.find(node);
    return entry != m_nodePages.end() ? &entry->second : nullptr;
}

// Groups, bare leaves and null all lead to the blank page. The displayed list is cleared first, so
// timer ticks reach only pages added below.
void PreferencesDialog::onSelectTreeNode(Node* node)
{
    const PageList* pages = node != nullptr ? pagesOf(node) : nullptr;
    m_displayedPages.clear();
    if (m_pPageArea == nullptr)
        return;
    m_pPageArea->reset();
    if (pages == nullptr || pages->empty())
    {
        m_pPageArea->addForm(&m_blankPage, true);
        return;
    }
    for (PreferenceDialogPageBase* page : *pages)
    {
        m_pPageArea->addForm(page, true);
        m_displayedPages.push_back(page);
        page->onSelectPage();
    }
}

void PreferencesDialog::selectTreeNode(unsigned int pageID)
{
    if (m_pTree == nullptr)
        return;
    Node* found = nullptr;
    // Looks only among pages already built and never builds one, so an id the tree does not name
    // leaves found null.
    auto page = m_pages.find(int(pageID));
    if (page != m_pages.end())
        for (const auto& [node, pages] : m_nodePages)
            if (std::find(pages.begin(), pages.end(), page->second) != pages.end())
            {
                found = node;
                break;
            }
    m_pTree->deselectAllInt(*m_pTree->getRootNode(), nullptr);
    if (found != nullptr)
    {
        m_pTree->scrollToNode(found, true);
        found->m_bSelected = true;
    }
    m_pTree->invalidate(0);
    onSelectTreeNode(found);
}

void PreferencesDialog::setData()
{
    for (const auto& [id, page] : m_pages)
        page->setData(&m_settings);
}

bool PreferencesDialog::show(bool visible, bool quiet)
{
    // Quiet calls, and calls before creation, skip the question, the refill and the timer.
    if (quiet || !m_bCreated)
        return DisqoraModelessDialogBase::show(visible, quiet);
    if (m_bVisible && !visible)
    {
        // Cancel sets m_bCancelled so that its closing asks nothing, and applyCopy resets the
        // modified flags, so neither does a close right after applying. If Terminal Mode refuses
        // the Yes, the window still closes.
        if (!m_bCancelled && m_settings.isSettingsModified() &&
            MessageBox::DialogManager::doMessageBox("IDS_APPLY_PREFERENCES", MessageBox::DialogManager::eQuestion,
                                                     false, 0))
            apply();
        if (m_hTimer != nullptr)
        {
            killEventTimer(m_hTimer);
            m_hTimer = nullptr;
        }
    }
    else if (!m_bVisible && visible)
    {
        m_bCancelled = false;
        // The order matters: sinks fill the copy, setData hands it to the pages, and only then are
        // they told that the dialog is open.
        notifySinks([this](PreferencesDialogSink& sink) { sink.retrievePreferences(m_settings); });
        setData();
        for (const auto& [id, page] : m_pages)
            page->onDialogOpened();
        if (m_hTimer == nullptr)
            m_hTimer = setEventTimer(kTimerMS, 0);
    }
    return DisqoraModelessDialogBase::show(visible, quiet);
}

bool PreferencesDialog::mayStore()
{
    if (m_pApp == nullptr || !m_pApp->getTerminalMode())
        return true;
    refuseStoreInTerminalMode();
    return false;
}

void PreferencesDialog::apply()
{
    // The Apply button and the closing question's Yes store as OK does, so Terminal Mode refuses
    // them as it refuses OK.
    if (mayStore())
        applyCopy();
}

// Collects from all built pages, not just the displayed ones. The modified flags tell the sinks
// which keys changed, so they are reset only after the sinks have run.
void PreferencesDialog::applyCopy()
{
    for (const auto& [id, page] : m_pages)
        page->getData();
    notifySinks([this](PreferencesDialogSink& sink) { sink.applyPreferences(m_settings); });
    m_settings.resetModifiedFlags();
    if (m_pApp != nullptr)
        m_pApp->serializeSettings(m_settings, true);
}

bool PreferencesDialog::onOk()
{
    m_bCancelled = false;
    return DisqoraModelessDialogBase::onOk();
}

bool PreferencesDialog::onCancel()
{
    // Set before the base class closes the window, because show reads it to decide whether to ask.
    m_bCancelled = true;
    for (const auto& [id, page] : m_pages)
        page->onDialogCancelled();
    return DisqoraModelessDialogBase::onCancel();
}

bool PreferencesDialog::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    if (controlID == eTree && eventID == QV::KGL::kTreeEventSelected && data != nullptr)
        onSelectTreeNode(static_cast<QV::KGL::TreeControl::TreeControlEventData*>(data)->m_pNode);
    else if (eventID == PreferenceDialogPageBase::kEventValueChanged && controlID == eOkButton)
        onOk();
    else if (eventID == PreferenceDialogPageBase::kEventValueChanged && controlID == eCancelButton)
        onCancel();
    else if (eventID == PreferenceDialogPageBase::kEventValueChanged && controlID == eApplyButton)
        apply();
    return true;
}

bool PreferencesDialog::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    if (id == QV::UIA::kEventTimer)
        for (PreferenceDialogPageBase* page : PageList(m_displayedPages))
            page->onTimerUpdate();
    return DisqoraModelessDialogBase::onEvent(id, data);
}

bool PreferencesDialog::destroy()
{
    if (m_hTimer != nullptr)
    {
        killEventTimer(m_hTimer);
        m_hTimer = nullptr;
    }
    if (m_pPageArea != nullptr)
        m_pPageArea->reset();
    m_displayedPages.clear();
    for (auto& [id, page] : m_pages)
    {
        page->deInit();
        delete page;
    }
    m_pages.clear();
    m_nodePages.clear();
    m_blankPage.deInit();
    m_mainForm.deInit();
    m_pTree = nullptr;
    m_pPageArea = nullptr;
    return DisqoraModelessDialogBase::destroy();
}

} // namespace Base::GUI::Preferences
