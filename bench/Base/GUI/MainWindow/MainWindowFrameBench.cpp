// The main window's frame tick at 1920x1080 with software drawing, the rows that exist today (the
// deck forms and the mixer places, header, panels, browser place, footer): one tick with the meters
// written and nothing else changed (goal: mean under 3 ms, p99 under 8 ms on one core), and the
// full redraw after a layout change (goal: under 16 ms); and a frame of both mixer rows with four
// decks' meters and level bars moving (goal: under 0.5 ms on one core); and the details area's share of a tick with eight panels on decks whose
// controls change every frame (goal: under 0.5 ms). The window is a real
// toolkit window on SDL's offscreen driver; the drawing into its picture is what is measured.
#include "Base/GUI/Controls/LevelMeterClipControl.h"
#include "Base/GUI/MainWindow/FrameWindow.h"
#include "Base/GUI/MainWindow/MainWindowHost.h"
#include "controls/Control.h"
#include "bench/support/BenchSupport.h"
#include "controls/ControlManager.h"
#include "gp/src/Region.h"
#include "engine/EngineControls.h"
#include "engine/logic/ApplicationControls.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/LevelMonitorControl_KGL.h"
#include "kgl/src/Controls/MultiSubFormControl_KGL.h"
#include "kgl/src/Controls/PanelSubFormControl_KGL.h"
#include "kgl/src/Controls/ShadeAreaControl_KGL.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TabSubFormControl_KGL.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "kgl/src/Controls/ValueEditControl_KGL.h"
#include "kgl/src/Lists/ListControl_KGL.h"
#include "kgl/src/Lists/TreeControl_KGL.h"
#include "kgl/src/Menus/ButtonMenu_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "bench/support/WindowBench.h"
#include "tests/support/AppBaseDouble.h"
#include "tests/support/DeckFormClasses.h"
#include "uia/src/draw/ResourceMap.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>
#include <memory>
#include <tuple>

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
        QV::KGL::TextEditControl::doRegister();
        QV::KGL::PanelSubFormControl::doRegister();
        QV::KGL::Control::addControlClass(&QV::KGL::MultiSubFormControl::getClassID,
                                          &QV::KGL::MultiSubFormControl::createControl);
        QV::KGL::ListControl::doRegister();
        QV::KGL::TreeControl::doRegister();
        QV::KGL::ButtonMenuControl::doRegister();
        QV::KGL::ShadeAreaControl::doRegister();
        ok = ok && app.resources.init(1, 1);
        // The deck controls the details panels bind, as the engine makes them.
        for (const auto& [id, name, kind, low, high] : {std::tuple{104u, L"Deck Punch In", 1u, 0, 1},
                                                        std::tuple{118u, L"Deck Gain Auto", 1u, 0, 1},
                                                        std::tuple{128u, L"Deck X-Fader Assign", 3u, -1, 1},
                                                        std::tuple{129u, L"Deck Input Select", 1u, 0, 1},
                                                        std::tuple{2175u, L"Deck Mic Talk Over", 1u, 0, 1},
                                                        std::tuple{400u, L"Deck Time Stretch On", 1u, 0, 1},
                                                        std::tuple{402u, L"Deck Key", 3u, 0, 65536},
                                                        std::tuple{405u, L"Deck Time Stretch Match", 1u, 0, 1}})
            app.controls.createControl(String(name), id, 4, kind, low, high, low);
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
    benchsupport::BenchHost host;
    std::unique_ptr<Base::GUI::MainWindow::FrameWindow> window;
    bool ok = false;
};

// Building the window is most of a run under the sanitizers, and the library calls each benchmark
// several times while it sizes the run. The full run builds a fresh window for every call, so no
// benchmark sees what another left behind; CTest's smoke run, which only shows that each one runs,
// builds one window and lends it to all.
class SceneFor
{
public:
    SceneFor()
    {
        if (benchsupport::smokeRun())
        {
            static Scene shared;
            m_pScene = &shared;
        }
        else
        {
            m_pOwn = std::make_unique<Scene>();
            m_pScene = m_pOwn.get();
        }
    }
    Scene* operator->() const { return m_pScene; }
    Scene& operator*() const { return *m_pScene; }

private:
    std::unique_ptr<Scene> m_pOwn;
    Scene* m_pScene = nullptr;
};

void BM_FrameTick1920x1080(benchmark::State& state)
{
    SceneFor shared;
    Scene& scene = *shared;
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
    SceneFor shared;
    Scene& scene = *shared;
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
    SceneFor shared;
    Scene& scene = *shared;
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

void BM_DetailsAreaEightPanels1920x1080(benchmark::State& state)
{
    SceneFor shared;
    Scene& scene = *shared;
    Base::GUI::Panels::DetailsForm* details = scene.ok ? scene.window->getDetailsForm() : nullptr;
    if (details == nullptr)
    {
        state.SkipWithError("the window could not be made (skin or video missing)");
        return;
    }
    // Two channel strips, two keys, the mouse mode, two plain separators and a growing one: the
    // page selector leads them.
    std::vector<Base::GUI::Panels::DetailFormBase*> panels;
    for (const wchar_t* name : {L"Channel", L"Key", L"Mode", L"Separator", L"Channel", L"Key", L"Separator",
                                L"Growing Separator"})
        if (auto* panel = details->addFormToPage(details->getCurrentPage(), String(name), nullptr))
            panels.push_back(panel);
        else
        {
            state.SkipWithError((std::string("the panel could not be made: ") + static_cast<const char*>(String(name))).c_str());
            return;
        }
    // The second channel strip and key follow deck B.
    panels[4]->setDeckMode(2);
    panels[5]->setDeckMode(2);
    scene.tick();
    ControlManager& controls = scene.app.controls;
    Control* key = controls.getControlByID(402);
    Control* assign = controls.getControlByID(128);
    int frame = 0;
    std::vector<double> ticks;
    for (auto _ : state)
    {
        // Playing decks: the key and the crossfader side of both decks move every frame.
        ++frame;
        for (unsigned deck = 0; deck < 2; ++deck)
        {
            key->setValue(deck, 32768 + (frame * 97) % 8000);
            assign->setValue(deck, frame % 3 - 1);
        }
        const auto start = std::chrono::steady_clock::now();
        controls.processControlSinks(1, Control::eDirtySinkClass1);
        controls.processControlSinks(2, Control::eDirtySinkClass2);
        details->update(false);
        scene.window->getFormManager()->onInvalidate(true);
        ticks.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ticks.begin(), ticks.end());
    state.counters["p99_us"] = ticks.empty() ? 0.0 : ticks[std::min(ticks.size() - 1, ticks.size() * 99 / 100)];
}
BENCHMARK(BM_DetailsAreaEightPanels1920x1080)->Unit(benchmark::kMicrosecond);

} // namespace
