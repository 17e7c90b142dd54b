// One frame of four big deck forms whose decks play: each form's update (waveform envelopes and
// scroll, beat lines, stripe, cue and loop markers, info fields, phase/tempo bar) and the drawing
// of what it invalidated, on one core (goal: mean under 1.5 ms a frame, p99 under 4 ms).
#include "Base/GUI/Deck/DeckForm.h"
#include "bench/support/WindowBench.h"
#include "gp/src/Region.h"
#include "tests/support/DeckDouble.h"
#include "tests/support/DeckFormClasses.h"
#include "uia/src/draw/Picture.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace
{

struct Scene
{
    Scene()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("DISQORA_RESOURCES", DISQORA_RESOURCE_FOLDER, 1);
        QV::GP::Region::init();
        Settings::initSettings();
        app.settings = Settings();
        ok = module.create() && module.registerResourceContainer("DisqoraStudio");
        testsupport::registerDeckFormClasses();
        ok = ok && app.resources.init(1, 1);
        target.setSize(960, 300, true);
        for (unsigned d = 0; ok && d < 4; ++d)
        {
            auto form = std::make_unique<Base::GUI::Deck::DeckForm>();
            form->setResourceManager(&app.resources);
            ok = form->createAndInit(&app, 34, Base::GUI::Deck::eDisplayModeBig, d) && form->reloadForm();
            form->resize(QV::GP::Point(940, 300));
            app.decks[d].playMs = 20000.0 + 1000.0 * d;
            app.decks[d].cuePos = 15000.0;
            app.decks[d].cachedMs = 120000.0;
            forms.push_back(std::move(form));
        }
        for (auto& form : forms)
            draw(*form);
    }
    ~Scene()
    {
        forms.clear();
        app.resources.deInit();
        module.destroy();
        QV::GP::Region::deInit();
    }
    void draw(Base::GUI::Deck::DeckForm& form)
    {
        QV::GP::Region region;
        if (form.getInvalidRegion(region, 0))
            form.onDraw(target, region);
        form.resetInvalidRegion();
    }
    // One frame: every deck a frame further (60 Hz), each form refreshed and drawn.
    void frame()
    {
        for (unsigned d = 0; d < 4; ++d)
        {
            app.decks[d].playMs += 1000.0 / 60.0;
            app.decks[d].pos = float(app.decks[d].playMs / 1000.0);
            forms[d]->update(false);
            draw(*forms[d]);
        }
    }

    benchsupport::BenchModule module;
    decktest::DeckApp app;
    std::vector<std::unique_ptr<Base::GUI::Deck::DeckForm>> forms;
    QV::UIA::Picture target;
    bool ok = false;
};

void BM_FourPlayingBigDecks(benchmark::State& state)
{
    Scene scene;
    if (!scene.ok)
    {
        state.SkipWithError("the deck forms could not be made (skin missing)");
        return;
    }
    benchsupport::timeFrames(state, [&] { scene.frame(); });
}
BENCHMARK(BM_FourPlayingBigDecks)->Unit(benchmark::kMicrosecond);

} // namespace
