// What the deck form shows frame by frame: titles and info fields, the warning's and the cache
// band's blinking, the refresh rhythm, and the decks that have nothing to show.
#include "DeckFixture.h"

#include "engine/api/EngineControlIds.h"

using namespace decktest;

namespace
{

std::string labelText(QV::KGL::Form& form, uint32_t id)
{
    auto* label = dynamic_cast<QV::KGL::LabelControl*>(form.getControl(id));
    return label != nullptr ? label->getText() : std::string("<none>");
}

} // namespace

TEST_F(DeckFormTest, InfoFieldsShowTheirModes)
{
    DeckForm& form = makeForm();
    DeckForm::s_aiInfoDisplayMode = {1, 10, 3, 12, 8, 13};
    app.deckA.pos = 75.0f;
    app.deckA.tempo = 1.05f;
    control(engine::DeckGain).setValue(0, 255);
    form.update(true);
    EXPECT_EQ(labelText(form, 10004), "01:15");
    EXPECT_EQ(labelText(form, 10005), " 126.0 BPM");
    EXPECT_EQ(labelText(form, 10006), "-02:45");
    EXPECT_EQ(labelText(form, 10007), "+12.0 dB");
    EXPECT_EQ(labelText(form, 10008), " +5.0%");
    EXPECT_EQ(labelText(form, 10009), " 120.0 BPM");
    // A lead-in counts down in the elapsed field; a field switched to mode 0 empties once.
    app.deckA.leadIn = 3.0f;
    DeckForm::s_aiInfoDisplayMode[0] = 1;
    DeckForm::s_aiInfoDisplayMode[1] = 0;
    form.update(false);
    EXPECT_EQ(labelText(form, 10004), "-00:03");
    EXPECT_EQ(labelText(form, 10005), "");
    EXPECT_STREQ(form.getInfoText(1), "");
    DeckForm::s_aiInfoDisplayMode = {0, 10, 1, 0, 8, 3};
}

TEST_F(DeckFormTest, TitlesOfALoadedDeckWithoutATrackAndOfALockedDeck)
{
    DeckForm& form = makeForm();
    form.update(false);
    EXPECT_EQ(labelText(form, DeckForm::kTitle1), "no title");
    app.lockWarning = 4;
    form.update(false);
    EXPECT_EQ(labelText(form, DeckForm::kTitle1), "--- DECK LOCKED ---");
    EXPECT_EQ(labelText(form, DeckForm::kTitle2), "stop deck to load new track");
}

TEST_F(DeckFormTest, TheRemainingTimeBlinksByBit3OfTheFrameCounterAndStaysLitWhenStopped)
{
    DeckForm& form = makeForm();
    DeckForm::s_aiInfoDisplayMode = {0, 0, 3, 0, 0, 0};
    app.deckA.pos = app.deckA.total - 10.0f; // 10 s left, the warning from 30 s
    app.deckA.cachedMs = 60000.0;             // a quarter cached: the band blinks
    QV::KGL::WaveDisplayControl* stripe = form.getStripeControl();
    control(engine::DeckPlayPause).setValue(0, 1);
    auto* remain = dynamic_cast<QV::KGL::LabelControl*>(form.getControl(10006));
    for (int frame = 0; frame < 70; ++frame)
    {
        form.update(true);
        const bool lit = (form.getFrameCount() & 8) != 0;
        EXPECT_EQ(remain->getColor(), lit ? 0xff80c6bbu : 0u) << form.getFrameCount();
        EXPECT_EQ(stripe->getPlayMarkerAreaColor(), lit ? 0xa0a02828u : 0xa0505050u) << form.getFrameCount();
        const bool bandFull = (form.getFrameCount() & 32) != 0;
        EXPECT_EQ(stripe->getCacheColor(), bandFull ? 0xfff4c400u : 0x80f4c400u) << form.getFrameCount();
    }
    control(engine::DeckPlayPause).setValue(0, 0);
    for (int frame = 0; frame < 16; ++frame)
    {
        form.update(true);
        EXPECT_EQ(remain->getColor(), 0xff80c6bbu);
        EXPECT_EQ(stripe->getPlayMarkerAreaColor(), 0xa0a02828u);
    }
    DeckForm::s_aiInfoDisplayMode = {0, 10, 1, 0, 8, 3};
}

TEST_F(DeckFormTest, ANegativeWarningClockMeansNoWarning)
{
    DeckForm& form = makeForm();
    app.settings.setEntry(String(L"Wavedisplay.WarningClock"), Value(-5), true);
    form.onSettingsChanged(&app, app.settings, app.settings);
    EXPECT_EQ(form.getWarningTime(), 0u);
    app.settings.setEntry(String(L"Wavedisplay.WarningClock"), Value(25), true);
    form.onSettingsChanged(&app, app.settings, app.settings);
    EXPECT_EQ(form.getWarningTime(), 25u);
}

TEST_F(DeckFormTest, AStillDeckRefreshesFullyEvery64Frames)
{
    DeckForm& form = makeForm();
    QV::KGL::WaveDisplayControl* wave = form.getWaveDisplayControl();
    ASSERT_NE(wave, nullptr);
    form.update(true);
    // Nothing moves: only every 64th frame reads the preview again.
    app.deckA.previews = 0;
    for (int frame = 0; frame < 128; ++frame)
        form.update(false);
    EXPECT_EQ(app.deckA.previews, 2 * 2) << "two full refreshes, two envelopes each";
    // A moving deck refreshes every frame.
    app.deckA.previews = 0;
    for (int frame = 0; frame < 4; ++frame)
    {
        app.deckA.playMs += 20.0;
        form.update(false);
    }
    EXPECT_EQ(app.deckA.previews, 4 * 2);
}

namespace
{

// What the waveform shows right of the needle, drawn as a window repaint would draw it.
std::vector<uint32_t> drawnRightOfNeedle(QV::KGL::WaveDisplayControl& wave)
{
    const QV::GP::Rect r = wave.getRect();
    QV::UIA::Picture picture;
    EXPECT_TRUE(picture.setSize(r.right() + 2, r.bottom() + 2, true));
    QV::GP::Region region(r);
    EXPECT_TRUE(wave.onDraw(picture, region));
    std::vector<uint32_t> pixels;
    for (int y = 0; y < r.height(); y += 4)
        for (int x = wave.getPlayMarkerX() + 8; x < r.width() - 4; x += 8)
            pixels.push_back(picture.getPixel(r.left() + x, r.top() + y));
    return pixels;
}

} // namespace

// A deck standing at its start shows what its read-ahead has just read, and the stripe its
// analysis has just made, within a few frames: not at the next full refresh 64 frames on.
TEST_F(DeckFormTest, AStillDeckShowsNewlyReadAudioAndANewStripeWithinAFewFrames)
{
    DeckForm& form = makeForm();
    QV::KGL::WaveDisplayControl* wave = form.getWaveDisplayControl();
    ASSERT_NE(wave, nullptr);
    app.deckA.previewHigh = app.deckA.previewLow = 0;
    form.update(true);
    const std::vector<uint32_t> empty = drawnRightOfNeedle(*wave);
    for (int frame = 0; frame < 4; ++frame)
        form.update(false);

    // The read-ahead takes in the audio under the waveform and marks its cache changed.
    app.deckA.previewHigh = 100;
    app.deckA.previewLow = -100;
    app.deckA.invalidMask = ~0u;
    for (int frame = 0; frame < 6; ++frame)
        form.update(false);
    const std::vector<uint32_t> read = drawnRightOfNeedle(*wave);
    EXPECT_TRUE(read != empty) << "the audio read ahead is not drawn";
    EXPECT_EQ(app.deckA.invalidMask & 1u, 0u) << "the form caught up with the cache";

    // A form's first frame finds no stripe; the analysis ends and the stripe arrives with the
    // next stripe load, which fills the waveform's low band.
    DeckForm& second = makeForm();
    QV::KGL::WaveDisplayControl* secondWave = second.getWaveDisplayControl();
    app.deckA.previewHigh = app.deckA.previewLow = 0;
    app.deckA.invalidMask = 0;
    app.deckA.stripeArrives = true;
    app.deckA.stripeHigh = 90;
    app.deckA.stripeLow = -90;
    second.update(true);
    EXPECT_FALSE(app.deckA.stripeArrives);
    const std::vector<uint32_t> before = drawnRightOfNeedle(*secondWave);
    for (int frame = 0; frame < 6; ++frame)
        second.update(false);
    EXPECT_TRUE(drawnRightOfNeedle(*secondWave) != before) << "the stripe that arrived is not drawn";
}

TEST_F(DeckFormTest, EmptyDecksAndDegenerateDataDrawWithoutFault)
{
    DeckForm& form = makeForm();
    // Nothing loaded: total 0, no span, every marker hidden.
    app.deckA.loaded = false;
    app.deckA.total = 0.0f;
    app.deckA.previewSpan = 0.0;
    app.deckA.cachedMs = 0.0;
    form.update(true);
    EXPECT_EQ(form.getStripeControl()->getMarker(0).x, -1);
    EXPECT_EQ(form.getWaveDisplayControl()->getMarker(11).x, -1);
    // A beat grid that stands still ends the beat walk.
    app.deckA.loaded = true;
    app.deckA.total = 240.0f;
    app.deckA.beatStep = 0.0;
    form.update(true);
    SUCCEED();
}

TEST_F(DeckFormTest, TheFormLeavesTheControlsItWatchedWhenItGoes)
{
    const size_t zoomSinks = control(4161).getSinkCount();
    const size_t inputSinks = control(engine::DeckInputSelect).getSinkCount();
    {
        DeckForm& form = makeForm();
        EXPECT_GT(control(4161).getSinkCount(), zoomSinks);
        (void)form;
        forms.clear();
    }
    EXPECT_EQ(control(4161).getSinkCount(), zoomSinks);
    EXPECT_EQ(control(engine::DeckInputSelect).getSinkCount(), inputSinks);
    // A change after the form went reaches nobody.
    control(4161).setValue(0, 1);
    app.controls.processControlSinks(1, Control::eDirtySinkClass1);
}

TEST_F(DeckFormTest, TheDeckLetterShowsFocusAndAudibility)
{
    DeckForm& form = makeForm();
    auto* letter = dynamic_cast<QV::KGL::SwitchControl*>(form.getControl(DeckForm::kDeckLetter));
    control(engine::DeckVolume).setValue(0, 200);
    control(engine::DeckFocusSelect).setValue(0, 0);
    app.settings.setEntry(String(L"View.DeckFocus"), Value(false), true);
    form.onSettingsChanged(&app, app.settings, app.settings);
    form.update(false);
    EXPECT_EQ(letter->getIndex(), 2u) << "without View.DeckFocus only frames 2 and 3";
    app.settings.setEntry(String(L"View.DeckFocus"), Value(true), true);
    form.onSettingsChanged(&app, app.settings, app.settings);
    form.update(true);
    EXPECT_EQ(letter->getIndex(), 0u);
    control(engine::DeckXFaderAssign).setValue(0, -1);
    control(engine::XFader).setValue(0, 255);
    form.update(false);
    EXPECT_EQ(letter->getIndex(), 1u);
}

// A stripe whose background picture is shorter than the stripe: the rows the picture does not
// reach show the stripe's background colour, never what the drawing buffer held before.
TEST_F(DeckFormTest, AStripeBackgroundShorterThanTheStripeLeavesNoRowUndrawn)
{
    DeckForm& form = makeForm();
    app.deckA.loaded = false;
    app.deckA.total = 0.0f;
    form.update(true);
    QV::KGL::WaveDisplayControl* stripe = form.getStripeControl();
    ASSERT_NE(stripe, nullptr);
    const QV::GP::Rect r = stripe->getRect();
    ASSERT_EQ(r.height(), 28);
    constexpr uint32_t kFace = 0xFF123456;
    stripe->setBackgroundColor(kFace);
    // The display panel is 24 high: from row 2 it covers 22 of the stripe's 28 rows.
    stripe->setBackgroundPictureID(101, 2);
    QV::UIA::Picture picture;
    ASSERT_TRUE(picture.setSize(r.right() + 2, r.bottom() + 2, true));
    picture.clear(0xFFFF00FF);
    QV::GP::Region region(r);
    ASSERT_TRUE(stripe->onDraw(picture, region));
    for (int y = 22; y < 28; ++y)
        for (int x : {r.width() / 4, r.width() / 2, r.width() - 20})
            EXPECT_EQ(picture.getPixel(r.left() + x, r.top() + y), kFace) << x << "," << y;
}

TEST_F(DeckFormTest, MinuteLinesMarkTheWholeMinutesInViewUntilSwitchedOff)
{
    DeckForm& form = makeForm();
    QV::KGL::WaveDisplayControl* wave = form.getWaveDisplayControl();
    ASSERT_NE(wave, nullptr);
    struct Case
    {
        double playMs;
        float pixelsPerSecond;
        std::vector<double> minutesMs; // the lines expected, in order
    };
    // 1:00 a second right of the needle; none at the track's start, none before 1:00 in view;
    // zoomed out, 1:00 and 2:00 in view at once.
    const Case cases[] = {{59000.0, 100.0f, {60000.0}},
                          {30000.0, 100.0f, {}},
                          {1000.0, 100.0f, {}},
                          {90000.0, 5.0f, {60000.0, 120000.0}}};
    for (const Case& c : cases)
    {
        app.deckA.playMs = c.playMs;
        app.deckA.previewScale = c.pixelsPerSecond;
        form.update(true);
        const double needle = wave->getPlayMarkerX();
        for (size_t zone = 0; zone < 4; ++zone)
        {
            const int expected = zone < c.minutesMs.size()
                                     ? int(needle + (c.minutesMs[zone] - c.playMs) * c.pixelsPerSecond / 1000.0 + 0.5)
                                     : -1;
            EXPECT_NEAR(wave->getZoneMarker(int(zone)), expected, 1) << c.playMs << " ms, zone " << zone;
        }
    }
    app.settings.setEntry(String(L"Wavedisplay.ShowMinuteMarkers"), Value(false), true);
    form.onSettingsChanged(&app, app.settings, app.settings);
    form.update(false);
    EXPECT_EQ(wave->getZoneMarker(0), -1) << "switched off";
}
