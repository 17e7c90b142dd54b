// The print dialog (form 5005): the printout's title (also the HTML file's name), its folder,
// whether the file opens in the web browser, and which of 28 columns are printed in which order,
// shown as rows the user switches with a double click. printList writes the list as an HTML track
// list and opens it. Main thread.
#pragma once

#include "Base/GUI/DialogBase/DisqoraDialogBase.h"
#include "collection/ContentList.h"
#include "collection/ContentListColumns.h"
#include "gp/src/FileName.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"

#include <string>
#include <vector>

class IAppBase;

namespace Base::GUI::Dialogs
{

class CollectionPrintDialog : public app::DisqoraDialogBase, public QV::KGL::ControlListener
{
public:
    static constexpr uint32_t kFormID = 5005;
    static constexpr int kColumnCount = 28;
    enum : uint32_t
    {
        eOkButton = 1,
        eCancelButton = 2,
        eChooseButton = 3,
        eFolderField = 4,
        eTitleField = 5,
        eColumnList = 6,
        eOpenSwitch = 28,
    };
    struct tListColumnEntry
    {
        bool bPrint = false;
        int32_t iRow = -1;
    };
    struct ColumnName
    {
        const char* name;
        EContentListColumns column;
    };
    static const ColumnName s_ListColumnNames[kColumnCount];

    explicit CollectionPrintDialog(IAppBase* app);
    ~CollectionPrintDialog() override;

    void setColumns(const std::vector<EContentListColumns>& columns);
    void getColumns(std::vector<EContentListColumns>& columns) const;
    // The column at row source goes to row target; the rows between move up or down by one.
    void moveColumn(int source, int target);
    // Switches the printing of the column at the row.
    void toggleRow(int row);

    bool doDialog(const app::DisqoraDialogBaseStatic::CreateData& data);
    void setData();
    void updateList();
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;

    QV::GP::FileName m_targetFolder;
    std::string m_strTitle = "Playlist";
    bool m_bOpenInBrowser = false;
    QV::KGL::Form& getForm() { return m_form; }

private:
    IAppBase* m_pApp;
    QV::KGL::Form m_form;
    std::vector<tListColumnEntry> m_columns;
};

// The title as a file name: "/" and control characters become "_", and a name made only of dots
// (".", "..") or an empty one becomes "Playlist", so the file always lies in the chosen folder.
std::string printFileName(const std::string& title);

// Writes the list as "<title>.html" into the folder with the columns and, when open, opens it
// in the web browser as a "file://" URL. False when the file could not be written.
bool printList(const SmartPtr<ContentList>& list, const QV::GP::FileName& folder, const std::string& title,
               std::vector<EContentListColumns> columns, bool open);

} // namespace Base::GUI::Dialogs
