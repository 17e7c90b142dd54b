/*
 * Keeps ten favourite tree paths as buttons and turns clicks, mapped controls and drops on them
 * into tree selections, slot assignments or added tracks. setData connects the application, the
 * owner and the controls; reloadForm then hooks the form's buttons and fills them from the stored
 * paths. Mouse events and control changes end in selectInTree, while drags pass through
 * requestDragDrop, which highlights a slot, and receiveDragDrop, which acts on the slot
 * highlighted. The lit button, the highlight and the flash are separate states: the first follows
 * the tree's selection through updateSelected, and a flash returns to it when it ends.
 */
#include "Base/GUI/Browser/BrowserShortCutsForm.h"

#include "Base/GUI/Browser/BrowserCategory.h"
#include "Base/GUI/Browser/BrowserFormBase.h"
#include "Base/GUI/Browser/BrowserStdTree.h"
#include "Base/GUI/Browser/DisqoraDragDropFormat.h"
#include "app/api/IAppBase.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/SwitchControlEx_KGL.h"
#include "uia/src/WindowEventData.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace Base::GUI::Browser
{

// The position in each table is the slot, so the tables must stay in step with each other and with
// the form. The icon and area numbers interleave without a fixed distance, which is why
// slotOfControl searches instead of calculating.
const uint32_t BrowserShortCutsForm::s_aIconIDs[kSlots] = {1, 4, 6, 8, 10, 12, 14, 16, 18, 20};
const uint32_t BrowserShortCutsForm::s_aAreaIDs[kSlots] = {2, 3, 5, 7, 9, 11, 13, 15, 17, 19};
const uint32_t BrowserShortCutsForm::s_aLabelIDs[kSlots] = {31, 32, 33, 34, 35, 36, 37, 38, 39, 40};
// One separator for each gap between the five columns.
const uint32_t BrowserShortCutsForm::s_aSeparatorIDs[4] = {80, 81, 82, 83};

namespace
{

std::string captionText(const String& text)
{
    return std::string(static_cast<const char*>(text));
}

// The last name of a tree path (the category's prefix for a top node).
String lastName(const String& path)
{
    const wchar_t* text = path.getBuffer();
    int start = 0;
    // Each separator moves the start behind it, so the last one decides: with | as the separator,
    // "a|bc" has it at 1, start becomes 2, and mid(2, 2) gives "bc". Without a separator the whole
    // path is returned.
    for (int i = 0; i < path.getLength(); ++i)
        if (text[i] == kTreeSeparator)
            start = i + 1;
    return path.mid(start, path.getLength() - start);
}

} // namespace

BrowserShortCutsForm::BrowserShortCutsForm()
{
    setORBMode(eORBPerRequest);
}

BrowserShortCutsForm::~BrowserShortCutsForm()
{
    // The timer goes first, so that it does not fire for a form that is being destroyed.
    if (m_hFlashTimer != nullptr)
        killEventTimer(m_hFlashTimer);
    // The controls outlive the bar: none may call it once it is gone.
    if (m_pControlManager != nullptr)
        for (unsigned id = kCtrlSelectNextPrev; id <= kCtrlAddLast; ++id)
            if (Control* control = m_pControlManager->getControlByID(id))
                control->removeCallbackSink(this);
}

// In storage a single colon separates the names, so a colon within a name is doubled: the names
// "A:B" and "C" become "A::B:C".
String BrowserShortCutsForm::convertTreePathBeforeStorage(const String& path)
{
    std::wstring out;
    for (int i = 0; i < path.getLength(); ++i)
    {
        const wchar_t c = path[i];
        if (c == L':')
            out += L"::";
        else
            out += c == kTreeSeparator ? L':' : c;
    }
    return String(out.c_str());
}

// Reads colons from the left, a pair before a single one: "A::B:C" gives the name "A:B", a
// separator and "C". The extra step of the index skips the second colon of a pair, which would
// otherwise be read as a separator.
String BrowserShortCutsForm::convertTreePathAfterLoading(const String& path)
{
    std::wstring out;
    for (int i = 0; i < path.getLength(); ++i)
    {
        const wchar_t c = path[i];
        if (c != L':')
            out += c;
        else if (i + 1 < path.getLength() && path[i + 1] == L':')
        {
            out += L':';
            ++i;
        }
        else
            out += kTreeSeparator;
    }
    return String(out.c_str());
}

// Without a control manager the bar still gets its application and owner and works by mouse; no
// control is created, and the destructor skips its clean-up by the same pointer.
void BrowserShortCutsForm::setData(IAppBase* app, BrowserFormBase* owner)
{
    setIAppBase(app);
    m_pApp = app;
    m_pOwner = owner;
    m_pControlManager = app != nullptr ? app->getControlManager() : nullptr;
    if (m_pControlManager == nullptr)
        return;
    m_pControlManager->createControl(String("Browser Favorites Select Next/Prev"), kCtrlSelectNextPrev, 1, 3, -1, 1, 0);
    // Steps set back to 0 in this bar's pass: presses faster than the pass are kept, each moves once.
    m_pControlManager->getControlByID(kCtrlSelectNextPrev)->setQueuesSteps(true);
    for (int i = 0; i < kSlots; ++i)
        m_pControlManager->createControl(String(("Browser Favorites Select " + std::to_string(i + 1)).c_str()),
                                         kCtrlSelectFirst + unsigned(i), 1, 1, 0, 1, 0);
    for (int i = 0; i < kSlots; ++i)
        m_pControlManager->createControl(String(("Browser Favorites Add " + std::to_string(i + 1)).c_str()),
                                         kCtrlAddFirst + unsigned(i), 1, 1, 0, 1, 0);
    // The walk covers the whole range of numbers, so the null test passes over a number that has
    // no control.
    for (unsigned id = kCtrlSelectNextPrev; id <= kCtrlAddLast; ++id)
        if (Control* control = m_pControlManager->getControlByID(id))
            control->addCallbackSink(this, 1, Control::kAllChannels);
}

void BrowserShortCutsForm::reloadForm()
{
    // Icons and labels report clicks to onControlEvent; the areas are not hooked here and serve
    // the highlight and the search for a drop's slot.
    for (int i = 0; i < kSlots; ++i)
        for (uint32_t id : {s_aLabelIDs[i], s_aIconIDs[i]})
            if (QV::KGL::Control* control = getControl(id))
                control->addEventListener(this);
    // updateSelected returns early when the slot found equals this number. Starting from -1 makes
    // it light the matching button of the reloaded form.
    m_nSelected = -1;
    setButtons();
    if (m_nHighlighted != -1)
        clearHighlight();
    for (int i = 0; i < kSlots; ++i)
        showSlot(i);
}

// Takes the path in the tree's form, not the stored one. The lit slot is looked up again
// afterwards, because the new path may match the tree's selection or the old one may have been the
// match.
void BrowserShortCutsForm::setSlot(int slot, const String& path)
{
    if (slot < 0 || slot >= kSlots)
        return;
    m_aSlotPaths[size_t(slot)] = path;
    showSlot(slot);
    updateSelected();
}

void BrowserShortCutsForm::getSlot(int slot, String& path) const
{
    // A slot out of range reads like an unassigned one.
    path = slot >= 0 && slot < kSlots ? m_aSlotPaths[size_t(slot)] : String();
}

// Loads the playlists behind the slots ahead of their use. Slots of other categories, empty slots
// and paths the tree does not find are passed over.
void BrowserShortCutsForm::cacheShortcuts()
{
    BrowserStdTree* tree = m_pOwner != nullptr ? m_pOwner->getTree() : nullptr;
    if (tree == nullptr)
        return;
    for (const String& path : m_aSlotPaths)
    {
        const BrowserStdTree::TreeNodeInfo* info = path.isEmpty() ? nullptr : tree->getTreeNodeInfoFromPath(path, false);
        QV::GP::FileName file;
        if (info != nullptr && info->m_eCategory == eBrowserCategoryPlaylist &&
            tree->getContentListFileNameFromPath(path, file))
            m_pOwner->loadContentList(file, false, true, true, 0, nullptr, true, false);
    }
}

// A path may stay in its slot after its node has gone from the tree, so being assigned is not
// enough: the node is looked up at each call.
bool BrowserShortCutsForm::isSlotAvailable(int slot) const
{
    if (slot < 0 || slot >= kSlots || m_aSlotPaths[size_t(slot)].isEmpty() || m_pOwner == nullptr)
        return false;
    BrowserStdTree* tree = m_pOwner->getTree();
    return tree != nullptr && tree->getTreeNodeInfoFromPath(m_aSlotPaths[size_t(slot)], false) != nullptr;
}

// The slot is not checked here; reloadForm and setSlot pass valid ones. The first slot without a
// path reads "F1: not assigned", and a third slot whose node is missing reads "F3: House
// (unavailable)" when House is the last name of its path.
void BrowserShortCutsForm::showSlot(int slot)
{
    const String& path = m_aSlotPaths[size_t(slot)];
    String name(L"not assigned");
    int icon = 0;
    if (!path.isEmpty())
    {
        BrowserStdTree* tree = m_pOwner != nullptr ? m_pOwner->getTree() : nullptr;
        if (const BrowserStdTree::TreeNodeInfo* info = tree != nullptr ? tree->getTreeNodeInfoFromPath(path, false) : nullptr)
        {
            name = tree->getShownName(*info);
            // The switch takes an unsigned index: -1 would turn into a huge number, so a negative
            // icon becomes 0.
            icon = std::max(info->m_iIconClosed, 0);
        }
        else
            name = lastName(path) + String(L" (unavailable)");
    }
    String caption;
    caption.format(L"F%d: %ls", slot + 1, name.getBuffer());
    if (auto* iconSwitch = dynamic_cast<QV::KGL::SwitchControl*>(getControl(s_aIconIDs[slot])))
        iconSwitch->setIndex(uint32_t(icon));
    if (auto* button = dynamic_cast<QV::KGL::SwitchControl*>(getControl(s_aLabelIDs[slot])))
    {
        button->setText(captionText(caption));
    }
}

// Sets every button, not just the two that changed, and so also takes back what a click did to a
// switch by itself. With -1 none is lit.
void BrowserShortCutsForm::setButtons()
{
    for (int i = 0; i < kSlots; ++i)
        if (auto* button = dynamic_cast<QV::KGL::SwitchControl*>(getControl(s_aLabelIDs[i])))
            button->setIndex(i == m_nSelected ? 1 : 0);
}

void BrowserShortCutsForm::updateSelected()
{
    BrowserStdTree* tree = m_pOwner != nullptr ? m_pOwner->getTree() : nullptr;
    const String selected = tree != nullptr ? tree->getSelectedPath() : String();
    int found = -1;
    // The search stops at the first match: of two slots with the same path the lower one is lit.
    for (int i = 0; i < kSlots && found < 0; ++i)
        if (m_aSlotPaths[size_t(i)].isEqual(selected))
            found = i;
    if (found == m_nSelected)
        return;
    m_nSelected = found;
    setButtons();
}

void BrowserShortCutsForm::selectInTree(const String& path)
{
    if (BrowserStdTree* tree = m_pOwner != nullptr ? m_pOwner->getTree() : nullptr)
        tree->selectTreeNode(path, true, false, true);
}

// With inTree false the tree is left alone, for a caller that has selected the node already. A
// slot outside the range leaves no button lit.
void BrowserShortCutsForm::selectSlot(int slot, bool inTree)
{
    if (inTree && slot >= 0 && slot < kSlots)
        selectInTree(m_aSlotPaths[size_t(slot)]);
    // Set after the tree call, so the slot asked for is the one lit on return even if another slot
    // holds the same path.
    m_nSelected = slot;
    setButtons();
}

void BrowserShortCutsForm::selectSlot(const String& path, bool inTree)
{
    for (int i = 0; i < kSlots; ++i)
        if (m_aSlotPaths[size_t(i)].isEqual(path))
        {
            selectSlot(i, inTree);
            return;
        }
    // A path held by no slot puts the light out and does not touch the tree.
    m_nSelected = -1;
    setButtons();
}

// Changes the look of one button and leaves m_nSelected as it is. eSlotStateSelection stands for
// whichever state the selection calls for, which lets a flash end without remembering how the
// button looked before.
void BrowserShortCutsForm::setSlotState(int slot, ESlotState state)
{
    if (slot < 0 || slot >= kSlots)
        return;
    if (state == eSlotStateSelection)
        state = slot == m_nSelected ? eSlotStateOn : eSlotStateOff;
    if (auto* button = dynamic_cast<QV::KGL::SwitchControl*>(getControl(s_aLabelIDs[slot])))
        button->setIndex(state == eSlotStateOff ? 0 : 1);
}

void BrowserShortCutsForm::setHighlightedSlot(int slot)
{
    // Repeated drag requests over the same slot stop here and set nothing again.
    if (slot == m_nHighlighted)
        return;
    m_nHighlighted = slot;
    for (int i = 0; i < kSlots; ++i)
        if (auto* area = dynamic_cast<QV::KGL::LabelControl*>(getControl(s_aAreaIDs[i])))
            area->setDrawMode(i == slot ? QV::KGL::eDrawMode(1) : QV::KGL::eDrawMode(0));
}

void BrowserShortCutsForm::clearHighlight()
{
    // -2 is neither a slot nor the -1 for none, so the early return in setHighlightedSlot cannot
    // apply and all areas are reset.
    m_nHighlighted = -2;
    setHighlightedSlot(-1);
}

void BrowserShortCutsForm::flashSlot(int slot)
{
    // A flash still running is ended first: its button gets back the state the selection calls
    // for, or it could stay lit once the timer has moved on to the new slot.
    if (m_nFlashSlot >= 0 && m_hFlashTimer != nullptr)
    {
        setSlotState(m_nFlashSlot, eSlotStateSelection);
        killEventTimer(m_hFlashTimer);
        m_hFlashTimer = nullptr;
    }
    m_nFlashSlot = slot;
    m_nFlashCount = 3;
    m_hFlashTimer = setEventTimer(kFlashPeriodMS, 0);
}

void BrowserShortCutsForm::onFlash()
{
    // From a count of 3 the ticks show on, off, on; the fourth finds 0, restores the button and
    // stops the timer. The count then rests at -1 until flashSlot sets it to 3 again.
    if (m_nFlashCount > 0)
        setSlotState(m_nFlashSlot, (m_nFlashCount & 1) != 0 ? eSlotStateOn : eSlotStateOff);
    else
    {
        setSlotState(m_nFlashSlot, eSlotStateSelection);
        m_nFlashSlot = -1;
        if (m_hFlashTimer != nullptr)
            killEventTimer(m_hFlashTimer);
        m_hFlashTimer = nullptr;
    }
    --m_nFlashCount;
}

// Clicks are looked up without the areas, drag positions with them. -1 means the control belongs
// to no slot.
int BrowserShortCutsForm::slotOfControl(uint32_t id, bool withArea)
{
    for (int i = 0; i < kSlots; ++i)
        if (id == s_aIconIDs[i] || id == s_aLabelIDs[i] || (withArea && id == s_aAreaIDs[i]))
            return i;
    return -1;
}

int BrowserShortCutsForm::getSlotFromPoint(QV::GP::Point point) const
{
    const QV::KGL::Control* control = pointOverControl(point, true);
    return control != nullptr ? slotOfControl(control->getID(), true) : -1;
}

void BrowserShortCutsForm::onLayoutControls(QV::GP::Point oldSize)
{
    TooltipFormBase::onLayoutControls(oldSize);
    const int width = getSize().x;
    QV::GP::Rect iconRect;
    getControlPosition(s_aIconIDs[0], iconRect);
    const int icon = iconRect.width();
    // Three pixels stay free at each side. A width of 406 with icons of 20 gives columns of 80 and
    // labels of 54, the columns starting at 3, 83, 163, 243 and 323.
    const int column = (width - 6) / 5;
    const int label = column - icon - 6;
    auto place = [this](uint32_t id, int left, int w)
    {
        QV::GP::Rect r;
        if (getControl(id) == nullptr)
            return;
        getControlPosition(id, r);
        // Controls already in place are not set again. Top and bottom are kept as they are, since
        // the layout moves and stretches sideways only.
        if (r.left() == left && r.width() == w)
            return;
        setControlPosition(id, QV::GP::Rect(left, r.top(), left + w, r.bottom()));
    };
    for (int c = 0; c < 5; ++c)
    {
        const int x = 3 + c * column;
        // The last label runs to the right margin and takes up what the division by five lost: at
        // a width of 409 the columns are still 80, and it gets 63 instead of 60.
        const int w = c == 4 ? width - (x + icon) - 3 : label;
        // A column holds two slots, an even one and the odd one after it: column 0 has slots 0 and
        // 1, column 4 has 8 and 9.
        for (int slot : {2 * c, 2 * c + 1})
        {
            QV::GP::Rect r;
            getControlPosition(s_aIconIDs[slot], r);
            place(s_aIconIDs[slot], x, r.width());
            place(s_aLabelIDs[slot], x + icon, w);
            place(s_aAreaIDs[slot], x + icon, w);
        }
        if (c < 4)
        {
            QV::GP::Rect r;
            getControlPosition(s_aSeparatorIDs[c], r);
            // Three pixels before the next column: with the numbers above, 3 + 20 + 54 + 3 = 80,
            // and the next column starts at 83.
            place(s_aSeparatorIDs[c], x + icon + label + 3, r.width());
        }
    }
}

bool BrowserShortCutsForm::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    // The event data is cast only after its number says mouse button. A value change without such
    // data is not a click and is ignored below.
    const auto* mouse = data != nullptr && data->m_uEventID == QV::UIA::kEventMouseButton
                            ? static_cast<const QV::UIA::MouseButtonEventData*>(data->m_pEventData)
                            : nullptr;
    // The release is left out, so that letting go of the button does not select a second time.
    if (eventID == QV::KGL::kControlEventValueChanged && mouse != nullptr && mouse->m_uAction != QV::UIA::kMouseRelease)
    {
        const int slot = slotOfControl(controlID, false);
        if (slot < 0 || !isSlotAvailable(slot))
        {
            // A click leaves the buttons as the selection has them.
            setButtons();
            return false;
        }
        selectInTree(m_aSlotPaths[size_t(slot)]);
        m_nSelected = slot;
        setButtons();
        // The node is selected before the menu opens, so the menu appears with the clicked slot as
        // the selection.
        if (mouse->m_uButton == QV::UIA::kMouseRight && m_pOwner != nullptr)
            m_pOwner->showContextMenu(QV::GP::Point(mouse->m_iX, mouse->m_iY), true, this);
        return false;
    }
    // A left double press selects all tracks of the current list; choosing the slot's node is left
    // to the value change above.
    if (eventID == QV::KGL::SwitchControlEx::kEventDoublePress && mouse != nullptr &&
        mouse->m_uButton == QV::UIA::kMouseLeft && mouse->m_uAction == QV::UIA::kMouseDoublePress && m_pOwner != nullptr)
        if (SmartPtr<ContentList> list = m_pOwner->getCurrContentList())
            list->selectAll();
    return false;
}

void BrowserShortCutsForm::onControlValueChanged(Control* control, int channel)
{
    if (control == nullptr || channel < 0 || unsigned(channel) >= control->getChannels())
        return;
    const unsigned ch = unsigned(channel);
    const int value = control->getValue(ch);
    const unsigned id = control->getID();
    // 0 is the rest value the controls are put back to after each press, so it asks for nothing.
    // Without that reset the next press would set the value the control already has.
    if (value == 0 || id < kCtrlSelectNextPrev || id > kCtrlAddLast || id == kCtrlSelectNextPrev + 1)
        return;
    if (id >= kCtrlAddFirst)
    {
        // Adding is not done in this callback but posted as a command. The command number is the
        // control number plus a fixed offset, so renumbering the controls shifts the commands too.
        if (m_pApp != nullptr)
            m_pApp->postCommand(int(id) + 9552);
        control->setValueSilent(ch, 0);
        return;
    }
    int slot = 0;
    if (id == kCtrlSelectNextPrev)
    {
        // From no lit slot the first step goes to an end; the range never wraps.
        slot = m_nSelected;
        // The present step and the queued ones are added with their signs, then walked one by one.
        // With no slot lit, three steps forward go to 0, 1 and 2; from slot 8 they go to 9 and
        // stay there.
        for (int steps = (value > 0 ? 1 : -1) + control->takeQueuedSteps(ch); steps != 0;
             steps += steps > 0 ? -1 : 1)
            slot = slot < 0 ? (steps > 0 ? 0 : kSlots - 1) : std::clamp(slot + (steps > 0 ? 1 : -1), 0, kSlots - 1);
        // Still negative means that no slot was lit and the steps cancelled out, so there is no
        // slot to index.
        if (slot < 0)
        {
            control->setValueSilent(ch, 0);
            return;
        }
    }
    else
        slot = int(id - kCtrlSelectFirst);
    selectInTree(m_aSlotPaths[size_t(slot)]);
    m_nSelected = slot;
    setButtons();
    control->setValueSilent(ch, 0);
}

// Asked while a drag is over the bar. A tree node dropped on a slot assigns it; with Shift on a
// filled slot its tracks go into the slot's node instead. Shift makes no difference on an empty
// slot, which has no node to add to.
bool BrowserShortCutsForm::requestDragDrop(QV::UIA::DragDropRequestEventData* request)
{
    const auto* data = request != nullptr && request->m_uFormat == DisqoraDragDropFormat::s_hDragDropFormat
                           ? dynamic_cast<const DisqoraDragDropFormat*>(request->m_pData)
                           : nullptr;
    const int slot = data != nullptr ? getSlotFromPoint(QV::GP::Point(request->m_iX, request->m_iY)) : -1;
    if (slot >= 0)
    {
        const bool shift = m_pApp != nullptr && (m_pApp->getModifierKeyState() & QV::UIA::kModShift) != 0;
        const String& path = m_aSlotPaths[size_t(slot)];
        const bool assign = data->m_bFromTree && !data->m_sTreePath.isEmpty() && (path.isEmpty() || !shift);
        BrowserStdTree* tree = m_pOwner != nullptr ? m_pOwner->getTree() : nullptr;
        // Tracks need a node that takes them; an empty slot gets a new playlist for them.
        const bool add =
            !assign && tree != nullptr && (path.isEmpty() || tree->onDropRequestTreeControl(path, request));
        if (assign || add)
        {
            // The highlight is more than a display: receiveDragDrop takes its slot from it and
            // does not look at the drop's position.
            setHighlightedSlot(slot);
            request->m_pTarget = this;
            return true;
        }
    }
    // A refused position takes the highlight away, so that a drop there finds no slot.
    if (m_nHighlighted != -1)
        clearHighlight();
    return false;
}

bool BrowserShortCutsForm::receiveDragDrop(QV::UIA::DragDropReceiveEventData* drop)
{
    const auto* data = drop != nullptr && drop->m_uFormat == DisqoraDragDropFormat::s_hDragDropFormat
                           ? dynamic_cast<const DisqoraDragDropFormat*>(drop->m_pData)
                           : nullptr;
    const int slot = m_nHighlighted;
    if (data == nullptr || slot < 0 || slot >= kSlots)
        return false;
    const bool shift = m_pApp != nullptr && (m_pApp->getModifierKeyState() & QV::UIA::kModShift) != 0;
    const String path = m_aSlotPaths[size_t(slot)];
    // The same test as in requestDragDrop, with Shift read again: the key's state at the drop
    // decides, not the one during the drag. Assigning stores the path without moving tracks, hence
    // the false.
    if (data->m_bFromTree && !data->m_sTreePath.isEmpty() && (path.isEmpty() || !shift))
    {
        setSlot(slot, data->m_sTreePath);
        return false;
    }
    BrowserStdTree* tree = m_pOwner != nullptr ? m_pOwner->getTree() : nullptr;
    if (tree == nullptr)
        return false;
    // The slot is assigned only once the new playlist exists and has a path in the tree; a failure
    // before that leaves it empty. The node is selected before the drop, so selectSlot just has to
    // light the button.
    if (path.isEmpty())
    {
        SmartPtr<ContentList> created;
        if (!m_pOwner->createUserContentList(nullptr, created))
            return false;
        const String made = tree->getPlaylistPath(created);
        if (made.isEmpty())
            return false;
        setSlot(slot, made);
        tree->selectTreeNode(made, true, false, true);
        selectSlot(slot, false);
        return tree->onDropTreeControl(made, drop);
    }
    flashSlot(slot);
    // The tree's answer: whether its node took the tracks.
    return tree->onDropTreeControl(path, drop);
}

// Plays a drop by hand so that adding by command takes the same way as dragging. The highlight has
// to be set first, because it tells receiveDragDrop the slot, and is cleared again here.
void BrowserShortCutsForm::addSelectionToSlot(int slot)
{
    if (slot < 0 || slot >= kSlots || m_pOwner == nullptr)
        return;
    const SmartPtr<ContentList> shown = m_pOwner->getPageListList();
    // With nothing selected it stops here, before receiveDragDrop could create a playlist for an
    // empty slot.
    if (!shown || shown->getTopSelection() < 0)
        return;
    // A copy of the shown list travels, so the drop does not read from the list it may be adding
    // to. Both objects live on the stack and end with this call.
    DisqoraDragDropFormat data(shown->copy(true), false, false, m_aSlotPaths[size_t(slot)]);
    QV::UIA::DragDropReceiveEventData drop;
    drop.m_uFormat = DisqoraDragDropFormat::s_hDragDropFormat;
    drop.m_pData = &data;
    setHighlightedSlot(slot);
    receiveDragDrop(&drop);
    clearHighlight();
}

bool BrowserShortCutsForm::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    switch (id)
    {
    case QV::UIA::kEventTimer:
        // The handle is compared because other timers may arrive through the same event; the base
        // form gets the event in either case.
        if (data != nullptr && static_cast<QV::UIA::TimerEventData*>(data)->m_hTimer == m_hFlashTimer &&
            m_hFlashTimer != nullptr)
            onFlash();
        return TooltipFormBase::onEvent(id, data);
    case QV::KGL::kEventDragDropRequest:
        return requestDragDrop(static_cast<QV::UIA::DragDropRequestEventData*>(data));
    case QV::KGL::kEventDragDrop:
        return receiveDragDrop(static_cast<QV::UIA::DragDropReceiveEventData*>(data));
    case 1303:
    case 1304:
        // A highlight left standing would name its slot to the next receiveDragDrop.
        if (m_nHighlighted != -1)
            clearHighlight();
        return TooltipFormBase::onEvent(id, data);
    default:
        return TooltipFormBase::onEvent(id, data);
    }
}

} // namespace Base::GUI::Browser
