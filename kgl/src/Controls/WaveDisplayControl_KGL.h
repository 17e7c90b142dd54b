// A deck's scrolling waveform: up to two envelopes drawn as one vertical line per pixel column over
// a background colour or a tiled picture, with a lead-in drawing left of the track start, zone and
// beat lines, and on top a cache band, a tinted played area, up to 48 marker glyphs, a ghost marker
// with a label and the play marker. The owner computes everything in pixel columns of the control.
//
// The static layers are rendered into an off-screen buffer of the control's size that is rebuilt
// only when one of them changed (arrays are compared by checksum, not copied); a repaint copies the
// buffer and draws the moving parts on top. In deferred mode setters only mark what changed and
// `setScrollPosition`, called last on every window update, decides when to repaint.
//
// User-interface thread only. The envelope and beat arrays stay the caller's and are read while
// drawing. Out-of-range indexes (envelope, colour, zone, marker slot) are ignored.
#pragma once

#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Fonts/FontManager_KGL.h"
#include "kgl/src/PictureManager_KGL.h"
#include "kgl/src/ResourceRef_KGL.h"
#include "uia/src/CursorManager.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace QV::KGL
{

class Font;

class WaveDisplayControl : public Control
{
public:
    static constexpr int kMarkerCount = 48;
    static constexpr int kZoneCount = 32;
    static constexpr uint32_t kZoneColor = 0x80FFFFFF;
    static constexpr uint32_t kZoneShadeColor = 0x64000000;
    static constexpr uint32_t kLeadInFadeColor = 0xFF960000;
    static constexpr uint32_t kLeadInFlatColor = 0xFFC80000;
    static constexpr uint32_t kLeadInRampColor = 0xFF640000;

    // The off-screen picture of the static layers, with the background it is filled with.
    class RingPictureBuffer
    {
    public:
        RingPictureBuffer();
        ~RingPictureBuffer();
        RingPictureBuffer(const RingPictureBuffer&) = delete;
        RingPictureBuffer& operator=(const RingPictureBuffer&) = delete;

        void setBackgroundColor(uint32_t colour);
        // Id 0 changes nothing; a top of -1 keeps the current source top.
        void setBackgroundPictureID(uint32_t id, PictureManager* manager, int32_t top);
        // Resizes to the control; true when the size changed (the buffer is then dirty).
        bool fitTo(int32_t width, int32_t height);
        void fillBackgroundUC(int32_t x, int32_t width);
        // A vertical line in buffer coordinates, held inside the buffer.
        void drawLineLocalVUC(int32_t x, int32_t y, int32_t length, uint32_t colour);

        QV::UIA::Picture& picture() { return *m_pPicture; }
        int32_t width() const { return m_iWidth; }
        int32_t height() const { return m_iHeight; }
        bool isDirty() const { return m_bDirty; }
        void setDirty(bool dirty) { m_bDirty = dirty; }
        uint32_t getBackgroundColor() const { return m_uBackgroundColor; }
        const QV::UIA::Picture* getBackgroundPicture() const { return m_pBackgroundPicture; }

    private:
        void setSourceBand();

        std::unique_ptr<QV::UIA::Picture> m_pPicture;
        int32_t m_iAllocatedWidth = 0;
        int32_t m_iAllocatedHeight = 0;
        int32_t m_iWidth = 0;
        int32_t m_iHeight = 0;
        bool m_bDirty = true;
        QV::UIA::Picture* m_pBackgroundPicture = nullptr;
        DETAIL::ResourceRef<QV::UIA::Picture, PictureManager> m_background;
        PictureManager* m_pPictureManager = nullptr;
        int32_t m_iSourceLeft = 0;
        int32_t m_iSourceTop = 0;
        int32_t m_iSourceRight = 0;
        int32_t m_iSourceBottom = 0;
        uint32_t m_uBackgroundColor = 0xFF000000;
    };

    struct Marker
    {
        int32_t frame = 0;
        int32_t x = -1;
        int32_t offset = 0;
    };

    WaveDisplayControl();
    ~WaveDisplayControl() override;

    static const char* getClassID() { return "Disqora.WaveDisplay"; }
    static Control* createControl() { return new WaveDisplayControl(); }
    static void doRegister() { addControlClass(&WaveDisplayControl::getClassID, &WaveDisplayControl::createControl); }

    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    bool isTransparent() const override { return false; }
    void onInit(Form* form) override;
    void onDestroy() override;
    // False for an empty update region.
    bool onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region) override;
    using Control::onDraw;

    // Buffered layers.
    // Two signed bytes per column (the first enters the change test); null switches it off.
    void setEnvelopeData(int index, const signed char* data);
    void setBeatMarkers(const int* positions, int count);
    void setColor(int index, uint32_t colour);
    void setBeatColor(uint32_t colour) { setColor(2, colour); }
    void setBackgroundColor(uint32_t colour);
    void setZoneMarker(uint32_t index, int x);
    void setLeadInOffset(int offset);
    void setLeadInLength(int length);
    void setLeadInTriangle(int triangle);

    // Overlays.
    void setMarker(int slot, int x, int frame, int offset);
    void setPlayMarker(int x, int offset);
    void setGhostMarker(int x);
    void setGhostMarkerText(const char* text);
    void setCacheColor(uint32_t colour);
    void setCacheArea(int start, int end);
    void setPlayMarkerAreaColor(uint32_t colour);

    void setBackgroundPictureID(uint32_t id, int top);
    void setMarkerPicture(uint32_t id);
    void setDisplayFontID(uint32_t id);

    // The per-update flush of deferred mode.
    void setScrollPosition(int position);

    static uint32_t envelopeChecksum(const signed char* data, int32_t columns);
    static uint32_t beatChecksum(const int* positions, int count);

    const Marker& getMarker(int slot) const { return m_markers[static_cast<size_t>(slot)]; }
    int32_t getZoneMarker(int index) const { return m_zones[static_cast<size_t>(index)]; }
    int32_t getPlayMarkerX() const { return m_iPlayMarkerX; }
    int32_t getScrollPosition() const { return m_iScrollPosition; }
    uint32_t getCacheColor() const { return m_uCacheColor; }
    uint32_t getPlayMarkerAreaColor() const { return m_uPlayAreaColor; }
    RingPictureBuffer& getBuffer() { return m_buffer; }

    // Public: the owner sets these directly.
    QV::UIA::HCursor m_hHoverCursor = nullptr;
    bool m_bInvalidateAtOnce = true;
    bool m_bShowHoverCursor = true;

private:
    void invalidateWaveForm();
    void invalidateMarkers();
    int32_t width() const { return getRect().width(); }
    void rebuild();
    void drawLeadIn();
    void drawEnvelopes();
    void drawOverlays(QV::UIA::Picture& target);
    void drawMarkerGlyph(QV::UIA::Picture& target, int32_t px, uint32_t frame) const;
    void drawGhostMarker(QV::UIA::Picture& target, int32_t x0);

    DETAIL::ResourceRef<Font, FontManager> m_font;
    std::array<uint32_t, 3> m_colors{0xFF646464, 0xFFC8C8C8, 0xFFE63200};
    uint32_t m_uPlayAreaColor = 0;
    int32_t m_iLeadInOffset = 0;
    int32_t m_iLeadInLength = 100;
    int32_t m_iLeadInTriangle = 50;
    std::array<const signed char*, 2> m_envelopes{nullptr, nullptr};
    std::array<uint32_t, 2> m_envelopeChecksums{0, 0};
    int32_t m_iBeatCount = 0;
    const int* m_pBeats = nullptr;
    uint32_t m_uBeatChecksum = 0;
    DETAIL::ResourceRef<QV::UIA::Picture, PictureManager> m_markerPicture;
    std::array<Marker, kMarkerCount> m_markers{};
    int32_t m_iPlayMarkerX = -1;
    int32_t m_iPlayMarkerOffset = 0;
    int32_t m_iGhostMarkerX = -1;
    std::string m_strGhostText;
    uint32_t m_uGhostColor = 0xFFFF0000;
    std::array<int32_t, kZoneCount> m_zones;
    int32_t m_iCacheStart = -1;
    int32_t m_iCacheEnd = -1;
    uint32_t m_uCacheColor = 0x80FFFF00;
    int32_t m_iScrollPosition = 0;
    bool m_bMarkersDirty = true;
    bool m_bWaveFormDirty = true;
    // Starts one call short of a flush, so that the first scroll call repaints whatever the position.
    uint32_t m_uCallCounter = 4;
    RingPictureBuffer m_buffer;
};

} // namespace QV::KGL
