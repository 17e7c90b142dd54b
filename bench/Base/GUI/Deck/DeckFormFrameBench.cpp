// One frame of four big deck forms whose decks play: each form's update (waveform envelopes and
// scroll, beat lines, stripe, cue and loop markers, info fields, phase/tempo bar) and the drawing
// of what it invalidated, on one core (goal: mean under 1.5 ms a frame, p99 under 4 ms).
#include "Base/GUI/Deck/DeckForm.h"
#include "gp/src/Region.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/PhaseTempoControl_KGL.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/Controls/SubFormControl_KGL.h"
#include "kgl/src/Controls/SwitchControlEx_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TabSubFormControl_KGL.h"
#include "kgl/src/Controls/WaveDisplayControl_KGL.h"
#include "tests/support/DeckDouble.h"
#include "uia/src/AppModule.h"
#include "uia/src/Application.h"
#include "uia/src/Lib.h"
#include "uia/src/draw/Picture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{

struct BenchApplication : QV::UIA::Application
{
    bool init() override { return true; }
};

struct BenchModule : QV::UIA::AppModule
{
    bool init() override
    {
        return QV::UIA::Lib::init(QV::UIA::Lib::getCompiledVersion(), QV::UIA::Lib::getCompiledFlavour()) &&
               attachApplication(new BenchApplication);
    }
    void deInit(bool) override
    {
        destroyApplication();
        QV::UIA::Lib::deInit();
    }
};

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
        QV::KGL::LabelControl::doRegister();
        QV::KGL::SwitchControl::doRegister();
        QV::KGL::SliderControl::doRegister();
        QV::KGL::PhaseTempoControl::doRegister();
        QV::KGL::SubFormControl::doRegister();
        QV::KGL::TabSubFormControl::doRegister();
        QV::KGL::Control::addControlClass(&QV::KGL::SwitchControlEx::getClassID,
                                          &QV::KGL::SwitchControlEx::createControl);
        QV::KGL::Control::addControlClass(&QV::KGL::WaveDisplayControl::getClassID,
                                          &QV::KGL::WaveDisplayControl::createControl);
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

    BenchModule module;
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
    std::vector<double> frames;
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        scene.frame();
        frames.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(frames.begin(), frames.end());
    state.counters["p99_us"] = frames.empty() ? 0.0 : frames[std::min(frames.size() - 1, frames.size() * 99 / 100)];
}
BENCHMARK(BM_FourPlayingBigDecks)->Unit(benchmark::kMicrosecond);

} // namespace
