// The grid list with controls and icons in its cells, the base of the application's track list.
// For each control id of the owner's range a drawing instance is painted into every visible cell
// of its column, and one live instance is moved over the cell under the pointer, shown and enabled
// there, and takes the pointer's events; per-cell icon lists are drawn at either end of a cell;
// a header menu shows and hides columns. User-interface thread only.
#pragma once

#include "kgl/src/Lists/ListControlCustomColumns_KGL.h"

#include <string>
#include <utility>
#include <vector>

namespace QV::KGL
{
class PopupMenu;
}

namespace QV::KGL::DETAIL
{

class ListControlCustomControls : public ListControlCustomColumns
{
public:
    struct tIconInfo
    {
        tIconInfo(QV::UIA::Picture* picture, eAlignment alignment, uint32_t frame)
            : m_eAlignment(alignment), m_pPicture(picture), m_uFrame(frame)
        {
        }
        // eAlignRight: stacked from the cell's right end leftwards; otherwise from the left end.
        eAlignment m_eAlignment;
        QV::UIA::Picture* m_pPicture; // not owned
        uint32_t m_uFrame;
    };

    explicit ListControlCustomControls(int numDataColumns);
    ~ListControlCustomControls() override;

    void onInit(Form* form) override;
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    bool onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region) override;
    void onDestroy() override;
    int getOptimalColumnWidth(int col) override;
    void drawListCell(QV::UIA::Picture& picture, int row, int col, const QV::GP::Rect& rect) override;
    bool onControlEvent(uint32_t controlID, uint32_t eventID, ControlEventData* data) override;

    // ---- Owner interface ----
    virtual void getIconInfo(int, int, std::vector<tIconInfo>&) {}
    virtual std::string getPopupMenuEntry(int) const { return std::string(); }
    // First id and end id (excluded) of the embedded controls.
    virtual std::pair<int, int> getControlIDRange() const { return {0, 0}; }
    // The data column of each id, indexed by id minus the first id.
    virtual const int* getColumnIDMap() const { return nullptr; }
    virtual Control* initControl(int, bool) { return nullptr; }
    virtual void prepareEnableControl(Control*, int, int) {}
    virtual void onEmbeddedControlEvent(int, ControlEventData*, int, int) {}

    void createColumnContextMenu(PopupMenu& menu) const;
    void onColumnContextMenuClicked(int dataCol);
    bool inHeader(const QV::GP::Point& point) const;
    int getEmbeddedControlLen(int dataCol) const;
    Control* findEnabledControl();
    static QV::GP::Rect getControlPosition(const Control& control, const QV::GP::Rect& rect);
    void drawControls(QV::UIA::Picture& picture, int row, int dataCol, QV::GP::Rect& rect);
    void drawIcons(QV::UIA::Picture& picture, int row, int dataCol, const QV::GP::Rect& rect);
    Control* enableControl(uint32_t id, QV::UIA::MouseEventData* data);
    bool staysControlEnabled(uint32_t id, QV::UIA::EventData* data, const Control& control) const;
    bool sendMappedEvent(uint32_t id, QV::UIA::EventData* data, Control& control);

    int getActiveRow() const { return m_iActiveRow; }
    Control* getLiveControl(int id) const;

protected:
    // The data column of an id's index, -1 without a map.
    int mappedColumn(size_t index) const;
    void parkControl(Control& control);

    std::vector<Control*> m_drawingControls;
    int m_iActiveRow = -1;
};

} // namespace QV::KGL::DETAIL
