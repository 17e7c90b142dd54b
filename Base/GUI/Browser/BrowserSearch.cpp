/*
 * Turns the text of the search field into searches of the browser panel, in two ways. While the
 * user edits, onUpdate polls the field and onTyped runs a provisional search between the panel's
 * beginTypedSearch and endTypedSearch; a commit by key ends that session and runs search, which
 * also fills the history. The refine menu leads to search as well, while a history choice just
 * refills the field. m_strTyped holds the text last dealt with, so that text set by the code is
 * not taken for typing, and m_bEditing tells a cancelled edit from a committed one.
 */
#include "Base/GUI/Browser/BrowserSearch.h"

#include "Base/GUI/Browser/BrowserFormBase.h"
#include "Base/GUI/DialogBase/UserTexts.h"
#include "app/api/IAppBase.h"
#include "collection/SearchExpression.h"
#include "collection/SearchExpressionParser.h"
#include "foundation/Log.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "uia/src/WindowEventData.h"

#include <algorithm>
#include <string>

namespace Base::GUI::Browser
{

namespace
{

// The rows of the keyword table offered while the web store is shown: what the store can search.
bool isStoreRow(int row)
{
    // Table rows are compared with the attribute values directly, so the keyword table has to stay
    // in the order of that enumeration.
    return row == SearchExpression::eAttributeAll || row == SearchExpression::eAttributeArtist ||
           row == SearchExpression::eAttributeTitle || row == SearchExpression::eAttributeRelease ||
           row == SearchExpression::eAttributeLabel;
}

std::string utf8(const String& text)
{
    return std::string(static_cast<const char*>(text));
}

// Whether a commit was made by a key (Return and the field's other commit keys) rather than by
// the field losing the focus.
bool committedByKey(const QV::KGL::ControlEventData* data)
{
    return data != nullptr && data->m_uEventID == QV::UIA::kEventKeyDown && data->m_pEventData != nullptr;
}

} // namespace

BrowserSearch::BrowserSearch() = default;

BrowserSearch::~BrowserSearch()
{
    // The menus are members opened over this form, so an open one is closed while both still
    // exist.
    for (QV::KGL::PopupMenu* menu : {&m_historyMenu, &m_refineMenu})
        if (menu->isOpen())
            menu->close(true);
}

void BrowserSearch::deInit()
{
    // Undoes the registrations of onReloadForm, and does so before the base's deInit, while the
    // form's controls can still be looked up.
    for (QV::KGL::PopupMenu* menu : {&m_historyMenu, &m_refineMenu})
        menu->removeEventListener(this);
    for (uint32_t id : {kTextControl, kRefineButton, kHistoryButton})
        if (QV::KGL::Control* control = getControl(id))
            control->removeEventListener(this);
    BrowserComponentBase::deInit();
}

void BrowserSearch::setOwner(IAppBase* app, BrowserFormBase* owner)
{
    // A field let go while typing leaves the panel as it found it.
    if (owner == nullptr && m_bTyping)
        endTyping(false);
    // Comes after endTyping, which has to reach the old panel through m_pOwner.
    BrowserComponentBase::setOwner(app, owner);
}

QV::KGL::TextEditControl* BrowserSearch::getTextControl() const
{
    return dynamic_cast<QV::KGL::TextEditControl*>(getControl(kTextControl));
}

void BrowserSearch::onReloadForm()
{
    setResizable(true, getSize());
    // The IDs arrive as controlID in onControlEvent and tell the two menus apart.
    m_historyMenu.setID(kHistoryMenu);
    m_refineMenu.setID(kRefineMenu);
    for (QV::KGL::PopupMenu* menu : {&m_historyMenu, &m_refineMenu})
    {
        // A reload runs this again; removing first keeps a choice from being delivered twice.
        menu->removeEventListener(this);
        menu->addEventListener(this);
    }
    for (uint32_t id : {kTextControl, kHistoryButton, kRefineButton})
        if (QV::KGL::Control* control = getControl(id))
        {
            control->removeEventListener(this);
            control->addEventListener(this);
        }
}

void BrowserSearch::onUpdate(bool full)
{
    QV::KGL::TextEditControl* field = getTextControl();
    if (field == nullptr)
        return;
    if (full)
        field->invalidate(0);
    // Keys typed between two updates make one search: a fast typist waits for one result only.
    if (m_bEditing && field->getText() != m_strTyped)
        onTyped(field->getText());
}

bool BrowserSearch::storeShown() const
{
    return m_pOwner != nullptr && m_pOwner->getCurrCategory() == eBrowserCategoryTrackstore;
}

void BrowserSearch::enterSearchEntry()
{
    if (QV::KGL::TextEditControl* field = getTextControl())
        field->startEditMode(field->getRect().lt);
}

void BrowserSearch::leaveEditMode()
{
    if (QV::KGL::TextEditControl* field = getTextControl())
        field->leaveEditMode();
}

void BrowserSearch::onTyped(const std::string& text)
{
    // Recorded before any early return, so a text that cannot be searched is not handed in again
    // at every update.
    m_strTyped = text;
    if (m_pOwner == nullptr)
        return;
    if (!m_bTyping)
    {
        // The first change opens the session with the panel; later changes search within it until
        // endTyping.
        m_bTyping = true;
        m_bTypedSearchRan = false;
        m_pOwner->beginTypedSearch();
    }
    if (text.find_first_not_of(' ') == std::string::npos)
    {
        // Blanks end the session, and the next real character begins a new one. Typing "a" and
        // deleting it brings the earlier list back, provided an update searched for the "a".
        endTyping(true);
        return;
    }
    // A text that does not read yet ("$ART") is usually half typed: the results stay as they are
    // and the fault is reported once the user commits it.
    SearchExpression expression;
    String canonical;
    if (!SearchExpressionParser::parseExpression(String(text.c_str()), expression, nullptr, &canonical, nullptr))
        return;
    Log::log(Log::eInfo, String(("Searching: " + utf8(canonical)).c_str()));
    const int hits = m_pOwner->typedSearch(expression);
    m_bTypedSearchRan = true;
    Log::logf(Log::eInfo, L"  - %d entries found", hits);
}

void BrowserSearch::endTyping(bool restore)
{
    if (!m_bTyping)
        return;
    // Cleared before the panel is called, so that a call coming back here during endTypedSearch
    // returns at once.
    m_bTyping = false;
    // A typed search that never ran (blanks, a text that does not read yet) left the browser
    // where it was: going back would only select its node again, which ends the track editor.
    if (m_pOwner != nullptr)
        m_pOwner->endTypedSearch(restore && m_bTypedSearchRan);
}

// Returns false when the text cannot be parsed, in which case panel, history and field stay
// untouched. Without a panel the search counts as run, with no hits.
bool BrowserSearch::search(const String& text, bool selectInPlace, bool refine, bool showCanonical)
{
    SearchExpression expression;
    String canonical;
    String errorText;
    int errorPos = 0;
    if (!SearchExpressionParser::parseExpression(text, expression, &errorPos, &canonical, &errorText))
    {
        if (errorText.isEmpty())
            errorText = String("Unknown Error !");
        displaySearchExpressionError(text, errorPos, errorText);
        return false;
    }
    Log::log(Log::eInfo, String(("Searching: " + utf8(canonical)).c_str()));
    // Two arguments reach the panel negated: the second is false while the store is shown, the
    // third false when the search is a refinement.
    int hits = 0;
    if (m_pOwner != nullptr)
        hits = m_pOwner->search(expression, !storeShown(), !refine, selectInPlace, true);
    Log::logf(Log::eInfo, L"  - %d entries found", hits);

    // The history compares canonical texts, so two spellings with one canonical form share a slot.
    // A text already known keeps its place and does not become the newest.
    bool known = false;
    for (const String& slot : m_searchHistory)
        known = known || slot.isEqual(canonical);
    if (!known)
    {
        // The slots form a ring: once they are full, the next one to write is the oldest.
        m_searchHistory[static_cast<size_t>(m_nNextHistorySlot)] = canonical;
        m_nNextHistorySlot = (m_nNextHistorySlot + 1) % kHistorySlots;
    }
    QV::KGL::TextEditControl* field = getTextControl();
    if (showCanonical && field != nullptr)
        field->setText(utf8(canonical));
    // Whatever the field shows now counts as dealt with, so the canonical text put there is not
    // searched again as typing.
    if (field != nullptr)
        m_strTyped = field->getText();
    // For a committed text m_bEditing is already false, so an edit-ended event raised by this does
    // not bring the old list back.
    leaveEditMode();
    return true;
}

void BrowserSearch::displaySearchExpressionError(const String& text, int position, const String& errorText)
{
    // One line, as the message strip shows only the last: the parser's reason and the typed text
    // from the character where it stopped reading.
    const int at = std::clamp(position, 0, text.getLength());
    // The clamp keeps the start pointer inside the text, whatever position the parser gave.
    const std::wstring rest(text.getBuffer() + at, text.getBuffer() + text.getLength());
    std::string line =
        UserTexts::format("IDSF_ERROR_IN_SEARCH_EXPR", "The search cannot be read: %1%", utf8(errorText));
    // Positions count from 0 but are reported from 1. For "$ART" with position 1 the message names
    // character 2 and quotes "ART"; with position 4 it names character 5 and quotes no rest.
    line += " (at character " + std::to_string(at + 1) + " of \"" + utf8(text) + "\"";
    if (!rest.empty())
        line += ": \"" + utf8(String(rest.c_str())) + "\"";
    line += ")";
    Log::log(Log::eWarning, String(line.c_str()));
}

// Returns false when there is nothing to offer, and the caller then opens no menu.
bool BrowserSearch::prepareSearchHistoryMenu(QV::KGL::PopupMenu* menu)
{
    if (menu == nullptr)
        return false;
    menu->clear();
    bool added = false;
    for (int step = 1; step <= kHistorySlots; ++step)
    {
        // Walks from the newest slot back to the oldest. With ten slots and the next one at 3,
        // steps 1 to 4 give 2, 1, 0 and 9; adding kHistorySlots keeps the left side of % from
        // going negative.
        const int slot = (m_nNextHistorySlot - step + kHistorySlots) % kHistorySlots;
        const String& text = m_searchHistory[static_cast<size_t>(slot)];
        if (text.isEmpty())
            continue;
        // Empty slots are skipped, so the menu position says nothing about the slot; the slot
        // number travels as user data.
        menu->addEntry(utf8(text).c_str(), "", slot);
        added = true;
    }
    return added;
}

void BrowserSearch::createSearchPopup()
{
    // Rebuilt at each opening, because the rows on offer depend on whether the store is shown at
    // that moment.
    m_refineMenu.clear();
    const int heading = m_refineMenu.addEntry(
        UserTexts::text("IDS_MENU_REFINE_SEARCH_IN", "Search in:").c_str(), "", kRefineHeading);
    m_refineMenu.disableEntry(heading, true);
    const bool store = storeShown();
    if (!store)
        m_refineMenu.addEntry(UserTexts::text("IDS_MENU_REFINE_PLAYLIST", "Search the shown list only").c_str(), "",
                              kRefinePlaylist);
    for (int row = 0; row < SearchExpressionParser::sc_nKeywords; ++row)
    {
        if (store && !isStoreRow(row))
            continue;
        const String display(SearchExpressionParser::m_keywords[row].m_displayText);
        // The user data is the table row, so kRefineHeading and kRefinePlaylist must lie outside
        // the range of rows for chooseRefineEntry to tell them apart.
        m_refineMenu.addEntry(utf8(display).c_str(), "", row);
    }
}

void BrowserSearch::chooseRefineEntry(int index)
{
    const QV::KGL::PopupMenu::Entry* entry = m_refineMenu.getEntry(index);
    if (entry == nullptr || entry->userData == kRefineHeading)
        return;
    const bool refine = entry->userData == kRefinePlaylist;
    // Searching the shown list uses the first keyword of the table; the other choices use their
    // own row.
    const int row = refine ? 0 : entry->userData;
    if (row < 0 || row >= SearchExpressionParser::sc_nKeywords)
        return;
    QV::KGL::TextEditControl* field = getTextControl();
    const std::string typed = field != nullptr ? field->getText() : std::string();
    // Builds keyword, "=" and the field's text as it stands: "house" becomes the row's keyword
    // followed by "=house".
    String text(SearchExpressionParser::m_keywords[row].m_keyword);
    text += String("=");
    text += String(typed.c_str());
    // The canonical text is not shown, so the field keeps what the user typed and another row can
    // be tried with the same words.
    search(text, false, refine, false);
}

void BrowserSearch::chooseHistoryEntry(int index)
{
    const QV::KGL::PopupMenu::Entry* entry = m_historyMenu.getEntry(index);
    QV::KGL::TextEditControl* field = getTextControl();
    // The user data indexes the history array below, hence the range check.
    if (entry == nullptr || field == nullptr || entry->userData < 0 || entry->userData >= kHistorySlots)
        return;
    field->setText(utf8(m_searchHistory[static_cast<size_t>(entry->userData)]));
    // Not a typed change: nothing is searched until the user commits the text.
    m_strTyped = field->getText();
    field->startEditMode(field->getRect().lt);
}

// A committed edit clears m_bEditing at the value change, so when the edit-ended event finds it
// still set, the edit was cancelled. The menus report here too, under the IDs given in
// onReloadForm.
bool BrowserSearch::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    switch (controlID)
    {
    case kTextControl:
        switch (eventID)
        {
        case QV::KGL::kControlEventSelectionChanged:
            // The character filter follows the field's selection, and missing event data counts as
            // not selected. Commit and end of edit switch it off as well.
            if (m_pApp != nullptr)
                m_pApp->enableKeyboardCharFilter(data != nullptr && data->m_bSelected);
            break;
        case QV::KGL::kControlEventEditStarted:
            // The text already in the field becomes the baseline, so starting an edit does not
            // search by itself.
            if (QV::KGL::TextEditControl* field = getTextControl())
                m_strTyped = field->getText();
            m_bEditing = true;
            break;
        case QV::KGL::kControlEventValueChanged:
        {
            // Cleared first, because search below leaves edit mode and the end of that edit must
            // not pass for a cancellation.
            m_bEditing = false;
            const auto* edit = dynamic_cast<const QV::KGL::TextEditEventData*>(data);
            if (committedByKey(data) && edit != nullptr && edit->m_pText != nullptr)
            {
                // A copy, since search may rewrite the field's text while this one is still
                // needed.
                const std::string text = *edit->m_pText;
                // The committed search replaces the typed one; an empty text has shown the
                // list of before already.
                const bool empty = text.find_first_not_of(' ') == std::string::npos;
                // A blank text restores the earlier list here if no update has seen the blanks
                // yet; if one has, the session is already over and this does nothing.
                endTyping(empty);
                if (!empty)
                    search(String(text.c_str()), false, false, true);
            }
            else
                endTyping(false);
            if (m_pApp != nullptr)
                m_pApp->enableKeyboardCharFilter(false);
            break;
        }
        case QV::KGL::kControlEventEditEnded:
            // Without a commit before it the edit was cancelled (Escape): the typed search goes
            // and the list of before comes back.
            if (m_bEditing)
                endTyping(true);
            m_bEditing = false;
            if (m_pApp != nullptr)
                m_pApp->enableKeyboardCharFilter(false);
            break;
        default:
            break;
        }
        return true;
    case kRefineButton:
        if (eventID == QV::KGL::kControlEventValueChanged)
            if (QV::KGL::Control* button = getControl(kRefineButton))
            {
                createSearchPopup();
                const QV::GP::Rect rect = button->getRect();
                m_refineMenu.popup(QV::GP::Point(rect.left(), rect.bottom()), this, true, true);
            }
        return true;
    case kHistoryButton:
        // The menu is filled for a press alone, and an empty history opens nothing.
        if (eventID == QV::KGL::kControlEventValueChanged && prepareSearchHistoryMenu(&m_historyMenu))
            if (QV::KGL::TextEditControl* field = getTextControl())
            {
                const QV::GP::Rect rect = field->getRect();
                m_historyMenu.m_iFixedWidth = rect.width();
                m_historyMenu.m_iMaxHeight = kHistoryMenuHeight;
                m_historyMenu.popup(QV::GP::Point(rect.left(), rect.bottom()), this, true, true);
            }
        return true;
    case kHistoryMenu:
    case kRefineMenu:
        if (eventID == QV::KGL::kControlEventValueChanged)
        {
            const auto* choice = dynamic_cast<const QV::KGL::PopupMenuEventData*>(data);
            const int index = choice != nullptr ? choice->index : -1;
            if (controlID == kHistoryMenu)
                chooseHistoryEntry(index);
            else
                chooseRefineEntry(index);
        }
        return true;
    default:
        return true;
    }
}

} // namespace Base::GUI::Browser
