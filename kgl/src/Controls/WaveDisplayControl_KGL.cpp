/*
 * Paints a waveform from a prepared off-screen picture and lays the moving parts over it at paint
 * time. The setters compare the new value with the old and record a change either as an immediate
 * repaint or as a pending flag that setScrollPosition flushes later. Background, lead-in,
 * envelopes, zones and beats go into the buffer, which onDraw resizes and rebuilds when it is
 * dirty; cache bars, markers and the ghost label are drawn afterwards for each rectangle of the
 * region. Envelope and beat arrays are kept as pointers, so the owner must keep them alive until
 * it sets others.
 */
#include "kgl/src/Controls/WaveDisplayControl_KGL.h"

#include "kgl/src/Fonts/Font_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/draw/Picture.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace QV::KGL
{

namespace
{

// The flush repaints unchanged content at most once per this many scroll calls.
constexpr uint32_t kFlushCalls = 5;

// A float amplitude held at 0 below and at limit above, then truncated.
int32_t amplitude(float value, int32_t limit)
{
    // Written as a negated comparison so that a NaN also gives 0. The limit is tested before the
    // cast, because converting a float too large for an int is undefined. With limit 50, 12.7
    // gives 12 and 80.0 gives 50.
    if (!(value > 0.0f))
        return 0;
    return value >= static_cast<float>(limit) ? limit : static_cast<int32_t>(value);
}

} // namespace

// The buffer.

WaveDisplayControl::RingPictureBuffer::RingPictureBuffer() : m_pPicture(std::make_unique<QV::UIA::Picture>()) {}

// The picture goes back through the manager stored with it, so that manager must outlive the
// buffer.
WaveDisplayControl::RingPictureBuffer::~RingPictureBuffer()
{
    if (m_pPictureManager != nullptr)
        m_background.release(*m_pPictureManager);
}

void WaveDisplayControl::RingPictureBuffer::setBackgroundColor(uint32_t colour)
{
    m_uBackgroundColor = colour;
    m_bDirty = true;
}

// Picks the columns of the background picture that get tiled: the part between the fixed edges
// when it can stretch horizontally, else its whole width. A picture 100 wide with fixed edges of
// 10 on the left and 15 on the right gives columns 10 up to, but not including, 85.
void WaveDisplayControl::RingPictureBuffer::setSourceBand()
{
    const QV::UIA::Picture* picture = m_pBackgroundPicture;
    if (picture == nullptr)
        return;
    const bool horizontal = picture->isHorzResizable();
    m_iSourceLeft = horizontal ? picture->getFixedLeft() : 0;
    m_iSourceRight = horizontal ? picture->getWidth() - picture->getFixedRight() : picture->getWidth();
    m_iSourceBottom = m_iAllocatedHeight > 0 ? m_iAllocatedHeight + m_iSourceTop : picture->getHeight();
}

// Id 0 is ignored and so does not remove the present picture. A top of -1 keeps the top already
// set.
void WaveDisplayControl::RingPictureBuffer::setBackgroundPictureID(uint32_t id, PictureManager* manager, int32_t top)
{
    if (id == 0)
        return;
    if (top == -1)
        top = m_iSourceTop;
    if (id == m_background.getID() && manager == m_pPictureManager && top == m_iSourceTop)
        return;
    if (id != m_background.getID())
    {
        // Must run before m_pPictureManager is replaced below, since the old picture has to go
        // back to the manager it came from.
        if (m_pPictureManager != nullptr)
            m_background.release(*m_pPictureManager);
        m_background.setID(id);
    }
    m_pPictureManager = manager;
    // A change of top alone arrives here with the picture still held and must not load it a second
    // time.
    if (manager != nullptr && !m_background.isHeld())
        m_background.load(*manager, false);
    m_pBackgroundPicture = m_background.get();
    m_iSourceTop = top;
    setSourceBand();
    m_bDirty = true;
}

bool WaveDisplayControl::RingPictureBuffer::fitTo(int32_t width, int32_t height)
{
    if (width == m_iAllocatedWidth && height == m_iAllocatedHeight)
        return false;
    // The sizes are recorded only after the picture has taken them. On failure the old ones stay,
    // drawing keeps to them, and the next paint tries again.
    if (!m_pPicture->setSize(width, height, true))
        return false;
    m_iAllocatedWidth = m_iWidth = width;
    m_iAllocatedHeight = m_iHeight = height;
    if (m_pBackgroundPicture != nullptr)
        m_iSourceBottom = height + m_iSourceTop;
    m_bDirty = true;
    return true;
}

// Tiles the source band from left to right. With a band of 75 and a width of 200 it copies 75, 75
// and 50 columns. Without a usable band or rows it falls back to the plain colour.
void WaveDisplayControl::RingPictureBuffer::fillBackgroundUC(int32_t x, int32_t width)
{
    QV::UIA::Picture& target = *m_pPicture;
    const QV::UIA::Picture* source = m_pBackgroundPicture;
    if (source == nullptr)
    {
        target.fillAreaUC(x, 0, width, m_iHeight, m_uBackgroundColor);
        return;
    }
    const int32_t band = m_iSourceRight - m_iSourceLeft;
    // The tiles never read past the background picture, whatever top the owner gave.
    const int32_t top = std::clamp(m_iSourceTop, 0, source->getHeight());
    const int32_t rows = std::min(m_iHeight, source->getHeight() - top);
    // The band must be positive here, as the loop below subtracts it from the remaining width and
    // would never end with 0.
    if (band <= 0 || rows <= 0 || m_iSourceLeft < 0 || m_iSourceRight > source->getWidth())
    {
        target.fillAreaUC(x, 0, width, m_iHeight, m_uBackgroundColor);
        return;
    }
    // A picture shorter than the display leaves rows the tiles never reach: they take the
    // background colour, or they would show whatever the buffer held before.
    if (rows < m_iHeight)
        target.fillAreaUC(x, rows, width, m_iHeight - rows, m_uBackgroundColor);
    int32_t remaining = width;
    while (remaining > band)
    {
        target.copyAreaUC(x, 0, band, rows, *source, m_iSourceLeft, top);
        x += band;
        remaining -= band;
    }
    if (remaining > 0)
        target.copyAreaUC(x, 0, remaining, rows, *source, m_iSourceLeft, top);
}

// Draws a vertical line clipped to the buffer. A column past the right edge wraps round once: in a
// buffer 200 wide, 230 becomes 30, while 430 becomes 230 and is dropped. Rows are cut at both
// ends, so y -3 with length 10 draws rows 0 to 6.
void WaveDisplayControl::RingPictureBuffer::drawLineLocalVUC(int32_t x, int32_t y, int32_t length, uint32_t colour)
{
    if (x >= m_iWidth)
        x -= m_iWidth;
    if (x < 0 || x >= m_iWidth)
        return;
    const int32_t top = std::max(y, 0);
    const int32_t bottom = std::min(y + length, m_iHeight);
    if (bottom > top)
        m_pPicture->drawLineVUC(x, top, bottom - top, colour);
}

// The control.

WaveDisplayControl::WaveDisplayControl()
{
    // A negative position means no zone; rebuild skips it. Zero would draw a line in the first
    // column.
    m_zones.fill(-1);
}

WaveDisplayControl::~WaveDisplayControl() = default;

uint32_t WaveDisplayControl::envelopeChecksum(const signed char* data, int32_t columns)
{
    uint32_t h = 0;
    for (int32_t i = 0; i < columns; ++i)
        h = std::rotl(h + static_cast<uint32_t>(static_cast<int32_t>(data[2 * i])), 1);
    return h;
}

// The rotation makes the order count, which a plain sum would not: positions 1, 2 give 8 and
// positions 2, 1 give 10. An empty list gives 0, the same value setBeatMarkers uses for no
// markers.
uint32_t WaveDisplayControl::beatChecksum(const int* positions, int count)
{
    uint32_t h = 0;
    for (int i = 0; i < count; ++i)
        h = std::rotl(h + static_cast<uint32_t>(positions[i]), 1);
    return h;
}

// The waveform lives in the buffer, so a repaint alone would copy the old pixels; the buffer has
// to be marked dirty as well. In the deferred mode nothing shows until setScrollPosition flushes
// the flag.
void WaveDisplayControl::invalidateWaveForm()
{
    if (m_bInvalidateAtOnce)
    {
        m_buffer.setDirty(true);
        invalidate(0);
    }
    else
        m_bWaveFormDirty = true;
}

// Markers are drawn over the buffer at each paint, so a repaint is enough and the costlier rebuild
// is spared.
void WaveDisplayControl::invalidateMarkers()
{
    if (m_bInvalidateAtOnce)
        invalidate(0);
    else
        m_bMarkersDirty = true;
}

// Keeps the pointer and uses a checksum to avoid repainting equal data. The array holds two values
// per column; it must cover the control's width for the checksum, and the buffer width minus the
// lead-in offset for drawing.
void WaveDisplayControl::setEnvelopeData(int index, const signed char* data)
{
    if (index < 0 || index > 1)
        return;
    const auto i = static_cast<size_t>(index);
    // Stored before the checksum test, because rebuild reads through this pointer even when a new
    // array holds the same values as the last.
    m_envelopes[i] = data;
    if (data == nullptr)
        return;
    const uint32_t h = envelopeChecksum(data, std::max(width(), 0));
    if (h == m_envelopeChecksums[i])
        return;
    m_envelopeChecksums[i] = h;
    invalidateWaveForm();
}

// Positions count from the end of the lead-in and must ascend, since rebuild stops at the first
// one past the right edge. A null array counts as empty.
void WaveDisplayControl::setBeatMarkers(const int* positions, int count)
{
    m_pBeats = positions;
    m_iBeatCount = positions == nullptr ? 0 : count;
    const uint32_t h = m_iBeatCount < 1 ? 0 : beatChecksum(positions, m_iBeatCount);
    if (h == m_uBeatChecksum)
        return;
    m_uBeatChecksum = h;
    invalidateWaveForm();
}

void WaveDisplayControl::setColor(int index, uint32_t colour)
{
    if (index < 0 || index > 2 || m_colors[static_cast<size_t>(index)] == colour)
        return;
    m_colors[static_cast<size_t>(index)] = colour;
    invalidateWaveForm();
}

void WaveDisplayControl::setBackgroundColor(uint32_t colour)
{
    if (colour == m_buffer.getBackgroundColor())
        return;
    m_buffer.setBackgroundColor(colour);
    invalidateWaveForm();
}

void WaveDisplayControl::setZoneMarker(uint32_t index, int x)
{
    // The index is unsigned, so one comparison covers both ends. The position is not checked here;
    // rebuild leaves out those outside the buffer.
    if (index >= static_cast<uint32_t>(kZoneCount) || m_zones[index] == x)
        return;
    m_zones[index] = x;
    invalidateWaveForm();
}

void WaveDisplayControl::setLeadInOffset(int offset)
{
    if (offset == m_iLeadInOffset)
        return;
    m_iLeadInOffset = offset;
    invalidateWaveForm();
}

void WaveDisplayControl::setLeadInLength(int length)
{
    if (length == m_iLeadInLength)
        return;
    m_iLeadInLength = length;
    invalidateWaveForm();
}

void WaveDisplayControl::setLeadInTriangle(int triangle)
{
    if (triangle == m_iLeadInTriangle)
        return;
    m_iLeadInTriangle = triangle;
    invalidateWaveForm();
}

void WaveDisplayControl::setMarker(int slot, int x, int frame, int offset)
{
    if (slot < 0 || slot >= kMarkerCount)
        return;
    // A position outside the control is stored as -1, which hides the marker. The lead-in offset
    // is not part of this test; drawOverlays adds it when it draws.
    if (x < 0 || x >= width())
        x = -1;
    Marker& marker = m_markers[static_cast<size_t>(slot)];
    if (marker.x == x && marker.frame == frame)
        return;
    marker = Marker{frame, x, offset};
    invalidateMarkers();
}

void WaveDisplayControl::setPlayMarker(int x, int offset)
{
    if (x < 0 || x >= width())
        x = -1;
    if (x == m_iPlayMarkerX)
        return;
    m_iPlayMarkerX = x;
    m_iPlayMarkerOffset = offset;
    invalidateMarkers();
}

void WaveDisplayControl::setGhostMarker(int x)
{
    if (x == m_iGhostMarkerX)
        return;
    m_iGhostMarkerX = x;
    invalidateMarkers();
}

void WaveDisplayControl::setGhostMarkerText(const char* text)
{
    // A null text counts as empty, as a std::string must not be built from a null pointer.
    const std::string value = text != nullptr ? text : "";
    if (value == m_strGhostText)
        return;
    m_strGhostText = value;
    invalidateMarkers();
}

void WaveDisplayControl::setCacheColor(uint32_t colour)
{
    if (colour == m_uCacheColor)
        return;
    m_uCacheColor = colour;
    invalidateMarkers();
}

// Both ends are inclusive, and a negative start or end hides the bars.
void WaveDisplayControl::setCacheArea(int start, int end)
{
    if (start == m_iCacheStart && end == m_iCacheEnd)
        return;
    m_iCacheStart = start;
    m_iCacheEnd = end;
    invalidateMarkers();
}

void WaveDisplayControl::setPlayMarkerAreaColor(uint32_t colour)
{
    if (colour == m_uPlayAreaColor)
        return;
    m_uPlayAreaColor = colour;
    invalidateMarkers();
}

// Without a picture manager only the id is kept. A later call with the same id, once the form has
// a manager, passes the buffer's equality test because the manager differs, and then loads the
// picture.
void WaveDisplayControl::setBackgroundPictureID(uint32_t id, int top)
{
    m_buffer.setBackgroundPictureID(id, getForm() != nullptr ? getForm()->getPictureManager() : nullptr, top);
}

// The old picture is released while the holder still carries its id. Without a manager only the
// new id is kept, and onInit loads it.
void WaveDisplayControl::setMarkerPicture(uint32_t id)
{
    if (id == m_markerPicture.getID())
        return;
    PictureManager* manager = getForm() != nullptr ? getForm()->getPictureManager() : nullptr;
    if (manager != nullptr)
        m_markerPicture.release(*manager);
    m_markerPicture.setID(id);
    if (manager != nullptr)
        m_markerPicture.load(*manager, getForm()->getForceOriginalSkin());
}

void WaveDisplayControl::setDisplayFontID(uint32_t id)
{
    FontManager* manager = getForm() != nullptr ? getForm()->getFontManager() : nullptr;
    if (id != m_font.getID())
    {
        if (manager != nullptr)
            m_font.release(*manager);
        m_font.setID(id);
    }
    // Stands outside the id comparison so that a repeated call with the same id can load a font
    // that had no manager the first time; onInit loads no font. Id 0 leaves the ghost marker
    // without its label.
    if (manager != nullptr && id != 0 && !m_font.isHeld())
        m_font.load(*manager, false);
}

// Flushes the pending changes. With a change waiting and the position standing still, the first
// four calls after a flush return early and the fifth repaints. Calls with nothing to do count
// too, so a change made after a quiet spell shows at the next call.
void WaveDisplayControl::setScrollPosition(int position)
{
    ++m_uCallCounter;
    if (!m_bWaveFormDirty && !m_bMarkersDirty && position == m_iScrollPosition)
        return;
    if (m_uCallCounter < kFlushCalls)
    {
        if (position == m_iScrollPosition)
            return;
        // A moved position shows other content, so it forces a rebuild at once instead of waiting
        // for the fifth call.
        m_bWaveFormDirty = true;
        m_iScrollPosition = position;
    }
    m_uCallCounter = 0;
    // The waveform flag takes precedence because its repaint draws the markers as well.
    if (m_bWaveFormDirty)
    {
        m_buffer.setDirty(true);
        invalidate(0);
    }
    else if (m_bMarkersDirty)
        invalidate(0);
    m_bWaveFormDirty = false;
    m_bMarkersDirty = false;
}

// Events and lifecycle.

bool WaveDisplayControl::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    switch (id)
    {
    case QV::UIA::kEventMouseButton:
    {
        const auto* button = static_cast<const QV::UIA::MouseButtonEventData*>(data);
        // A left press takes the capture so that a drag leaving the control is still reported. Any
        // left action other than the release counts as a press, and the capture is taken only if
        // it is not already held.
        if (button != nullptr && button->m_uButton == QV::UIA::kMouseLeft)
        {
            if (button->m_uAction == QV::UIA::kMouseRelease)
            {
                if (hasMouseCapture())
                    releaseMouseCapture();
            }
            else if (!hasMouseCapture())
                setMouseCapture();
        }
        reflectEvent(id, data);
        return true;
    }
    // Unlike the button events, these also go on to the base class, whose answer is returned.
    case QV::UIA::kEventMouseMove:
    case QV::UIA::kEventMouseWheel:
        reflectEvent(id, data);
        return Control::onEvent(id, data);
    case kEventMouseEnter:
        reflectEvent(id, data);
        if (m_bShowHoverCursor)
            setCursor(m_hHoverCursor);
        return true;
    case kEventMouseLeave:
        reflectEvent(id, data);
        if (m_bShowHoverCursor)
            resetCursor();
        return true;
    case kEventCaptureLost:
        reflectEvent(id, data);
        if (hasMouseCapture())
            releaseMouseCapture();
        return true;
    default:
        return Control::onEvent(id, data);
    }
}

void WaveDisplayControl::onInit(Form* form)
{
    Control::onInit(form);
    // setMarkerPicture may have loaded the picture already, hence the test for a held one.
    if (form != nullptr && form->getPictureManager() != nullptr && !m_markerPicture.isHeld())
        m_markerPicture.load(*form->getPictureManager(), form->getForceOriginalSkin());
}

// The releases need the form's managers, so they come before the base class does its own teardown.
// The font id is cleared, while the marker picture keeps its id and can be loaded by another
// onInit.
void WaveDisplayControl::onDestroy()
{
    if (getForm() != nullptr && getForm()->getPictureManager() != nullptr)
        m_markerPicture.release(*getForm()->getPictureManager());
    if (getForm() != nullptr && getForm()->getFontManager() != nullptr)
        m_font.release(*getForm()->getFontManager());
    m_font.setID(0);
    Control::onDestroy();
}

// Drawing.

void WaveDisplayControl::drawLeadIn()
{
    const int32_t lead = m_iLeadInOffset;
    if (lead <= 0)
        return;
    const int32_t hh = (m_buffer.height() - 1) / 2;
    const int32_t t = m_iLeadInTriangle;
    const int32_t n = m_iLeadInLength;
    auto ramp = [&](int32_t k) {
        return t > 0 ? amplitude(static_cast<float>(k) * static_cast<float>(hh) / static_cast<float>(t), hh) : 0;
    };
    // Before the first column the previous amplitude is the one a column further left would have.
    int32_t previous = t > 0 ? ramp(lead + 1) : (t == 0 ? -1 : 0);
    const int32_t columns = std::min(m_buffer.width(), lead);
    for (int32_t c = 0; c < columns; ++c)
    {
        const int32_t k = lead - c;
        if (t > 0 && k > t)
        {
            // A fade no longer than the triangle is over at once.
            const int32_t a = n > t ? amplitude(static_cast<float>(hh) * static_cast<float>(k - t) / static_cast<float>(n - t), hh)
                                    : hh;
            const int32_t half = a < hh ? hh - a : 0;
            m_buffer.drawLineLocalVUC(c, hh + 1 - half, 2 * half + 1, kLeadInFadeColor);
            continue;
        }
        const int32_t a = ramp(k);
        // A column as high as the one before takes the flat colour. With hh 50 and t 100, k = 99
        // and k = 98 both give 49, so the first is drawn as ramp and the second as flat.
        m_buffer.drawLineLocalVUC(c, hh + 1 - a, 2 * a + 1, a == previous ? kLeadInFlatColor : kLeadInRampColor);
        previous = a;
    }
}

void WaveDisplayControl::drawEnvelopes()
{
    const int32_t w = m_buffer.width();
    if (m_iLeadInOffset >= w)
        return;
    const int32_t h = m_buffer.height();
    const int32_t half = h / 2;
    const int32_t scale = h - 1;
    for (size_t e = 0; e < 2; ++e)
    {
        const signed char* data = m_envelopes[e];
        if (data == nullptr)
            continue;
        for (int32_t x = std::max(m_iLeadInOffset, 0); x < w; ++x)
        {
            // The first pair belongs to the column where the lead-in ends. With an offset of 20,
            // column 20 reads pair 0; with -5, column 0 reads pair 5.
            const signed char* pair = data + 2 * static_cast<ptrdiff_t>(x - m_iLeadInOffset);
            // Scales a signed byte to the height, with larger values further down. At height 101,
            // 64 and -64 become 25 and -25, a line of 51 rows from row 25.
            const int32_t a = (scale * pair[0]) >> 8;
            const int32_t b = (scale * pair[1]) >> 8;
            // The minimum and the absolute difference make the order within a pair irrelevant, and
            // the added 1 keeps a silent column visible as one pixel.
            m_buffer.drawLineLocalVUC(x, half + std::min(a, b), std::abs(a - b) + 1, m_colors[e]);
        }
    }
}

// The order is the stacking order: each step paints over the ones before. Zones are given in
// display columns, while beats are shifted by the lead-in offset.
void WaveDisplayControl::rebuild()
{
    const int32_t w = m_buffer.width();
    const int32_t h = m_buffer.height();
    m_buffer.fillBackgroundUC(0, w);
    drawLeadIn();
    drawEnvelopes();
    for (const int32_t z : m_zones)
    {
        if (z < 0 || z >= w)
            continue;
        m_buffer.drawLineLocalVUC(z, 0, h, kZoneColor);
        if (z - 1 >= 0)
            m_buffer.drawLineLocalVUC(z - 1, 0, h, kZoneShadeColor);
        // Without this test the shade of a zone in the last column would wrap round in
        // drawLineLocalVUC and appear in column 0.
        if (z + 1 < w)
            m_buffer.drawLineLocalVUC(z + 1, 0, h, kZoneShadeColor);
    }
    if (m_iLeadInOffset < w && m_pBeats != nullptr)
        for (int32_t i = 0; i < m_iBeatCount; ++i)
        {
            // Added in 64 bits so that a large position cannot overflow. Beats left of the display
            // are skipped, and the first one past the right edge ends the loop.
            const int64_t x = int64_t(m_iLeadInOffset) + m_pBeats[i];
            if (x < 0)
                continue;
            if (x >= w)
                break;
            m_buffer.drawLineLocalVUC(static_cast<int32_t>(x), 0, h, m_colors[2]);
        }
}

void WaveDisplayControl::drawMarkerGlyph(QV::UIA::Picture& target, int32_t px, uint32_t frame) const
{
    const QV::UIA::Picture* glyphs = m_markerPicture.get();
    if (glyphs != nullptr)
        target.putPicture(px, getRect().top(), *glyphs, frame, nullptr);
}

void WaveDisplayControl::drawGhostMarker(QV::UIA::Picture& target, int32_t x0)
{
    const QV::GP::Rect& r = getRect();
    const int32_t gx = x0 + m_iGhostMarkerX;
    // The line is left out in column 0 and outside the control, but the label below is still
    // drawn, cut to the control.
    if (gx - r.left() >= 1 && gx - r.left() <= width() - 1)
        target.drawLineV(gx, r.top(), r.height(), m_uGhostColor);
    Font* font = m_font.get();
    if (font == nullptr || m_strGhostText.empty())
        return;
    const int32_t tw = font->getStringWidth(m_strGhostText.c_str(), -1);
    const int32_t th = font->getCharHeight();
    if (tw <= 0)
        return;
    // Places the label on the side away from the play marker. With no lead-in, a play marker at
    // 100 and a text 30 wide, a ghost at 40 puts the label at 7 and a ghost at 120 puts it at 123.
    const int32_t x = m_iGhostMarkerX + m_iLeadInOffset < m_iPlayMarkerX ? gx - tw - 3 : gx + 3;
    // The label never leaves the control, whatever the clip the caller set.
    const bool wasClipping = target.isClipping();
    const QV::GP::Rect oldClip = target.getClipRect();
    const QV::GP::Point origin = target.getOrigin();
    target.setClipRect(wasClipping ? QV::GP::Rect::intersection(oldClip, r) : r);
    font->draw(target, x, r.top() + 1, tw, th, m_strGhostText.c_str());
    // The caller's origin and clip are put back because drawOverlays still draws the play marker
    // after this.
    target.setOrigin(origin);
    if (wasClipping)
        target.setClipRect(oldClip);
    else
        target.resetClipRect();
}

void WaveDisplayControl::drawOverlays(QV::UIA::Picture& target)
{
    const QV::GP::Rect& r = getRect();
    const int32_t w = width();
    if (m_iCacheStart >= 0 && m_iCacheEnd >= 0)
    {
        // The end column is included: 10 to 19 makes 10 columns.
        const int32_t columns = m_iCacheEnd - m_iCacheStart + 1;
        target.fillArea(r.left() + m_iCacheStart, r.top(), columns, 2, m_uCacheColor);
        target.fillArea(r.left() + m_iCacheStart, r.bottom() - 2, columns, 2, m_uCacheColor);
    }
    if (m_iPlayMarkerX >= 0 && m_uPlayAreaColor != 0)
        target.fillArea(r.left(), r.top(), m_iPlayMarkerX, r.height(), m_uPlayAreaColor);
    // As unsigned, a negative offset becomes a huge number, so one comparison rejects both a
    // lead-in left of the display and one that fills it. Cache bars and the play marker use
    // display columns and do not depend on this.
    if (static_cast<uint32_t>(m_iLeadInOffset) < static_cast<uint32_t>(std::max(w, 0)))
    {
        const int32_t x0 = r.left() + m_iLeadInOffset;
        if (m_markerPicture.get() != nullptr)
            for (const Marker& marker : m_markers)
                if (marker.x >= 0)
                    drawMarkerGlyph(target, x0 + marker.x + marker.offset, static_cast<uint32_t>(std::max(marker.frame, 0)));
        if (m_iGhostMarkerX >= 0)
            drawGhostMarker(target, x0);
    }
    if (m_iPlayMarkerX >= 0 && m_iPlayMarkerX + m_iPlayMarkerOffset >= 0)
        drawMarkerGlyph(target, r.left() + m_iPlayMarkerX + m_iPlayMarkerOffset, 0);
}

// An empty region draws nothing and leaves the buffer's dirty mark for the next paint.
bool WaveDisplayControl::onDraw(QV::UIA::Picture& picture, const QV::GP::Region& region)
{
    if (region.getBounds().isEmpty())
        return false;
    const QV::GP::Rect& r = getRect();
    // Must come before the dirty test, since a new size marks the buffer dirty and its content has
    // to be rebuilt before it is copied.
    m_buffer.fitTo(std::max(r.width(), 0), std::max(r.height(), 0));
    if (m_buffer.isDirty())
    {
        m_buffer.setDirty(false);
        rebuild();
    }
    picture.copyArea(r.left(), r.top(), m_buffer.width(), m_buffer.height(), m_buffer.picture(), 0, 0);

    const bool wasClipping = picture.isClipping();
    const QV::GP::Rect oldClip = picture.getClipRect();
    // Runs one overlay pass clipped to the given rectangle, the caller's clip and the control.
    // Glyphs and fills may reach past the control, so this clip is what holds them in.
    auto drawUnder = [&](const QV::GP::Rect& rect) {
        const QV::GP::Rect clip = QV::GP::Rect::intersection(wasClipping ? QV::GP::Rect::intersection(rect, oldClip) : rect, r);
        if (clip.isEmpty())
            return;
        picture.setClipRect(clip);
        drawOverlays(picture);
    };
    // A region with bounds but no items is treated as the single rectangle of its bounds.
    if (region.getItemCount() == 0)
        drawUnder(region.getBounds());
    else
        for (const auto* item = region.getFirstItem(); item != nullptr; item = item->next)
            drawUnder(item->value);
    // Each pass above replaced the clip, so the caller's own state is restored, including the case
    // of no clipping at all.
    if (wasClipping)
        picture.setClipRect(oldClip);
    else
        picture.resetClipRect();
    return true;
}

} // namespace QV::KGL
