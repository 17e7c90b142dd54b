/*
 * Draws one deck once per frame and caches what it drew, so that unchanged parts cost little.
 * update first refreshes the text through updateInfoDisplay, drawInfoField and infoText, then
 * compares the play position, lead-in, active cue, cache bit and stripe state with the values of
 * its last refresh. A difference, or every 64th frame, leads to a full refresh of the waveform,
 * stripe and markers; otherwise the last scroll position is given again. The geometry comes first
 * because the later steps share it: scale is columns per millisecond, and viewNeedleMs is the
 * track time between the window's left edge and the play position.
 */
#include "Base/GUI/Deck/DeckForm.h"

#include "Base/GUI/Deck/DeckText.h"
#include "Base/GUI/Deck/DisplayPhaseTempoBarForm.h"
#include "app/api/IAppBase.h"
#include "collection/ContentEntryTrack.h"
#include "engine/DisqoraEngine.h"
#include "engine/api/EngineControlIds.h"
#include "engine/deck/AudioDeckBase.h"
#include "engine/deck/MixerDeck.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/WaveDisplayControl_KGL.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Base::GUI::Deck
{

namespace
{


// Gives an empty pointer when there is no application, mixer or entry, or when the entry is not a
// track, so callers need a single test. The type check is what permits the static cast.
SmartPtr<ContentEntryTrack> trackOf(IAppBase* app, unsigned deck)
{
    engine::deck::MixerDeck* mixer = app != nullptr ? app->getMixer() : nullptr;
    if (mixer == nullptr)
        return SmartPtr<ContentEntryTrack>();
    SmartPtr<ContentEntry> entry = mixer->getCurrentEntry(int(deck));
    if (!entry || entry->getEntryType() != eContentEntryTypeTrack)
        return SmartPtr<ContentEntryTrack>();
    return SmartPtr<ContentEntryTrack>(static_cast<ContentEntryTrack*>(entry.get()));
}

// Cue type -> marker frames (slot 0, slots 1-10) and the waveform's marker offset.
struct CueLook
{
    int active, stored, offset;
};
// Slot 0 uses the active frame and slots 1 to 10 the stored one. A cue of type 1 is drawn with
// frame 3 as the active cue and with frame 4 as a stored one, both at offset -9 on the waveform.
// Types above 4 get frame 2 in either role.
CueLook cueLook(uint32_t type)
{
    switch (type)
    {
    case 0:
        return {1, 2, -5};
    case 1:
        return {3, 4, -9};
    case 2:
        return {5, 6, 0};
    case 3:
        return {11, 12, -5};
    case 4:
        return {13, 14, -5};
    default:
        return {2, 2, 0};
    }
}

} // namespace

uint32_t DeckForm::cacheConsumerBit() const
{
    // One bit of the cache's change mask per deck form style: the big and the small form of a
    // deck each catch up on their own.
    return m_eDisplayMode == eDisplayModeBig ? 1u : 2u;
}

bool DeckForm::stripeChanged() const
{
    engine::deck::MixerDeck* mixer = m_pIApp != nullptr ? m_pIApp->getMixer() : nullptr;
    // update fills width - 6 columns, so at a width of 6 or less it never records the new track.
    // Without this test the answer would then stay true and force a full refresh on every frame.
    if (getStripeControl() == nullptr || m_uStripeWidth <= 6 || (mixer != nullptr && mixer->isLoading(int(m_iDeck))))
        return false;
    SmartPtr<ContentEntryTrack> track = trackOf(m_pIApp, m_iDeck);
    return track && (track->getID() != m_StripeTrackID || track->hasStripe(false) != m_bStripeHasData);
}

bool DeckForm::inWarning(float remaining) const
{
    // Below the warning time the result alternates, 8 frames on and 8 off, which makes the colours
    // blink. It is steady during the last 0.3 seconds, and also while the play/pause control reads
    // 0.
    return m_bLastLoaded && remaining < float(m_uWarningTime) &&
           ((m_uFrameCount & 8) != 0 || remaining < 0.3f || m_controls.read(engine::DeckPlayPause, m_iDeck) == 0);
}

void DeckForm::update(bool force)
{
    if (!m_bBound)
        return;
    // Counted before anything is drawn, since the blinking in inWarning, the cache band's pulse
    // and the refresh on every 64th frame all derive from this number.
    ++m_uFrameCount;
    updateInfoDisplay(force);
    updateDeckLetter(force);
    engine::deck::AudioDeckBase* d = deck();
    engine::deck::MixerDeck* mixer = m_pIApp != nullptr ? m_pIApp->getMixer() : nullptr;
    QV::KGL::WaveDisplayControl* wave = getWaveDisplayControl();
    QV::KGL::WaveDisplayControl* stripe = getStripeControl();

    // Play position; a lead-in counts down before the track's start.
    const float leadIn = d != nullptr ? d->getLeadInTimeRemain() : 0.0f;
    // During a lead-in the position stays at 0 and the remaining time becomes an offset instead: 2
    // seconds left give leadInMs 2000.
    double pos = 0.0, leadInMs = 0.0;
    if (leadIn > 0.0f)
        leadInMs = leadIn * 1000.0;
    else if (d != nullptr)
        pos = d->getPlayPosition(true, m_pApp != nullptr ? m_pApp->getOutputPosition(true) : 0, true);

    const bool loaded = d != nullptr && d->isLoaded();
    // Waveform geometry.
    double scale = 1.0, needleMs = 0.0, viewNeedleMs = 0.0;
    if (wave != nullptr)
    {
        const float previewScale = d != nullptr ? d->getSamplePreviewScale() : 0.0f;
        // Columns per millisecond: a preview scale of 100 gives 0.1, so 10 ms per column. The
        // fallback of 0.1 keeps the divisions by scale below away from zero when there is no deck
        // or no scale yet.
        scale = previewScale > 0.0f ? previewScale * 0.001 : 0.1;
        m_uWaveWidth = unsigned(std::clamp(wave->getRect().width(), 0, kMaxColumns));
        // Time between the left edge and the play marker. With 1000 columns, needle 0.493 and
        // scale 0.1 it is 4930 ms.
        needleMs = m_uWaveWidth * m_fNeedlePos / scale;
        viewNeedleMs = needleMs;
        // Near the track's start there is less audio left of the needle than the window has room
        // for. The window then begins at 0 and the gap goes into the lead-in: at 1000 ms with
        // needleMs 4930, viewNeedleMs is 1000 and leadInMs grows by 3930, an offset of 393
        // columns. The needle itself stays at column 493.
        if (pos < needleMs)
        {
            viewNeedleMs = pos;
            leadInMs += needleMs - pos;
        }
        // An empty deck has no track start to draw.
        wave->setLeadInOffset(loaded ? int(scale * leadInMs) : 0);
    }
    const double activeCuePos = d != nullptr ? d->getActiveCuePoint().m_pos : -1.0;
    const bool wasLoaded = m_bLastLoaded;
    // Set before the stripe's warning colour is chosen below, as inWarning reads it. The info
    // fields were drawn earlier in this call and so saw the previous frame's value.
    m_bLastLoaded = loaded;
    // The read-ahead took in more of the track (or the position moved) since this form last read
    // the waveform, or the track's analysis ended and its stripe waits to be read.
    const uint32_t cacheBit = cacheConsumerBit();
    // Only this form's bit is tested and later cleared, so the other style's form still finds its
    // own change.
    const bool cacheChanged = d != nullptr && (d->getInvalidMask() & cacheBit) != 0;
    const bool stripeDue = d != nullptr && loaded && stripeChanged();

    // The first true term ends the evaluation, so fetchCuePointsInvalidate is not called while a
    // redraw is already forced.
    const bool changed = m_bForceRedraw || (d != nullptr && d->fetchCuePointsInvalidate()) || loaded != wasLoaded ||
                         pos != m_dLastPlayPos || leadIn != m_fLastLeadIn || activeCuePos != m_dLastActiveCuePos ||
                         cacheChanged || stripeDue || (m_uFrameCount & 63) == 0 || force;
    // Set when the stripe arrives in this frame: the waveform's low band, drawn from the stripe
    // where nothing is cached, is read again in the next one.
    bool stripeArrived = false;
    if (changed && d != nullptr)
    {
        // Cleared before the read: a refresh that lands during it is seen in the next frame.
        if (cacheChanged)
            d->validate(cacheBit);
        // The comparison values move only inside the refresh. A change seen while there is no deck
        // therefore remains a difference until a refresh has drawn it.
        m_dLastPlayPos = pos;
        m_dLastActiveCuePos = activeCuePos;
        m_fLastLeadIn = leadIn;
        // This is 0 while the position is left of the needle's reach, and pos - needleMs after
        // that.
        const double windowStartMs = pos - viewNeedleMs;
        // Channel 1 is read in every channel mode because its return value, the milliseconds
        // covered by the columns, also serves the cue markers and the end of the beat walk.
        double span = d->getSamplePreview(1, windowStartMs, m_acPreview1.data(), m_uWaveWidth);
        // A span of 0 would put every marker at infinity: one column per ms stands in for it.
        if (!(span > 0.0))
            span = double(std::max(m_uWaveWidth, 1u));
        if (wave != nullptr)
        {
            // Mode 0 shows channel 1 alone, so the second read is skipped. Mode 2 swaps the two
            // channels, and other values, the initial -1 included, show them in order.
            if (m_iWaveChannels != 0)
                d->getSamplePreview(0, windowStartMs, m_acPreview0.data(), m_uWaveWidth);
            if (m_iWaveChannels == 0)
            {
                wave->setEnvelopeData(0, m_acPreview1.data());
                wave->setEnvelopeData(1, nullptr);
            }
            else if (m_iWaveChannels == 2)
            {
                wave->setEnvelopeData(0, m_acPreview1.data());
                wave->setEnvelopeData(1, m_acPreview0.data());
            }
            else
            {
                wave->setEnvelopeData(0, m_acPreview0.data());
                wave->setEnvelopeData(1, m_acPreview1.data());
            }
            // Uses needleMs and not viewNeedleMs: the marker stands still while the track's start
            // slides towards it.
            wave->setPlayMarker(int(needleMs * scale), -2);
        }
        const double totalMs = double(d->getTimeTotal()) * 1000.0;
        // While a load is pending, the stripe, the cue markers and the loops keep what was last
        // given to them. The waveform, beats and minute lines below are still refreshed.
        if (mixer == nullptr || !mixer->isLoading(int(m_iDeck)))
        {
            SmartPtr<ContentEntryTrack> track = trackOf(m_pIApp, m_iDeck);
            TrackID trackId;
            const bool hasStripe = track && track->hasStripe(false);
            if (track)
                trackId = track->getID();
            bool rebuild = m_bStripeDirty;
            if (trackId != m_StripeTrackID)
            {
                m_bStripeHasData = false;
                rebuild = true;
            }
            // Compares the flag sampled above with the one stored at the last build, so the stripe
            // is built again when an analysis finishes for the same track.
            rebuild = rebuild || hasStripe != m_bStripeHasData;
            // The initial -1 makes the first refresh pass here, and the 0 stored keeps later ones
            // out. At scale 0.1 the triangle is given 500 columns.
            if (m_fLeadInSetup != 0.0f)
            {
                m_fLeadInSetup = 0.0f;
                rebuild = true;
                if (wave != nullptr)
                {
                    wave->setLeadInLength(0);
                    wave->setLeadInTriangle(int(scale * 5000.0));
                }
            }
            if (stripe != nullptr)
            {
                const unsigned width = unsigned(std::clamp(stripe->getRect().width(), 0, kMaxColumns));
                // The envelope is computed for a given number of columns, so a new width needs a
                // new build even for the same track.
                rebuild = rebuild || width != m_uStripeWidth;
                m_uStripeWidth = width;
                const int columns = int(width) - 6;
                if (rebuild || d->wantStripeUpdate())
                {
                    if (loaded && columns > 0)
                    {
                        // Track and stripe state are recorded before the load. If the stripe data
                        // turns up after hasStripe was sampled, stripeChanged sees the difference
                        // in a later frame and the stripe is built again.
                        m_StripeTrackID = trackId;
                        m_bStripeDirty = false;
                        m_bStripeHasData = hasStripe;
                        stripeArrived = d->loadStripeData(&trackId);
                        d->calculateStripeGraphic(int(d->getTimeTotal()), unsigned(columns), 1,
                                                  m_acStripeEnvelope0.data(), m_acStripeEnvelope1.data(),
                                                  int(m_uStripeWidth));
                    }
                    else
                    {
                        // Without a loaded track or a usable width the stripe is given a flat
                        // line, so the previous track's shape does not stay visible.
                        m_acStripeEnvelope0.fill(0);
                        m_acStripeEnvelope1.fill(0);
                    }
                    stripe->setEnvelopeData(0, m_acStripeEnvelope0.data());
                    stripe->setEnvelopeData(1, m_acStripeEnvelope1.data());
                }
                // The control holds the position in steps of 1/4096, so 2048 becomes 0.5. The
                // marker is set again only when the control was written or the caller forces it.
                if (force || m_controls.takeGUIDirty(engine::DeckSeekPosition, m_iDeck))
                    stripe->setPlayMarker(
                        convertTrackPosToStripePos(m_controls.read(engine::DeckSeekPosition, m_iDeck) / 4096.0f), 0);
                // Cache band; nothing is cached of an empty deck.
                double startMs = 0.0;
                // The call fills startMs and returns the cached length. At a stripe width of 505,
                // the first 60000 ms cached of a 240000 ms track give the band from column 1 to
                // column 126.
                const double cachedMs = d->getCacheStatus(startMs);
                if (totalMs > 0.0)
                    stripe->setCacheArea(int((m_uStripeWidth - 5.0) * startMs / totalMs + 1.5),
                                         int((cachedMs + startMs) * (m_uStripeWidth - 5.0) / totalMs + 1.5));
                else
                    stripe->setCacheArea(-1, -1);
                // The cached part counts as the whole track when it starts at 0 and ends no more
                // than 500 ms short of the total. Until then the colour's top byte switches
                // between ff and 80 every 32 frames.
                const bool complete = startMs == 0.0 && cachedMs + 500.0 >= totalMs;
                uint32_t colour = m_iWaveColors == 1 ? 0xff72b5c3 : 0xfff4c400;
                if (!complete && (m_uFrameCount & 32) == 0)
                    colour = (colour & 0x00ffffff) | 0x80000000;
                stripe->setCacheColor(colour);
            }
            // Cue points and loops.
            auto waveX = [&](double p)
            { return p >= 0.0 ? int((viewNeedleMs + p - pos) * m_uWaveWidth / span + 0.5) : -1; };
            // Like waveX, it gives -1 for a negative position, which stands for no marker. It also
            // does so when the total time is 0, which avoids a division by zero.
            auto stripeX = [&](double p)
            { return p >= 0.0 && totalMs > 0.0 ? int(p * (m_uStripeWidth - 5.0) / totalMs + 1.5) : -1; };
            // Slot 0 is the active cue and slots 1 to 10 are the stored cues 0 to 9.
            for (int slot = 0; slot < 11; ++slot)
            {
                const engine::deck::AudioDeckBase::CuePoint& cue =
                    slot == 0 ? d->getActiveCuePoint() : d->getCuePoint(slot - 1);
                // An empty deck is treated as having no cues, whatever positions the deck still
                // reports.
                const double p = loaded ? cue.m_pos : -1.0;
                const CueLook look = cueLook(cue.m_type);
                const int frame = slot == 0 ? look.active : look.stored;
                if (wave != nullptr)
                    wave->setMarker(slot, waveX(p), frame, look.offset);
                if (stripe != nullptr)
                    stripe->setMarker(slot, stripeX(p), frame, -4);
            }
            for (int k = 0; k < 11; ++k)
            {
                const engine::deck::AudioDeckBase::CueLoop& loop = k == 0 ? d->getActiveCueLoop() : d->getCueLoop(k - 1);
                const double s = loaded ? loop.m_start : -1.0;
                const double e = loaded ? loop.m_end : -1.0;
                // Loops take the marker slots after the cues, two each: the active loop has 11 and
                // 12, stored loop 0 has 13 and 14, and stored loop 9 has 31 and 32. Another cue
                // slot would collide with these numbers.
                const int startSlot = k == 0 ? 11 : 11 + 2 * k;
                const int endSlot = startSlot + 1;
                if (wave != nullptr)
                {
                    // A loop may start at 0, the very beginning of the track, but an end of 0
                    // counts as no end.
                    wave->setMarker(startSlot, s >= 0.0 ? waveX(s) : -1, k == 0 ? 7 : 8, -10);
                    wave->setMarker(endSlot, e > 0.0 ? waveX(e) : -1, k == 0 ? 9 : 10, 0);
                }
                if (stripe != nullptr)
                {
                    stripe->setMarker(startSlot, s >= 0.0 ? stripeX(s) : -1, k == 0 ? 7 : 8, -4);
                    stripe->setMarker(endSlot, e > 0.0 ? stripeX(e) : -1, k == 0 ? 9 : 10, -4);
                }
            }
        }
        if (stripe != nullptr)
            stripe->setPlayMarkerAreaColor(inWarning(d->getTimeLeft()) ? 0xa0a02828 : 0xa0505050);
        if (stripe != nullptr)
        {
            const float g = calcStripeGhostPos(m_fStripeMousePos);
            // The marker and its text are touched only when the computed ghost position differs
            // from the last one shown.
            if (g != m_fLastStripeGhost)
            {
                m_fLastStripeGhost = g;
                const int x = m_fStripeMousePos < 0.0f ? -1 : convertTrackPosToStripePos(g);
                std::string label;
                if (m_iStripeGhostCue != -1)
                    label = "cue";
                else if (m_iStripeGhostBeats != 0)
                {
                    char buffer[32];
                    std::snprintf(buffer, sizeof buffer, "%+i.%i", m_iStripeGhostBeats / 4, m_iStripeGhostBeats % 4);
                    label = buffer;
                }
                stripe->setGhostMarker(x);
                stripe->setGhostMarkerText(label.c_str());
            }
        }
        if (wave != nullptr)
        {
            // Beats: at most 64, and a grid that does not advance ends the walk.
            int count = 0;
            // The walk starts a full needle width before the play position, which is before the
            // track's start when pos is small. Beats left of the window are dropped by the column
            // test below and do not use up one of the 64 places.
            double b = d->getNextBeatEvent(pos - needleMs);
            while (b < pos + span && count < 64)
            {
                // At scale 0.1 and viewNeedleMs 4930, a beat 500 ms after the play position lands
                // in column 543.
                const int x = int((viewNeedleMs + b - pos) * scale + 0.5);
                if (x >= 0 && x < int(m_uWaveWidth))
                    m_aiBeatMarkers[size_t(count++)] = x;
                const double next = d->getNextBeatEvent(b);
                if (next - b < 0.001)
                    break;
                b = next;
            }
            wave->setBeatMarkers(m_aiBeatMarkers.data(), count);
            // Minutes of the track: the waveform's zone lines at 1:00, 2:00 and on where they show.
            unsigned zone = 0;
            if (m_bMinuteMarkers && loaded)
            {
                // First whole minute at or after the left edge, but never minute 0. At 122000 ms
                // with viewNeedleMs 4930 the edge is at 117070, so the walk starts at minute 2 and
                // draws it in column 293; minute 3 lies beyond a 1000 column window and ends the
                // loop.
                const double first = std::max(1.0, std::ceil((pos - viewNeedleMs) / 60000.0));
                for (double minute = first; zone < unsigned(QV::KGL::WaveDisplayControl::kZoneCount); ++minute)
                {
                    const int x = int((viewNeedleMs + minute * 60000.0 - pos) * scale + 0.5);
                    if (x >= int(m_uWaveWidth))
                        break;
                    wave->setZoneMarker(zone++, x);
                }
            }
            // Clears the zones not used this time, or lines from an earlier position would remain.
            for (; zone < unsigned(QV::KGL::WaveDisplayControl::kZoneCount); ++zone)
                wave->setZoneMarker(zone, -1);
            // The point under the mouse.
            std::string ghostText;
            int x = -1;
            const int mode = deckMode();
            if (m_iHoverX < 0)
            {
                m_dGhostTarget = -1.0;
                m_dGhostOffset = 0.0;
            }
            else if (!(mode == kVinyl || (mode == kCD && m_bCueSearching)))
            {
                // Time between the play marker and the mouse. Column 600 at scale 0.1 with the
                // needle at 4930 ms gives 1070 ms. Near the track's start viewNeedleMs is smaller
                // and leadInMs larger by the same amount, so the result is the same there.
                m_dGhostOffset = m_iHoverX / scale - viewNeedleMs - leadInMs;
                // Closer than 100 ms to the play marker no ghost is shown, since x stays -1.
                if (std::fabs(m_dGhostOffset) > 100.0)
                {
                    m_dGhostTarget = pos + m_dGhostOffset;
                    if (mode == kSnap)
                    {
                        // A cue point wins over the beat grid: the nearest beat is asked for only
                        // when no cue is found.
                        m_iGhostCue = d->getNearestCuePoint(m_dGhostTarget, 300.0f);
                        if (m_iGhostCue != -1)
                        {
                            m_dGhostTarget = d->getCuePointPos(m_iGhostCue);
                            ghostText = "cue";
                        }
                        else
                        {
                            m_dGhostTarget = d->getNearestBeatEvent(m_dGhostTarget, 600.0f);
                            ghostText = "snap";
                        }
                    }
                    else
                        ghostText = "search";
                    // Computed from the target and not from the mouse, so in snap mode the marker
                    // sits on the cue or beat that was chosen.
                    x = int((viewNeedleMs + m_dGhostTarget - pos) * scale + 0.5);
                }
            }
            wave->setGhostMarker(x);
            wave->setGhostMarkerText(ghostText.c_str());
            // Kept in a member because frames without a refresh give the same value again.
            m_iScrollPosition = int(scale * (leadInMs + windowStartMs));
            wave->setScrollPosition(m_iScrollPosition);
        }
        // Reset only after a refresh, so a redraw requested while there is no deck is not lost.
        m_bForceRedraw = stripeArrived;
    }
    else if (wave != nullptr)
    {
        // The waveform shows changes that do not move it only every few scroll calls: a call per
        // frame lets the last data read show within a few frames while the deck stands still.
        wave->setScrollPosition(m_iScrollPosition);
    }
    // Outside the change test: the bar is updated on every frame, even when the waveform is not
    // refreshed.
    if (m_pPhaseTempoBar != nullptr)
        m_pPhaseTempoBar->update(force);
}

void DeckForm::updateInfoDisplay(bool force)
{
    SmartPtr<ContentEntryTrack> track = trackOf(m_pIApp, m_iDeck);
    engine::deck::AudioDeckBase* d = deck();
    m_sLine1.clear();
    m_sLine2.clear();
    // A positive value with bit 4 set, such as 4 or 6, shows the locked message. Another positive
    // value, such as 1, leaves both lines empty, and 0 or less shows the title.
    const int lock = m_pIApp != nullptr ? m_pIApp->getDeckLockedWarning(m_iDeck) : 0;
    if (lock > 0 && (lock & 4) != 0)
    {
        m_sLine1 = "--- DECK LOCKED ---";
        m_sLine2 = "stop deck to load new track";
    }
    else if (lock <= 0 && d != nullptr && d->isLoaded())
    {
        // The exclusive or with 1 pairs the decks 0 with 1 and 2 with 3: while deck 0 is the
        // automatic player, a loaded deck 1 that is not running carries the mark.
        if (m_pIApp->getPlayMode() == 1 && int(m_iDeck) == (m_pIApp->getAutoDeckPlaying() ^ 1) && !d->isRunning())
            m_sLine1 = "[NEXT] ";
        if (track)
        {
            const std::string title = static_cast<const char*>(track->getTitle());
            const std::string artist = static_cast<const char*>(track->getArtist());
            m_sLine1 += title;
            if (!artist.empty())
            {
                // The small form does not write the second line, so the artist is appended to the
                // title there, as in "Title, Artist".
                if (m_eDisplayMode == eDisplayModeBig)
                    m_sLine2 = artist;
                else
                    m_sLine1 += ", " + artist;
            }
        }
        else
            m_sLine1 += "no title";
    }
    // Sets a label only when its text differs from the one last shown. With force it also
    // invalidates the label, so it is repainted even when the text is the same.
    auto showLine = [&](uint32_t id, std::string& shown, const std::string& line)
    {
        if (!force && shown == line)
            return;
        shown = line;
        if (QV::KGL::LabelControl* l = label(id))
        {
            l->setText(line);
            if (force)
                l->invalidate(0);
        }
    };
    showLine(kTitle1, m_sLine1Shown, m_sLine1);
    if (m_eDisplayMode == eDisplayModeBig)
        showLine(kTitle2, m_sLine2Shown, m_sLine2);
    if (m_eDisplayMode == eDisplayModeBig)
        for (int i = 0; i < 6; ++i)
            drawInfoField(i, kInfoFirst + uint32_t(i), s_aiInfoDisplayMode[size_t(i)], force);
    else
    {
        // The small form has two fields. They take the modes of the top right and bottom right
        // positions, but use labels 10004 and 10005 and the cache entries 0 and 1.
        drawInfoField(0, kInfoFirst, s_aiInfoDisplayMode[2], force);
        drawInfoField(1, kInfoFirst + 1, s_aiInfoDisplayMode[5], force);
    }
}

// Builds the text for one mode and gives an empty string without a deck or for an unknown mode.
// The remaining-time modes also set the label's colour themselves and report it through
// changedColour, because drawInfoField would otherwise see unchanged text and not repaint.
std::string DeckForm::infoText(int mode, uint32_t& colour, bool& changedColour, QV::KGL::LabelControl* l)
{
    engine::deck::AudioDeckBase* d = deck();
    SmartPtr<ContentEntryTrack> track = trackOf(m_pIApp, m_iDeck);
    engine::deck::MixerDeck* mixer = m_pIApp != nullptr ? m_pIApp->getMixer() : nullptr;
    const bool loading = mixer != nullptr && mixer->isLoading(int(m_iDeck));
    (void)colour;
    if (d == nullptr)
        return std::string();
    // Guards the modes that divide by the tempo. From 20 to 250 BPM a beat lasts between 3000 and
    // 240 ms, so the divisor is never zero.
    auto bpmOK = [d] { return d->isBPMQualityOK() && d->getBPM() >= 20.0f && d->getBPM() <= 250.0f; };
    switch (mode)
    {
    case 1:
    case 2:
    {
        const float leadIn = d->getLeadInTimeRemain();
        return leadIn > 0.0f ? text::clock(leadIn, mode == 2, "-") : text::clock(d->getTimePos(), mode == 2);
    }
    case 3:
    case 4:
    {
        const float remaining = d->getTimeLeft();
        // The loaded state is asked again here because inWarning still holds the previous frame's
        // answer at this point. As the warning blinks, wanted alternates between the colour and 0.
        const uint32_t wanted = d->isLoaded() && inWarning(remaining) ? 0xff80c6bb : 0;
        if (l != nullptr && l->getColor() != wanted)
        {
            l->setColor(wanted);
            changedColour = true;
        }
        return loading ? std::string(" --:--") : text::clock(remaining, mode == 4, "-");
    }
    case 5:
        return text::clock(d->getTimeTotal(), false);
    case 6:
        // Whole kilobits by integer division: 320000 gives "320 kbps". An unknown rate of 0 leaves
        // the field empty.
        return d->getBitRate() > 0 ? std::to_string(d->getBitRate() / 1000) + " kbps" : std::string();
    case 7:
        return track ? text::cutUTF8(static_cast<const char*>(track->getGenre()), 14) : std::string();
    case 8:
        return text::currentTempo(d->getCurrentTempo());
    case 9:
        return text::key(d->getCurrentKey());
    case 10:
        return d->isBPMQualityOK() ? text::bpm(d->getCurrentBPM()) : std::string();
    case 11:
    {
        if (!bpmOK())
            return std::string();
        // Beats are counted from the cue of type 4 when there is one, otherwise from the track's
        // start. With the anchor at 500 ms, a position of 2500 ms and 120 BPM, the distance is
        // 2000 ms at 500 ms per beat, four beats.
        const int grid = d->getCuePointOfType(4);
        const double anchor = grid >= 0 ? d->getCuePoint(grid).m_pos : 0.0;
        const double end = d->convertSampleToPlayPos(d->getNumSamples());
        const double p = d->getPlayPosition(false, 0, true);
        return text::beat(p - anchor, end - anchor, 60000.0 / d->getBPM());
    }
    case 12:
        return text::gain(m_controls.read(engine::DeckGain, m_iDeck), m_controls.read(engine::DeckGainAuto, m_iDeck) != 0);
    case 13:
        return d->getBPMQuality() > 0.0f ? text::bpm(d->getBPM()) : std::string();
    case 14:
    {
        if (!bpmOK())
            return std::string();
        const double end = d->convertSampleToPlayPos(d->getNumSamples());
        const double p = d->getPlayPosition(false, 0, true);
        const int i = d->getNextCuePoint(p);
        // After the last cue the track's end serves as the target. A cue 4000 ms ahead at 120 BPM
        // is 8 beats away.
        const double distance = i < 0 ? end - p : d->getCuePoint(i).m_pos - p;
        return text::beatsTo(distance, 60000.0 / d->getBPM());
    }
    default:
        return std::string();
    }
}

// Returns whether the text or the colour changed, and false when the form has no such label. A
// repaint caused by force alone does not count as a change.
bool DeckForm::drawInfoField(int field, uint32_t labelID, int mode, bool force)
{
    QV::KGL::LabelControl* l = label(labelID);
    if (l == nullptr)
        return false;
    std::array<char, 64>& cache = m_acInfoText[size_t(field)];
    uint32_t colour = 0;
    bool changedColour = false;
    // The cache entry holds 64 bytes, so the limit of 63 leaves room for the terminating zero that
    // the copy below includes.
    const std::string shown = text::fitUTF8(infoText(mode, colour, changedColour, l), 63);
    if (std::strcmp(cache.data(), shown.c_str()) != 0)
    {
        std::memcpy(cache.data(), shown.c_str(), shown.size() + 1);
        l->setHorzAlignment(mode == 7 ? QV::KGL::eAlignLeft : QV::KGL::eAlignRight);
        l->setText(shown);
        changedColour = true;
    }
    if (force || changedColour)
        l->invalidate(0);
    return changedColour;
}

} // namespace Base::GUI::Deck
