// The preferences window over the skin the build made, on SDL's offscreen driver: building the
// dialog with its tree and every page, then opening it on its first topic and drawing it, and
// opening the dialog the program built at start-up (goal for either: under 100 ms); switching
// between two topics with the drawing (goal: under 30 ms).
#include "Base/GUI/DialogBase/DisqoraDialogBaseStatic.h"
#include "Base/GUI/MainWindow/FrameWindow.h"
#include "Base/GUI/MainWindow/MainWindowHost.h"
#include "Base/GUI/Preferences/PreferencesDialog.h"
#include "controls/ControlManager.h"
#include "controls/Settings.h"
#include "gp/src/Region.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/MultiSubFormControl_KGL.h"
#include "kgl/src/Controls/SelectorControl_KGL.h"
#include "kgl/src/Controls/SubFormControl_KGL.h"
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
#include "uia/src/draw/Picture.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace
{

class BenchApp : public AppBaseDouble
{
public:
    ControlManager* getControlManager() override { return &controls; }
    QV::KGL::ResourceManager* getResourceManager() override { return &resources; }
    FrameWindowBase* getMainWindow() override { return main; }
    ControlManager controls;
    QV::KGL::ResourceManager resources;
    FrameWindowBase* main = nullptr;
};

struct Scene
{
    Scene()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        setenv("DISQORA_RESOURCES", DISQORA_RESOURCE_FOLDER, 1);
        QV::GP::Region::init();
        Settings::initSettings();
        ok = module.create() && module.registerResourceContainer("DisqoraStudio");
        QV::KGL::LabelControl::doRegister();
        QV::KGL::SwitchControl::doRegister();
        QV::KGL::TextEditControl::doRegister();
        QV::KGL::ValueEditControl::doRegister();
        QV::KGL::SelectorControl::doRegister();
        QV::KGL::ListControl::doRegister();
        QV::KGL::TreeControl::doRegister();
        QV::KGL::ButtonMenuControl::doRegister();
        QV::KGL::SubFormControl::doRegister();
        QV::KGL::TabSubFormControl::doRegister();
        QV::KGL::Control::addControlClass(&QV::KGL::MultiSubFormControl::getClassID,
                                          &QV::KGL::MultiSubFormControl::createControl);
        ok = ok && app.resources.init(1, 1);
        window = std::make_unique<Base::GUI::MainWindow::FrameWindow>(&app, &host);
        ok = ok && window->create() && window->init();
        app.main = window.get();
        ok = ok && app::DisqoraDialogBaseStatic::init(&app);
        app::DisqoraDialogBaseStatic::setFont(211);
    }
    ~Scene()
    {
        app::DisqoraDialogBaseStatic::deInit();
        window->destroy();
        window->deInit();
        window.reset();
        app.resources.deInit();
        QV::KGL::Control::unregisterAllControlClasses();
        module.destroy();
        QV::GP::Region::deInit();
    }
    // False, with the benchmark skipped, when the window could not be made.
    bool ready(benchmark::State& state) const
    {
        if (!ok)
            state.SkipWithError("the window could not be made (skin or video missing)");
        return ok;
    }
    // What the window shows, drawn as the screen would get it.
    void draw(Base::GUI::Preferences::PreferencesDialog& dialog)
    {
        QV::KGL::Form& form = dialog.getMainForm();
        const QV::GP::Point size = form.getSize();
        picture.setSize(size.x, size.y, true);
        form.onDraw(picture, QV::GP::Region(QV::GP::Rect(0, 0, size.x, size.y)));
    }

    benchsupport::BenchModule module;
    BenchApp app;
    benchsupport::BenchHost host;
    std::unique_ptr<Base::GUI::MainWindow::FrameWindow> window;
    QV::UIA::Picture picture;
    bool ok = false;
};

void BM_OpenPreferencesOnTheirFirstTopic(benchmark::State& state)
{
    Scene scene;
    if (!scene.ready(state))
        return;
    for (auto _ : state)
    {
        Base::GUI::Preferences::PreferencesDialog dialog(&scene.app);
        dialog.create(app::DisqoraDialogBaseStatic::CreateData{String("Preferences...")});
        dialog.show(true, false);
        dialog.selectTreeNode(5059);
        scene.draw(dialog);
        state.PauseTiming();
        dialog.destroy();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenPreferencesOnTheirFirstTopic)->Unit(benchmark::kMillisecond);

// What the user waits for: the program builds the dialog once at start-up, so a later opening
// retrieves the settings into every page, shows the window and draws the first topic.
void BM_OpenTheBuiltPreferences(benchmark::State& state)
{
    Scene scene;
    if (!scene.ready(state))
        return;
    Base::GUI::Preferences::PreferencesDialog dialog(&scene.app);
    dialog.create(app::DisqoraDialogBaseStatic::CreateData{String("Preferences...")});
    dialog.selectTreeNode(5059);
    for (auto _ : state)
    {
        dialog.show(true, false);
        scene.draw(dialog);
        state.PauseTiming();
        dialog.show(false, false);
        state.ResumeTiming();
    }
    dialog.destroy();
}
BENCHMARK(BM_OpenTheBuiltPreferences)->Unit(benchmark::kMillisecond);

void BM_SwitchBetweenTwoTopics(benchmark::State& state)
{
    Scene scene;
    if (!scene.ready(state))
        return;
    Base::GUI::Preferences::PreferencesDialog dialog(&scene.app);
    dialog.create(app::DisqoraDialogBaseStatic::CreateData{String("Preferences...")});
    dialog.show(true, false);
    bool transport = false;
    for (auto _ : state)
    {
        transport = !transport;
        dialog.selectTreeNode(transport ? 5062 : 5040);
        scene.draw(dialog);
    }
    dialog.destroy();
}
BENCHMARK(BM_SwitchBetweenTwoTopics)->Unit(benchmark::kMillisecond);

} // namespace
