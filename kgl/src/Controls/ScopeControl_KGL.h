// An oscilloscope trace, spectrum bars, bars around the middle or bars with a trace over them,
// drawn from one value per pixel column that the owner computes, on a panel-item background.
// User-interface thread only.
#pragma once

#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Detail/PanelItem_KGL.h"

#include <cstdint>
#include <vector>

namespace QV::KGL
{

class ScopeControl : public Control
{
public:
    enum eBehaviour : uint32_t
    {
        eBehaviourScope = 0,
        eBehaviourSpectrum = 1,
        eBehaviourSpectrumTrace = 2,
        eBehaviourMiddle = 3,
    };
    // A trace value that leaves a gap.
    static constexpr int32_t kGap = -1;

    ScopeControl() = default;
    ~ScopeControl() override = default;

    static const char* getClassID() { return "Scope"; }
    static Control* createControl() { return new ScopeControl(); }
    // Registers "Scope" and the older "scope.dll".
    static void doRegister();

    bool isTransparent() const override { return m_background.isTransparent(); }
    void onInit(Form* form) override;
    void onDestroy() override;
    void onDraw(QV::UIA::Picture& picture) override;
    using Control::onDraw;
    // Versions 1 to 4; written as 4. A newer record is refused.
    bool read(QV::GP::Stream& stream) override;
    bool write(QV::GP::Stream& stream) override;

    // One value per pixel column (the control's width at onInit), in pixels above the bottom edge;
    // ignored before onInit.
    void setData(const uint32_t* data);
    void setColor(uint32_t colour);
    void setLineColor(uint32_t colour);
    void setBehaviour(eBehaviour behaviour);
    uint32_t getColor() const { return m_uColor; }
    uint32_t getLineColor() const { return m_uLineColor; }
    eBehaviour getBehaviour() const { return m_eBehaviour; }
    const std::vector<int32_t>& getData() const { return m_data; }

    eDrawMode getBackgroundDrawMode() const { return m_background.getDrawMode(); }
    uint32_t getBackgroundPictureID() const { return m_background.getPictureID(); }
    QV::UIA::Picture* getBackgroundPicture() const { return m_background.getPicture(); }
    uint32_t getBackgroundColor() const { return m_background.getColor(); }
    void setBackgroundDrawMode(eDrawMode mode) { backgroundChanged(m_background.setDrawMode(mode)); }
    void setBackgroundPictureID(uint32_t id) { backgroundChanged(setPanelItemPictureID(m_background, id)); }
    void setBackgroundColor(uint32_t colour) { backgroundChanged(m_background.setColor(colour)); }
    void setBackgroundPanelPropertiesFrom(const DETAIL::PanelItem& item)
    {
        backgroundChanged(m_background.setPanelPropertiesFrom(item));
    }
    void setBackgroundExternalPicture(QV::UIA::Picture* picture, PictureManager* manager)
    {
        m_background.setExternalPicture(picture, manager);
        invalidate(0);
    }

private:
    void backgroundChanged(bool changed)
    {
        if (changed)
            invalidate(0);
    }
    int32_t barValue(size_t column, int32_t height) const;
    void drawOsc(QV::UIA::Picture& picture, uint32_t colour) const;
    void drawSpectrum(QV::UIA::Picture& picture, uint32_t colour) const;
    void drawSpectrumMiddle(QV::UIA::Picture& picture) const;

    DETAIL::PanelItem m_background;
    uint32_t m_uColor = 0xFFFFFFFF;
    uint32_t m_uLineColor = 0xFFFFFFFF;
    std::vector<int32_t> m_data;
    bool m_bHasData = false;
    eBehaviour m_eBehaviour = eBehaviourScope;
};

} // namespace QV::KGL
