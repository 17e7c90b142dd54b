// The form manager's frame tick and the fader's drag: a tick of a 1280x800 window of 300 controls of
// which 10 changed (goal: under 2 ms), and a whole fader drag of 100 moves, each followed by the
// frame tick that redraws it (events and drawing).
#include "gp/src/Region.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/Forms/FormManager_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Forms/ManagerContainer_KGL.h"
#include "uia/src/WindowEventData.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{

// The window side without a platform window: the drawing is what is measured.
class BenchWindow : public QV::KGL::ManagerContainer
{
public:
    BenchWindow() : ManagerContainer(nullptr, nullptr, true) { getFormManager()->setManagerContainer(this); }
    const QV::UIA::WindowBase* getWindowBase() const override { return nullptr; }
    QV::UIA::WindowBase* getWindowBase() override { return nullptr; }
};

struct Scene
{
    Scene()
    {
        QV::GP::Region::init();
        window = std::make_unique<BenchWindow>();
        form = std::make_unique<QV::KGL::Form>();
        form->resize(QV::GP::Point(1280, 800));
        form->setBackgroundColor(0xFF202020);
        form->init();
        window->getFormManager()->addForm(form.get(), true);
    }
    ~Scene()
    {
        window.reset();
        form.reset();
        QV::GP::Region::deInit();
    }
    QV::KGL::FormManager& manager() { return *window->getFormManager(); }
    void tick() { manager().sendEvent(2, nullptr); }

    std::unique_ptr<BenchWindow> window;
    std::unique_ptr<QV::KGL::Form> form;
};

void BM_FrameTick1280x800With300ControlsOf10Changed(benchmark::State& state)
{
    Scene scene;
    std::vector<QV::KGL::LabelControl*> labels;
    for (int row = 0; row < 15; ++row)
        for (int col = 0; col < 20; ++col)
        {
            auto* label = new QV::KGL::LabelControl();
            label->setPosition(QV::GP::Rect(col * 64 + 2, row * 53 + 2, col * 64 + 62, row * 53 + 51));
            scene.form->addControl(label);
            labels.push_back(label);
        }
    scene.tick();
    uint32_t colour = 0xFF000000;
    for (auto _ : state)
    {
        ++colour;
        for (size_t i = 0; i < 10; ++i)
            labels[(i * 29 + colour) % labels.size()]->setColor(colour);
        scene.tick();
    }
}
BENCHMARK(BM_FrameTick1280x800With300ControlsOf10Changed)->Unit(benchmark::kMicrosecond);

void BM_FaderDragOf100Moves(benchmark::State& state)
{
    Scene scene;
    auto* fader = new QV::KGL::SliderControl();
    fader->setPosition(QV::GP::Rect(100, 100, 130, 500));
    fader->setSteps(1000);
    scene.form->addControl(fader);
    scene.tick();
    QV::UIA::MouseMoveEventData move;
    QV::UIA::MouseButtonEventData button;
    for (auto _ : state)
    {
        fader->setNormValue(1.0f);
        move.m_iX = 110;
        move.m_iY = 300;
        scene.manager().sendEvent(QV::UIA::kEventMouseMove, &move);
        button.m_iX = 110;
        button.m_iY = 300;
        button.m_uAction = QV::UIA::kMousePress;
        scene.manager().sendEvent(QV::UIA::kEventMouseButton, &button);
        for (int i = 1; i <= 100; ++i)
        {
            // One pixel from the last move, whether or not the desktop puts the pointer back.
            move.m_iY = 300 + i;
            scene.manager().sendEvent(QV::UIA::kEventMouseMove, &move);
            scene.tick();
        }
        button.m_uAction = QV::UIA::kMouseRelease;
        scene.manager().sendEvent(QV::UIA::kEventMouseButton, &button);
        scene.tick();
        benchmark::DoNotOptimize(fader->getPosition());
    }
}
BENCHMARK(BM_FaderDragOf100Moves)->Unit(benchmark::kMicrosecond);

} // namespace
