// The mouse on the deck form: scratching and cue search by the pixel, snapped jumps with their
// 100 ms dead zone, bar jumps and columns on the stripe, the zoom, and the pointer's return to
// the needle.
#include "DeckFixture.h"

using namespace decktest;
using QV::UIA::kMouseLeft;
using QV::UIA::kMousePress;
using QV::UIA::kMouseRelease;
using QV::UIA::kMouseRight;

// Drags ten pixels to the left, from 200 to 190, in vinyl mode and again in CD mode for each zoom.
// At zoom -1 the scratch moves by 10 * 122 = 1220 and the cue search by 10 * 4 = 40.
TEST_F(DeckFormTest, ScratchAndCueSearchMoveByTheZoomsFactors)
{
    DeckForm& form = makeForm();
    struct Case
    {
        int zoom;
        bool shift;
        int scratch; // per pixel to the left
        int search;
    };
    // Shift gives the finest step whatever the zoom: the last two rows expect the same 31 and 1 as
    // zoom 1.
    const Case cases[] = {{-1, false, 122, 4}, {0, false, 62, 2}, {1, false, 31, 1}, {0, true, 31, 1}, {-1, true, 31, 1}};
    for (const Case& c : cases)
    {
        control(4161).setValue(0, c.zoom);
        const uint32_t shift = c.shift ? QV::UIA::kModShift : 0;
        control(2580).setValue(0, 2); // vinyl
        form.onWaveDisplayMouseButton(button(200, kMouseLeft, kMousePress));
        EXPECT_EQ(value(engine::DeckScratchMode), 1);
        // The scratch value rests at 32768, not at 0, so the drag is measured as a difference from
        // the value after the press. The cue search further down rests at 0 and is read directly.
        const int before = value(engine::DeckScratch);
        form.onWaveDisplayMouseMove(move(190, shift));
        EXPECT_EQ(value(engine::DeckScratch) - before, 10 * c.scratch) << c.zoom << c.shift;
        form.onWaveDisplayMouseButton(button(190, kMouseLeft, kMouseRelease));
        EXPECT_EQ(value(engine::DeckScratch), 32768);
        EXPECT_EQ(value(engine::DeckScratchMode), 0);

        control(2580).setValue(0, 1); // CD
        form.onWaveDisplayMouseButton(button(200, kMouseLeft, kMousePress));
        EXPECT_EQ(value(engine::AppDeckCueSearchOn), 1);
        form.onWaveDisplayMouseMove(move(190, shift));
        EXPECT_EQ(value(engine::AppDeckCueSearch), 10 * c.search) << c.zoom << c.shift;
        form.onWaveDisplayMouseButton(button(190, kMouseLeft, kMouseRelease));
        EXPECT_EQ(value(engine::AppDeckCueSearch), 0);
        EXPECT_EQ(value(engine::AppDeckCueSearchOn), 0);
    }
}

// The pointer can leave the waveform with the button still down, and then no release reaches it.
// The leave event alone has to bring the scratch back to rest and switch its mode off.
TEST_F(DeckFormTest, LeavingTheWaveformEndsAScratch)
{
    DeckForm& form = makeForm();
    control(2580).setValue(0, 2);
    form.onWaveDisplayMouseButton(button(200, kMouseLeft, kMousePress));
    form.onWaveDisplayMouseMove(move(180));
    // Proves that the drag moved the scratch away from its rest value; otherwise the check after
    // the leave event would pass without anything having happened.
    ASSERT_NE(value(engine::DeckScratch), 32768);
    QV::UIA::MouseEventData left;
    QV::KGL::ControlEventData event(QV::KGL::kEventMouseLeave, &left);
    // Goes through the form's general event entry with the waveform's id, not straight to a mouse
    // handler, so the routing of the leave event is tested too.
    form.onControlEvent(DeckForm::kWave, QV::KGL::kControlEventUIEvent, &event);
    EXPECT_EQ(value(engine::DeckScratch), 32768);
    EXPECT_EQ(value(engine::DeckScratchMode), 0);
}

// A jump is the offset in beats times 256: 1000 ms at 128 BPM is 2.133 beats, or 546. The sign of
// the offset gives the direction.
TEST_F(DeckFormTest, SnapJumpsOnlyBeyond100MsAtTheDecksTempoOr120Bpm)
{
    DeckForm& form = makeForm();
    control(2580).setValue(0, 0); // snap
    struct Case
    {
        double offset;
        float bpm, quality;
        int jump; // 1/256 beats; 0: none
    };
    // Exactly 100 ms either way still lies in the dead zone, while 101 ms gives 55. With quality 0
    // the deck's 90 BPM is not used: 1000 ms count as two beats at 120 BPM, 512, where 90 BPM
    // would give 384.
    const Case cases[] = {{100.0, 128.0f, 1.0f, 0},     {-100.0, 128.0f, 1.0f, 0},   {101.0, 128.0f, 1.0f, 55},
                          {1000.0, 128.0f, 1.0f, 546},  {-1000.0, 128.0f, 1.0f, -546}, {1000.0, 90.0f, 0.0f, 512}};
    for (const Case& c : cases)
    {
        app.deckA.bpm = c.bpm;
        app.deckA.quality = c.quality;
        // Both controls keep what the case before wrote, so they are zeroed to make sure that the
        // values read below come from this press.
        control(engine::AppDeckJumpSnapFine).setValue(0, 0);
        control(engine::DeckCueSet).setValue(0, 0);
        settle();
        form.setGhostOffset(c.offset);
        form.onWaveDisplayMouseButton(button(300, kMouseLeft, kMousePress));
        EXPECT_EQ(value(engine::AppDeckJumpSnapFine), c.jump) << c.offset << " " << c.bpm;
        EXPECT_EQ(value(engine::DeckCueSet), c.jump != 0 ? 1 : 0);
        // The hold starts and the pointer returns to the needle either way.
        EXPECT_EQ(value(engine::AppDeckCuePause), 1);
        EXPECT_NE(s_warp.x, -1);
        form.onWaveDisplayMouseButton(button(300, kMouseLeft, kMouseRelease));
        EXPECT_EQ(value(engine::AppDeckCuePause), 0);
    }
}

// Pressing twice at the same offset, or on the same cue point, writes the same value again.
// Comparing values could not tell a second jump from none, so the dirty bit for the engine is
// checked after each press.
TEST_F(DeckFormTest, TheSameJumpTwiceActsTwice)
{
    DeckForm& form = makeForm();
    control(2580).setValue(0, 0);
    for (int press = 0; press < 2; ++press)
    {
        // Without this the bits of the first press would still be set, and the second press would
        // pass even if it wrote nothing.
        settle();
        form.setGhostOffset(1000.0);
        form.onWaveDisplayMouseButton(button(300, kMouseLeft, kMousePress));
        form.onWaveDisplayMouseButton(button(300, kMouseLeft, kMouseRelease));
        // No engine block ran in between: the value is the same, yet the engine sees a new jump.
        EXPECT_TRUE(control(engine::AppDeckJumpSnapFine).isDirty(0, Control::eDirtyEngine)) << press;
        EXPECT_TRUE(control(engine::DeckCueSet).isDirty(0, Control::eDirtyEngine)) << press;
    }
    for (int press = 0; press < 2; ++press)
    {
        settle();
        // With a cue point under the pointer, the right button selects that cue point, asks for
        // the jump to it and starts cue play.
        form.setGhostCue(3);
        form.onWaveDisplayMouseButton(button(300, kMouseRight, kMousePress));
        EXPECT_EQ(value(engine::AppSelectCuePoint), 3);
        EXPECT_TRUE(control(engine::AppSelectCuePoint).isDirty(0, Control::eDirtyEngine)) << press;
        EXPECT_TRUE(control(engine::AppJumpToSelectedCuePoint).isDirty(0, Control::eDirtyEngine)) << press;
        EXPECT_EQ(value(engine::AppDeckCuePlay), 1);
        form.onWaveDisplayMouseButton(button(300, kMouseRight, kMouseRelease));
    }
}

// The needle's setting is a percentage, but its place on the waveform is a fraction of the width
// that runs from 0.1 at 0 percent to 0.9 at 100, so the needle keeps clear of both edges.
TEST_F(DeckFormTest, PointerReturnsToTheNeedle)
{
    DeckForm& form = makeForm();
    QV::KGL::WaveDisplayControl* wave = form.getWaveDisplayControl();
    ASSERT_NE(wave, nullptr);
    struct Case
    {
        unsigned percent;
        float fraction;
    };
    // The 49 percent case must come first: it is never set, so it checks the value a new form
    // starts with, which a case before it would have overwritten.
    for (const Case& c : {Case{49, 0.493f}, Case{0, 0.1f}, Case{100, 0.9f}, Case{50, 0.5f}})
    {
        if (c.percent != 49)
            form.setWaveDisplayNeedlePos(c.percent);
        EXPECT_EQ(form.getWaveDisplayNeedlePos(), c.percent);
        form.resetWaveDisplayCursor(QV::GP::Point(5, 5));
        // The needle's column is worked out in the coordinates of the embedded form and then
        // translated in place, because the cursor mover receives screen coordinates.
        QV::GP::Point expected(wave->getRect().left() + int(float(wave->getRect().width()) * c.fraction), 5);
        static_cast<QV::KGL::SubFormControl*>(form.getControl(DeckForm::kWaveSubForm))
            ->getEmbeddedForm()
            ->translatePointToScreen(expected);
        EXPECT_EQ(s_warp.x, expected.x) << c.percent;
    }
}

// The deck is stopped at both releases, yet only the second one starts it. The release therefore
// depends on what its own press did: a press that stopped a playing deck uses up the click, a
// press on a stopped deck leaves the start to the release.
TEST_F(DeckFormTest, VinylRightButtonStopsOrStarts)
{
    DeckForm& form = makeForm();
    control(2580).setValue(0, 2);
    control(engine::DeckPlayPause).setValue(0, 1);
    form.onWaveDisplayMouseButton(button(100, kMouseRight, kMousePress));
    EXPECT_EQ(value(engine::DeckPlayPause), 0);
    form.onWaveDisplayMouseButton(button(100, kMouseRight, kMouseRelease));
    EXPECT_EQ(value(engine::DeckPlayPause), 0) << "the release after a stop does not restart";
    form.onWaveDisplayMouseButton(button(100, kMouseRight, kMousePress));
    EXPECT_EQ(value(engine::DeckPlayPause), 0);
    form.onWaveDisplayMouseButton(button(100, kMouseRight, kMouseRelease));
    EXPECT_EQ(value(engine::DeckPlayPause), 1);
}

// One press on a playing deck stops it, jumps to the ghost position and holds cue play. Unlike the
// snap mode's left button, the jump goes to AppDeckJumpBeatsFine: 2000 ms at 120 BPM are 4 beats,
// 4 * 256 = 1024.
TEST_F(DeckFormTest, CdPressPausesThenJumpsThenHolds)
{
    DeckForm& form = makeForm();
    control(2580).setValue(0, 1);
    control(engine::DeckPlayPause).setValue(0, 1);
    form.setGhostOffset(2000.0);
    form.onWaveDisplayMouseButton(button(100, kMouseRight, kMousePress));
    EXPECT_EQ(value(engine::DeckPlayPause), 0);
    EXPECT_EQ(value(engine::AppDeckJumpBeatsFine), 1024);
    EXPECT_EQ(value(engine::AppDeckCuePlay), 1);
}

TEST_F(DeckFormTest, TheWheelAndTheZoomButtonsKeepTheZoomWithinItsRange)
{
    DeckForm& form = makeForm();
    QV::UIA::MouseWheelEventData wheel;
    // The zoom goes to 1, 0, -1 and 0: the first and third steps overshoot and are held at the
    // ends of the range, the other two move by one.
    for (int delta : {5, -1, -40, 1})
    {
        const int before = value(4161);
        wheel.m_iDelta = delta;
        form.onWaveStripeDisplayMouseWheel(wheel);
        EXPECT_EQ(value(4161), std::clamp(before + delta, -1, 1)) << delta;
    }
    QV::KGL::ControlEventData press;
    // The buttons set a fixed zoom instead of stepping. In this order each expected value differs
    // from the one before, so a button that does nothing is noticed.
    for (const auto& [id, zoom] : {std::pair{DeckForm::kZoomIn, 1}, {DeckForm::kZoomOut, -1}, {DeckForm::kZoomMid, 0}})
    {
        EXPECT_TRUE(form.onControlEvent(id, QV::KGL::kControlEventValueChanged, &press));
        EXPECT_EQ(value(4161), zoom);
    }
}

// Covers the mapping from track position to stripe column, the whole-bar jumps of the snap mode,
// and the cue point that takes precedence over them.
TEST_F(DeckFormTest, StripeColumnsAndBarJumps)
{
    DeckForm& form = makeForm();
    QV::KGL::WaveDisplayControl* stripe = form.getStripeControl();
    ASSERT_NE(stripe, nullptr);
    form.update(true);
    // The track spans w - 5 columns, starting at column 1, and the added 1.5 is that one column
    // plus a half for rounding. Position 0 gives column 1 and position 1 gives column w - 4.
    const int w = stripe->getRect().width();
    for (float pos : {0.0f, 0.25f, 0.5f, 1.0f})
        EXPECT_EQ(form.convertTrackPosToStripePos(pos), int(pos * float(w - 5) + 1.5f)) << pos;
    EXPECT_EQ(form.convertAbsToStripePos(120000.0), int(120000.0 * (w - 5) / 240000.0 + 1.5));

    // Snap mode at 120 BPM, no cue near: 10 s ahead jumps 5 bars, 9.9 s drops the partial bar.
    control(2580).setValue(0, 0);
    struct Case
    {
        double aheadMs;
        int beats;
    };
    // A bar of four beats lasts 2000 ms at 120 BPM, and the part of a bar is dropped toward zero:
    // 9900 ms are 4.95 bars, so 4 bars or 16 beats; -10100 ms are -5.05 bars, so -20 beats; 1000
    // ms are half a bar and give no jump.
    for (const Case& c : {Case{10000.0, 20}, Case{9900.0, 16}, Case{-10100.0, -20}, Case{1000.0, 0}})
    {
        const float pos = float((app.deckA.playMs + c.aheadMs) / 240000.0);
        form.calcStripeGhostPos(pos);
        EXPECT_EQ(form.getStripeGhostBeats(), c.beats) << c.aheadMs;
        settle();
        // The press passes x 0, yet the jump expected is the one calcStripeGhostPos has just
        // worked out: the click acts on the stored ghost, so the calculation must come first.
        form.onStripeDisplayMouseButton(button(0, kMouseLeft, kMousePress));
        if (c.beats != 0)
            EXPECT_EQ(value(engine::AppDeckJumpBeats), c.beats);
        form.onStripeDisplayMouseButton(button(0, kMouseLeft, kMouseRelease));
        control(engine::AppDeckJumpBeats).setValue(0, 0);
    }
    // A cue point within reach wins in every mode; without a reliable tempo there are no bar jumps.
    app.deckA.nearestCue = 2;
    app.deckA.cuePos = 60000.0;
    control(2580).setValue(0, 2);
    // The cue lies at 60000 of 240000 ms, which is 0.25, but the position returned stays the
    // pointer's 0.3; the cue is reported separately through getStripeGhostCue.
    EXPECT_FLOAT_EQ(form.calcStripeGhostPos(0.3f), 0.3f);
    EXPECT_EQ(form.getStripeGhostCue(), 2);
    form.onStripeDisplayMouseButton(button(0, kMouseLeft, kMousePress));
    EXPECT_EQ(value(engine::AppSelectCuePoint), 2);
    app.deckA.nearestCue = -1;
    app.deckA.quality = 0.0f;
    control(2580).setValue(0, 0);
    form.calcStripeGhostPos(0.5f);
    EXPECT_EQ(form.getStripeGhostBeats(), 0);
}

// A click lands on what is drawn under the pointer: the play marker's column, a cue's mark. Near
// the end of the stripe a click once landed four columns early, a second of a 70-second track.
TEST_F(DeckFormTest, AStripeClickSeeksToThePositionDrawnUnderThePointer)
{
    DeckForm& form = makeForm();
    QV::KGL::WaveDisplayControl* stripe = form.getStripeControl();
    ASSERT_NE(stripe, nullptr);
    form.update(true);
    const int left = stripe->getRect().left(), w = stripe->getRect().width();
    control(2580).setValue(0, 2); // vinyl: a plain seek
    for (float pos : {0.0f, 0.1f, 0.5f, 0.84f, 1.0f})
    {
        // Mouse events count from the form's edge and the conversion from the stripe's, hence the
        // added left.
        const int x = left + form.convertTrackPosToStripePos(pos);
        form.onStripeDisplayMouseButton(button(x, kMouseLeft, kMousePress));
        form.onStripeDisplayMouseButton(button(x, kMouseLeft, kMouseRelease));
        // The seek control counts in 4096ths of the track, so 0.5 is 2048. A column can only be
        // hit to within half its width, and two steps of the control are allowed on top.
        EXPECT_NEAR(value(engine::DeckSeekPosition) / 4096.0f, pos, 0.5f / float(w - 5) + 2.0f / 4096.0f) << pos;
    }
    // Beyond the stripe's ends: its ends.
    for (const auto& [x, pos] : {std::pair{left + w + 20, 1.0f}, std::pair{left, 0.0f}})
    {
        // The start is drawn at column 1, so a click at column 0 lies before it and must not give
        // a negative position; 20 columns past the right end must not give more than 1.
        form.onStripeDisplayMouseButton(button(x, kMouseLeft, kMousePress));
        form.onStripeDisplayMouseButton(button(x, kMouseLeft, kMouseRelease));
        EXPECT_NEAR(value(engine::DeckSeekPosition) / 4096.0f, pos, 2.0f / 4096.0f) << x;
    }
}

// With a length of 0 there is nothing to divide a time by. Positions and times then map to column
// 1, where the start is drawn, and a click anywhere on the stripe seeks to 0.
TEST_F(DeckFormTest, AnEmptyDeckMapsEveryStripeClickToTheStart)
{
    DeckForm& form = makeForm();
    app.deckA.loaded = false;
    app.deckA.total = 0.0f;
    EXPECT_EQ(form.convertTrackPosToStripePos(0.7f), 1);
    EXPECT_EQ(form.convertAbsToStripePos(5000.0), 1);
    EXPECT_EQ(form.convertStripeMousePosToTrackPos(QV::GP::Point(300, 5)), 0.0f);
    form.onStripeDisplayMouseButton(button(300, kMouseLeft, kMousePress));
    EXPECT_EQ(value(engine::DeckSeekPosition), 0);
}
