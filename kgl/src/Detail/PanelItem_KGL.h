// The background element of forms and controls: nothing, a colour, or one frame of a managed
// picture at its natural size or stretched. The owner passes the managers, the target and the
// rectangles; the item holds one picture count at most, given back by `deInit` or a new id.
#pragma once

#include "gp/src/Rect.h"
#include "gp/src/Stream.h"
#include "kgl/src/ResourceRef_KGL.h"

#include <cstdint>

namespace QV::UIA
{
class Picture;
}

namespace QV::KGL
{

class PictureManager;

enum eDrawMode : uint32_t
{
    eDrawModeNone = 0,
    eDrawModeColor = 1,
    eDrawModePicture = 2,
    eDrawModeStretched = 3,
};

namespace DETAIL
{

class PanelItem
{
public:
    using PictureRef = ResourceRef<QV::UIA::Picture, PictureManager>;

    PanelItem() = default;
    // Releases nothing: the owner calls deInit first.
    virtual ~PanelItem() = default;
    PanelItem(const PanelItem&) = delete;
    PanelItem& operator=(const PanelItem&) = delete;

    // Record: U32 version (0 or 1), U32 draw mode, U32 colour, picture reference.
    virtual bool read(QV::GP::Stream& stream);
    virtual bool write(QV::GP::Stream& stream);

    // Setters report whether the value changed.
    bool setDrawMode(eDrawMode mode);
    bool setColor(uint32_t colour);
    bool setPictureID(uint32_t id, PictureManager* manager, bool flag);
    bool init(PictureManager* manager, bool flag);
    void deInit(PictureManager* manager);
    // Shows a caller-owned picture, which must outlive its drawing.
    void setExternalPicture(QV::UIA::Picture* picture, PictureManager* manager);
    // Copies mode and colour (reported) and the picture id (not reported; the owner loads it).
    bool setPanelPropertiesFrom(const PanelItem& other);

    bool isTransparent() const;
    void draw(QV::UIA::Picture& target, const QV::GP::Rect& rect, uint32_t frame,
              const QV::GP::Rect& clip) const;
    // Fits the right and bottom edges to one picture frame where the mode shows it unstretched.
    void adjustSize(QV::GP::Rect& rect) const;

    eDrawMode getDrawMode() const { return m_eDrawMode; }
    uint32_t getColor() const { return m_uColor; }
    uint32_t getPictureID() const { return m_picture.getID(); }
    QV::UIA::Picture* getPicture() const { return m_picture.get(); }
    const PictureRef& getPictureRef() const { return m_picture; }

private:
    PictureRef m_picture;
    eDrawMode m_eDrawMode = eDrawModeNone;
    uint32_t m_uColor = 0xFFB0B0B0;
};

} // namespace DETAIL
} // namespace QV::KGL
