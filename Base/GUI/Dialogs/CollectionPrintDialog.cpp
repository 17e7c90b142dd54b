/*
 * Lets the user choose which columns of a list are printed and in what order, and writes a list as
 * an HTML page. Each m_columns entry belongs to the column at the same index of s_ListColumnNames
 * and holds a print mark and a display row; reordering changes only the rows. setColumns and
 * getColumns convert between that state and an ordered list of columns, and updateList refills the
 * control after a move or a toggle. printList is separate from the dialog and does the writing.
 */
#include "Base/GUI/Dialogs/CollectionPrintDialog.h"

#include "Base/GUI/Dialogs/DialogFields.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "kgl/src/Forms/FormManager_KGL.h"
#include "kgl/src/Lists/ListControl_KGL.h"
#include "platform/process/Launch.h"
#include "platform/process/RevealFile.h"

namespace Base::GUI::Dialogs
{

// The position in this table identifies a column throughout the class, while the numbers are the
// list's column ids and need not ascend: Mix has 18 but follows Import Date with 26. A column
// without a row here, such as 24, is ignored by setColumns.
const CollectionPrintDialog::ColumnName CollectionPrintDialog::s_ListColumnNames[kColumnCount] = {
    {"Entry #", EContentListColumns(1)},   {"Title", EContentListColumns(2)},
    {"Artist", EContentListColumns(3)},    {"Time", EContentListColumns(4)},
    {"BPM", EContentListColumns(5)},       {"Track", EContentListColumns(6)},
    {"Release", EContentListColumns(7)},   {"Label", EContentListColumns(8)},
    {"Genre", EContentListColumns(9)},     {"Key", EContentListColumns(10)},
    {"Comment", EContentListColumns(11)},  {"Lyrics", EContentListColumns(12)},
    {"Comment2", EContentListColumns(13)}, {"File", EContentListColumns(14)},
    {"Analyzed", EContentListColumns(15)}, {"Remixer", EContentListColumns(16)},
    {"Producer", EContentListColumns(17)}, {"Release Date", EContentListColumns(20)},
    {"Bit Rate", EContentListColumns(21)}, {"Rating", EContentListColumns(22)},
    {"Playcount", EContentListColumns(23)}, {"Last Played", EContentListColumns(25)},
    {"Import Date", EContentListColumns(26)}, {"Mix", EContentListColumns(18)},
    {"Catalog No", EContentListColumns(19)}, {"Start Time", EContentListColumns(27)},
    {"Duration", EContentListColumns(28)}, {"Deck", EContentListColumns(29)},
};

namespace
{

constexpr uint32_t kPrintListened[] = {CollectionPrintDialog::eChooseButton, CollectionPrintDialog::eOkButton,
                                  CollectionPrintDialog::eCancelButton, CollectionPrintDialog::eColumnList};

} // namespace

CollectionPrintDialog::CollectionPrintDialog(IAppBase* app) : m_pApp(app), m_columns(kColumnCount)
{
    m_bOkOnEnter = true;
    m_bCancelOnEscape = true;
    // Until setColumns is called the rows follow the table's order.
    for (int i = 0; i < kColumnCount; ++i)
        m_columns[size_t(i)].iRow = i;
    buildForm(m_form, *getFormManager(), kFormID, kPrintListened, this);
}

CollectionPrintDialog::~CollectionPrintDialog()
{
    listen(m_form, kPrintListened, this, false);
}

// The given columns take the first rows and are marked for printing; the rest follow in table
// order. For Artist, Title the rows are Artist 0, Title 1, Entry # 2, Time 3. A repeated column is
// ignored, because its entry already has a row.
void CollectionPrintDialog::setColumns(const std::vector<EContentListColumns>& columns)
{
    for (tListColumnEntry& entry : m_columns)
        entry = tListColumnEntry{};
    int next = 0;
    for (EContentListColumns column : columns)
        for (int i = 0; i < kColumnCount; ++i)
            if (s_ListColumnNames[i].column == column && m_columns[size_t(i)].iRow < 0)
            {
                m_columns[size_t(i)] = {true, next++};
                break;
            }
    for (tListColumnEntry& entry : m_columns)
        if (entry.iRow < 0)
            entry.iRow = next++;
}

void CollectionPrintDialog::getColumns(std::vector<EContentListColumns>& columns) const
{
    columns.clear();
    // Walking the rows from 0 upwards puts the marked columns out in display order, not table
    // order.
    for (int row = 0; row < kColumnCount; ++row)
        for (int i = 0; i < kColumnCount; ++i)
            if (m_columns[size_t(i)].iRow == row && m_columns[size_t(i)].bPrint)
                columns.push_back(s_ListColumnNames[i].column);
}

// Takes the source row out, closes the gap, opens one at the target and drops the row in, so the
// rows stay free of gaps and duplicates. Moving row 0 to row 2 in A, B, C, D gives A -1 and B, C,
// D 0, 1, 2; D then goes to 3 and A to 2, which reads B, C, A, D.
void CollectionPrintDialog::moveColumn(int source, int target)
{
    if (source < 0 || target < 0 || source >= kColumnCount || target >= kColumnCount)
        return;
    for (tListColumnEntry& entry : m_columns)
        if (entry.iRow == source)
            entry.iRow = -1;
        else if (entry.iRow > source)
            --entry.iRow;
    // The moved entry stays at -1 here, since target is at least 0.
    for (tListColumnEntry& entry : m_columns)
        if (entry.iRow >= target)
            ++entry.iRow;
    for (tListColumnEntry& entry : m_columns)
        if (entry.iRow == -1)
            entry.iRow = target;
    updateList();
}

void CollectionPrintDialog::toggleRow(int row)
{
    for (tListColumnEntry& entry : m_columns)
        if (entry.iRow == row)
            entry.bPrint = !entry.bPrint;
    updateList();
}

bool CollectionPrintDialog::doDialog(const app::DisqoraDialogBaseStatic::CreateData& data)
{
    setFieldText(m_form, eTitleField, m_strTitle);
    setFieldText(m_form, eFolderField, m_targetFolder.getSystemPath(false));
    setData();
    // Cancel ends the run as well as OK does: only OK prints.
    if (!DisqoraDialogBase::doDialog(data) || getResult() != 1)
        return false;
    if (auto* open = dynamic_cast<QV::KGL::SwitchControl*>(m_form.getControl(eOpenSwitch)))
        m_bOpenInBrowser = open->getIndex() == 1;
    m_strTitle = fieldText(m_form, eTitleField);
    m_targetFolder = fieldFolder(m_form, eFolderField);
    return true;
}

void CollectionPrintDialog::setData()
{
    if (auto* open = dynamic_cast<QV::KGL::SwitchControl*>(m_form.getControl(eOpenSwitch)))
        open->setIndex(m_bOpenInBrowser ? 1 : 0);
    auto* list = dynamic_cast<QV::KGL::ListControl*>(m_form.getControl(eColumnList));
    if (list == nullptr)
        return;
    for (int i = 0; i < QV::KGL::ListControl::kColumns; ++i)
    {
        list->m_columnTitles[size_t(i)] = i == 0 ? "Print" : i == 1 ? "Title" : "";
        list->m_columnWidths[size_t(i)] = i == 0 ? 44 : i == 1 ? 284 : 0;
    }
    updateList();
}

void CollectionPrintDialog::updateList()
{
    auto* list = dynamic_cast<QV::KGL::ListControl*>(m_form.getControl(eColumnList));
    if (list == nullptr)
        return;
    list->resize(kColumnCount);
    list->clearHighlighted();
    for (int i = 0; i < kColumnCount; ++i)
    {
        const tListColumnEntry& entry = m_columns[size_t(i)];
        if (entry.iRow < 0 || entry.iRow >= kColumnCount)
            continue;
        list->setHighlighted(entry.iRow, entry.bPrint);
        list->setString(entry.iRow, 0, entry.bPrint ? "   X" : "");
        list->setString(entry.iRow, 1, s_ListColumnNames[i].name);
        // The table index travels with the row, so a displayed row can be traced to its column
        // after a reorder.
        list->setUserData(entry.iRow, i);
    }
    list->invalidate(0);
}

bool CollectionPrintDialog::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    // List events go to doubleClickedRow whatever their id, so they are handled before the
    // value-changed filter; a negative row means there is nothing to toggle.
    if (controlID == eColumnList)
    {
        const int row = doubleClickedRow(eventID, data);
        if (row >= 0)
            toggleRow(row);
        return true;
    }
    if (eventID != QV::KGL::kControlEventValueChanged)
        return true;
    if (controlID == eOkButton)
        onOk();
    else if (controlID == eCancelButton)
        onCancel();
    else if (controlID == eChooseButton)
        chooseFolderInto(m_targetFolder, m_form, eFolderField);
    return true;
}

std::string printFileName(const std::string& title)
{
    return safeFileName(title, "Playlist");
}

bool printList(const SmartPtr<ContentList>& list, const QV::GP::FileName& folder, const std::string& title,
               std::vector<EContentListColumns> columns, bool open)
{
    if (!list)
        return false;
    const std::string folderPath = folder.getSystemPath(false);
    if (folderPath.empty())
        return false;
    // A folder of /Music and a title Friday that safeFileName leaves alone give
    // /Music/Friday.html; a folder that already ends in a slash gets no second one.
    const std::string path = (folderPath.back() == '/' ? folderPath : folderPath + "/") + printFileName(title) + ".html";
    // The page does not exist yet: its name is made from the path, not looked up.
    QV::GP::FileName file;
    if (!file.setFullAsFile(QV::GP::FileName::POSIX2HFSPath(path)) || !list->writeHTML(file, columns))
        return false;
    // The page is already written, so a failed opener does not change the result; status is not
    // read.
    int status = -1;
    if (open)
        plat::Launch::runOpener(plat::RevealFile::fileURI(path), status);
    return true;
}

} // namespace Base::GUI::Dialogs
