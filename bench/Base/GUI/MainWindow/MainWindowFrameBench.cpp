// The main window's frame tick at 1920x1080 with software drawing, the rows that exist today (the
// deck forms and the mixer places, header, panels, browser place, footer): one tick with the meters
// written and nothing else changed (goal: mean under 3 ms, p99 under 8 ms on one core), and the
// full redraw after a layout change (goal: under 16 ms); and a frame of both mixer rows with four
// decks' meters and level bars moving (goal: under 0.5 ms on one core). The window is a real
// toolkit window on SDL's offscreen driver; the drawing into its picture is what is measured.
#include "Base/GUI/Controls/LevelMeterClipControl.h"
#include "Base/GUI/MainWindow/FrameWindow.h"
#include "Base/GUI/MainWindow/MainWindowHost.h"
#include "bench/support/WindowBench.h"
#include "controls/ControlManager.h"
#include "gp/src/Region.h"
#include "engine/EngineControls.h"
#include "engine/logic/ApplicationControls.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/LevelMonitorControl_KGL.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TabSubFormControl_KGL.h"
#include "kgl/src/Controls/ValueEditControl_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "tests/support/AppBaseDouble.h"
#include "tests/support/DeckFormClasses.h"
#include "uia/src/draw/ResourceMap.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>
#include <memory>

namespace
{

class BenchApp : public AppBaseDouble
{
public:
    ControlManager* getControlManager() override { return &controls; }
    QV::KGL::ResourceManager* getResourceManager() override { return &resources; }
    ControlManager controls;
    QV::KGL::ResourceManager resources;
};

class BenchHost : public Base::GUI::MainWindow::MainWindowHost
{
public:
    bool getTerminalModeAllowQuit() const override { return false; }
    bool getLiveMode() const override { return false; }
    bool getExternalMixerSwitch() const override { return false; }
    int doMessageBox(const String&, QV::GP::Message::eType) override { return 0; }
    bool getFullScreen() const override { return false; }
    void OnFullScreen() override {}
    bool doSetup() override { return true; }
};

struct Scene
{
    Scene()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("DISQORA_RESOURCES", DISQORA_RESOURCE_FOLDER, 1);
        QV::GP::Region::init();
        ok = module.create() && module.registerResourceContainer("DisqoraStudio");
        testsupport::registerDeckFormClasses();
        QV::KGL::LabelControl::doRegister();
        QV::KGL::SwitchControl::doRegister();
        QV::KGL::SliderControl::doRegister();
        QV::KGL::LevelMonitorControl::doRegister();
        QV::KGL::ValueEditControl::doRegister();
        QV::KGL::TabSubFormControl::doRegister();
        QV::KGL::Control::addControlClass(&Base::GUI::Controls::LevelMeterClipControl::getClassID,
                                          &Base::GUI::Controls::LevelMeterClipControl::createControl);
        // The controls the mixer forms bind.
        for (const engine::EngineControlDef& def : engine::c_engineControls)
            app.controls.createControl(String(def.m_name), def.m_id, def.m_channels, def.m_kind, def.m_minimum,
                                       def.m_maximum, def.m_default);
        engine::createApplicationControls(app.controls);
        ok = ok && app.resources.init(1, 1);
        window = std::make_unique<Base::GUI::MainWindow::FrameWindow>(&app, &host);
        ok = ok && window->create() && window->init();
        window->initFonts(11);
        window->setWindowSize(1920, 1058, true);
        window->getFormManager()->onInvalidate(false);
    }
    ~Scene()
    {
        window->destroy();
        window->deInit();
        window.reset();
        app.resources.deInit();
        module.destroy();
        QV::GP::Region::deInit();
    }
    // One frame: the window's update, then the drawing of what it invalidated.
    void tick()
    {
        window->update(false);
        window->getFormManager()->onInvalidate(true);
    }

    benchsupport::BenchModule module;
    BenchApp app;
    BenchHost host;
    std::unique_ptr<Base::GUI::MainWindow::FrameWindow> window;
    bool ok = false;
};

void BM_FrameTick1920x1080(benchmark::State& state)
{
    Scene scene;
    if (!scene.ok)
    {
        state.SkipWithError("the window could not be made (skin or video missing)");
        return;
    }
    benchsupport::timeFrames(state, [&] { scene.tick(); });
}
BENCHMARK(BM_FrameTick1920x1080)->Unit(benchmark::kMicrosecond);

void BM_FullRedrawAfterLayoutChange1920x1080(benchmark::State& state)
{
    Scene scene;
    if (!scene.ok)
    {
        state.SkipWithError("the window could not be made (skin or video missing)");
        return;
    }
    bool decksCD = false;
    for (auto _ : state)
    {
        decksCD = !decksCD;
        scene.window->handleScreenSetPanelMenu(13205);
        scene.tick();
    }
}
BENCHMARK(BM_FullRedrawAfterLayoutChange1920x1080)->Unit(benchmark::kMicrosecond);

void BM_MixerRowsWithMovingMeters1920x1080(benchmark::State& state)
{
    Scene scene;
    if (!scene.ok)
    {
        state.SkipWithError("the window could not be made (skin or video missing)");
        return;
    }
    scene.window->handleScreenSetPanelMenu(13205); // decks C and D with their mixer
    scene.tick();
    ControlManager& controls = scene.app.controls;
    int frame = 0;
    for (auto _ : state)
    {
        ++frame;
        // What the engine's meters bring each frame: every deck's PFL pair and fader, and the
        // monitor mix, all moving.
        for (unsigned deck = 0; deck < 4; ++deck)
        {
            const int level = (frame * 7 + int(deck) * 40) % 256;
            controls.getControlByID(2688)->setValue(deck, level);
            controls.getControlByID(2689)->setValue(deck, 255 - level);
            controls.getControlByID(102)->setValue(deck, (frame * 3 + int(deck) * 60) % 256);
        }
        controls.getControlByID(2692)->setValue(0, (frame * 5) % 256);
        controls.getControlByID(2693)->setValue(0, (frame * 11) % 256);
        scene.tick();
    }
}
BENCHMARK(BM_MixerRowsWithMovingMeters1920x1080)->Unit(benchmark::kMicrosecond);

} // namespace
