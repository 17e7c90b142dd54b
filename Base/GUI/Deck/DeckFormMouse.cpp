/*
 * Turns mouse input on a deck's waveform, its overview stripe and its zoom buttons into writes to
 * engine and application controls. Every event enters through onControlEvent, which picks a
 * handler by control and event kind; what a wave press or drag does then depends on deckMode() at
 * that moment. A press records its state in members such as m_bScratching, m_iLastMouseX and
 * m_bStripeSeeking, moves build on it, and the release puts it back. Stripe moves also work out
 * the ghost cue or beat jump that the next left press carries out.
 */
#include "Base/GUI/Deck/DeckForm.h"

#include "app/api/IAppBase.h"
#include "engine/api/EngineControlIds.h"
#include "engine/deck/AudioDeckBase.h"
#include "engine/logic/ApplicationControls.h"
#include "kgl/src/Controls/SubFormControl_KGL.h"
#include "kgl/src/Controls/WaveDisplayControl_KGL.h"
#include "uia/src/WindowEventData.h"

#include <algorithm>
#include <cmath>

namespace Base::GUI::Deck
{

namespace
{

// Rest value of the scratch control. Drags add to whatever the control holds, so it has to return
// here when a scratch ends.
constexpr int kScratchCentre = 32768;

} // namespace

// Returns true only for a zoom button's value change. Mouse events give false even after a handler
// has acted on them.
bool DeckForm::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    if (controlID == kZoomIn || controlID == kZoomOut || controlID == kZoomMid)
    {
        if (eventID != QV::KGL::kControlEventValueChanged)
            return false;
        // The buttons choose a level outright, while the wheel steps from the current one.
        setZoom(controlID == kZoomIn ? 1 : controlID == kZoomOut ? -1 : 0);
        return true;
    }
    if ((controlID != kWave && controlID != kStripe) || eventID != QV::KGL::kControlEventUIEvent || data == nullptr)
        return false;
    QV::UIA::EventData* event = data->m_pEventData;
    const bool wave = controlID == kWave;
    switch (data->m_uEventID)
    {
    case QV::UIA::kEventMouseButton:
        if (event != nullptr)
        {
            if (wave)
                onWaveDisplayMouseButton(*static_cast<QV::UIA::MouseButtonEventData*>(event));
            else
                onStripeDisplayMouseButton(*static_cast<QV::UIA::MouseButtonEventData*>(event));
        }
        break;
    case QV::UIA::kEventMouseMove:
        if (event != nullptr)
        {
            // Wave moves count only between an enter and a leave or capture loss; stripe moves are
            // not gated this way.
            if (!wave)
                onStripeDisplayMouseMove(*static_cast<QV::UIA::MouseEventData*>(event));
            else if (m_bMouseInside)
                onWaveDisplayMouseMove(*static_cast<QV::UIA::MouseEventData*>(event));
        }
        break;
    case QV::UIA::kEventMouseWheel:
        if (event != nullptr)
            onWaveStripeDisplayMouseWheel(*static_cast<QV::UIA::MouseWheelEventData*>(event));
        break;
    case QV::KGL::kEventMouseEnter:
        if (wave)
            m_bMouseInside = true;
        break;
    case QV::KGL::kEventMouseLeave:
    // Losing the capture is treated like leaving, because the button release may then never arrive
    // and a scratch would stay on.
    case QV::KGL::kEventCaptureLost:
        if (wave)
        {
            endScratch();
            m_bMouseInside = false;
            m_iHoverX = -1;
        }
        else
            m_fStripeMousePos = -1.0f;
        break;
    default:
        break;
    }
    return false;
}

// Clamps to the three levels -1, 0 and 1, so callers may pass a sum that overshoots.
void DeckForm::setZoom(int value)
{
    m_controls.set(kWindowDeckZoom, m_iDeck, std::clamp(value, -1, 1));
}

void DeckForm::endScratch()
{
    // Leaving the wave without a scratch must not write to the scratch controls.
    if (!m_bScratching)
        return;
    m_bScratching = false;
    m_controls.set(engine::DeckScratch, m_iDeck, kScratchCentre);
    m_controls.set(engine::DeckScratchMode, m_iDeck, 0);
}

void DeckForm::onWaveStripeDisplayMouseWheel(const QV::UIA::MouseWheelEventData& event)
{
    // Two units of wheel delta take level -1 to 1; setZoom cuts off what goes beyond.
    setZoom(zoom() + event.m_iDelta / QV::UIA::MouseWheelEventData::getDeltaUnit());
    m_bForceRedraw = true;
}

void DeckForm::onWaveDisplayMouseMove(const QV::UIA::MouseEventData& event)
{
    QV::KGL::WaveDisplayControl* wave = getWaveDisplayControl();
    // The hover column is kept relative to the wave's left edge, and only in the big style.
    if (m_eDisplayMode == eDisplayModeBig && wave != nullptr)
        m_iHoverX = event.m_iX - wave->getRect().left();
    const bool shift = (event.m_uModifiers & QV::UIA::kModShift) != 0;
    const int mode = deckMode();
    if (mode == kVinyl && m_bScratching)
    {
        // Previous minus current, so dragging left gives a positive step. Storing the new x makes
        // each move add only its own distance.
        const int dx = m_iLastMouseX - event.m_iX;
        m_iLastMouseX = event.m_iX;
        const int z = zoom();
        // Control units per pixel: the same drag counts for more at lower zoom levels, and Shift
        // forces the finest factor. Ten pixels to the left add 1220 at zoom -1, 620 at 0 and 310
        // at 1 or with Shift.
        const int factor = shift ? 31 : z == -1 ? 122 : z == 0 ? 62 : 31;
        m_controls.set(engine::DeckScratch, m_iDeck, m_controls.read(engine::DeckScratch, m_iDeck) + dx * factor);
    }
    else if (mode == kCD && m_bCueSearching)
    {
        int dx = m_iLastMouseX - event.m_iX;
        m_iLastMouseX = event.m_iX;
        const int z = zoom();
        // Ten pixels to the left add 40 at zoom -1, 20 at 0 and 10 at 1; Shift keeps 10 at each
        // level.
        if (!shift)
            dx *= z == -1 ? 4 : z == 0 ? 2 : 1;
        m_controls.set(engine::AppDeckCueSearch, m_iDeck, m_controls.read(engine::AppDeckCueSearch, m_iDeck) + dx);
    }
    m_bForceRedraw = true;
}

// Falls back to 120 when there is no deck or its BPM quality is not good enough, so the conversion
// in snapJump still has a tempo to work with.
double DeckForm::snapBPM() const
{
    engine::deck::AudioDeckBase* d = deck();
    return d != nullptr && d->isBPMQualityOK() ? double(d->getBPM()) : 120.0;
}

void DeckForm::snapJump(unsigned control)
{
    // Offsets of up to 100 ms either way neither jump nor set the cue.
    if (std::fabs(m_dGhostOffset) <= 100.0)
        return;
    // Milliseconds become 1/256 beats: 500 ms at 120 BPM is one beat, so 500 * 120 * 256 / 60000
    // gives 256. The cue is set after the jump, not before it.
    m_controls.fire(control, m_iDeck, int(m_dGhostOffset * snapBPM() * 256.0 / 60000.0));
    m_controls.fire(engine::DeckCueSet, m_iDeck, 1);
}

void DeckForm::onWaveDisplayMouseButton(const QV::UIA::MouseButtonEventData& event)
{
    const unsigned d = m_iDeck;
    const bool release = event.m_uAction == QV::UIA::kMouseRelease;
    const bool left = event.m_uButton == QV::UIA::kMouseLeft;
    const bool right = event.m_uButton == QV::UIA::kMouseRight;
    const QV::GP::Point point(event.m_iX, event.m_iY);
    // Writes only when the control is not already 0, so a release without a matching press leaves
    // it untouched.
    auto clear = [this, d](unsigned id)
    {
        if (m_controls.read(id, d) != 0)
            m_controls.set(id, d, 0);
    };
    switch (deckMode())
    {
    case kSnap:
        if (!release)
        {
            if (left || right)
            {
                // A ghost cue takes precedence over the ghost offset: it is selected first, then
                // jumped to.
                if (m_iGhostCue != -1)
                {
                    m_controls.fire(engine::AppSelectCuePoint, d, m_iGhostCue);
                    m_controls.fire(engine::AppJumpToSelectedCuePoint, d, 1);
                    m_iGhostCue = -1;
                }
                else
                    snapJump(engine::AppDeckJumpSnapFine);
                m_controls.set(left ? engine::AppDeckCuePause : engine::AppDeckCuePlay, d, 1);
            }
            // Has to follow the jump, because it zeroes the ghost offset that snapJump reads.
            resetWaveDisplayCursor(point);
        }
        else if (left)
        {
            // The mode is read afresh on each event, so a scratch begun in kVinyl can be released
            // here; the controls go to rest in this case too.
            m_bScratching = false;
            m_controls.set(engine::DeckScratch, d, kScratchCentre);
            m_controls.set(engine::DeckScratchMode, d, 0);
            clear(engine::AppDeckCuePause);
        }
        else if (right)
            clear(engine::AppDeckCuePlay);
        break;
    case kCD:
        if (!release)
        {
            if (left || right)
            {
                // Playback stops before the jump, and the cue controls are set only afterwards.
                m_controls.set(engine::DeckPlayPause, d, 0);
                snapJump(engine::AppDeckJumpBeatsFine);
                if (left)
                {
                    m_bCueSearching = true;
                    // Without this start point the first move would add the distance from some
                    // earlier drag.
                    m_iLastMouseX = event.m_iX;
                    m_controls.set(engine::AppDeckCueSearchOn, d, 1);
                    m_controls.set(engine::AppDeckCuePause, d, 1);
                }
                else
                    m_controls.set(engine::AppDeckCuePlay, d, 1);
            }
            resetWaveDisplayCursor(point);
        }
        else if (left)
        {
            m_bCueSearching = false;
            // Cue search rests at 0, unlike scratch. The distance built up by the drag is dropped
            // before the search is switched off.
            clear(engine::AppDeckCueSearch);
            clear(engine::AppDeckCueSearchOn);
            clear(engine::AppDeckCuePause);
            resetWaveDisplayCursor(point);
        }
        else if (right)
            clear(engine::AppDeckCuePlay);
        break;
    case kVinyl:
    {
        const bool playing = m_controls.read(engine::DeckPlayPause, d) != 0;
        if (left && !release)
        {
            m_iLastMouseX = event.m_iX;
            m_bScratching = true;
            m_controls.set(engine::DeckScratchMode, d, 1);
        }
        else if (left)
        {
            m_bScratching = false;
            m_controls.set(engine::DeckScratch, d, kScratchCentre);
            m_controls.set(engine::DeckScratchMode, d, 0);
        }
        else if (right && !release)
        {
            // Remembers whether this press stopped the deck, so that its own release does not
            // start it again. A right click on a playing deck thus stops on the press, and on a
            // stopped deck starts on the release.
            m_bRightPressStopped = playing;
            if (playing)
                m_controls.set(engine::DeckPlayPause, d, 0);
        }
        else if (right && !m_bRightPressStopped && !playing)
            m_controls.set(engine::DeckPlayPause, d, 1);
        break;
    }
    default:
        break;
    }
    m_bForceRedraw = true;
}

// Drops the ghost state and puts the pointer on the needle line. The point is a copy: its y is
// kept and only x is replaced.
void DeckForm::resetWaveDisplayCursor(QV::GP::Point point)
{
    m_dGhostOffset = 0.0;
    QV::KGL::WaveDisplayControl* wave = getWaveDisplayControl();
    if (wave != nullptr)
    {
        // With the left edge at 10, a width of 800 and a needle position of 0.5, x becomes 410.
        // That is a form coordinate, so it is translated to the screen before the cursor moves.
        point.x = wave->getRect().left() + int32_t(float(wave->getRect().width()) * m_fNeedlePos);
        auto* sub = static_cast<QV::KGL::SubFormControl*>(getControl(kWaveSubForm));
        sub->getEmbeddedForm()->translatePointToScreen(point);
        if (m_pMoveCursor != nullptr)
            m_pMoveCursor(point);
    }
    // -1 stands for no hover column and no ghost cue; both are reset even when there is no wave
    // control.
    m_iHoverX = -1;
    m_iGhostCue = -1;
}

void DeckForm::onStripeDisplayMouseMove(const QV::UIA::MouseEventData& event)
{
    stripeDisplayMouseMove(QV::GP::Point(event.m_iX, event.m_iY));
    m_bForceRedraw = true;
}

void DeckForm::stripeDisplayMouseMove(const QV::GP::Point& point)
{
    const float pos = convertStripeMousePosToTrackPos(point);
    // Seek positions run from 0 to 4096 over the track, so the middle is 2048. A pointer left of
    // the stripe gives a negative position, which is held at 0.
    if (m_bStripeSeeking)
        m_controls.set(engine::DeckSeekPosition, m_iDeck, int(std::max(pos * 4096.0f, 0.0f)));
    m_fStripeMousePos = calcStripeGhostPos(pos);
}

void DeckForm::onStripeDisplayMouseButton(const QV::UIA::MouseButtonEventData& event)
{
    if (event.m_uAction == QV::UIA::kMouseRelease)
    {
        // Releasing any button ends the seek.
        m_bStripeSeeking = false;
        return;
    }
    if (event.m_uButton == QV::UIA::kMouseLeft)
    {
        // Acts on the ghost found by the last move: a near cue first, then a beat jump, and only
        // without either a seek to the pointer that further moves continue.
        if (m_iStripeGhostCue != -1)
        {
            m_controls.fire(engine::AppSelectCuePoint, m_iDeck, m_iStripeGhostCue);
            m_controls.fire(engine::AppJumpToSelectedCuePoint, m_iDeck, 1);
        }
        else if (m_iStripeGhostBeats != 0)
            m_controls.fire(engine::AppDeckJumpBeats, m_iDeck, m_iStripeGhostBeats);
        else
        {
            const float pos = convertStripeMousePosToTrackPos(QV::GP::Point(event.m_iX, event.m_iY));
            m_controls.set(engine::DeckSeekPosition, m_iDeck, int(std::max(pos * 4096.0f, 0.0f)));
            m_bStripeSeeking = true;
        }
    }
    else if (event.m_uButton == QV::UIA::kMouseRight)
        m_controls.set(engine::DeckPlayPause, m_iDeck, m_controls.read(engine::DeckPlayPause, m_iDeck) == 0 ? 1 : 0);
}

// Returns where to draw the ghost as a fraction of the track, or -1 for none, and stores the cue
// or beat count for the next left press. The early return leaves both stored values as they were.
float DeckForm::calcStripeGhostPos(float pos)
{
    if (m_bStripeSeeking || pos < 0.0f)
        return -1.0f;
    engine::deck::AudioDeckBase* d = deck();
    const double total = d != nullptr ? double(d->getTimeTotal()) * 1000.0 : 0.0;
    m_iStripeGhostCue = d != nullptr ? d->getNearestCuePoint(pos * total, 2500.0f) : -1;
    m_iStripeGhostBeats = 0;
    // Outside kSnap the ghost stays under the pointer, yet the cue found above remains stored and
    // a left press still jumps to it.
    if (deckMode() != kSnap || total <= 0.0)
        return pos;
    if (m_iStripeGhostCue != -1)
        return float(d->getCuePointPos(m_iStripeGhostCue) / total);
    // No null check is needed: a total above zero already means there is a deck.
    if (!d->isBPMQualityOK())
        return pos;
    const double bpm = d->getBPM();
    const double playPos = d->getPlayPosition(false, 0, true);
    // Whole groups of four beats from the play position, cut towards zero. At 120 BPM a pointer
    // 5000 ms ahead gives 2.5 groups, hence 8 beats and a ghost 4000 ms ahead. Less than one group
    // gives 0, and a left press then seeks.
    m_iStripeGhostBeats = 4 * int(bpm * (pos * total - playPos) / 240000.0);
    return float((m_iStripeGhostBeats * 60000.0 / bpm + playPos) / total);
}

int DeckForm::convertTrackPosToStripePos(float pos) const
{
    if (getStripeTotalTime() <= 0.0f)
        return 1;
    // Column 1 is the track's start. With a stripe width of 505, position 0.5 gives 251 and
    // position 1 gives 501.
    return int(pos * float(int(m_uStripeWidth) - 5) + 1.5f);
}

float DeckForm::convertStripeMousePosToTrackPos(const QV::GP::Point& point) const
{
    QV::KGL::WaveDisplayControl* stripe = getStripeControl();
    if (getStripeTotalTime() <= 0.0f || stripe == nullptr || stripe->getRect().width() <= 0)
        return 0.0f;
    // The inverse of the columns the positions are drawn at, so that a click lands on what the
    // pointer stands on: a cue's mark, the play marker, a beat of the overview.
    const QV::GP::Rect& r = stripe->getRect();
    const int span = int(m_uStripeWidth) - 5;
    if (span <= 0)
        return 0.0f;
    // With a width of 505, the pointer 251 columns from the left edge gives 250 / 500, or 0.5.
    const float pos = float(point.x - r.left() - 1) / float(span);
    // Left of the stripe the value stays negative, which calcStripeGhostPos takes as no ghost;
    // past the right end it is held at 1.
    return point.x < r.left() ? pos : std::clamp(pos, 0.0f, 1.0f);
}

// Same columns as convertTrackPosToStripePos, but from milliseconds: 100000 ms of a 200 s track at
// width 505 gives 251. The result is not clamped to the stripe.
int DeckForm::convertAbsToStripePos(double ms) const
{
    const double total = double(getStripeTotalTime()) * 1000.0;
    if (total <= 0.0)
        return 1;
    return int(ms * (int(m_uStripeWidth) - 5) / total + 1.5);
}

} // namespace Base::GUI::Deck
