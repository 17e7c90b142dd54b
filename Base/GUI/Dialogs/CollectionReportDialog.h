// The consistency report (form 5006): a summary of five totals, the missing tracks and the tracks
// to analyze, each a page of one list; relocating the missing tracks (through the browser's
// relocate command, handed in) and removing them from the collection after a question that names
// how many. Main thread.
#pragma once

#include "Base/GUI/DialogBase/DisqoraDialogBase.h"
#include "collection/ContentList.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"

#include <functional>

namespace Base::GUI::Dialogs
{

class CollectionReportDialog : public app::DisqoraDialogBase, public QV::KGL::ControlListener
{
public:
    static constexpr uint32_t kFormID = 5006;
    enum : uint32_t
    {
        eList = 1,
        eCloseButton = 2,
        eRelocateButton = 4,
        eRemoveButton = 5,
        eSummarySwitch = 74,
        eMissingSwitch = 87,
        eAnalyzeSwitch = 73,
    };
    // Relocates the tracks of a list (the browser's relocate command).
    using Relocate = std::function<void(SmartPtr<ContentList>&)>;

    CollectionReportDialog(Relocate relocate, SmartPtr<ContentList> collection, SmartPtr<ContentList> missing,
                           SmartPtr<ContentList> analyze);
    ~CollectionReportDialog() override;

    bool doDialog(const app::DisqoraDialogBaseStatic::CreateData& data);
    // 0 summary, 1 missing tracks, 2 tracks to analyze; -1 shows the current page again.
    void updateList(int page);
    int getPage() const { return m_iPage; }
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    QV::KGL::Form& getForm() { return m_form; }

private:
    Relocate m_relocate;
    SmartPtr<ContentList> m_pCollectionList;
    SmartPtr<ContentList> m_pMissingList;
    SmartPtr<ContentList> m_pAnalyzeList;
    int m_iPage = -1;
    QV::KGL::Form m_form;
};

} // namespace Base::GUI::Dialogs
