/*
 * Manages the list of input assignments on a page and the commands that add, copy, delete, import
 * and export them. The manager owns the accessors in its own order, while the list may be sorted,
 * so m_rows translates an accessor index to its row and each row's user data translates back.
 * Commands change the manager first, then repair m_rows, then redraw. Selection changes end in
 * updateAccessor, which tells the host page to refresh its own half. setData has to supply the
 * manager and host before any of this shows content.
 */
#include "Base/GUI/Preferences/Input/PreferenceDialogSubInputControls.h"

#include "Base/GUI/DialogBase/UserTexts.h"
#include "Base/GUI/MessageBox/DialogManager.h"
#include "Base/GUI/Preferences/Input/PreferenceDialogPageInputAssign.h"
#include "app/api/IAppBase.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "controls/Settings.h"
#include "foundation/DisqoraFileTypes.h"
#include "kgl/src/Lists/ListControl_KGL.h"
#include "kgl/src/Menus/ButtonMenu_KGL.h"
#include "mapping/ControlAccessorManagerInput.h"

namespace Base::GUI::Preferences
{

namespace
{

using Access = mapping::ControlAccessorBase::eAccessType;

// Widths and titles are matched by position, and create copies four of each, so both arrays must
// keep the same length and order.
constexpr int kColumnWidths[] = {144, 52, 48, 76};
constexpr const char* kColumnTitles[] = {"Control", "Channel", "Type", "Assigned"};

// Stepped selections are stepped through ("Next"); centred controls move "Up" and "Down".
bool isStepped(unsigned type)
{
    return type == Control::eKindStepped || type == Control::eKindWrapping;
}

std::string narrow(const String& text)
{
    return std::string(static_cast<const char*>(text));
}

} // namespace

// Files a control in the tree by splitting its path at the first dot and recursing on the
// remainder. "Mixer.EQ.Low" has its dot at 5, so the head is "Mixer" and the tail is the 12 - 5 -
// 1 = 6 characters "EQ.Low". A part without a dot becomes a leaf that holds the control ID.
void PreferenceDialogSubInputControls::ControlNode::insertLeafNode(const String& path, unsigned id)
{
    const int dot = path.find(String("."));
    if (dot < 0)
    {
        m_children.push_back(std::make_unique<ControlNode>(ControlNode{id, path, {}}));
        return;
    }
    const String head = path.mid(0, dot);
    const String tail = path.mid(dot + 1, path.getLength() - dot - 1);
    ControlNode* group = nullptr;
    // An existing group is reused, so controls with the same prefix end up in one submenu instead
    // of several with equal titles.
    for (auto& child : m_children)
        if (child->m_strName.isEqual(head, true))
        {
            group = child.get();
            break;
        }
    if (group == nullptr)
    {
        // Groups carry the value 0, as they stand for no control.
        m_children.push_back(std::make_unique<ControlNode>(ControlNode{0, head, {}}));
        group = m_children.back().get();
    }
    group->insertLeafNode(tail, id);
}

// Turns the tree into nested menus, depth first. All levels get the same ID, the one
// onControlEvent handles, so a choice at any depth is treated alike.
void PreferenceDialogSubInputControls::ControlNode::buildPopup(QV::KGL::PopupMenu* menu)
{
    menu->setID(kAddPopupID);
    for (auto& child : m_children)
    {
        // Entries start with -1 and leaves alone receive a control ID below. A group keeps -1, so
        // choosing its title adds nothing.
        const int entry = menu->addEntry(narrow(child->m_strName).c_str(), nullptr, -1);
        if (!child->m_children.empty())
        {
            auto* sub = new QV::KGL::PopupMenu();
            PreferenceDialogPageBase::initPopupMenu(*sub);
            child->buildPopup(sub);
            // Ownership passes to the parent menu if setSubMenu succeeds; otherwise the submenu is
            // still ours and has to be freed.
            if (!menu->setSubMenu(entry, sub))
                delete sub;
        }
        else
            menu->setUserData(entry, int(child->m_uValue));
    }
}

// The submenus were allocated by buildPopup and are released here, after the entries that refer to
// them have been cleared.
PreferenceDialogSubInputControls::~PreferenceDialogSubInputControls()
{
    m_addPopup.clear();
    m_addPopup.deleteSubMenus(true);
    m_root.destroy();
}

// Connects the buttons, list and menus to this form. Controls that are absent are tolerated: their
// pointers stay null and later code tests them.
bool PreferenceDialogSubInputControls::create(uint32_t resourceID)
{
    if (!Form::create(resourceID))
        return false;
    for (uint32_t id : {uint32_t(eAdd), uint32_t(eDelete), uint32_t(eDuplicate), uint32_t(eImport), uint32_t(eExport),
                        uint32_t(eClearPage), uint32_t(eList)})
        if (QV::KGL::Control* c = getControl(id))
            c->addEventListener(this);
    m_pList = dynamic_cast<QV::KGL::ListControl*>(getControl(eList));
    if (m_pList != nullptr)
        for (int column = 0; column < 4; ++column)
        {
            m_pList->m_columnWidths[size_t(column)] = kColumnWidths[column];
            m_pList->m_columnTitles[size_t(column)] = kColumnTitles[column];
        }
    // The add popup is a member, not a control found in the form, so it needs its own
    // subscription.
    m_addPopup.addEventListener(this);
    PreferenceDialogPageBase::initPopupMenu(m_addPopup);
    const auto takeMenu = [this](uint32_t id)
    {
        auto* button = dynamic_cast<QV::KGL::ButtonMenuControl*>(getControl(id));
        if (button != nullptr)
        {
            button->addEventListener(this);
            PreferenceDialogPageBase::initButtonMenu(*button);
        }
        return button;
    };
    m_pChannelMenu = takeMenu(eChannelMenu);
    m_pTypeMenu = takeMenu(eTypeMenu);
    m_pPageMenu = takeMenu(ePageMenu);
    // The number of pages is fixed, so this popup is built once. The channel and type popups
    // depend on the selected control and are rebuilt in updateAccessor.
    if (m_pPageMenu != nullptr)
        buildPagePopup(m_pPageMenu->m_menu);
    return true;
}

// Binds the form to its data and shows the first page. All members are set before setPage, because
// that call already fills the list and ends in the host's updateAssignment; the host must be ready
// for it.
void PreferenceDialogSubInputControls::setData(IAppBase* app, PreferenceDialogPageInputAssign* host,
                                               ControlManager* controls,
                                               mapping::ControlAccessorManagerInput* manager, bool directAllowed,
                                               bool outputAllowed)
{
    m_pApp = app;
    m_pHost = host;
    m_pControls = controls;
    m_pManager = manager;
    m_bDirectAllowed = directAllowed;
    m_bOutputAllowed = outputAllowed;
    // The tree is emptied first, so a second call does not list the controls twice.
    m_root.destroy();
    if (m_pControls != nullptr)
        for (int i = 0; i < mapping::ControlAccessorManagerInput::getRegisteredControls(); ++i)
        {
            String group;
            unsigned id = 0;
            mapping::ControlAccessorManagerInput::getRegisteredControl(i, group, id);
            // Registered IDs without a control in this control manager are skipped, so the add
            // menu offers just what exists. Group "Mixer" and control "Gain" give the path
            // "Mixer.Gain"; dots inside the group add further menu levels.
            if (Control* control = m_pControls->getControlByID(id))
                m_root.insertLeafNode(group + String(".") + control->getName(), id);
        }
    setPage(0);
}

void PreferenceDialogSubInputControls::getAccessTypeString(unsigned controlType, int accessType, String& out)
{
    const bool centred = controlType == Control::eKindCentred;
    switch (accessType)
    {
    case mapping::ControlAccessorBase::eAccessTrigger:
        out = "Trigger";
        break;
    case mapping::ControlAccessorBase::eAccessHold:
        out = "Hold";
        break;
    case mapping::ControlAccessorBase::eAccessToggle:
        out = "Toggle";
        break;
    case mapping::ControlAccessorBase::eAccessDirect:
        out = "Direct";
        break;
    case mapping::ControlAccessorBase::eAccessIncrement:
        out = centred ? "Up" : isStepped(controlType) ? "Next" : "Inc";
        break;
    case mapping::ControlAccessorBase::eAccessDecrement:
        out = centred ? "Down" : isStepped(controlType) ? "Previous" : "Dec";
        break;
    case mapping::ControlAccessorBase::eAccessReset:
        out = isStepped(controlType) ? "Set Default" : "Reset";
        break;
    case mapping::ControlAccessorBase::eAccessOutput:
        out = "Output";
        break;
    default:
        out = "???";
        break;
    }
}

// Lists the access types that suit the kind of control. The numbers are eAccessType values: they
// go to getAccessTypeString for the label and are cast back to the enum in onControlEvent, so they
// must match it. An unknown kind gives an empty menu.
void PreferenceDialogSubInputControls::buildTypePopup(QV::KGL::PopupMenu& menu, unsigned controlType) const
{
    menu.clear();
    std::vector<int> types;
    switch (controlType)
    {
    case Control::eKindTrigger:
        types = {1};
        break;
    case Control::eKindToggle:
        types = {2, 3};
        if (m_bOutputAllowed)
            types.push_back(128);
        break;
    case Control::eKindStepped:
    case Control::eKindWrapping:
    case Control::eKindContinuous:
    case Control::eKindCentred:
        // Direct access goes in front when allowed, so a continuous control with both permissions
        // gets 4, 5, 6, 7, 128, and without direct access 5, 6, 7, 128. Stepped controls get no
        // output entry.
        if (m_bDirectAllowed)
            types.push_back(4);
        types.insert(types.end(), {5, 6, 7});
        if (m_bOutputAllowed && !isStepped(controlType))
            types.push_back(128);
        break;
    case Control::eKindHold:
        types = {2};
        if (m_bOutputAllowed)
            types.push_back(128);
        break;
    default:
        break;
    }
    for (int type : types)
    {
        String label;
        getAccessTypeString(controlType, type, label);
        menu.addEntry(narrow(label).c_str(), nullptr, type);
    }
}

// A control with one channel reads "Global" whatever channel is stored. Otherwise -1 is the focus,
// and decks are lettered from zero, so channel 2 reads "Deck C".
void PreferenceDialogSubInputControls::getChannelString(int channel, int channelCount, String& out)
{
    if (channelCount == 1)
        out = "Global";
    else if (channel == -1)
        out = "Focus";
    else
        out = (std::string("Deck ") + char('A' + channel)).c_str();
}

// Entry data uses the encoding of getChannelString and goes straight into setChannel, so the two
// methods have to agree.
void PreferenceDialogSubInputControls::buildChannelPopup(QV::KGL::PopupMenu& menu, int channelCount)
{
    menu.clear();
    if (channelCount == 1)
    {
        menu.addEntry("Global", nullptr, 0);
        return;
    }
    menu.addEntry("Focus", nullptr, -1);
    for (int channel = 0; channel < channelCount; ++channel)
        menu.addEntry((std::string("Deck ") + char('A' + channel)).c_str(), nullptr, channel);
}

// Pages count from zero inside and from one on screen: page 0 reads "Page #1".
void PreferenceDialogSubInputControls::getPageString(int page, String& out)
{
    out.format(L"Page #%i", page + 1);
}

void PreferenceDialogSubInputControls::buildPagePopup(QV::KGL::PopupMenu& menu)
{
    menu.clear();
    for (int page = 0; page < mapping::ControlAccessorManagerInput::kPages; ++page)
    {
        String label;
        getPageString(page, label);
        menu.addEntry(narrow(label).c_str(), nullptr, page);
    }
}

void PreferenceDialogSubInputControls::setPage(int page)
{
    // The selection is dropped before the page changes. The index belongs to the old page, and
    // updateAccessorList would otherwise select whatever sits at the same index on the new one.
    setSelectedAccessor(-1);
    m_iPage = page;
    if (m_pPageMenu != nullptr)
    {
        String label;
        getPageString(page, label);
        m_pPageMenu->setText(narrow(label).c_str());
    }
    updateAccessorList(true);
    // updateAccessorList returns early without a manager or list, so this call makes sure the
    // menus and the host are refreshed in that case too.
    updateAccessor();
}

// Refills the rows from the manager while keeping the sort order, unless a reset is asked for or
// the number of accessors no longer matches m_rows. Then row i shows accessor i again. Code that
// adds or deletes one accessor must therefore adjust m_rows first, or the user's order is lost.
void PreferenceDialogSubInputControls::updateAccessorList(bool resetOrder)
{
    if (m_pManager == nullptr || m_pList == nullptr)
        return;
    const int count = m_pManager->getAccessors(m_iPage);
    if (resetOrder || int(m_rows.size()) != count)
    {
        m_rows.resize(size_t(count));
        for (int i = 0; i < count; ++i)
            m_rows[size_t(i)] = i;
    }
    m_pList->resize(count);
    for (int j = 0; j < count; ++j)
    {
        mapping::ControlAccessor* accessor = m_pManager->getAccessor(m_iPage, j);
        Control* control = accessor != nullptr ? accessor->getControl() : nullptr;
        if (control == nullptr)
            continue;
        const int row = m_rows[size_t(j)];
        // Stores the accessor index with the row, so that clicks and sorting can find the accessor
        // from wherever its row ends up.
        m_pList->setUserData(row, j);
        String text;
        m_pList->setString(row, 0, narrow(control->getName()).c_str());
        getChannelString(accessor->getChannel(), int(control->getChannels()), text);
        m_pList->setString(row, 1, narrow(text).c_str());
        getAccessTypeString(control->getKind(), int(accessor->getAccessType()), text);
        m_pList->setString(row, 2, narrow(text).c_str());
        text = String();
        if (m_pHost != nullptr)
            m_pHost->getListAssignedLabel(text, accessor);
        m_pList->setString(row, 3, narrow(text).c_str());
    }
    // An index past the end is dropped: with four accessors, index 4 becomes -1. The call also
    // refreshes the highlights, the menus and the host, so changes of type or channel need no
    // further update.
    setSelectedAccessor(m_iSelected < count ? m_iSelected : -1);
}

// Takes an accessor index, not a row; m_rows supplies the row to select and scroll to. An index
// outside m_rows clears the visible selection.
void PreferenceDialogSubInputControls::setSelectedAccessor(int index)
{
    m_iSelected = index;
    if (m_pList != nullptr)
    {
        if (index < 0 || size_t(index) >= m_rows.size())
            m_pList->clearSelection(false);
        else
        {
            m_pList->clearSelection(false);
            m_pList->setSelection(m_rows[size_t(index)], true, false, false);
            m_pList->scrollToView(m_rows[size_t(index)], 0, false);
        }
    }
    updateMultiAssignments();
    updateAccessor();
}

// Returns null when nothing is selected. A result other than null also implies that the manager
// exists, which callers rely on.
mapping::ControlAccessor* PreferenceDialogSubInputControls::getCurrentAccessor() const
{
    if (m_pManager == nullptr || m_iSelected < 0)
        return nullptr;
    return m_pManager->getAccessor(m_iPage, m_iSelected);
}

// Shows channel and type of the selected accessor and rebuilds both popups, since the number of
// channels and the kind vary from control to control. Without a control the buttons read "---" and
// are disabled.
void PreferenceDialogSubInputControls::updateAccessor()
{
    mapping::ControlAccessor* accessor = getCurrentAccessor();
    Control* control = accessor != nullptr ? accessor->getControl() : nullptr;
    for (QV::KGL::ButtonMenuControl* button : {m_pChannelMenu, m_pTypeMenu})
    {
        if (button == nullptr)
            continue;
        button->setEnable(control != nullptr);
        String label("---");
        if (control != nullptr && button == m_pChannelMenu)
        {
            getChannelString(accessor->getChannel(), int(control->getChannels()), label);
            buildChannelPopup(button->m_menu, int(control->getChannels()));
        }
        else if (control != nullptr)
        {
            getAccessTypeString(control->getKind(), int(accessor->getAccessType()), label);
            buildTypePopup(button->m_menu, control->getKind());
        }
        button->setText(narrow(label).c_str());
    }
    // This runs on each selection change and list refresh. The host must not call
    // updateAccessorList or updateAccessor from updateAssignment, because both lead back to this
    // line and would recurse without end.
    if (m_pHost != nullptr)
        m_pHost->updateAssignment();
}

// Highlights the accessors that share their assignment with the selected one. With three
// accessors, 0 selected and equal to 2, the rows of 0 and 2 are marked and that of 1 is unmarked.
void PreferenceDialogSubInputControls::updateMultiAssignments()
{
    if (m_pManager == nullptr || m_pList == nullptr)
        return;
    const int count = m_pManager->getAccessors(m_iPage);
    mapping::ControlAccessor* selected = getCurrentAccessor();
    // During an update the list, the manager and m_rows can differ in size for a moment. Indexing
    // m_rows is valid only when they agree, so the method waits for a later call.
    if (m_pList->getNumEntries() != count || selected == nullptr || int(m_rows.size()) != count)
        return;
    bool any = false;
    for (int i = 0; i < count; ++i)
    {
        if (i == m_iSelected)
            continue;
        mapping::ControlAccessor* other = m_pManager->getAccessor(m_iPage, i);
        const bool same = other != nullptr && other->hasSameAssignment(selected);
        m_pList->setHighlighted(m_rows[size_t(i)], same);
        any = any || same;
    }
    // The selected row is skipped in the loop and marked last, since its state depends on whether
    // any other accessor matched.
    m_pList->setHighlighted(m_rows[size_t(m_iSelected)], any);
}

// After the user sorts the list, reads back where each accessor went. If the rows from top to
// bottom hold accessors 2, 0, 1, then m_rows becomes {1, 2, 0}. An accessor that is not found
// takes the row equal to its index.
void PreferenceDialogSubInputControls::updateListOrderFromList()
{
    if (m_pManager == nullptr || m_pList == nullptr)
        return;
    const int count = m_pManager->getAccessors(m_iPage);
    if (m_pList->getNumEntries() != count)
        return;
    m_rows.assign(size_t(count), 0);
    for (int i = 0; i < count; ++i)
    {
        const int row = m_pList->findFromUserData(i);
        m_rows[size_t(i)] = row >= 0 ? row : i;
    }
}

// Makes room in the sort order for an accessor the manager has already inserted at this index. The
// new row goes below the selected one, or to the end without a selection. With m_rows {2, 0, 1},
// accessor 1 selected and index 2, the new row is 1, the others shift to {3, 0, 2}, and the result
// is {3, 0, 1, 2}. An index out of range just refreshes the list.
void PreferenceDialogSubInputControls::addAccessor(int index)
{
    if (index >= 0 && size_t(index) <= m_rows.size())
    {
        const int row = m_iSelected >= 0 && size_t(m_iSelected) < m_rows.size() ? m_rows[size_t(m_iSelected)] + 1
                                                                                 : int(m_rows.size());
        // Rows must be shifted before the insertion, or the new entry would be moved along with
        // them.
        for (int& r : m_rows)
            if (r >= row)
                ++r;
        m_rows.insert(m_rows.begin() + index, row);
        updateAccessorList(false);
        setSelectedAccessor(index);
        return;
    }
    updateAccessorList(false);
}

// Closes the gap left by an accessor the manager has already removed. With m_rows {2, 0, 1} and
// index 1, row 0 disappears and the remaining rows {2, 1} become {1, 0}. m_rows stays a gapless
// set of rows from 0 upwards.
void PreferenceDialogSubInputControls::deleteAccessor(int index)
{
    if (index < 0 || size_t(index) >= m_rows.size())
    {
        updateAccessorList(false);
        return;
    }
    const int row = m_rows[size_t(index)];
    m_rows.erase(m_rows.begin() + index);
    for (int& r : m_rows)
        if (r > row)
            --r;
    // Cleared before the refresh, because the old index now belongs to the accessor that followed
    // the deleted one.
    m_iSelected = -1;
    updateAccessorList(false);
    if (m_rows.empty())
    {
        setSelectedAccessor(-1);
        return;
    }
    // The assignment now in the row above the deleted one, or in the first row.
    const int above = std::max(0, row - 1);
    // The row's user data gives the accessor index, which differs from the row number once the
    // list is sorted. It is current here because updateAccessorList has just rewritten it.
    const int shown = m_pList != nullptr && m_pList->getEntry(above) != nullptr ? m_pList->getEntry(above)->m_iUserData : 0;
    setSelectedAccessor(shown);
}

void PreferenceDialogSubInputControls::doAddControlPopup(const QV::GP::Point& point)
{
    m_addPopup.setID(kAddPopupID);
    // The menu is rebuilt from the tree at each opening. Without this cleanup the entries and
    // submenus of the previous opening would pile up.
    m_addPopup.clear();
    m_addPopup.deleteSubMenus(true);
    m_root.buildPopup(&m_addPopup);
    m_addPopup.selectCascadeEntryFromUserData(kPreselectedControl);
    m_addPopup.popup(point, this, true, true);
}

// Adds an assignment with defaults that fit the control. An unknown ID, a missing manager or an
// unlisted kind adds nothing.
void PreferenceDialogSubInputControls::addControl(unsigned controlID)
{
    Control* control = m_pControls != nullptr ? m_pControls->getControlByID(controlID) : nullptr;
    if (control == nullptr || m_pManager == nullptr)
        return;
    // Follows the encoding of the channel popup: a control with several channels starts on the
    // focus (-1), one with a single channel on 0, which reads "Global".
    const int channel = control->getChannels() > 1 ? -1 : 0;
    Access type;
    switch (control->getKind())
    {
    case Control::eKindTrigger:
        type = mapping::ControlAccessorBase::eAccessTrigger;
        break;
    case Control::eKindToggle:
    case Control::eKindHold:
        type = mapping::ControlAccessorBase::eAccessHold;
        break;
    case Control::eKindStepped:
    case Control::eKindWrapping:
        type = mapping::ControlAccessorBase::eAccessIncrement;
        break;
    case Control::eKindContinuous:
    case Control::eKindCentred:
        // Where direct access is not allowed, the type menu does not offer it either, so the
        // assignment starts as a reset.
        type = m_bDirectAllowed ? mapping::ControlAccessorBase::eAccessDirect : mapping::ControlAccessorBase::eAccessReset;
        break;
    default:
        return;
    }
    // The manager inserts first and returns the index, which addAccessor then uses to place and
    // select the new row.
    addAccessor(m_pManager->addAccessor(m_iPage, control, type, channel));
}

// Gives the dialogs their starting folder from the collection setting. If the settings or the
// entry are missing, or the entry is not text, the file name stays empty.
QV::GP::FileName PreferenceDialogSubInputControls::startFolder() const
{
    QV::GP::FileName folder;
    ::Value value;
    if (m_pApp != nullptr && m_pApp->getSettings() != nullptr &&
        m_pApp->getSettings()->getEntry(String("Browser.Dir.Collection"), value) && value.holdsText())
        folder = QV::GP::FileName(narrow(value.getString()));
    return folder;
}

// Cancelling the dialog leaves everything as it was. After a failed read the user gets a notice
// and the list is still refilled, so it shows whatever the manager now holds, in the manager's own
// order.
void PreferenceDialogSubInputControls::importFile()
{
    if (m_pApp == nullptr || m_pManager == nullptr)
        return;
    QV::GP::FileName file = startFolder();
    const QV::GP::FileTypeGroupHandle* group =
        m_pApp->getFileTypes() != nullptr ? &m_pApp->getFileTypes()->m_hGroupQKS : nullptr;
    if (!m_pApp->doFileDialog(QV::UIA::FileDialog::eFA_OPEN, file, group))
        return;
    if (!m_pManager->readConfig(file))
        MessageBox::DialogManager::doMessageBox("IDS_MSG_ERR_QKS_NOT_READABLE", MessageBox::DialogManager::eNotice);
    updateAccessorList(true);
}

// Nothing is written unless the user confirms the dialog; the application title is passed along
// with the chosen file.
void PreferenceDialogSubInputControls::exportFile()
{
    if (m_pApp == nullptr || m_pManager == nullptr)
        return;
    QV::GP::FileName file = startFolder();
    const QV::GP::FileTypeGroupHandle* group =
        m_pApp->getFileTypes() != nullptr ? &m_pApp->getFileTypes()->m_hGroupQKS : nullptr;
    if (m_pApp->doFileDialog(QV::UIA::FileDialog::eFA_SAVE, file, group))
        m_pManager->writeConfig(file, m_pApp->getApplicationTitle());
}

// List events are handled first because they use event IDs of their own, which the test for value
// changes below would reject. The remaining cases are commands and menu choices.
bool PreferenceDialogSubInputControls::onControlEvent(uint32_t controlID, uint32_t eventID,
                                                      QV::KGL::ControlEventData* data)
{
    if (controlID == eList)
    {
        // The list also tells its listeners that it took the focus, with a plain event record.
        const auto* list = dynamic_cast<const QV::KGL::ListControl::ListEventData*>(data);
        // Header clicks and clicks below the last row select nothing. For a valid row the stored
        // user data gives the accessor index.
        if (eventID == QV::KGL::kListEventMouse && list != nullptr && !list->m_bHeader && list->m_iRow >= 0 &&
            m_pList != nullptr && m_pList->getEntry(list->m_iRow) != nullptr)
        {
            setSelectedAccessor(m_pList->getEntry(list->m_iRow)->m_iUserData);
        }
        else if (eventID == QV::KGL::kListEventSorted)
            updateListOrderFromList();
        return true;
    }
    if (eventID != PreferenceDialogPageBase::kEventValueChanged)
        return false;
    mapping::ControlAccessor* accessor = getCurrentAccessor();
    int value = 0;
    switch (controlID)
    {
    case eTypeMenu:
        // The refresh with false keeps the sort order and ends in the host's updateAssignment,
        // where the MIDI page brings the mode in line with the new access type.
        if (chosenUserData(m_pTypeMenu, value) && accessor != nullptr)
            accessor->setAccessType(Access(value));
        updateAccessorList(false);
        return true;
    case eChannelMenu:
        if (chosenUserData(m_pChannelMenu, value) && accessor != nullptr)
            accessor->setChannel(value);
        updateAccessorList(false);
        return true;
    case ePageMenu:
        if (chosenUserData(m_pPageMenu, value))
            setPage(value);
        return true;
    case eImport:
        importFile();
        return true;
    case eExport:
        exportFile();
        return true;
    case eClearPage:
        if (m_pManager != nullptr)
            m_pManager->resetPage(m_iPage);
        // The page's contents were reset as a whole, so the old sort order has no meaning and is
        // reset as well.
        updateAccessorList(true);
        return true;
    case eAdd:
    {
        // The menu opens under the button, where the pointer that pressed it is.
        QV::GP::Rect button;
        getControlPosition(eAdd, button);
        doAddControlPopup(QV::GP::Point(button.left(), button.bottom()));
        return true;
    }
    case eDelete:
        if (accessor != nullptr)
        {
            // The index is copied because deleteAccessor clears m_iSelected. The manager deletes
            // first, since the refresh that follows reads the reduced count from it.
            const int index = m_iSelected;
            m_pManager->deleteAccessor(m_iPage, index);
            deleteAccessor(index);
        }
        return true;
    case eDuplicate:
        if (accessor != nullptr)
        {
            const int index = m_iSelected;
            m_pManager->duplicateAccessor(m_iPage, index);
            // The row bookkeeping expects the copy directly behind its original, so duplicating
            // index 3 selects index 4.
            addAccessor(index + 1);
        }
        return true;
    case kAddPopupID:
    {
        const auto* chosen = static_cast<QV::KGL::PopupMenuEventData*>(data);
        // The event names the menu in which the choice was made, which may be a submenu, so the
        // entry is looked up there and not in m_addPopup. Group titles carry -1 and fail the test;
        // an ID of 0 is ignored as well.
        if (chosen != nullptr && chosen->index >= 0 && chosen->menu != nullptr)
            if (const auto* entry = chosen->menu->getEntry(chosen->index); entry != nullptr && entry->userData > 0)
                addControl(unsigned(entry->userData));
        return true;
    }
    default:
        return false;
    }
}

} // namespace Base::GUI::Preferences
