// The browser panel's layout: which of its parts show (the progress strip, the favorites bar, the
// tree, the button bars, the list header) and where the columns, the strip and the bar stand. The
// main window switches the parts when it applies a layout; the panel places them from its own
// height every time it is resized, so no size the window gives it leaves a part over another.
#include "Base/GUI/Browser/BrowserFormBase.h"

#include "Base/GUI/Browser/BrowserPageList.h"
#include "Base/GUI/Browser/BrowserStdTree.h"
#include "Base/GUI/Controls/SplitterControl.h"
#include "foundation/Log.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/PanelSubFormControl_KGL.h"
#include "kgl/src/Controls/TabSubFormControl_KGL.h"

#include <algorithm>
#include <cmath>

namespace Base::GUI::Browser
{

namespace
{

// The skin's margin around the panel's parts and the gap between a column and the strip or bar
// under it.
constexpr int kMargin = 4;
constexpr int kGap = 4;
// The parts of the tree form, top to bottom: the navigation buttons and the search field share the
// first row; the pre-listen player and the list information line stand under the tree.
constexpr uint32_t kNavigation = BrowserFormBase::kComponentB;
constexpr uint32_t kSearch = BrowserFormBase::kSearchHost;
constexpr uint32_t kPlayer = BrowserFormBase::kComponentA;
constexpr uint32_t kInfo = BrowserStdTree::kInfoLabelID;
constexpr uint32_t kTree = BrowserStdTree::kTreeControlID;

void placePart(QV::KGL::Control* control, const QV::GP::Rect& rect)
{
    if (control != nullptr && !(control->getRect() == rect))
        control->setPosition(rect);
}

void showPart(QV::KGL::Control* control, bool visible)
{
    if (control == nullptr)
        return;
    if (control->isEnabled() != visible)
        control->setEnable(visible);
    if (control->isVisible() != visible)
        control->setVisible(visible);
}

int heightOf(const QV::KGL::Control* control)
{
    return control != nullptr ? control->getRect().height() : 0;
}

} // namespace

void BrowserFormBase::showShortcutBar(bool show)
{
    m_uLayoutFlags = show ? m_uLayoutFlags | kLayoutFavorites : m_uLayoutFlags & ~kLayoutFavorites;
    resized();
}

void BrowserFormBase::showProgressBar(bool show)
{
    m_uLayoutFlags = show ? m_uLayoutFlags | kLayoutProgress : m_uLayoutFlags & ~kLayoutProgress;
    resized();
}

void BrowserFormBase::showTreeSection(bool show)
{
    if (m_bShowTreeSection == show)
        return;
    m_bShowTreeSection = show;
    layoutTreeSection();
}

void BrowserFormBase::showControls(bool show)
{
    if (m_bShowControls == show)
        return;
    m_bShowControls = show;
    layoutTreeSection();
}

void BrowserFormBase::showListHeader(bool show)
{
    m_bShowListHeader = show;
    if (m_pPageList)
        m_pPageList->showListHeader(show);
}

void BrowserFormBase::resize(QV::GP::Point size)
{
    QV::KGL::Form::resize(size);
    resized();
}

void BrowserFormBase::resized()
{
    if (!m_bSettingsRead)
        return;
    if (m_pSplitter != nullptr)
        m_pSplitter->moveTo(0);
    if (m_pLeftColumn == nullptr)
        return;
    const int bottom = std::max(getSize().y - kMargin, kMargin + 1);
    auto* strip = getControl(kProgressHost);
    auto* favorites = getControl(kShortCutsHost);
    // A message of the log takes the strip's row while it shows, even with the strip hidden.
    const bool stripRow = (m_uLayoutFlags & kLayoutProgress) != 0 || m_iMessageBlink > 0;
    const bool favoritesShown = (m_uLayoutFlags & kLayoutFavorites) != 0;

    QV::GP::Rect column = m_pLeftColumn->getRect();
    int columnBottom = bottom;
    if (strip != nullptr)
    {
        QV::GP::Rect r = strip->getRect();
        const int height = r.height();
        r = QV::GP::Rect(r.left(), bottom - height, column.right(), bottom);
        if (m_pMessageLabel != nullptr)
        {
            // The label keeps its place over the strip.
            const QV::GP::Rect label = m_pMessageLabel->getRect();
            const QV::GP::Rect old = strip->getRect();
            placePart(m_pMessageLabel, QV::GP::Rect(label.left(), label.top() - old.top() + r.top(),
                                                std::max(label.left() + 1, r.right() - (old.right() - label.right())),
                                                label.bottom() - old.top() + r.top()));
        }
        placePart(strip, r);
        showPart(strip, stripRow);
        if (stripRow)
            columnBottom = r.top() - kGap;
    }
    placePart(m_pLeftColumn, QV::GP::Rect(column.left(), column.top(), column.right(),
                                      std::max(columnBottom, column.top() + 1)));

    if (m_pPagesHost != nullptr)
    {
        const QV::GP::Rect pages = m_pPagesHost->getRect();
        int pagesBottom = bottom;
        if (favorites != nullptr)
        {
            const int height = heightOf(favorites);
            const QV::GP::Rect r(pages.left(), bottom - height, pages.right(), bottom);
            placePart(favorites, r);
            showPart(favorites, favoritesShown);
            if (favoritesShown)
                pagesBottom = r.top() - kGap;
        }
        placePart(m_pPagesHost, QV::GP::Rect(pages.left(), pages.top(), pages.right(), std::max(pagesBottom, pages.top() + 1)));
    }
    if (m_pSplitter != nullptr)
    {
        const QV::GP::Rect r = m_pSplitter->getRect();
        placePart(m_pSplitter, QV::GP::Rect(r.left(), r.top(), r.right(), std::max(bottom, r.top() + 1)));
    }
    layoutTreeSection();
    invalidate(0);

    const int parts = (stripRow ? 1 : 0) | (favoritesShown ? 2 : 0) | (m_bShowTreeSection ? 4 : 0) |
                      (m_bShowControls ? 8 : 0) | (m_bShowListHeader ? 16 : 0);
    if (parts != m_iLoggedParts)
    {
        m_iLoggedParts = parts;
        String text;
        text.format(L"Browser parts: progress %d, favorites %d, tree %d, buttons %d, list header %d (%dx%d)",
                    stripRow ? 1 : 0, favoritesShown ? 1 : 0, m_bShowTreeSection ? 1 : 0, m_bShowControls ? 1 : 0,
                    m_bShowListHeader ? 1 : 0, int(getSize().x), int(getSize().y));
        Log::log(Log::eTrace, text);
    }
}

void BrowserFormBase::layoutTreeSection()
{
    if (m_pTree == nullptr)
        return;
    const QV::GP::Point size = m_pTree->getSize();
    QV::KGL::Control* host = m_pControlsHost;
    const int hostWidth = host != nullptr ? host->getRect().width() : 0;
    const int right = m_bShowControls && host != nullptr ? std::max(size.x - hostWidth, 1) : size.x;
    if (host != nullptr)
    {
        placePart(host, QV::GP::Rect(right, 0, right + hostWidth, std::max(size.y, 1)));
        showPart(host, m_bShowControls);
    }
    QV::KGL::Control* navigation = m_pTree->getControl(kNavigation);
    QV::KGL::Control* search = m_pTree->getControl(kSearch);
    QV::KGL::Control* tree = m_pTree->getControl(kTree);
    QV::KGL::Control* player = m_pTree->getControl(kPlayer);
    QV::KGL::Control* info = m_pTree->getControl(kInfo);
    const int top = std::max(heightOf(navigation), heightOf(search));
    const int navigationWidth = navigation != nullptr ? navigation->getRect().width() : 0;
    if (navigation != nullptr)
        placePart(navigation, QV::GP::Rect(0, 0, navigationWidth, top));
    if (search != nullptr)
        placePart(search, QV::GP::Rect(navigationWidth, 0, std::max(right, navigationWidth + 1), top));

    // Under the first row, from the bottom up: the information line, then the player; the tree
    // takes what is left between them. Without the tree the player follows the first row, and a
    // part with no room left goes rather than lie over another.
    const int playerHeight = heightOf(player);
    const int infoHeight = heightOf(info);
    int free = size.y - top;
    const bool playerFits = player != nullptr && free >= playerHeight;
    if (playerFits)
        free -= playerHeight;
    const bool infoFits = info != nullptr && free >= infoHeight;
    if (infoFits)
        free -= infoHeight;
    const bool treeShown = tree != nullptr && m_bShowTreeSection && free > 0;
    int y = top;
    if (tree != nullptr)
    {
        if (treeShown)
        {
            placePart(tree, QV::GP::Rect(0, y, right, y + free));
            y += free;
        }
        showPart(tree, treeShown);
    }
    if (player != nullptr)
    {
        if (playerFits)
        {
            placePart(player, QV::GP::Rect(0, y, right, y + playerHeight));
            y += playerHeight;
        }
        showPart(player, playerFits);
    }
    if (info != nullptr)
    {
        if (infoFits)
            placePart(info, QV::GP::Rect(0, size.y - infoHeight, right, size.y));
        showPart(info, infoFits);
    }
    m_pTree->invalidate(0);
}

void BrowserFormBase::onSplitterRatioChanged(float ratio)
{
    if (std::isfinite(ratio))
        m_fSplitterRatio = ratio;
    if (m_pSplitter == nullptr)
        return;
    // The strip stays under the left column and the favorites bar under the pages.
    const QV::GP::Rect split = m_pSplitter->getRect();
    if (QV::KGL::Control* strip = getControl(kProgressHost))
    {
        const QV::GP::Rect r = strip->getRect();
        placePart(strip, QV::GP::Rect(r.left(), r.top(), std::max(split.left(), r.left() + 1), r.bottom()));
    }
    if (QV::KGL::Control* favorites = getControl(kShortCutsHost))
    {
        const QV::GP::Rect r = favorites->getRect();
        placePart(favorites, QV::GP::Rect(std::min(split.right(), r.right() - 1), r.top(), r.right(), r.bottom()));
    }
    layoutTreeSection();
}

} // namespace Base::GUI::Browser
