/*
 * Implements a scrolling tree list: building and deleting nodes, opening, selecting, searching,
 * painting, mouse and drag input, and loading and saving the settings. Nodes hang from m_root,
 * each parent owning its children, and most operations are depth-first walks from there. Painting
 * and hit testing both start at the work area's top plus the scroll origin and step by
 * getLineHeight, so the two must stay in step. Input enters through onEvent, changes node flags,
 * reaches listeners through send and usually ends in invalidate, which recomputes the layout
 * before repainting. A stored item height of 0 is replaced in onInit.
 */
#include "kgl/src/Lists/TreeControl_KGL.h"

#include "foundation/String.h"
#include "kgl/src/Fonts/FontManager_KGL.h"
#include "kgl/src/Fonts/Font_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Lib_KGL.h"
#include "kgl/src/Lists/Hit_KGL.h"
#include "kgl/src/PictureManager_KGL.h"
#include "kgl/src/RecordIO_KGL.h"
#include "uia/src/DragDropData.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/draw/Picture.h"

#include <algorithm>
#include <cstring>

namespace QV::KGL
{

using QV::GP::Point;
using QV::GP::Rect;
using Node = TreeControl::Node;

namespace
{
constexpr uint32_t kTreeTimerID = 1;
// A drag within this many pixels of the top or bottom edge scrolls the tree, by a pixel per
// timer tick at the zone's inner end up to four at the edge. Half a line: the first and the last
// line shown can be dropped on without the tree moving them away.
constexpr int kTreeEdgeZone = 8;

// Edges are not clamped: spans 0 to 100 and 50 to 150 give 50 to 100, but rectangles that do not
// overlap give a right edge below the left or a bottom above the top.
Rect treeIntersect(const Rect& a, const Rect& b)
{
    return Rect(std::max(a.left(), b.left()), std::max(a.top(), b.top()), std::min(a.right(), b.right()),
                std::min(a.bottom(), b.bottom()));
}

// Strict order: two names that compare equal are not less in either direction.
bool treeLess(const std::string& a, const std::string& b)
{
    return QV::GP::cstrcmpc(a.c_str(), b.c_str(), false) < 0;
}
} // namespace

// A node owns its children, so deleting one frees its whole subtree. It does not take itself out
// of its parent's list; deleteNode does that first.
Node::~Node()
{
    for (Node* child : m_children)
        delete child;
}

TreeControl::TreeControl() : ScrollablePane(getRect())
{
    // The root is a member, not a heap node. It starts expanded because the row count, the offsets
    // and getNextNode go down to its children only when that flag is set.
    m_root.m_strName = "<root>";
    m_root.m_bExpanded = true;
    m_item.setTextBorderLeft(1);
    m_item.setTextBorderTop(1);
    m_item.setTextBorderRight(1);
    m_item.setTextBorderBottom(1);
    m_item.setVertAlignment(eAlignCenter);
    m_item.setSelectedColor(0x80FFFFFF);
    m_item.setDrawMode(eDrawModeNone);
    // The class-wide setup first, so that the tree's own borders stay.
    applyStaticDefaultSetup();
    setPaneBordersAll(3);
}

// Destroying m_root frees the tree through ~Node, so no deletion events go out for nodes still
// present at this point.
TreeControl::~TreeControl() = default;

void TreeControl::doRegister()
{
    addControlClass(&TreeControl::getClassID, &TreeControl::createControl);
}

// Wraps the node and the point in a tree event. The cause and data of the input event behind it
// travel along, or 0 and null when code made the change. The result is the listeners' answer,
// which onDragOver takes as acceptance of a drop.
bool TreeControl::send(uint32_t eventID, uint32_t cause, QV::UIA::EventData* data, Point point, Node* node)
{
    TreeControlEventData event(cause, data, point.x, point.y, node);
    return notifyListeners(eventID, &event, false);
}

// ---- Building ----

Node* TreeControl::addSubNode(Node& parent, const char* name, uintptr_t userData, bool sorted, Node* insertAfter)
{
    auto* node = new Node(&parent);
    node->m_strName = name != nullptr ? name : "";
    node->m_uUserData = userData;
    node->m_iDepth = parent.m_iDepth + 1;
    auto& children = parent.m_children;
    // The sorted search expects children already in order and looks for the gap whose neighbours
    // lie on either side of the new name. With "a" and "c" present, "b" fits the gap at i = 0 and
    // goes in at index 1; a name past the last one keeps the end position.
    if (sorted)
    {
        auto at = children.end();
        if (children.empty())
            at = children.end();
        else if (treeLess(node->m_strName, children.front()->m_strName))
            at = children.begin();
        else
            for (size_t i = 0; i + 1 < children.size(); ++i)
                if (treeLess(children[i]->m_strName, node->m_strName) &&
                    treeLess(node->m_strName, children[i + 1]->m_strName))
                {
                    at = children.begin() + static_cast<std::ptrdiff_t>(i + 1);
                    break;
                }
        children.insert(at, node);
    }
    else if (insertAfter == &parent)
        children.insert(children.begin(), node);
    else if (insertAfter != nullptr)
    {
        // An insertAfter that is not a child of this parent falls back to appending.
        auto it = std::find(children.begin(), children.end(), insertAfter);
        children.insert(it == children.end() ? children.end() : it + 1, node);
    }
    else
        children.push_back(node);
    return node;
}

// Announces a subtree's removal, children before their parent, while the nodes are still alive and
// linked, so a listener can read them. Listeners must not add or remove nodes in the lists being
// walked, since that would invalidate the loop.
void TreeControl::forgetNodes(Node& node)
{
    for (Node* child : node.m_children)
        forgetNodes(*child);
    // The drop target is a bare pointer into the tree, so it has to be cleared before the node is
    // freed. The base class repaint is enough here because the nodes are still linked and the
    // layout has not changed.
    if (m_pDropTarget == &node)
    {
        m_pDropTarget = nullptr;
        Control::invalidate(0);
    }
    send(kTreeEventNodeDeleted, 0, nullptr, Point(), &node);
}

// Empties a node but keeps the node itself. Every listener call comes before the first delete.
void TreeControl::deleteSubNodes(Node& node)
{
    for (Node* child : node.m_children)
        forgetNodes(*child);
    std::vector<Node*> children;
    // Detaching the list first means the node no longer refers to any child while the children are
    // being freed.
    children.swap(node.m_children);
    for (Node* child : children)
        delete child;
}

// The root has no parent and cannot be deleted, so the call does nothing for it. For other nodes
// the order is announce, unlink, free: unlinking first keeps the parent from holding a freed
// pointer. The node must be in its parent's list, as the erase relies on finding it.
void TreeControl::deleteNode(Node& node)
{
    Node* parent = node.m_pParent;
    if (parent == nullptr)
        return;
    forgetNodes(node);
    auto& siblings = parent->m_children;
    siblings.erase(std::find(siblings.begin(), siblings.end(), &node));
    delete &node;
}

// ---- Opening and closing ----

void TreeControl::expandNode(Node& node)
{
    // An already open node returns early, so listeners hear of a real change only. The flag is set
    // before the event, and a listener sees the new state.
    if (node.m_bExpanded)
        return;
    node.m_bExpanded = true;
    send(kTreeEventExpanded, 0, nullptr, Point(), &node);
    invalidate(0);
}

// Closes the whole subtree from the bottom up, so reopening the node later shows its children
// closed. Open descendants are closed even when this node is already closed.
void TreeControl::collapseNode(Node& node)
{
    // Walks a copy of the list, so a listener that adds children during the collapsed event does
    // not invalidate the loop.
    for (Node* child : std::vector<Node*>(node.m_children))
        collapseNode(*child);
    if (!node.m_bExpanded)
        return;
    node.m_bExpanded = false;
    send(kTreeEventCollapsed, 0, nullptr, Point(), &node);
    invalidate(0);
}

// Opens the ancestors of target up to and including start, leaving target's own state alone.
// Returns false, with nothing opened, when target is not below start. The flags are set directly,
// so no expanded events are sent.
bool TreeControl::expandSubTreeInt(Node& start, Node& target)
{
    if (&start == &target)
        return true;
    std::vector<Node*> path;
    for (Node* n = target.m_pParent; n != nullptr; n = n->m_pParent)
    {
        path.push_back(n);
        if (n == &start)
            break;
    }
    // The climb stops at start or runs out past the top; the last node collected tells which one
    // happened.
    if (path.empty() || path.back() != &start)
        return false;
    for (Node* n : path)
        n->m_bExpanded = true;
    return true;
}

// Adds one line height for each row passed, the target's own included, going down into expanded
// nodes only. The third row under the root at 20 pixels a line yields 60. A target under a closed
// node returns false, and offset then holds the height of everything walked.
bool TreeControl::getYOffset(Node& node, const Node& target, int& offset)
{
    for (Node* child : node.m_children)
    {
        offset += getLineHeight();
        if (child == &target)
            return true;
        if (child->m_bExpanded && getYOffset(*child, target, offset))
            return true;
    }
    return false;
}

// Scrolls so that the node lies at the middle of the view. Without expandPath, a node under a
// closed ancestor gives false and the origin stays put.
bool TreeControl::scrollToNode(Node* node, bool expandPath)
{
    if (node == nullptr)
        return false;
    if (expandPath && node != &m_root)
    {
        // Each top-level branch is tried until one contains the node. The root is opened as well,
        // as the offset search below starts from it.
        for (Node* child : m_root.m_children)
            if (expandSubTreeInt(*child, *node))
                break;
        m_root.m_bExpanded = true;
    }
    int offset = 0;
    if (node != &m_root && m_root.m_bExpanded && !getYOffset(m_root, *node, offset))
        return false;
    const Rect& view = getWorkArea();
    // In a view 200 high, an offset of 60 gives an origin of 100 - 60 = 40. With the root row
    // hidden, the third 20 pixel row then spans 80 to 100 and ends at the middle. The horizontal
    // scroll is kept.
    setOrigin(Point(getOrigin().x, (view.bottom() - view.top()) / 2 - offset), false);
    invalidate(0);
    return true;
}

// ---- Selection ----

void TreeControl::setSelectedNode(Node& node)
{
    // The null data keeps the deselection silent, and no selected event follows either: selecting
    // from code does not notify listeners.
    deselectAllInt(m_root, nullptr);
    node.m_bSelected = true;
    invalidate(0);
}

// Here data acts as a switch: deselected events go out only when it is not null, and the event
// itself carries no cause or data. Flags are cleared over the whole subtree, closed branches
// included.
void TreeControl::deselectAllInt(Node& start, QV::UIA::EventData* data)
{
    if (start.m_bSelected && data != nullptr)
        send(kTreeEventDeselected, 0, nullptr, Point(), &start);
    start.m_bSelected = false;
    for (Node* child : start.m_children)
        deselectAllInt(*child, data);
}

void TreeControl::getSelectedNodes(std::vector<Node*>& out, Node& start)
{
    if (start.m_bSelected)
        out.push_back(&start);
    for (Node* child : start.m_children)
        getSelectedNodes(out, *child);
}

// With several nodes selected, the first in tree order is returned, which need not be the one
// clicked last.
Node* TreeControl::getSelectedNode()
{
    std::vector<Node*> selected;
    getSelectedNodes(selected, m_root);
    return selected.empty() ? nullptr : selected.front();
}

void TreeControl::getExpandedNodes(std::vector<Node*>& out, Node& start)
{
    if (start.m_bExpanded)
        out.push_back(&start);
    for (Node* child : start.m_children)
        getExpandedNodes(out, *child);
}

// ---- Finding ----

Node* TreeControl::findFromUserData(uintptr_t value)
{
    if (m_root.m_uUserData == value)
        return &m_root;
    for (Node* child : m_root.m_children)
        if (Node* found = selectFromUserDataInt(value, *child))
            return found;
    return nullptr;
}

// Only looks up the value; no selection flag changes.
Node* TreeControl::selectFromUserDataInt(uintptr_t value, Node& node)
{
    if (node.m_uUserData == value)
        return &node;
    for (Node* child : node.m_children)
        if (Node* found = selectFromUserDataInt(value, *child))
            return found;
    return nullptr;
}

// Steps through the open rows in display order: first child if open, otherwise the next sibling,
// otherwise the next sibling of the nearest ancestor that has one. Null marks the end of the tree.
Node* TreeControl::getNextNode(Node* node)
{
    if (node == nullptr)
        return nullptr;
    if (node->m_bExpanded && !node->m_children.empty())
        return node->m_children.front();
    for (Node* n = node; n->m_pParent != nullptr; n = n->m_pParent)
    {
        auto& siblings = n->m_pParent->m_children;
        auto it = std::find(siblings.begin(), siblings.end(), n);
        if (it != siblings.end() && it + 1 != siblings.end())
            return *(it + 1);
    }
    return nullptr;
}

// Finds the predecessor by walking forward from the parent until the node turns up. For an open A
// holding A1 and A2, followed by B, the walk from the root passes A, A1 and A2, so the row before
// B is A2. The root is never returned. A node under a closed parent is not met, which gives null.
Node* TreeControl::getPrevNode(Node* node)
{
    if (node == nullptr || node->m_pParent == nullptr)
        return nullptr;
    Node* previous = node->m_pParent;
    for (Node* n = getNextNode(previous); n != nullptr; n = getNextNode(n))
    {
        if (n == node)
            return previous == &m_root ? nullptr : previous;
        previous = n;
    }
    return nullptr;
}

// Builds the names from just below ancestor down to node: for a chain a, b, c with a as ancestor
// and '/' as separator the result is "b/c". A node equal to the ancestor returns true and leaves
// text untouched; a node outside the ancestor returns false.
bool TreeControl::getPath(const Node& ancestor, const Node& node, char separator, std::string& text) const
{
    if (&node == &ancestor)
        return true;
    if (node.m_pParent == nullptr)
        return false;
    if (node.m_pParent == &ancestor)
    {
        text = node.m_strName;
        return true;
    }
    std::string parentPath;
    if (!getPath(ancestor, *node.m_pParent, separator, parentPath))
        return false;
    text = parentPath + separator + node.m_strName;
    return true;
}

// Compares the full path built so far with the wanted one instead of splitting the latter, so
// names that contain the separator can still match. The search does not stop early on a mismatch
// but visits the whole subtree.
Node* TreeControl::getByPathInt(Node& node, const std::string& candidate, char separator, const std::string& path)
{
    if (candidate == path)
        return &node;
    for (Node* child : node.m_children)
        if (Node* found = getByPathInt(*child, candidate + separator + child->m_strName, separator, path))
            return found;
    return nullptr;
}

// The path starts with the name of a child of start, the same form getPath produces. An empty path
// means start itself.
Node* TreeControl::getByPath(Node& start, char separator, const std::string& path)
{
    if (path.empty())
        return &start;
    for (Node* child : start.m_children)
        if (Node* found = getByPathInt(*child, child->m_strName, separator, path))
            return found;
    return nullptr;
}

// ---- Measures ----

int TreeControl::getIconWidth() const
{
    const QV::UIA::Picture* icons = m_iconPicture.get();
    return icons != nullptr ? icons->getAnimationWidth() : 10;
}

int TreeControl::getIconHeight() const
{
    const QV::UIA::Picture* icons = m_iconPicture.get();
    return icons != nullptr ? icons->getAnimationHeight() : 10;
}

int TreeControl::getTextVsIconOffsetY() const
{
    const Font* font = m_item.getFont();
    const int difference = getIconHeight() - (font != nullptr ? font->getCharHeight() : 0);
    // Halves the height difference, rounding down for negative values too, where plain division
    // would round toward zero: 5 gives 2 and -3 gives -2.
    return difference >= 0 ? difference / 2 : -((-difference + 1) / 2);
}

int TreeControl::textWidth(const Node& node) const
{
    const Font* font = m_item.getFont();
    if (font == nullptr)
        return 0;
    const std::string& text = node.getText();
    return font->getStringWidth(text.c_str(), static_cast<int32_t>(text.size()));
}

// Left edge of the node's icon in control coordinates. Scrolling and depth are both included, so
// callers must not add the origin again.
int TreeControl::nodeX(const Node& node) const
{
    return getWorkArea().left() + getOrigin().x + node.m_iDepth * m_iIndent;
}

// A node flagged to open while selected shows its children without m_bExpanded being set, so they
// disappear again with the selection.
bool TreeControl::showsChildren(const Node& node) const
{
    return isOpen(node) || (node.m_bSelected && node.m_bOpenWhenSelected && !node.m_children.empty());
}

int TreeControl::getNumNodesVisible(const Node& node) const
{
    int count = 1;
    if (node.m_bExpanded)
        for (const Node* child : node.m_children)
            count += getNumNodesVisible(*child);
    return count;
}

// The indent counts as part of the width: a 50 pixel text at depth 2 with an indent of 16 makes
// 82. Closed branches are left out.
int TreeControl::getWidestNode(const Node& node) const
{
    int widest = m_item.getFont() != nullptr ? std::max(textWidth(node) + node.m_iDepth * m_iIndent, 0) : 0;
    if (node.m_bExpanded)
        for (const Node* child : node.m_children)
            widest = std::max(widest, getWidestNode(*child));
    return widest;
}

// The content size in pixels. The icon and its gap are added once at the end because they are the
// same for each row.
void TreeControl::getTotalSize(int& width, int& height) const
{
    int rows = m_bShowRoot ? 1 : 0;
    if (m_root.m_bExpanded)
        for (const Node* child : m_root.m_children)
            rows += getNumNodesVisible(*child);
    height = rows * getLineHeight();
    width = getWidestNode(m_root) + getIconWidth() + m_iIconTextGap;
}

// ---- Drawing ----

void TreeControl::invalidate(uint32_t aspects)
{
    recalcLayout();
    Control::invalidate(aspects);
}

// Draws one row. Selection shows in one of two ways: with a draw mode set, the panel highlights
// the full row; with none, a box as wide as the text is drawn in the selected style.
void TreeControl::drawNode(QV::UIA::Picture& picture, int x, int y, int iconIndex, const char* text, bool selected,
                           bool dropTarget)
{
    const Rect& view = getWorkArea();
    const Rect row(view.left(), y, view.right(), y + int(m_uItemHeight));
    const bool highlight = selected && m_item.getDrawMode() != eDrawModeNone;
    m_item.startDraw(picture, row, row, highlight, dropTarget);
    // The panel part is drawn alone, through the qualified call, because the text needs its own
    // position past the icon. The drop target state outranks the highlight.
    m_item.DETAIL::PanelItem::draw(picture, row, dropTarget ? 2 : (highlight ? 1 : 0), row);
    const bool selectionFont = m_item.getDrawSelectionUsingSelectionFont() && highlight;
    const bool boxed = selected && m_item.getDrawMode() == eDrawModeNone;
    // An icon index of -1 draws a "+" in the icon's place; other indexes pick a frame of the icon
    // picture.
    if (iconIndex == -1)
        m_item.drawText(picture, Rect(x, y, view.right(), row.bottom()), row, "+", boxed || selectionFont, 0);
    else if (const QV::UIA::Picture* icons = m_iconPicture.get())
        picture.putPicture(x, y, *icons, static_cast<unsigned>(iconIndex), nullptr);
    const int textX = x + getIconWidth() + m_iIconTextGap;
    if (boxed)
    {
        const Font* font = m_item.getFont();
        const int width = font != nullptr ? font->getStringWidth(text, static_cast<int32_t>(std::strlen(text))) : 0;
        const Rect box(textX, y, textX + m_item.getTextBorderLeft() + width + m_item.getTextBorderRight(),
                       row.bottom());
        m_item.drawText(picture, box, row, text, true, 0);
    }
    else
    {
        m_item.drawText(picture, Rect(textX, y, view.right(), row.bottom()), row, text, selectionFont, 0);
    }
    m_item.endDraw(picture, row, row);
}

// Draws the node and its shown descendants and returns the height used, by which the caller moves
// on to the next sibling. A node showing two leaf children returns three line heights.
int TreeControl::drawNode(QV::UIA::Picture& picture, Node& node, int y)
{
    int icon = node.m_iIconIndex;
    if (isOpen(node) || (node.m_bSelected && node.m_bOpenWhenSelected))
        icon = node.m_iOpenIconIndex;
    drawNode(picture, nodeX(node), y, icon, node.getText().c_str(), node.m_bSelected, &node == m_pDropTarget);
    int used = getLineHeight();
    if (showsChildren(node))
        for (Node* child : node.m_children)
            used += drawNode(picture, *child, y + used);
    return used;
}

void TreeControl::drawNodes(QV::UIA::Picture& picture, const Rect& view)
{
    const int y = view.top() + getOrigin().y;
    // With the root row hidden, its children start at the very top, yet keep the indent of their
    // own depth.
    if (m_bShowRoot)
    {
        drawNode(picture, m_root, y);
        return;
    }
    int used = 0;
    for (Node* child : m_root.m_children)
        used += drawNode(picture, *child, y + used);
}

// Paints background, rows and scroll pane in that order. The caller's clip and origin are saved
// first and put back at the end, as the picture is shared with whatever is drawn next.
void TreeControl::onDraw(QV::UIA::Picture& picture)
{
    m_background.draw(picture, getRect(), 0, getRect());
    const bool wasClipping = picture.isClipping();
    const Rect savedClip = picture.getClipRect();
    const Point savedOrigin = picture.getOrigin();
    const Rect view = getWorkArea();
    // Rows are clipped to the work area, so those scrolled partly out do not paint over the
    // borders. An existing clip can only be narrowed.
    picture.setClipRect(wasClipping ? treeIntersect(view, savedClip) : view);
    drawNodes(picture, view);
    picture.setOrigin(savedOrigin);
    // The clip widens to the full control again because the pane's own parts may lie outside the
    // work area.
    picture.setClipRect(wasClipping ? treeIntersect(getRect(), savedClip) : getRect());
    const QV::GP::Region all(getRect());
    drawScrollablePane(picture, all);
    picture.setOrigin(savedOrigin);
    if (wasClipping)
        picture.setClipRect(savedClip);
    else
        picture.resetClipRect();
}

// ---- Hit test and node rectangles ----

Node* TreeControl::findFromClickInt(Node& node, Point point, int& y, bool& icon)
{
    const Rect& view = getWorkArea();
    if (!DETAIL::hitRect(view, point))
        return nullptr;
    const int x0 = nodeX(node);
    const int iconEnd = x0 + getIconWidth() + m_iIconTextGap;
    if (point.x >= x0 && point.x < iconEnd + textWidth(node) && point.y >= y && point.y < y + getLineHeight())
    {
        icon = point.x < iconEnd;
        return &node;
    }
    y += getLineHeight();
    if (node.m_bExpanded)
        for (Node* child : node.m_children)
            if (Node* found = findFromClickInt(*child, point, y, icon))
                return found;
    return nullptr;
}

Node* TreeControl::findFromClick(Point point, bool& icon)
{
    // Cleared up front so that a miss does not report an icon hit.
    icon = false;
    int y = getWorkArea().top() + getOrigin().y;
    if (m_bShowRoot)
        return findFromClickInt(m_root, point, y, icon);
    for (Node* child : m_root.m_children)
        if (Node* found = findFromClickInt(*child, point, y, icon))
            return found;
    return nullptr;
}

Rect TreeControl::getNodePos(Node& node)
{
    int offset = 0;
    // A node hidden under a closed ancestor has no position and gets an empty rectangle.
    if (&node != &m_root && m_root.m_bExpanded && !getYOffset(m_root, node, offset))
        return Rect();
    const Point o = getOrigin();
    const int left = node.m_iDepth * m_iIndent + getIconWidth() + m_iIconTextGap + o.x;
    return Rect(left, offset + m_iLineSpacing + o.y, left + textWidth(node), offset + getLineHeight() + o.y);
}

// ---- Input ----

bool TreeControl::releaseMouseCapture()
{
    Control::releaseMouseCapture();
    return true;
}

// Handles a left press. On the icon it toggles the node and leaves the selection alone; elsewhere
// it changes the selection and may arm a drag. A press on no node is passed on as unhandled.
bool TreeControl::onLButtonDown(Point point, bool shift, bool, uint32_t id, QV::UIA::EventData* data)
{
    bool icon = false;
    Node* node = findFromClick(point, icon);
    if (node == nullptr)
        return false;
    if (icon)
    {
        if (node->m_bExpanded)
        {
            node->m_bExpanded = false;
            send(kTreeEventCollapsed, id, data, point, node);
        }
        else
        {
            node->m_bExpanded = true;
            send(kTreeEventExpanded, id, data, point, node);
        }
        invalidate(0);
        return true;
    }
    if (node == &m_root)
    {
        deselectAllInt(m_root, data);
    }
    else
    {
        const bool was = node->m_bSelected;
        // Shift toggles a single node when multiple selection is on. A plain press on an
        // unselected node replaces the selection, the deselected events coming before the selected
        // one. A plain press on a node already selected changes nothing, so a drag begun there
        // still has the whole selection.
        if (shift && m_bMultipleSelection)
            node->m_bSelected = !node->m_bSelected;
        else if (!node->m_bSelected)
        {
            deselectAllInt(m_root, data);
            node->m_bSelected = true;
        }
        if (node->m_bSelected != was)
            send(node->m_bSelected ? kTreeEventSelected : kTreeEventDeselected, id, data, point, node);
    }
    // The press only arms the drag; the next mouse move starts it, and a release before that
    // cancels it.
    if (m_bDragEnabled)
        m_bDragArmed = true;
    invalidate(0);
    return true;
}

// Double-clicking the text toggles the node. The icon is excluded because a press there already
// toggles it.
bool TreeControl::onLButtonDblClick(Point point, bool, bool, uint32_t id, QV::UIA::EventData* data)
{
    bool icon = false;
    Node* node = findFromClick(point, icon);
    if (node == nullptr || icon)
        return false;
    // The event goes out before the flag changes.
    if (node->m_bExpanded)
    {
        send(kTreeEventCollapsed, id, data, point, node);
        node->m_bExpanded = false;
    }
    else
    {
        send(kTreeEventExpanded, id, data, point, node);
        node->m_bExpanded = true;
    }
    invalidate(0);
    return true;
}

bool TreeControl::onMouseMove(Point, bool, bool, uint32_t id, QV::UIA::EventData* data)
{
    if (!m_bDragArmed)
        return false;
    // Disarmed before the event so that one press starts one drag. The event names no node; a
    // listener can ask for the selection instead.
    m_bDragArmed = false;
    send(kTreeEventDragStart, id, data, Point(), nullptr);
    return true;
}

bool TreeControl::onLButtonUp()
{
    m_bDragArmed = false;
    return false;
}

// Asks the listeners whether the node under the pointer accepts the drop, then updates the
// highlight and scroll step and remembers the request so followPointer can repeat it.
void TreeControl::onDragOver(QV::UIA::EventData* data)
{
    auto* request = static_cast<QV::UIA::DragDropRequestEventData*>(data);
    if (request == nullptr)
        return;
    const Point point(request->m_iX, request->m_iY);
    bool icon = false;
    Node* node = findFromClick(point, icon);
    const bool accepted = send(kTreeEventDropRequest, kEventDragDropRequest, data, point, node);
    Node* target = accepted ? node : nullptr;
    const Rect& view = getWorkArea();
    // Recomputed for each request, so leaving the edge zone stops the scrolling. With a zone of 8,
    // the top pixel gives 1 + 7 / 2 = 4 and the eighth gives 1; at the bottom the same sizes are
    // negative. A positive step moves the rows down and uncovers earlier ones.
    m_iAutoScrollStep = 0;
    if (DETAIL::hitRect(view, point))
    {
        if (point.y < view.top() + kTreeEdgeZone)
            m_iAutoScrollStep = 1 + (view.top() + kTreeEdgeZone - 1 - point.y) / 2;
        else if (point.y >= view.bottom() - kTreeEdgeZone)
            m_iAutoScrollStep = -(1 + (point.y - (view.bottom() - kTreeEdgeZone)) / 2);
    }
    // Repaints on a change of target only, since requests can come with each pointer move.
    if (target != m_pDropTarget)
    {
        m_pDropTarget = target;
        invalidate(0);
    }
    if (accepted)
        request->m_pTarget = this;
    // The listeners had access to the request, so the coordinates are set again from the point
    // taken before they ran. The origin is stored beside it to tell later whether the tree has
    // scrolled.
    m_dragOver = *request;
    m_dragOver.m_iX = point.x;
    m_dragOver.m_iY = point.y;
    m_dragOverOrigin = getOrigin();
    m_bDragOver = true;
}

void TreeControl::followPointer()
{
    // Requests come only when the pointer moves: a tree that scrolled under a resting pointer asks
    // again for the node now under it, so the highlight and the drop never name a node the
    // pointer has left.
    if (!m_bDragOver)
        return;
    bool icon = false;
    Node* node = findFromClick(Point(m_dragOver.m_iX, m_dragOver.m_iY), icon);
    // Same node and same origin mean the last answer still holds. A refused node leaves the target
    // null and therefore differs here, so it is asked about again.
    if (node == m_pDropTarget && getOrigin() == m_dragOverOrigin)
        return;
    // Works on a copy because onDragOver writes to the request it is given and overwrites
    // m_dragOver itself.
    QV::UIA::DragDropRequestEventData again = m_dragOver;
    onDragOver(&again);
}

void TreeControl::endDragOver()
{
    m_iAutoScrollStep = 0;
    m_bDragOver = false;
    if (m_pDropTarget != nullptr)
    {
        m_pDropTarget = nullptr;
        invalidate(0);
    }
}

bool TreeControl::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    // The base class comes first and may consume an event, except for mouse buttons, which the
    // tree handles in either case.
    if (Control::onEvent(id, data) && id != QV::UIA::kEventMouseButton)
        return true;
    // Event 2 continues even when the pane has handled it, because the drag scrolling below runs
    // on it.
    if (handleScrollablePaneEvent(id, data) && id != 2)
        return true;
    switch (id)
    {
    case QV::UIA::kEventMouseButton:
    {
        auto* mouse = static_cast<QV::UIA::MouseButtonEventData*>(data);
        if (mouse == nullptr)
            return false;
        const Point point(mouse->m_iX, mouse->m_iY);
        bool icon = false;
        // Sent for each button and action ahead of the tree's own handling. The press and
        // double-press handlers look the node up again, so a listener may alter the tree here.
        send(kTreeEventMouse, id, data, point, findFromClick(point, icon));
        if (mouse->m_uButton != QV::UIA::kMouseLeft)
            return false;
        const bool shift = (mouse->m_uModifiers & QV::UIA::kModShift) != 0;
        const bool command = (mouse->m_uModifiers & QV::UIA::kModCommand) != 0;
        switch (mouse->m_uAction)
        {
        case QV::UIA::kMousePress:
            return onLButtonDown(point, shift, command, id, data);
        case QV::UIA::kMouseRelease:
            return onLButtonUp();
        case QV::UIA::kMouseDoublePress:
            return onLButtonDblClick(point, shift, command, id, data);
        default:
            return false;
        }
    }
    case QV::UIA::kEventMouseMove:
    {
        auto* mouse = static_cast<QV::UIA::MouseEventData*>(data);
        return mouse != nullptr &&
               onMouseMove(Point(mouse->m_iX, mouse->m_iY), (mouse->m_uModifiers & QV::UIA::kModShift) != 0,
                           (mouse->m_uModifiers & QV::UIA::kModCommand) != 0, id, data);
    }
    case kEventMouseLeave:
    case QV::UIA::kEventDragLeave:
        // A drag that left the tree scrolls it no more.
        m_bDragArmed = false;
        endDragOver();
        return false;
    // Counts as handled even with dropping disabled; the request then simply gets no target.
    case kEventDragDropRequest:
        if (m_bDropEnabled)
            onDragOver(data);
        return true;
    case kEventDragDrop:
    {
        // The drop lands where the pointer rests, the point of the last request (the drop's own
        // point is the window's).
        followPointer();
        send(kTreeEventDrop, id, data, Point(m_dragOver.m_iX, m_dragOver.m_iY), m_pDropTarget);
        return true;
    }
    // The drag state is cleared first, so listeners to the finished event find no drop target or
    // scrolling left over.
    case QV::UIA::kEventDragFinished:
        endDragOver();
        send(kTreeEventDragFinished, id, data, Point(), nullptr);
        return true;
    case 2:
        // The step stays in force between requests, so the tree keeps scrolling under a pointer
        // held still near an edge.
        if (m_iAutoScrollStep != 0)
        {
            setOrigin(Point(getOrigin().x, getOrigin().y + m_iAutoScrollStep), false);
            invalidate(0);
        }
        if (m_bDragOver && getOrigin() != m_dragOverOrigin)
            followPointer();
        return false;
    default:
        return false;
    }
}

// ---- Life cycle ----

void TreeControl::onInit(Form* form)
{
    Control::onInit(form);
    initScrollablePane(form != nullptr ? form->getResourceManager() : nullptr);
    initSelectableTextPanelItem(m_item);
    initPanelItem(m_background);
    if (m_uIconPictureID != 0 && form != nullptr && form->getPictureManager() != nullptr)
    {
        m_iconPicture.setID(m_uIconPictureID);
        m_iconPicture.load(*form->getPictureManager(), form->getForceOriginalSkin());
    }
    // A height of 0 asks for an automatic one, the larger of font and icon height: 14 and 16 give
    // 16. The result replaces the 0, so a later write stores the computed height.
    if (m_uItemHeight == 0)
    {
        const Font* font = m_item.getFont();
        m_uItemHeight = static_cast<unsigned>(font != nullptr ? font->getCharHeight() : 10);
        m_uItemHeight = std::max(m_uItemHeight, static_cast<unsigned>(getIconHeight()));
    }
    Control::setTimer(kTreeTimerID, 1);
    recalcLayout();
}

// Undoes onInit, with the base class last, as it came first there. The form may be null, in which
// case the icon picture is not released here.
void TreeControl::onDestroy()
{
    Control::deleteTimer(kTreeTimerID);
    Form* form = getForm();
    if (form != nullptr && form->getPictureManager() != nullptr)
        m_iconPicture.release(*form->getPictureManager());
    deInitPanelItem(m_background);
    deInitSelectableTextPanelItem(m_item);
    deInitScrollablePane(form != nullptr ? form->getResourceManager() : nullptr);
    Control::onDestroy();
}

// Reads record versions up to 6. Versions below 2 hold nothing beyond the version number and keep
// the current settings; 2 to 4 store plain colours; 5 and 6 store full item records, with 6 adding
// the scroll pane.
bool TreeControl::read(QV::GP::Stream& stream)
{
    if (!Control::read(stream))
        return false;
    const uint32_t version = stream.readU32();
    if (!DETAIL::isStreamGood(stream))
        return false;
    if (version > 6)
        return DETAIL::rejectRecordVersion("kgl/src/Controls/TreeControl_KGL", "Invalid Tree control resource version!",
                                           version);
    if (version < 2)
        return true;
    m_bMultipleSelection = stream.readBoolean();
    m_iLineSpacing = DETAIL::readBoundedS32(stream);
    m_iIconTextGap = DETAIL::readBoundedS32(stream);
    m_iIndent = DETAIL::readBoundedS32(stream);
    m_uIconPictureID = stream.readU32();
    if (version >= 5)
    {
        m_uItemHeight = DETAIL::readBoundedU32(stream);
        if (!m_item.read(stream) || !m_background.read(stream))
            return false;
        // A pane record of another version fails the whole read: what follows it could not be
        // found again.
        if (version == 6 && !ScrollablePane::read(stream))
            return false;
        return DETAIL::isStreamGood(stream);
    }
    const uint32_t background = stream.readU32();
    const uint32_t item = stream.readU32();
    const uint32_t selected = stream.readU32();
    // Values that are not used are still read, to keep the stream in position for the fields after
    // them.
    stream.readU32();
    if (version == 4)
        stream.readBoolean();
    uint32_t fontID = 0;
    if (version >= 3)
    {
        stream.readU32();
        fontID = stream.readU32();
    }
    // Checked before the colours are applied, so a record cut short does not leave its values in
    // the items.
    if (!DETAIL::isStreamGood(stream))
        return false;
    m_item.setTextBorderLeft(1);
    m_item.setTextBorderTop(1);
    m_item.setTextBorderRight(1);
    m_item.setTextBorderBottom(1);
    m_background.setColor(background);
    // The top byte decides whether a background is painted: 0x00FFFFFF paints none, 0xFF202020
    // fills with the colour.
    m_background.setDrawMode((background >> 24) != 0 ? eDrawModeColor : eDrawModeNone);
    m_item.setColor(item);
    setScrollbarFGColor(item);
    m_item.setSelectedColor(selected);
    if (version >= 3)
        m_item.setFontID(fontID, nullptr, false);
    // These versions carry no row height, so onInit derives it.
    m_uItemHeight = 0;
    return true;
}

// Three library write versions get the version 4 layout, all others version 6. Field order and
// sizes must match read, placeholders included. The old layout cannot hold the row height, the
// full item records or the pane settings.
bool TreeControl::write(QV::GP::Stream& stream)
{
    if (!Control::write(stream))
        return false;
    const uint32_t writeVersion = Lib::getWriteVersion();
    const bool old = writeVersion == 0x3000000 || writeVersion == 0x3000004 || writeVersion == 0x3000005;
    stream.writeU32(old ? 4 : 6);
    stream.writeBoolean(m_bMultipleSelection);
    stream.writeS32(m_iLineSpacing);
    stream.writeS32(m_iIconTextGap);
    stream.writeS32(m_iIndent);
    stream.writeU32(m_uIconPictureID);
    if (old)
    {
        stream.writeU32(m_background.getColor());
        stream.writeU32(m_item.getColor());
        stream.writeU32(m_item.getSelectedColor());
        stream.writeU32(0x80800000);
        stream.writeBoolean(false);
        stream.writeU32(1);
        stream.writeU32(m_item.getFontID());
        return DETAIL::isStreamGood(stream);
    }
    stream.writeU32(m_uItemHeight);
    m_item.write(stream);
    m_background.write(stream);
    ScrollablePane::write(stream);
    return DETAIL::isStreamGood(stream);
}

// ---- Appearance ----

void TreeControl::reloadItem()
{
    initSelectableTextPanelItem(m_item);
    invalidate(0);
}

void TreeControl::setItemPanelPropertiesFrom(const DETAIL::PanelItem& item)
{
    // Compared before the copy, because afterwards both ids could be the same. The reload is
    // skipped when nothing has changed.
    const bool pictureChanged = item.getPictureID() != m_item.getPictureID();
    if (m_item.setPanelPropertiesFrom(item) || pictureChanged)
        reloadItem();
}

void TreeControl::setItemExternalPicture(QV::UIA::Picture* picture, PictureManager* manager)
{
    m_item.setExternalPicture(picture, manager);
    invalidate(0);
}

void TreeControl::setItemTextPropertiesFrom(const DETAIL::TextItem& item)
{
    // As with the panel picture, the font ids must be compared before the copy overwrites the old
    // one.
    const bool fontChanged = item.getFontID() != m_item.getFontID();
    if (m_item.setTextPropertiesFrom(item) || fontChanged)
        reloadItem();
}

void TreeControl::setItemTextPanelPropertiesFrom(const DETAIL::TextPanelItem& item)
{
    m_item.setTextPanelPropertiesFrom(item);
    reloadItem();
}

void TreeControl::setItemSelectableTextPanelPropertiesFrom(const DETAIL::SelectableTextPanelItem& item)
{
    m_item.setSelectableTextPanelPropertiesFrom(item);
    reloadItem();
}

void TreeControl::setItemSelectedFontID(uint32_t id)
{
    Form* form = getForm();
    // Works without a form too: the id is then passed on with a null font manager.
    m_item.setSelectedFontID(id, form != nullptr ? form->getFontManager() : nullptr,
                             form != nullptr && form->getForceOriginalSkin());
    invalidate(0);
}

void TreeControl::setItemDisabledFontID(uint32_t id)
{
    Form* form = getForm();
    m_item.setDisabledFontID(id, form != nullptr ? form->getFontManager() : nullptr,
                             form != nullptr && form->getForceOriginalSkin());
    invalidate(0);
}

void TreeControl::setBackgroundPanelPropertiesFrom(const DETAIL::PanelItem& item)
{
    const bool pictureChanged = item.getPictureID() != m_background.getPictureID();
    if (m_background.setPanelPropertiesFrom(item) || pictureChanged)
    {
        // Only the background panel is set up again; the text item is untouched.
        initPanelItem(m_background);
        invalidate(0);
    }
}

void TreeControl::setBackgroundExternalPicture(QV::UIA::Picture* picture, PictureManager* manager)
{
    m_background.setExternalPicture(picture, manager);
    invalidate(0);
}

} // namespace QV::KGL
