// The browser's track list: a grid list whose rows are the entries of one content list and whose
// 30 data columns are the track fields. It draws status glyphs and rating stars as pictures,
// colours the rows of tracks loaded in a deck, marks the sort column, sorts the list through the
// header and moves the selection from the keyboard commands. Its cells carry buttons (search by
// the cell's value, the store, pre-listen) and the rating stars, and the text fields of a track
// are edited in their cells. Drawing and input run on the
// user-interface thread; the list's own notices may come from other threads and only mark the
// control for the next update.
#pragma once

#include "Base/GUI/Browser/DisqoraListControlSink.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "collection/ContentListSink.h"
#include "collection/SinkSet.h"
#include "kgl/src/Lists/ListControlCustomControls_KGL.h"

#include <atomic>
#include <mutex>
#include <set>
#include <string>

class IAppBase;

namespace Base::GUI::Browser
{

class DisqoraListControl : public QV::KGL::DETAIL::ListControlCustomControls, public ContentListSink
{
public:
    static constexpr int kDataColumns = 30;
    static constexpr uint32_t kBaseRowColour = 0xff3e4344;
    static constexpr uint32_t kStatusPicture = 158;
    static constexpr uint32_t kStarsPicture = 11;
    static constexpr uint32_t kSortArrowPicture = 240;

    DisqoraListControl();
    ~DisqoraListControl() override;

    static const char* getClassID() { return "Disqora.ListControl"; }
    static QV::KGL::Control* createControl() { return new DisqoraListControl(); }

    void onInit(QV::KGL::Form* form) override;
    void onDestroy() override;
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    bool onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region) override;
    void invalidate(uint32_t aspects) override;
    int getNumRows() const override;
    bool hasHeader() const override { return m_bHeader; }
    bool isCellEditable(int row, int viewCol) const override;
    bool startEditMode(int row, int viewCol) override;
    bool endEditMode(bool commit) override;
    bool leaveEditMode(bool notify, uint32_t uiEventID, QV::UIA::EventData* uiEventData) override;
    bool fireEvent(uint32_t id, QV::KGL::ControlEventData* data) override;
    void drawListRow(QV::UIA::Picture& picture, int row, int firstCol, int lastCol) override;
    void drawHeaderCell(QV::UIA::Picture& picture, int col, const QV::GP::Rect& rect) override;
    void setRowSelected(int row, bool selected) override;
    bool getRowSelected(int row) const override;
    void onSortRequest(const SortList& keys) override;
    void getCellValue(int row, int dataCol, QV::KGL::AlphaNumericalValue& value) override;
    const std::string& getHeaderText(int dataCol) override;
    int getCellType(int) const override { return 2; }
    int getIcon1Index(int) const override { return -1; }
    int getIcon2Index(int) const override { return -1; }
    void getIconInfo(int row, int dataCol, std::vector<tIconInfo>& icons) override;
    std::string getPopupMenuEntry(int dataCol) const override;

    // The controls in cells: ids 125 to 139 (see kControlColumns).
    static constexpr int kFirstCellControl = 125;
    static constexpr int kEndCellControl = 140;
    std::pair<int, int> getControlIDRange() const override { return {kFirstCellControl, kEndCellControl}; }
    const int* getColumnIDMap() const override;
    QV::KGL::Control* initControl(int id, bool drawing) override;
    void prepareEnableControl(QV::KGL::Control* control, int row, int dataCol) override;
    void onEmbeddedControlEvent(int id, QV::KGL::ControlEventData* data, int row, int dataCol) override;
    // Shows or hides the store buttons (Title, Artist, Release, Label, Remixer).
    void setShowTrackstoreIcons(bool show);
    bool getShowTrackstoreIcons() const { return m_bShowTrackstoreIcons; }
    void setAllowInplaceEdit(bool allow) { m_bAllowInplaceEdit = allow; }
    bool getAllowInplaceEdit() const { return m_bAllowInplaceEdit; }
    // Whether the data column is edited in its cell (the track fields with a text setter).
    static bool isEditableColumn(int dataCol);
    // Sets the field of a data column of the track from an edited text; false for a column
    // that is not edited in place.
    static bool setTrackField(ContentEntryTrack& track, int dataCol, const String& text);
    // The ranking a value of the rating stars (0 to 5) stands for: 0, 51, ..., 255.
    static int rankingOfStars(float value);
    // The stars a click x pixels from the left edge of a rating strip that wide stands for: the
    // star under the pointer, each star in a fifth of the strip, the slots flush right; left of
    // the first slot, none (the skin draws the strip so).
    static int starsAt(int x, int width);

    // The list's notices.
    void onListEntryAdded(const SmartPtr<ContentList>&, int, SmartPtr<ContentEntry>&) override { markChanged(); }
    void onListEntriesAdded(const SmartPtr<ContentList>&, int, int) override { markChanged(); }
    void onListEntryRemoved(const SmartPtr<ContentList>&, int, SmartPtr<ContentEntry>&) override { markChanged(); }
    void onListEntryMoved(const SmartPtr<ContentList>&, int, int, SmartPtr<ContentEntry>&) override { markChanged(); }
    void onListEntryChanged(const SmartPtr<ContentList>&, SmartPtr<ContentEntry>&) override { markChanged(); }
    void onListSelect(const SmartPtr<ContentList>&, int, bool) override { markChanged(); }
    void onListCleared(const SmartPtr<ContentList>&) override { markChanged(); }
    void onListSort(const SmartPtr<ContentList>& list, const ContentListSortOrder& order) override;

    void setApp(IAppBase* app) { m_pApp = app; }
    // Shows a list (or none) with the flags of makeFlag.
    void setContentList(const SmartPtr<ContentList>& list, int flags);
    SmartPtr<ContentList> getContentList() const;
    static int makeFlag(bool readOnly, bool editable, bool listCommands)
    {
        return (readOnly ? 2 : 0) | (editable ? 4 : 0) | (listCommands ? 8 : 0);
    }
    // Makes a data column the primary sort key; false when the column is hidden.
    bool sort(EContentListColumns column, eSortDirection direction);
    void resetSorting();
    void select(bool forward, bool page, bool toEnd, bool extend);
    // Repaints when the list changed since the last call.
    void refreshIfChanged();

    static std::string getPureHeaderText(int dataCol);
    static String getIconString(const SmartPtr<ContentEntryTrack>& track);
    // The colour of a row whose track is loaded in a deck; 0 when none holds it.
    static uint32_t deckRowColour(int playState);
    SmartPtr<ContentEntryTrack> getTrackByIndex(int row) const;
    // A new list, of the shown list's kind, of the selected tracks in row order; null without a list.
    SmartPtr<ContentList> getSelectedTracks() const;
    // Moves the selected entries, in their order, as one block in front of row `first` (to the
    // end when it is no row of the list), then tells the listeners the operation is complete,
    // also when nothing moved; always true.
    bool moveSelectedEntries(int first);

    // Scrolls a row of the entry into view, its top at the middle of the visible rows; nothing
    // without a list or when the entry is not in it.
    void showInvisibleTrack(const SmartPtr<ContentEntry>& entry);

    void addCallbackSink(DisqoraListControlSink* sink) { m_sinks.add(sink); }
    void removeCallbackSink(DisqoraListControlSink* sink) { m_sinks.remove(sink); }

    void getSettingsNormal(std::string& text) const;
    void getSettingsHistory(std::string& text) const;
    void setSettingsNormal(const std::string& text);
    void setSettingsHistory(const std::string& text);
    void regenerateHistoryColumns();

    int getSortColumn() const { return m_nSortColumn; }
    int getSortDirection() const { return m_nSortDirection; }
    bool isReadOnly() const { return m_bReadOnly; }
    bool isEditable() const { return m_bEditable; }
    bool hasListCommands() const { return m_bListCommands; }
    bool isHistoryMode() const { return m_bHistoryMode; }
    void setShowHeader(bool show);
    int getPageRows() const;

private:
    template <class F> void notify(F&& call) { m_sinks.forEach(call); }
    void markChanged() { m_bChanged = true; }
    void hideHistoryColumns(bool hide);

    SinkSet<DisqoraListControlSink> m_sinks;
    IAppBase* m_pApp = nullptr;
    SmartPtr<ContentList> m_pContentList;
    mutable std::recursive_mutex m_listLock;
    bool m_bDoubleClickHandled = false;
    QV::UIA::Picture* m_pSortArrowPicture = nullptr;
    int m_nSortColumn = -1;
    int m_nSortDirection = 2;
    bool m_bReadOnly = true;
    bool m_bEditable = true;
    bool m_bHeader = true;
    bool m_bListCommands = false;
    int m_nNextPlayRow = -1;
    int m_nSelectionAnchor = -1;
    bool m_bRowColourSet = false;
    QV::UIA::Picture* m_pStatusIcons = nullptr;
    QV::UIA::Picture* m_pRatingStars = nullptr;
    bool m_bHistoryMode = false;
    std::string m_sSettingsNormal;
    std::string m_sSettingsHistory;
    bool m_bShowTrackstoreIcons = true;
    bool m_bAllowInplaceEdit = true;
    // True while a right-button event is handled: its press opens a menu and never a cell editor.
    bool m_bRightButtonEvent = false;
    // The drawing instances of the store buttons, owned by the grid list.
    std::vector<QV::KGL::Control*> m_storeButtonPainters;
    std::atomic<bool> m_bChanged{false};
};

} // namespace Base::GUI::Browser
