/*
 * Shows the results of a consistency check in one list control that is refilled for each page, and
 * passes relocating and removing on. A switch or button reaches onControlEvent, which changes the
 * lists where needed and then calls updateList; that sets the three switches and rebuilds the
 * rows. m_iPage holds the page shown and starts at -1, so the first updateList(0) from doDialog is
 * not taken for a repeat. The lists are shared with the caller through smart pointers, so a
 * removal shows there too.
 */
#include "Base/GUI/Dialogs/CollectionReportDialog.h"

#include "Base/GUI/Dialogs/CollectionReport.h"
#include "Base/GUI/Dialogs/DialogFields.h"
#include "Base/GUI/MessageBox/DialogManager.h"
#include "collection/ContentEntryTrack.h"
#include "gp/src/ShownPath.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Forms/FormManager_KGL.h"
#include "kgl/src/Lists/ListControl_KGL.h"

namespace Base::GUI::Dialogs
{

namespace
{

// Used both to start and to stop listening, so a control added here is covered by the destructor
// as well. The list control is absent because onControlEvent has no case for it.
constexpr uint32_t kReportListened[] = {CollectionReportDialog::eCloseButton, CollectionReportDialog::eSummarySwitch,
                                  CollectionReportDialog::eMissingSwitch, CollectionReportDialog::eAnalyzeSwitch,
                                  CollectionReportDialog::eRelocateButton, CollectionReportDialog::eRemoveButton};

// Sets every column the control has, not just the first count: the rest get an empty title and
// width 0, so nothing of an earlier layout stays. Both arrays need at least count items.
void setColumns(QV::KGL::ListControl& list, const char* const* titles, const int* widths, int count)
{
    for (int i = 0; i < QV::KGL::ListControl::kColumns; ++i)
    {
        list.m_columnTitles[size_t(i)] = i < count ? titles[i] : "";
        list.m_columnWidths[size_t(i)] = i < count ? widths[i] : 0;
    }
}

} // namespace

CollectionReportDialog::CollectionReportDialog(Relocate relocate, SmartPtr<ContentList> collection,
                                               SmartPtr<ContentList> missing, SmartPtr<ContentList> analyze)
    : m_relocate(std::move(relocate)), m_pCollectionList(std::move(collection)), m_pMissingList(std::move(missing)),
      m_pAnalyzeList(std::move(analyze))
{
    m_bOkOnEnter = true;
    m_bCancelOnEscape = true;
    buildForm(m_form, *getFormManager(), kFormID, kReportListened, this);
}

CollectionReportDialog::~CollectionReportDialog()
{
    // Members, m_form among them, are destroyed after this body, so the controls still exist here
    // and can let go of the listener before it is gone.
    listen(m_form, kReportListened, this, false);
}

bool CollectionReportDialog::doDialog(const app::DisqoraDialogBaseStatic::CreateData& data)
{
    updateList(0);
    return DisqoraDialogBase::doDialog(data);
}

void CollectionReportDialog::updateList(int page)
{
    // A repeated page number returns early, so a call after a change to the lists must pass -1,
    // which gets past this test and leaves m_iPage as it is.
    if (page == m_iPage && page != -1)
        return;
    if (page != -1)
        m_iPage = page;
    // Makes the switches exclusive: with m_iPage 1 the missing switch gets index 1 and the other
    // two get 0.
    const std::pair<uint32_t, int> switches[] = {{eSummarySwitch, 0}, {eMissingSwitch, 1}, {eAnalyzeSwitch, 2}};
    for (const auto& [id, shows] : switches)
        if (auto* button = dynamic_cast<QV::KGL::SwitchControl*>(m_form.getControl(id)))
            button->setIndex(shows == m_iPage ? 1 : 0);
    auto* list = dynamic_cast<QV::KGL::ListControl*>(m_form.getControl(eList));
    if (list == nullptr)
        return;
    list->clear();
    if (m_iPage == 1 || m_iPage == 2)
    {
        static const char* const kTitles[] = {"Track", "Artist", "Release", "File"};
        static const int kWidths[] = {120, 120, 120, 240};
        setColumns(*list, kTitles, kWidths, 4);
        list->m_iLineSpacing = 1;
        list->m_bHeaderHidden = false;
        list->m_bGridLines = true;
        const SmartPtr<ContentList>& shown = m_iPage == 1 ? m_pMissingList : m_pAnalyzeList;
        // A null list gives an empty page under the same column titles.
        for (int i = 0; shown && i < shown->getEntryCount(); ++i)
        {
            SmartPtr<ContentEntry> entry = shown->getEntry(i);
            if (!entry || entry->getEntryType() != eContentEntryTypeTrack)
                continue;
            auto* track = static_cast<ContentEntryTrack*>(entry.get());
            const int row = list->addEntry();
            list->setString(row, 0, track->getTitle());
            list->setString(row, 1, track->getArtist());
            list->setString(row, 2, track->getAlbum());
            list->setString(row, 3, String(QV::GP::shownPath(track->getFileName()).c_str()));
            // Row and list index part once an entry is skipped: if entry 0 is no track, entry 1
            // lands in row 0. The user data keeps the index, here 1, as the way back to the entry.
            list->setUserData(row, i);
        }
    }
    else
    {
        static const char* const kTitles[] = {"", "", "", ""};
        // Column 0 is a blank margin, 1 holds the label and 2 the number; the fourth is given no
        // width.
        static const int kWidths[] = {20, 160, 80, 0};
        setColumns(*list, kTitles, kWidths, 4);
        list->m_iLineSpacing = 4;
        list->m_bHeaderHidden = true;
        list->m_bGridLines = false;
        // Counted anew at each refill, so the totals follow a relocation or removal done since the
        // last one.
        const CollectionReport::Summary s =
            CollectionReport::summarize(m_pCollectionList, m_pMissingList, m_pAnalyzeList);
        const std::pair<const char*, int> rows[] = {{"Total Tracks", s.total},
                                                    {"Tracks Missing", s.missing},
                                                    {"Tracks Not Analyzed", s.notAnalyzed},
                                                    {"Tracks Missing Stripe", s.missingStripe},
                                                    {"Total Tracks To Analyze", s.toAnalyze}};
        // An empty row sets the totals off from the top of the list.
        list->addEntry();
        for (const auto& [label, value] : rows)
        {
            const int row = list->addEntry();
            list->setString(row, 1, label);
            list->setString(row, 2, std::to_string(value).c_str());
        }
    }
    list->invalidate(0);
}

bool CollectionReportDialog::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData*)
{
    // Other events are reported as handled too; the result is true on every path.
    if (eventID != QV::KGL::kControlEventValueChanged)
        return true;
    switch (controlID)
    {
    case eCloseButton:
        onOk();
        break;
    case eSummarySwitch:
        updateList(0);
        break;
    case eMissingSwitch:
        updateList(1);
        break;
    case eAnalyzeSwitch:
        updateList(2);
        break;
    case eRelocateButton:
        if (m_relocate && m_pMissingList)
            m_relocate(m_pMissingList);
        // Runs after the relocate command has returned and before the refill, so the page shows
        // what is still missing. It runs without a command too, which catches files that have come
        // back by themselves.
        CollectionReport::dropFound(m_pMissingList);
        updateList(-1);
        break;
    case eRemoveButton:
        CollectionReport::removeMissing(m_pCollectionList, m_pMissingList,
                                        [](const std::string& text, bool question)
                                        {
                                            using QV::GP::Message;
                                            const Message::eButton answer = MessageBox::DialogManager::doMessageBox(
                                                String(text.c_str()), question ? Message::eTypeYesNo : Message::eTypeOK);
                                            // The answer is tied to question, so closing a text
                                            // that merely informs never counts as consent to
                                            // remove.
                                            return question && answer == Message::eBtnYes;
                                        });
        // The page number has not changed but its rows or totals may have, hence -1.
        updateList(-1);
        break;
    default:
        break;
    }
    return true;
}

} // namespace Base::GUI::Dialogs
