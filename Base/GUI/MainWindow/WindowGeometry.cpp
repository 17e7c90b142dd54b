/*
 * Picks a screen by overlap area and limits the window's size, then its position, to it, both in
 * place; the first start sends the first screen's rectangle through the same fitting.
 */
#include "Base/GUI/MainWindow/WindowGeometry.h"

#include <algorithm>
#include <cstdint>

namespace Base::GUI::MainWindow
{

namespace
{

int64_t overlap(const QV::GP::Rect& a, int64_t x, int64_t y, int64_t w, int64_t h)
{
    // The sums are 64-bit because a damaged position near the int limit plus a width would
    // overflow 32 bits.
    const int64_t width = std::min<int64_t>(a.right(), x + w) - std::max<int64_t>(a.left(), x);
    const int64_t height = std::min<int64_t>(a.bottom(), y + h) - std::max<int64_t>(a.top(), y);
    return width > 0 && height > 0 ? width * height : 0;
}

} // namespace

void fitWindowToScreens(const std::vector<QV::GP::Rect>& screens, QV::GP::Point minimum, QV::GP::Point& position,
                        QV::GP::Point& size)
{
    if (screens.empty())
        return;
    const QV::GP::Rect* screen = &screens.front();
    int64_t best = 0;
    // A zero or negative size counts as 1 here, so the position alone can still choose a screen.
    for (const QV::GP::Rect& s : screens)
        if (const int64_t o = overlap(s, position.x, position.y, std::max(size.x, 1), std::max(size.y, 1)); o > best)
        {
            best = o;
            screen = &s;
        }
    size.x = std::min(std::max(size.x, minimum.x), screen->width());
    size.y = std::min(std::max(size.y, minimum.y), screen->height());
    // The size must be cut first, as std::clamp needs its lower bound not above the upper. On a
    // screen from 0 to 1920, width 800 moves x from 1500 to 1120.
    position.x = std::clamp(position.x, screen->left(), screen->right() - size.x);
    position.y = std::clamp(position.y, screen->top(), screen->bottom() - size.y);
}

void firstStartGeometry(const std::vector<QV::GP::Rect>& screens, QV::GP::Point minimum, QV::GP::Point& position,
                        QV::GP::Point& size)
{
    if (screens.empty())
        return;
    const QV::GP::Rect& primary = screens.front();
    position = primary.lt;
    size = QV::GP::Point(primary.width(), primary.height());
    fitWindowToScreens(screens, minimum, position, size);
}

} // namespace Base::GUI::MainWindow
