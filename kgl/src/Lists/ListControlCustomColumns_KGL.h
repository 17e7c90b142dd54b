// The grid list with user-arranged columns: the owner's data columns can be hidden and shown again
// (a hidden column remembers its width) and moved by dragging a heading onto another; the whole
// arrangement with the widths round-trips through a short text of numbers the owner keeps in its
// settings. Column widths and sort keys follow their columns through every change.
// User-interface thread only.
#pragma once

#include "kgl/src/Lists/ListControlDefImpl_KGL.h"

#include <string>
#include <vector>

namespace QV::KGL::DETAIL
{

class ListControlCustomColumns : public ListControlDefImpl
{
public:
    struct tHideInfo
    {
        int32_t m_iDataColumn = 0;
        // 0: shown; above 0: hidden, and the width it gets back when shown.
        int32_t m_iHiddenWidth = 0;
    };

    explicit ListControlCustomColumns(int numDataColumns);
    ~ListControlCustomColumns() override;

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    bool onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region) override;
    int getNumCols() const override { return static_cast<int>(m_columnMap.size()); }
    bool fireEvent(uint32_t id, ControlEventData* data) override;
    int getViewColumn(int dataCol) const override;
    // -1 for a view column outside the map.
    int getDataColumn(int viewCol) const override;

    bool isColumnEnabled(int dataCol) const { return getViewColumn(dataCol) != -1; }
    int enableColumn(int dataCol, bool show);
    // `to` is the gap before view column `to`; the column count is the gap after the last.
    int moveColumn(int from, int to);
    // "N data width data width ... ", each number followed by a space; a hidden column's width
    // is written negated.
    void getSettings(std::string& text) const;
    // Applies a layout text. An empty text shows every column in data order; a text that is not
    // a well-formed layout for this list (a count above the column count, a missing pair, a
    // column out of range or named twice) is refused with a log line and changes nothing.
    bool setSettings(const std::string& text);
    void generateDefaultMap();
    void regenerateColumnMap();
    std::vector<tHideInfo>::iterator getHideInfoIt(int dataCol);
    bool columnDragRequest(const ListControlEventData& data);
    void columnDropRequest(QV::UIA::DragDropRequestEventData* data);
    void columnDropReceive();
    bool checkInvariants() const;

    int getNumDataColumns() const { return m_iNumDataColumns; }
    int getDragColumn() const { return m_iDragColumn; }
    int getDropColumn() const { return m_iDropColumn; }
    const std::vector<tHideInfo>& getOrder() const { return m_order; }

protected:
    // The width of a view column set without events or relayout.
    void putWidth(int viewCol, int width);

    std::vector<int> m_columnMap;
    int m_iNumDataColumns;
    int m_iDragColumn = -1;
    int m_iDropColumn = -1;
    std::vector<tHideInfo> m_order;
};

} // namespace QV::KGL::DETAIL
