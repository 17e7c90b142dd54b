// The toolkit's tree view: text nodes under one root, drawn row by row inside a scroll pane with
// one icon per node from a picture strip; the user selects (several with Shift), opens and closes
// nodes and drags them, and the tree reports it all as numbered events to its listeners. Changes
// the owner makes through the operations send no event unless an operation says so.
// User-interface thread only.
#pragma once

#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Detail/SelectableTextPanelItem_KGL.h"
#include "kgl/src/Lists/ScrollablePane_KGL.h"
#include "uia/src/DragDropData.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QV::KGL
{

// Forward declarations are enough here, since the header uses both types as pointers; code that
// calls into them needs their own headers.
class Font;
class PictureManager;

// The fixed uint32_t base matches the eventID that TreeControlEventData and send() take, so an
// enumerator passes without a cast. The numbers run from 100101 to 100110 without a gap; listeners
// tell events apart by value, so a new event belongs at the end and the existing values must stay.
enum : uint32_t
{
    kTreeEventMouse = 100101,
    kTreeEventDragStart = 100102,
    kTreeEventDropRequest = 100103,
    kTreeEventDrop = 100104,
    kTreeEventDragFinished = 100105,
    kTreeEventSelected = 100106,
    kTreeEventDeselected = 100107,
    kTreeEventExpanded = 100108,
    kTreeEventCollapsed = 100109,
    // A node is about to be deleted: listeners forget it and everything below it.
    kTreeEventNodeDeleted = 100110,
};

// Control supplies the window side, and ScrollablePane asks for capture, timers, sizes and
// repaints through virtuals that this class answers in the pane client section, by handing them to
// Control where they have a body here. The nodes hang under m_root, and a single m_item and
// m_background hold the look of the whole tree.
class TreeControl : public Control, public DETAIL::ScrollablePane
{
public:
    // One entry of the tree, linked downwards by m_children and upwards by m_pParent. Both links
    // are raw pointers and must agree: a node listed under a parent has to name that parent, or
    // climbing and descending give different trees.
    struct Node
    {
        // Records the parent and nothing more: the node is not added to the parent's m_children
        // and its depth stays 0, so whoever creates it must finish the linking.
        explicit Node(Node* parent) : m_pParent(parent) {}
        ~Node();
        // A copy would hold the same child pointers as the first node, while those children still
        // named the first one as their parent.
        Node(const Node&) = delete;
        Node& operator=(const Node&) = delete;

        std::string m_strName;
        // Takes the place of m_strName on screen when it is not empty.
        std::string m_strDisplayText;
        // Wide enough for a pointer: owners keep their own records here.
        uintptr_t m_uUserData = 0;
        int32_t m_iDepth = 0;
        // -1 cannot be a position in the strip, so a fresh node names no picture, neither here nor
        // for its open state.
        int32_t m_iIconIndex = -1;
        int32_t m_iOpenIconIndex = -1;
        std::vector<Node*> m_children;
        // Null for the root, which is where a climb through the parents ends.
        Node* m_pParent = nullptr;
        // Not enough on its own to show anything below the node; see isOpen().
        bool m_bExpanded = false;
        bool m_bSelected = false;
        bool m_bOpenWhenSelected = false;

        // Falls back to the name: with name "readme" and an empty display text it gives "readme",
        // with display text "Read me" it gives that. A node therefore cannot show a blank text
        // while it has a name. The result refers to the node's own string and ends with the node.
        const std::string& getText() const { return m_strDisplayText.empty() ? m_strName : m_strDisplayText; }
    };

    // Adds the pointer position and the node concerned to the usual record of event id and causing
    // input.
    struct TreeControlEventData : ControlEventData
    {
        TreeControlEventData(uint32_t eventID, QV::UIA::EventData* data, int32_t x, int32_t y, Node* node)
            : ControlEventData(eventID, data), m_iX(x), m_iY(y), m_pNode(node)
        {
        }
        int32_t m_iX = 0;
        int32_t m_iY = 0;
        // Borrowed from the tree. With kTreeEventNodeDeleted it names a node about to go, so a
        // listener must not keep it past the call.
        Node* m_pNode = nullptr;
    };

    TreeControl();
    ~TreeControl() override;

    static const char* getClassID() { return "Tree View"; }
    // The new control belongs to the caller.
    static Control* createControl() { return new TreeControl(); }
    static void doRegister();

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    // The background alone decides; the look of the items has no part in the answer.
    bool isTransparent() const override { return m_background.isTransparent(); }
    void invalidate(uint32_t aspects) override;
    void onInit(Form* form) override;
    void onDestroy() override;
    using Control::onDraw;
    // The using-declaration above keeps Control's other onDraw overloads callable on a tree;
    // without it this override would hide them by name.
    void onDraw(QV::UIA::Picture& picture) override;
    // Versions 0 to 6; written as 6, or as 4 for the old write versions.
    bool read(QV::GP::Stream& stream) override;
    bool write(QV::GP::Stream& stream) override;

    virtual void drawNodes(QV::UIA::Picture& picture, const QV::GP::Rect& view);
    // Shares its name with the seven-argument overload below. A subclass that overrides one of
    // them hides the other, and needs a using-declaration to go on calling both.
    virtual int drawNode(QV::UIA::Picture& picture, Node& node, int y);
    // The distance from one row to the next: with the defaults 10 + 1 = 11. The cast keeps the sum
    // signed, so a negative spacing simply brings the rows closer.
    int getLineHeight() const override { return int(m_uItemHeight) + m_iLineSpacing; }
    virtual void drawNode(QV::UIA::Picture& picture, int x, int y, int iconIndex, const char* text, bool selected,
                          bool dropTarget);

    // Pane client.
    bool releaseMouseCapture() override;
    // The qualified name is needed here and in the forwards below: a plain call would find this
    // very override and recurse without end.
    bool hasMouseCapture() const override { return Control::hasMouseCapture(); }
    void setMouseCapture() override { Control::setMouseCapture(); }
    void setTimer(unsigned id, unsigned period) override { Control::setTimer(id, period); }
    void deleteTimer(unsigned id) override { Control::deleteTimer(id); }
    void getTotalSize(int& width, int& height) const override;
    // Goes straight to Control and so passes by this class's own invalidate(), which repaintIf()
    // does go through.
    void invalidateScrollablePane() override { Control::invalidate(0); }
    bool setPanelItemPictureID(DETAIL::PanelItem& item, unsigned id) override
    {
        return Control::setPanelItemPictureID(item, id);
    }

    // Building and removing (no events but the deletion notice, no repaint).
    Node* addSubNode(Node& parent, const char* name, uintptr_t userData, bool sorted, Node* insertAfter);
    void deleteSubNodes(Node& node);
    void deleteNode(Node& node);
    // Gives nullptr for the root.
    Node* getParentNode(Node& node, Node* = nullptr) const { return node.m_pParent; }
    // The root is a member and not a heap object: the result is not null, stays valid as long as
    // the control, and must not be deleted.
    Node* getRootNode() { return &m_root; }

    void expandNode(Node& node);
    void collapseNode(Node& node);
    bool expandSubTreeInt(Node& start, Node& target);
    bool scrollToNode(Node* node, bool expandPath);

    void setSelectedNode(Node& node);
    void deselectAllInt(Node& start, QV::UIA::EventData* data);
    void getSelectedNodes(std::vector<Node*>& out, Node& start);
    Node* getSelectedNode();
    void getExpandedNodes(std::vector<Node*>& out, Node& start);

    Node* findFromUserData(uintptr_t value);
    Node* selectFromUserDataInt(uintptr_t value, Node& node);
    Node* getNextNode(Node* node);
    Node* getPrevNode(Node* node);
    bool getPath(const Node& ancestor, const Node& node, char separator, std::string& text) const;
    Node* getByPath(Node& start, char separator, const std::string& path);
    Node* findFromClick(QV::GP::Point point, bool& icon);
    QV::GP::Rect getNodePos(Node& node);

    // This setter and those for drag, drop, multiple selection, item height, icon picture and
    // indent just store the value. They ask for no repaint, so an owner that changes them on a
    // visible tree has to invalidate it.
    void setShowRootNode(bool show) { m_bShowRoot = show; }
    void setDragEnabled(bool on) { m_bDragEnabled = on; }
    void setDropEnabled(bool on) { m_bDropEnabled = on; }
    // Switching it off leaves the nodes already selected as they are.
    void setMultipleSelection(bool on) { m_bMultipleSelection = on; }
    Node* getDropTargetNode() const { return m_pDropTarget; }
    // The height without the spacing: 16 gives rows 17 apart while the line spacing is 1.
    void setItemHeight(unsigned height) { m_uItemHeight = height; }
    unsigned getItemHeight() const { return m_uItemHeight; }
    // Stores the id alone; m_iconPicture is not touched here.
    void setIconPictureID(uint32_t id) { m_uIconPictureID = id; }
    void setIndent(int indent) { m_iIndent = indent; }
    int getIconWidth() const;
    int getIconHeight() const;
    int getTextVsIconOffsetY() const;
    int getAutoScrollStep() const { return m_iAutoScrollStep; }

    // Appearance, forwarded to the item and the background; the setters repaint when the item
    // reports a change, or always where the item reports none.
    void setItemDrawMode(eDrawMode mode) { repaintIf(m_item.setDrawMode(mode)); }
    void setItemColor(uint32_t colour) { repaintIf(m_item.setColor(colour)); }
    void setItemPictureID(uint32_t id) { repaintIf(Control::setPanelItemPictureID(m_item, id)); }
    void setItemPanelPropertiesFrom(const DETAIL::PanelItem& item);
    void setItemExternalPicture(QV::UIA::Picture* picture, PictureManager* manager);
    void setItemFontID(uint32_t id) { repaintIf(setTextItemFontID(m_item, id)); }
    void setItemHorzAlignment(eAlignment alignment) { repaintIf(m_item.setHorzAlignment(alignment)); }
    void setItemVertAlignment(eAlignment alignment) { repaintIf(m_item.setVertAlignment(alignment)); }
    void setItemText(const char* text) { repaintIf(m_item.setText(text)); }
    void setItemText(const std::string& text) { repaintIf(m_item.setText(text)); }
    void setItemTextPropertiesFrom(const DETAIL::TextItem& item);
    // The comma operator finishes the setter before the repaint is asked for. These setters offer
    // no result to test, so the same value set twice repaints twice.
    void setItemTextBorderTop(int32_t v) { m_item.setTextBorderTop(v), repaintIf(true); }
    void setItemTextBorderBottom(int32_t v) { m_item.setTextBorderBottom(v), repaintIf(true); }
    void setItemTextBorderLeft(int32_t v) { m_item.setTextBorderLeft(v), repaintIf(true); }
    void setItemTextBorderRight(int32_t v) { m_item.setTextBorderRight(v), repaintIf(true); }
    void setItemTextPanelPropertiesFrom(const DETAIL::TextPanelItem& item);
    void setItemSelectedFontID(uint32_t id);
    void setItemDisabledFontID(uint32_t id);
    void setItemSelectionColor(uint32_t colour) { m_item.setSelectedColor(colour), repaintIf(true); }
    void setItemDisabledColor(uint32_t colour) { m_item.setDisabledColor(colour), repaintIf(true); }
    void setItemDrawSelectedOnTop(bool on) { m_item.setDrawSelectedOnTop(on), repaintIf(true); }
    void setItemDrawDisabledOnTop(bool on) { m_item.setDrawDisabledOnTop(on), repaintIf(true); }
    void setItemDrawSelectionUsingSelectionFont(bool on)
    {
        m_item.setDrawSelectionUsingSelectionFont(on);
        repaintIf(true);
    }
    void setItemSelectableTextPanelPropertiesFrom(const DETAIL::SelectableTextPanelItem& item);
    void setBackgroundDrawMode(eDrawMode mode) { repaintIf(m_background.setDrawMode(mode)); }
    void setBackgroundColor(uint32_t colour) { repaintIf(m_background.setColor(colour)); }
    void setBackgroundPictureID(uint32_t id) { repaintIf(Control::setPanelItemPictureID(m_background, id)); }
    void setBackgroundPanelPropertiesFrom(const DETAIL::PanelItem& item);
    void setBackgroundExternalPicture(QV::UIA::Picture* picture, PictureManager* manager);

    eDrawMode getItemDrawMode() const { return m_item.getDrawMode(); }
    uint32_t getItemColor() const { return m_item.getColor(); }
    uint32_t getItemPictureID() const { return m_item.getPictureID(); }
    QV::UIA::Picture* getItemPicture() const { return m_item.getPicture(); }
    uint32_t getItemFontID() const { return m_item.getFontID(); }
    Font* getItemFont() const { return m_item.getFont(); }
    eAlignment getItemHorzAlignment() const { return m_item.getHorzAlignment(); }
    eAlignment getItemVertAlignment() const { return m_item.getVertAlignment(); }
    const std::string& getItemText() const { return m_item.getText(); }
    int32_t getItemTextBorderTop() const { return m_item.getTextBorderTop(); }
    int32_t getItemTextBorderBottom() const { return m_item.getTextBorderBottom(); }
    int32_t getItemTextBorderLeft() const { return m_item.getTextBorderLeft(); }
    int32_t getItemTextBorderRight() const { return m_item.getTextBorderRight(); }
    uint32_t getItemSelectedFontID() const { return m_item.getSelectedFontID(); }
    uint32_t getItemDisabledFontID() const { return m_item.getDisabledFontID(); }
    uint32_t getItemSelectionColor() const { return m_item.getSelectedColor(); }
    uint32_t getItemDisabledColor() const { return m_item.getDisabledColor(); }
    bool getItemDrawSelectedOnTop() const { return m_item.getDrawSelectedOnTop(); }
    bool getItemDrawDisabledOnTop() const { return m_item.getDrawDisabledOnTop(); }
    bool getItemDrawSelectionUsingSelectionFont() const { return m_item.getDrawSelectionUsingSelectionFont(); }
    eDrawMode getBackgroundDrawMode() const { return m_background.getDrawMode(); }
    uint32_t getBackgroundColor() const { return m_background.getColor(); }
    uint32_t getBackgroundPictureID() const { return m_background.getPictureID(); }
    QV::UIA::Picture* getBackgroundPicture() const { return m_background.getPicture(); }
    bool getMultipleSelection() const { return m_bMultipleSelection; }
    int getLineSpacing() const { return m_iLineSpacing; }
    int getIconTextGap() const { return m_iIconTextGap; }
    int getIndent() const { return m_iIndent; }
    uint32_t getIconPictureID() const { return m_uIconPictureID; }

protected:
    bool onLButtonDown(QV::GP::Point point, bool shift, bool command, uint32_t id, QV::UIA::EventData* data);
    bool onLButtonDblClick(QV::GP::Point point, bool shift, bool command, uint32_t id, QV::UIA::EventData* data);
    bool onMouseMove(QV::GP::Point point, bool shift, bool command, uint32_t id, QV::UIA::EventData* data);
    bool onLButtonUp();
    bool onRButtonDown() { return false; }

private:
    // Turns an item's report of a change into a repaint. It calls the virtual invalidate(), so a
    // subclass that overrides it sees these changes too.
    void repaintIf(bool changed)
    {
        if (changed)
            invalidate(0);
    }
    // Loads the item's fonts again through the form after their ids were copied in.
    void reloadItem();
    bool send(uint32_t eventID, uint32_t cause, QV::UIA::EventData* data, QV::GP::Point point, Node* node);
    // A leaf may carry the expanded flag and still not count as open; it becomes open when it gets
    // its first child, without another call to expand it.
    bool isOpen(const Node& node) const { return node.m_bExpanded && !node.m_children.empty(); }
    bool showsChildren(const Node& node) const;
    int nodeX(const Node& node) const;
    int textWidth(const Node& node) const;
    int getNumNodesVisible(const Node& node) const;
    int getWidestNode(const Node& node) const;
    Node* findFromClickInt(Node& node, QV::GP::Point point, int& y, bool& icon);
    bool getYOffset(Node& node, const Node& target, int& offset);
    Node* getByPathInt(Node& node, const std::string& candidate, char separator, const std::string& path);
    void forgetNodes(Node& node);
    void onDragOver(QV::UIA::EventData* data);
    // Asks again for the node under the resting pointer when the tree moved under it.
    void followPointer();
    void endDragOver();

    uint32_t m_uIconPictureID = 0;
    DETAIL::PanelItem::PictureRef m_iconPicture;
    int32_t m_iLineSpacing = 1;
    int32_t m_iIconTextGap = 3;
    int32_t m_iIndent = 4;
    int32_t m_iAutoScrollStep = 0;
    // Shared by the whole tree: a node carries text, icons and flags but no colours or fonts, so a
    // change made through the setItem functions is not limited to one node.
    DETAIL::SelectableTextPanelItem m_item;
    DETAIL::PanelItem m_background;
    uint32_t m_uItemHeight = 10;
    // Held by value with no parent. Its address is fixed for the control's life, which lets the
    // children point back to it.
    Node m_root{nullptr};
    bool m_bMultipleSelection = false;
    bool m_bShowRoot = true;
    bool m_bDragEnabled = false;
    bool m_bDropEnabled = false;
    bool m_bDragArmed = false;
    // A raw pointer into the tree, or nullptr. It has to be cleared before its node is deleted,
    // because getDropTargetNode() hands it out unchecked.
    Node* m_pDropTarget = nullptr;
    // The last drag request over the tree, its point in the tree's coordinates, and the origin
    // the tree had then; kept while a drag is over the tree.
    QV::UIA::DragDropRequestEventData m_dragOver;
    QV::GP::Point m_dragOverOrigin;
    // Tells whether the stored request and origin above belong to a drag now over the tree; they
    // are to be used only while it is set.
    bool m_bDragOver = false;
};

} // namespace QV::KGL
