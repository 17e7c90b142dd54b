// Copies out of an off-screen device context into a picture.
#include "uia/src/draw/DeviceContext.h"
#include "uia/src/draw/Picture.h"

namespace QV::UIA
{

void Picture::copyAreaUC(int x, int y, int w, int h, const PictureDC& src, int sx, int sy)
{
    const Picture* world = src.getWorld();
    // A context whose world could not be made has nothing to copy.
    if (world == nullptr || world->getPixels() == nullptr)
        return;
    copyAreaUC(x, y, w, h, *world, sx, sy);
}

void Picture::copyArea(int x, int y, int w, int h, const PictureDC& src, int sx, int sy)
{
    QV::GP::Rect r(x, y, x + w, y + h);
    int dx = 0;
    int dy = 0;
    if (checkClipRect(r, &dx, &dy))
        copyAreaUC(r.left(), r.top(), r.width(), r.height(), src, sx - dx, sy - dy);
}

} // namespace QV::UIA
