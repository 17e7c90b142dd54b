/*
 * Runs a row of panels spread over several pages, of which one is shown. Panels are made by name
 * through registered factories and held as owning pointers in m_pages; the panel row only displays
 * them, and updateCurrPage rebuilds it after a change. Requests to close or move a panel arrive as
 * sink calls, page changes through controls or the selector, and whole pages through the settings.
 * A removed panel is first taken out of the row, then queued, and deleted only when
 * kEventDeletePending is handled or the form is destroyed.
 */
#include "Base/GUI/Panels/DetailsForm.h"

#include "Base/GUI/Panels/DetailFormView.h"
#include "Base/GUI/Panels/PanelFactories.h"
#include "app/api/IAppBase.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "controls/Settings.h"
#include "foundation/Log.h"
#include "foundation/Value.h"
#include "kgl/src/Controls/MultiSubFormControl_KGL.h"
#include "kgl/src/Forms/FormContainer_KGL.h"
#include "uia/src/WindowEventData.h"

#include <algorithm>

namespace Base::GUI::Panels
{

namespace
{

constexpr uint32_t kLeadingEdgeForm = 37;
constexpr uint32_t kTrailingEdgeForm = 71;
const wchar_t* const kGrowingSeparator = L"Growing Separator";

// Page 0 gives "Details.Page.1" for the names and "Details.Page.1.Attr" for the deck modes.
String pageKey(int page, bool modes)
{
    String key;
    key.format(modes ? L"Details.Page.%d.Attr" : L"Details.Page.%d", page + 1);
    return key;
}

} // namespace

DetailsForm::DetailsForm(IAppBase* app) : m_app(app)
{
    setIAppBase(app);
    if (m_app == nullptr)
        return;
    m_app->addCallbackSink(this);
    if (ControlManager* controls = m_app->getControlManager())
    {
        for (int page = 0; page < kPages; ++page)
        {
            String name;
            name.format(L"Page #%d", page + 1);
            controls->createControl(name, kPageFirst + unsigned(page), 1, 1, 0, 1, 0);
        }
        controls->createControl(String(L"Next Page"), kNextPage, 1, 1, 0, 1, 0);
        controls->createControl(String(L"Previous Page"), kPreviousPage, 1, 1, 0, 1, 0);
        // Runs over the whole ID range, so the page controls and both step controls report to
        // onControlValueChanged.
        for (unsigned id = kPageFirst; id <= kPreviousPage; ++id)
            if (Control* control = controls->getControlByID(id))
                control->addCallbackSink(this, 1, 0);
    }
}

DetailsForm::~DetailsForm()
{
    if (m_app != nullptr)
    {
        m_app->removeCallbackSink(this);
        if (ControlManager* controls = m_app->getControlManager())
            controls->removeCallbackSinks(this);
    }
    // The row lets go of its forms before they are deleted below. The panels must go in this body,
    // while the form is still whole, because some of their destructors call back into it to leave
    // the sink list.
    if (m_panelRow != nullptr)
        m_panelRow->reset();
    removeAllForms();
    deletePending();
}

// Returns null when the skin has no such form; updateCurrPage and pageWidth then pass over that
// edge. The panel menu is turned off because an edge belongs to the area and not to a page, so it
// cannot be closed or moved.
std::unique_ptr<DetailFormBase> DetailsForm::makeEdgeForm(uint32_t resourceID)
{
    auto edge = std::make_unique<DetailFormBase>(m_app, this);
    edge->setResourceManager(getResourceManager());
    if (!edge->create(resourceID))
        return nullptr;
    edge->reloadForm();
    edge->setPanelMenuEnabled(false);
    return edge;
}

void DetailsForm::reloadForm()
{
    setORBMode(eORBPerRequest);
    m_panelRow = dynamic_cast<QV::KGL::MultiSubFormControl*>(getControl(kPanelRow));
    if (m_panelRow != nullptr)
    {
        m_panelRow->m_bHorizontal = true;
        m_panelRow->doLayout(nullptr);
        m_panelRow->m_iGap = 0;
        m_panelRow->doLayout(nullptr);
        if (QV::KGL::Form* inner = m_panelRow->getEmbeddedForm())
        {
            inner->setORBMode(eORBPerRequest);
            // Where the page's panels end, the row shows the area's own face.
            inner->setBackgroundDrawMode(getBackgroundDrawMode());
            inner->setBackgroundColor(getBackgroundColor());
        }
    }
    else
        Log::log(Log::eError, String(L"Details area: the skin's form 30 has no panel row; no panel shows."));
    m_pageSelector.reset(static_cast<DetailFormView*>(DetailFormView::create(m_app, this)));
    // The selector is in no page's list, so the close and move commands of a panel menu would find
    // nothing to act on.
    if (m_pageSelector)
        m_pageSelector->setPanelMenuEnabled(false);
    m_leadingEdge = makeEdgeForm(kLeadingEdgeForm);
    m_trailingEdge = makeEdgeForm(kTrailingEdgeForm);
    m_addMenu.setID(kAddMenuID);
    m_addMenu.addEventListener(this);
    selectPage(0);
    // No panel can be made by name until this has run, so stored pages can be restored only
    // afterwards.
    registerPanelFactories(*this);
}

// Refusing a null factory or a name already taken keeps the add menu and the factory map in step,
// with one entry each per name.
bool DetailsForm::addFormFactory(const String& name, Factory factory)
{
    if (factory == nullptr || getFormFactoryByName(name) != nullptr)
        return false;
    // The entry's text is also the key: onControlEvent hands it back as the name of the panel to
    // make.
    m_addMenu.addEntry(static_cast<const char*>(name), "", 0);
    m_factories[name] = factory;
    return true;
}

DetailsForm::Factory DetailsForm::getFormFactoryByName(const String& name) const
{
    const auto found = m_factories.find(name);
    return found != m_factories.end() ? found->second : nullptr;
}

// The caller owns the result, which is null for an unknown name. Listening to the panel here is
// what brings its close and move requests to this form.
DetailFormBase* DetailsForm::createFormByName(const String& name)
{
    const Factory factory = getFormFactoryByName(name);
    DetailFormBase* panel = factory != nullptr ? factory(m_app, this) : nullptr;
    if (panel != nullptr)
        panel->addCallbackSink(this);
    return panel;
}

void DetailsForm::addFormsToPopupMenu(QV::KGL::PopupMenu& menu) const
{
    for (int i = 0; i < m_addMenu.getEntryCount(); ++i)
    {
        const QV::KGL::PopupMenu::Entry* entry = m_addMenu.getEntry(i);
        if (entry->text.empty())
            menu.addSeparator();
        else
            menu.addEntry(entry->text.c_str(), "", 0);
    }
}

// On true the page owns the panel; on false it still belongs to the caller.
bool DetailsForm::addFormToPage(int page, DetailFormBase* panel, DetailFormBase* before)
{
    if (!validPage(page) || panel == nullptr)
        return false;
    std::vector<DetailFormBase*>& forms = m_pages[size_t(page)];
    // If before is null or not on this page, find gives the end and the panel is appended.
    forms.insert(std::find(forms.begin(), forms.end(), before), panel);
    if (page == m_currentPage)
        updateCurrPage();
    return true;
}

DetailFormBase* DetailsForm::addFormToPage(int page, const String& name, DetailFormBase* before)
{
    DetailFormBase* panel = createFormByName(name);
    if (panel != nullptr && !addFormToPage(page, panel, before))
    {
        // The page did not take the panel, so it is still owned here.
        delete panel;
        return nullptr;
    }
    // Measured after the insertion, so the new panel counts. It stays on the page even when it
    // does not fit; the user is only warned.
    if (panel != nullptr && pageWidth(page) > getSize().x)
        Log::logf(Log::eWarning,
                  String(L"Details page %d is full: \"%ls\" runs past the window's edge. Close or move a "
                         L"panel to make room."),
                  page + 1, name.getBuffer());
    return panel;
}

// Gives the least width the page needs, which also works for a page not on view. Growing
// separators count at their minimum, since their present width is only spare room: a selector of
// 100, panels of 400 and a separator with minimum 10 now stretched to 300 make 510, not 800.
int DetailsForm::pageWidth(int page)
{
    if (!validPage(page))
        return 0;
    auto width = [](DetailFormBase* panel)
    {
        if (panel == nullptr || !panel->isInitialized())
            return 0;
        return panel->getPanelName() == kGrowingSeparator ? panel->getMinimumSize().x : panel->getSize().x;
    };
    int total = width(m_pageSelector.get());
    if ((m_edgeMask & kEdgeLeading) != 0)
        total += width(m_leadingEdge.get());
    if ((m_edgeMask & kEdgeTrailing) != 0)
        total += width(m_trailingEdge.get());
    for (DetailFormBase* panel : m_pages[size_t(page)])
        total += width(panel);
    return total;
}

void DetailsForm::showOverflow()
{
    // The mark is optional in the skin.
    if (getControl(kOverflowMark) != nullptr)
        setControlVisible(kOverflowMark, pageWidth(m_currentPage) > getSize().x);
}

bool DetailsForm::removeFormFromPage(int page, DetailFormBase* panel)
{
    if (!validPage(page) || panel == nullptr)
        return false;
    std::vector<DetailFormBase*>& forms = m_pages[size_t(page)];
    const auto found = std::find(forms.begin(), forms.end(), panel);
    if (found == forms.end())
        return false;
    forms.erase(found);
    // Only queued here, as the panel itself may be the caller; whoever removes a panel must also
    // see that deletePending runs.
    queueForDeletion(panel);
    updateCurrPage();
    return true;
}

// Swaps with one neighbour after another, so the other panels keep their order: moving D to the
// front of A B C D gives D A B C. A panel already at that end stays put and the result is still
// true.
bool DetailsForm::moveFormInPage(int page, DetailFormBase* panel, bool towardFront, bool allTheWay)
{
    if (!validPage(page) || panel == nullptr)
        return false;
    std::vector<DetailFormBase*>& forms = m_pages[size_t(page)];
    auto at = std::find(forms.begin(), forms.end(), panel);
    if (at == forms.end())
        return false;
    do
    {
        if (towardFront ? at == forms.begin() : at + 1 == forms.end())
            break;
        auto other = towardFront ? at - 1 : at + 1;
        std::iter_swap(at, other);
        at = other;
    } while (allTheWay);
    updateCurrPage();
    return true;
}

void DetailsForm::selectPage(int page)
{
    // An out-of-range page is brought to the nearest valid one, which keeps m_currentPage usable
    // as an index everywhere else.
    page = std::clamp(page, 0, kPages - 1);
    m_currentPage = page;
    updateCurrPage();
    // Told after the row is rebuilt, so a sink finds the new page in place.
    m_sinks.notify([page](DetailsFormSink* sink) { sink->onDetailPageSelect(page); });
    Log::logf(Log::eTrace, String(L"Selecting DetailsPage %d"), page + 1);
}

void DetailsForm::updateCurrPage()
{
    if (m_panelRow == nullptr)
        return;
    // Refilled from nothing in display order: leading edge, selector, the page's panels, trailing
    // edge.
    m_panelRow->reset();
    if ((m_edgeMask & kEdgeLeading) != 0 && m_leadingEdge)
        m_panelRow->addForm(m_leadingEdge.get(), true);
    if (m_pageSelector)
    {
        m_panelRow->addForm(m_pageSelector.get(), true);
        m_panelRow->invalidate(0);
    }
    for (DetailFormBase* panel : m_pages[size_t(m_currentPage)])
        m_panelRow->addForm(panel, true);
    if ((m_edgeMask & kEdgeTrailing) != 0 && m_trailingEdge)
        m_panelRow->addForm(m_trailingEdge.get(), true);
    // Needs the filled row, because it takes the widths from the forms now in it. The sinks are
    // told last, when the widths are settled.
    updateGrowingSpeparators();
    showOverflow();
    m_sinks.notify([](DetailsFormSink* sink) { sink->onDetailFormLayout(); });
}

void DetailsForm::update(bool force)
{
    // A copy: a panel's update may close panels of the page.
    const std::vector<DetailFormBase*> panels = m_pages[size_t(m_currentPage)];
    // A panel closed during this loop is only queued for deletion, so its pointer in the copy can
    // still be called.
    for (DetailFormBase* panel : panels)
        panel->update(force);
}

// Shares the width left by the other forms among the growing separators, and the last one takes
// the rounding remainder. With a width of 1000, 600 of it fixed and three separators, the share is
// 133: two get 133 and the last 1000 - 866 = 134.
void DetailsForm::updateGrowingSpeparators()
{
    if (m_panelRow == nullptr || m_panelRow->getPanels().empty())
        return;
    std::vector<DetailFormBase*> row;
    for (QV::KGL::PanelSubFormControl* holder : m_panelRow->getPanels())
        if (auto* panel = dynamic_cast<DetailFormBase*>(holder->getEmbeddedForm()))
            row.push_back(panel);
    const int width = getSize().x;
    int fixed = 0;
    int growing = 0;
    for (DetailFormBase* panel : row)
    {
        if (panel->getPanelName() == kGrowingSeparator)
            ++growing;
        else
            fixed += panel->getSize().x;
    }
    if (growing == 0)
        return;
    const int share = (width - fixed) / growing;
    int total = fixed;
    int seen = 0;
    bool changed = false;
    for (DetailFormBase* panel : row)
    {
        if (panel->getPanelName() != kGrowingSeparator)
            continue;
        int w = ++seen == growing ? width - total : share;
        // When the fixed forms already exceed the width the share is negative, and each separator
        // falls back to its minimum.
        w = std::max(w, panel->getMinimumSize().x);
        total += w;
        if (w != panel->getSize().x)
        {
            panel->resize(QV::GP::Point(w, panel->getSize().y));
            changed = true;
        }
    }
    // A new layout is needed only if some width really changed.
    if (changed)
        m_panelRow->doLayout(nullptr);
}

void DetailsForm::relayout()
{
    if (m_panelRow != nullptr)
        m_panelRow->doLayout(nullptr);
}

// Also forgets the factories, so no panel can be made by name afterwards. Queued panels are not in
// the pages and are left to deletePending.
void DetailsForm::removeAllForms()
{
    m_factories.clear();
    for (std::vector<DetailFormBase*>& page : m_pages)
    {
        for (DetailFormBase* panel : page)
            delete panel;
        page.clear();
    }
    m_pageSelector.reset();
    m_leadingEdge.reset();
    m_trailingEdge.reset();
}

void DetailsForm::queueForDeletion(DetailFormBase* panel)
{
    // From here on the panel can no longer ask this form to close or move it.
    panel->removeCallbackSink(this);
    m_pending.push_back(panel);
}

void DetailsForm::deletePending()
{
    std::vector<DetailFormBase*> pending;
    // Swapped out first, so a panel queued while these are being deleted joins the emptied list
    // and not the one being walked.
    pending.swap(m_pending);
    for (DetailFormBase* panel : pending)
        delete panel;
}

void DetailsForm::onDetailFormClose(DetailFormBase* panel)
{
    // Works on the current page because only its panels are on view and can show their menu.
    removeFormFromPage(m_currentPage, panel);
    // The panel is still inside its own menu handler: it goes once that has returned.
    postEvent(kEventDeletePending);
}

void DetailsForm::onDetailFormMove(DetailFormBase* panel, bool towardFront)
{
    moveFormInPage(m_currentPage, panel, towardFront, false);
}

void DetailsForm::onDetailFormMakeFirst(DetailFormBase* panel)
{
    moveFormInPage(m_currentPage, panel, true, true);
}

void DetailsForm::onDetailFormMakeLast(DetailFormBase* panel)
{
    moveFormInPage(m_currentPage, panel, false, true);
}

// Writes two parallel lists per page: a panel's deck mode has the same index as its name, which is
// how onSettingsChanged pairs them again.
void DetailsForm::onSettingsRetrieve(IAppBase*, Settings& settings)
{
    for (int page = 0; page < kPages; ++page)
    {
        std::vector<String> names;
        std::vector<int> modes;
        for (DetailFormBase* panel : m_pages[size_t(page)])
        {
            names.push_back(panel->getPanelName());
            modes.push_back(panel->getDeckMode());
        }
        settings.setEntry(pageKey(page, false), Value(names), true);
        settings.setEntry(pageKey(page, true), Value(modes), true);
    }
}

void DetailsForm::onSettingsChanged(IAppBase*, const Settings&, const Settings& newSettings)
{
    // Settings without an entry for the first page hold no layout, so the present panels stay.
    if (!newSettings.hasEntry(pageKey(0, false)))
        return;
    bool queued = false;
    for (int page = 0; page < kPages; ++page)
    {
        Value names;
        Value modes;
        const bool namesChanged = newSettings.getModifiedEntry(pageKey(page, false), names);
        const bool modesChanged = newSettings.getModifiedEntry(pageKey(page, true), modes);
        if (!namesChanged && !modesChanged)
            continue;
        // A change to either list rebuilds the whole page, so both are read in full, including the
        // one that did not change.
        newSettings.getEntry(pageKey(page, false), names);
        newSettings.getEntry(pageKey(page, true), modes);
        std::vector<String> nameList;
        std::vector<int> modeList;
        names.getStringArray(nameList);
        modes.getIntArray(modeList);
        std::vector<DetailFormBase*>& forms = m_pages[size_t(page)];
        for (DetailFormBase* panel : forms)
            queueForDeletion(panel);
        queued = queued || !forms.empty();
        forms.clear();
        for (size_t k = 0; k < nameList.size(); ++k)
        {
            // A name of another version, or a damaged entry, is skipped; the names after it
            // keep their own modes.
            DetailFormBase* panel = createFormByName(nameList[k]);
            if (panel == nullptr)
            {
                Log::logf(Log::eWarning, String(L"Details area: no panel is called \"%ls\"; page %d goes without it."),
                          nameList[k].getBuffer(), page + 1);
                continue;
            }
            forms.push_back(panel);
            // Only the low three bits count, so 9 becomes 1. A panel beyond the end of the mode
            // list keeps the mode it was made with.
            if (k < modeList.size())
                panel->setDeckMode(modeList[k] & 7);
        }
    }
    // Must come before the deletion: it takes the queued panels out of the row, which would
    // otherwise hold pointers to deleted forms.
    updateCurrPage();
    if (queued)
        postEvent(kEventDeletePending);
}

bool DetailsForm::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    if (controlID != kAddMenuID || eventID != QV::KGL::kControlEventValueChanged)
        return false;
    const auto* chosen = static_cast<QV::KGL::PopupMenuEventData*>(data);
    const QV::KGL::PopupMenu::Entry* entry =
        chosen != nullptr && chosen->index >= 0 ? m_addMenu.getEntry(chosen->index) : nullptr;
    // The event was the add menu's even if it names no entry, so it counts as handled.
    if (entry == nullptr)
        return true;
    // The same way as a panel's own menu, so that a panel that does not fit is told of too.
    addFormToPage(m_currentPage, String(entry->text.c_str()), nullptr);
    return true;
}

void DetailsForm::onControlValueChanged(Control* control, int channel)
{
    if (control == nullptr || channel < 0)
        return;
    const unsigned id = control->getID();
    const int value = control->getValue(unsigned(channel));
    if (id >= kPageFirst && id < kPageFirst + kPages)
    {
        if (value != 0)
        {
            // Set back to 0 so that the next press is a change again, and silently so that the
            // reset does not come back here as another one.
            control->setValueSilent(unsigned(channel), 0);
            selectPage(int(id - kPageFirst));
        }
    }
    else if (id == kNextPage || id == kPreviousPage)
    {
        if (value > 0)
        {
            int target = m_currentPage + (id == kNextPage ? 1 : -1);
            // Wraps at both ends: previous from page 0 gives -1 and so kPages - 1, and next from
            // the last page gives 0.
            target = target < 0 ? kPages - 1 : target >= kPages ? 0 : target;
            selectPage(target);
        }
        control->setValueSilent(unsigned(channel), 0);
    }
}

bool DetailsForm::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    // The point where closed panels are finally deleted, outside any menu handler of theirs.
    if (id == kEventDeletePending)
    {
        deletePending();
        return false;
    }
    if (TooltipFormBase::onEvent(id, data))
        return true;
    if (id != QV::UIA::kEventMouseButton || data == nullptr)
        return false;
    const auto* mouse = static_cast<const QV::UIA::MouseButtonEventData*>(data);
    if (mouse->m_uAction == QV::UIA::kMouseRelease)
        return false;
    QV::GP::Point at(mouse->m_iX, mouse->m_iY);
    QV::KGL::FormContainer* container = getFormContainer();
    // Without a container there is nothing to look up, and the press counts as being on the area
    // itself.
    QV::KGL::Form* under = this;
    if (container != nullptr)
    {
        container->translatePointFormToContainer(*this, at);
        under = container->getFormFromPoint(at);
    }
    const QV::KGL::Form* row = m_panelRow != nullptr ? m_panelRow->getEmbeddedForm() : nullptr;
    // The add menu opens only over the area's bare face or the empty part of the row, not over a
    // panel. It uses the mouse position as it came, since at may have been translated to the
    // container.
    if (under == this || (row != nullptr && under == row))
        m_addMenu.popup(QV::GP::Point(mouse->m_iX, mouse->m_iY), this, true, true);
    return false;
}

void DetailsForm::onLayoutControls(QV::GP::Point oldSize)
{
    TooltipFormBase::onLayoutControls(oldSize);
    // The shares depend on the form's width, so they are worked out again after each layout,
    // before the overflow mark and the sinks.
    updateGrowingSpeparators();
    showOverflow();
    m_sinks.notify([](DetailsFormSink* sink) { sink->onDetailFormLayout(); });
}

} // namespace Base::GUI::Panels
