// One frame of the details area with eight panels over four playing decks: the area's update
// (every panel's own) and the drawing of what it invalidated, on one core (goal: mean under
// 0.5 ms a frame).
#include "Base/GUI/Controls/LevelMeterClipControl.h"
#include "Base/GUI/Panels/DetailsForm.h"
#include "bench/support/WindowBench.h"
#include "gp/src/Region.h"
#include "kgl/src/Controls/LevelMonitorControl_KGL.h"
#include "kgl/src/Controls/MultiSubFormControl_KGL.h"
#include "kgl/src/Controls/PanelSubFormControl_KGL.h"
#include "kgl/src/Controls/ValueEditControl_KGL.h"
#include "kgl/src/Menus/ButtonMenu_KGL.h"
#include "tests/support/DeckDouble.h"
#include "tests/support/DeckFormClasses.h"
#include "uia/src/draw/Picture.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{

// Each name is handed to addFormToPage; one that yields no panel makes the scene unusable, so the
// benchmark is skipped rather than timed with fewer panels.
const wchar_t* const kPanels[] = {L"Decks",     L"Cue List", L"Loop Set", L"Loop Slct",
                                  L"BeatJump", L"Key",      L"Master",   L"System Info"};

// Check ok before calling frame(): when the constructor gives up early, details is still null.
struct Scene
{
    Scene()
    {
        // The 0 keeps a video driver already chosen in the environment, while the 1 below replaces
        // any resource folder set there.
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("DISQORA_RESOURCES", DISQORA_RESOURCE_FOLDER, 1);
        QV::GP::Region::init();
        Settings::initSettings();
        app.settings = Settings();
        ok = module.create() && module.registerResourceContainer("DisqoraStudio");
        testsupport::registerDeckFormClasses();
        QV::KGL::ButtonMenuControl::doRegister();
        QV::KGL::PanelSubFormControl::doRegister();
        QV::KGL::LevelMonitorControl::doRegister();
        QV::KGL::ValueEditControl::doRegister();
        QV::KGL::Control::addControlClass(&QV::KGL::MultiSubFormControl::getClassID,
                                          &QV::KGL::MultiSubFormControl::createControl);
        QV::KGL::Control::addControlClass(&Base::GUI::Controls::LevelMeterClipControl::getClassID,
                                          &Base::GUI::Controls::LevelMeterClipControl::createControl);
        ok = ok && app.resources.init(1, 1);
        // The destructor still runs after this return, and resetting the empty details pointer
        // there does nothing.
        if (!ok)
            return;
        details = std::make_unique<Base::GUI::Panels::DetailsForm>(&app);
        details->setResourceManager(&app.resources);
        ok = details->create(30);
        if (!ok)
            return;
        details->setVisible(true);
        details->reloadForm();
        details->resize(QV::GP::Point(1900, 88));
        for (const wchar_t* name : kPanels)
            ok = ok && details->addFormToPage(0, String(name), nullptr) != nullptr;
        target.setSize(1900, 88, true);
        // The decks start a second apart, at 20000, 21000, 22000 and 23000 ms, so they don't all
        // show the same time.
        for (unsigned d = 0; d < 4; ++d)
        {
            app.decks[d].running = true;
            app.decks[d].playMs = 20000.0 + 1000.0 * d;
        }
        // Draws what building the area invalidated, so the first timed frame doesn't carry that
        // work.
        draw();
    }
    ~Scene()
    {
        // The area was given pointers to app and its resources, so it goes before they are shut
        // down.
        details.reset();
        app.resources.deInit();
        module.destroy();
        QV::GP::Region::deInit();
    }
    void draw()
    {
        QV::GP::Region region;
        if (details->getInvalidRegion(region, 0))
            details->onDraw(target, region);
        // Without this the next frame would draw the same region again on top of its own changes.
        details->resetInvalidRegion();
    }
    // One frame at 60 Hz: the decks a frame further and their levels moving, the area refreshed
    // and drawn.
    void frame()
    {
        ++count;
        for (unsigned d = 0; d < 4; ++d)
        {
            // A frame adds about 16.67 ms; pos is the same place in seconds, so deck 0 goes from
            // 20000 ms to about 20016.67 ms and 20.017.
            app.decks[d].playMs += 1000.0 / 60.0;
            app.decks[d].pos = float(app.decks[d].playMs / 1000.0);
        }
        // The level climbs by 7 a frame and wraps below 255: frame 36 gives 252, frame 37 gives 4.
        if (Control* level = app.controls.getControlByID(2694))
            level->setValue(0, int(count * 7 % 255));
        // Runs after the values are written and before the update, so that this frame's drawing
        // can show them.
        app.controls.processControlSinks(2, Control::eDirtySinkClass2);
        details->update(false);
        draw();
    }

    benchsupport::BenchModule module;
    decktest::DeckApp app;
    std::unique_ptr<Base::GUI::Panels::DetailsForm> details;
    QV::UIA::Picture target;
    unsigned count = 0;
    bool ok = false;
};

void BM_EightPanelsOnPlayingDecks(benchmark::State& state)
{
    Scene scene;
    if (!scene.ok)
    {
        state.SkipWithError("the details area could not be made (skin missing)");
        return;
    }
    // The scene is built before the timed frames begin, so its cost stays out of the figure.
    benchsupport::timeFrames(state, [&] { scene.frame(); });
}
BENCHMARK(BM_EightPanelsOnPlayingDecks)->Unit(benchmark::kMicrosecond);

} // namespace
