// The toolkit's own switch, knob, fader and meter on a form of a headless window, made by class
// id as a form resource makes them, bound to application controls the way the application's
// forms bind them: the mouse through the toolkit changes the controls, and a control's change
// moves the toolkit control. The GUI mapping file read before the form exists gives the fader
// its resolution.
#include "FormContainerSupport.h"
#include "FormTestSupport.h"
#include "KglTestSupport.h"
#include "controls/ControlManager.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "kgl/src/Controls/LevelMonitorControl_KGL.h"
#include "kgl/src/Controls/SelectorControl_KGL.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "mapping/ControlAccessorGUISerialize.h"
#include "mapping/ControlAccessorManager.h"
#include "mapping/ControlAccessorManagerGUI.h"
#include "qvxml/src/Init_XML.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace kgltest;
using mapping::ControlAccessorGUI;
using QV::GP::Point;
using QV::GP::Rect;
using A = mapping::ControlAccessor;
using G = mapping::ControlAccessorGUI;

namespace
{

constexpr unsigned kPlay = 100;
constexpr unsigned kVolume = 102;
constexpr unsigned kEffect = 256;
constexpr unsigned kMeter = 2688;

class MappingBindingTest : public KglTest
{
protected:
    void SetUp() override
    {
        KglTest::SetUp();
        QV::KGL::SwitchControl::doRegister();
        QV::KGL::SelectorControl::doRegister();
        QV::KGL::SliderControl::doRegister();
        QV::KGL::LevelMonitorControl::doRegister();
        QV::XML::Lib::init(0x1000002, 69);
        QV::GP::FileTypeManager::init();
        mapping::ControlAccessorManager::init();
        ControlAccessorGUI::m_pDefaultAccessorGUISerialize = &m_store;
        m_controls.createControl("Deck Play/Pause", kPlay, 4, Control::eKindToggle, 0, 1, 0);
        m_controls.createControl("Deck Volume", kVolume, 4, Control::eKindContinuous, 0, 255, 0);
        m_controls.createControl("Effect Select", kEffect, 4, Control::eKindStepped, 0, 6, 0);
        m_controls.createControl("Level", kMeter, 4, Control::eKindMonitor, 0, 99, 0);
        control(kVolume)->initDisplayValue(0.0f, 100.0f, 1.0f, "%3.0f%%");
        Control::s_iFocusedDeck = 0;

        add("PM  ", 1, Bytes().u32(3).s32(0).str());
        add("FM  ", 1, Bytes().u32(3).s32(0).str());
        commit();
        ASSERT_TRUE(m_resources.init(1, 1));
        m_pWindow = std::make_unique<HeadlessWindow>();
        m_pWindow->setResourceManager(&m_resources);
        m_pForm = std::make_unique<LogForm>("deck", &m_log, Point(200, 150));
        m_pForm->setResourceManager(&m_resources);
        m_pForm->init();
        m_pWindow->getFormManager()->addForm(m_pForm.get(), true);
    }
    void TearDown() override
    {
        m_binding.reset();
        m_pWindow.reset();
        m_pForm.reset();
        m_resources.deInit();
        ControlAccessorGUI::m_pDefaultAccessorGUISerialize = nullptr;
        mapping::ControlAccessorManager::deInit();
        QV::GP::FileTypeManager::deInit();
        QV::XML::Lib::deInit();
        // Other tests register their own controls under these class ids.
        QV::KGL::Control::unregisterAllControlClasses();
        KglTest::TearDown();
    }
    // A toolkit control made by its class id, as a form resource makes it.
    template <class C> C* make(const char* classID, uint32_t id, Rect rect)
    {
        auto* control = dynamic_cast<C*>(QV::KGL::Control::createObject(classID));
        EXPECT_NE(control, nullptr) << classID;
        control->setID(id);
        control->setPosition(rect);
        m_pForm->addControl(control);
        return control;
    }
    bool mouse(uint32_t id, int x, int y, uint32_t action = QV::UIA::kMousePress, uint32_t button = 1)
    {
        if (id == QV::UIA::kEventMouseMove)
        {
            auto move = moveAt(x, y);
            return m_pWindow->getFormManager()->sendEvent(id, &move);
        }
        auto press = buttonAt(x, y, action, button);
        return m_pWindow->getFormManager()->sendEvent(id, &press);
    }
    Control* control(unsigned id) { return m_controls.getControlByID(id); }
    // The main window's update: the handlers of class 2 show the changed controls.
    void update() { m_controls.processControlSinks(2, Control::eDirtySinkClass2); }

    QV::KGL::ResourceManager m_resources;
    std::unique_ptr<HeadlessWindow> m_pWindow;
    std::unique_ptr<LogForm> m_pForm;
    std::vector<std::string> m_log;
    ControlManager m_controls;
    mapping::ControlAccessorGUISerialize m_store;
    std::unique_ptr<mapping::ControlAccessorManagerGUI> m_binding =
        std::make_unique<mapping::ControlAccessorManagerGUI>();
};

TEST_F(MappingBindingTest, TheToolkitsControlsDriveAndShowApplicationControls)
{
    {
        std::ofstream(m_dir.path() / "DSQ3Gui.qks")
            << "<QKS_GUI VERSION=\"6\"><ACCESSOR ID=\"102\" RESOLUTION=\"0\"/></QKS_GUI>";
        ASSERT_TRUE(m_store.readConfig(name("DSQ3Gui.qks")));
    }
    auto* play = make<QV::KGL::SwitchControl>("Switch", 1, Rect(0, 0, 20, 20));
    auto* effect = make<QV::KGL::SelectorControl>("Selector", 2, Rect(30, 0, 70, 40));
    auto* volume = make<QV::KGL::SliderControl>("Slider", 3, Rect(100, 10, 120, 111));
    auto* meter = make<QV::KGL::LevelMonitorControl>("LevelMonitor", 4, Rect(130, 0, 140, 100));
    ASSERT_TRUE(play && effect && volume && meter);
    // Each binding as a form makes it: the accessors of its kinds and one handler.
    ASSERT_NE(m_binding->createAccessor(control(kPlay), A::eAccessToggle, 0, play, G::eGUISwitchLeft),
              nullptr);
    ASSERT_NE(m_binding->createAccessor(control(kEffect), A::eAccessDirect, 0, effect, G::eGUISelector),
              nullptr);
    ASSERT_NE(m_binding->createAccessor(control(kVolume), A::eAccessDirect, 0, volume, G::eGUISlider),
              nullptr);
    ASSERT_NE(m_binding->createAccessor(control(kVolume), A::eAccessIncrement, 0, volume, G::eGUISliderWheel),
              nullptr);
    ASSERT_NE(m_binding->createAccessor(control(kVolume), A::eAccessDecrement, 0, volume, G::eGUISliderWheel),
              nullptr);
    for (auto [id, toolkit] : {std::pair<unsigned, QV::KGL::Control*>{kPlay, play},
                               {kEffect, effect},
                               {kVolume, volume},
                               {kMeter, meter}})
        EXPECT_TRUE(m_binding->addGUIHandler(control(id), 0, toolkit)) << id;
    EXPECT_EQ(volume->getResolution(), 0u) << "the file's resolution reaches the fader bound after it";
    EXPECT_EQ(meter->getRange(), 100u);

    // A click on the switch plays the deck; the deck stopping elsewhere turns the switch off.
    mouse(QV::UIA::kEventMouseButton, 10, 10, QV::UIA::kMousePress);
    mouse(QV::UIA::kEventMouseButton, 10, 10, QV::UIA::kMouseRelease);
    EXPECT_EQ(control(kPlay)->getValue(0), 1);
    update();
    EXPECT_EQ(play->getIndex(), 1u);
    control(kPlay)->setValue(0, 0);
    update();
    EXPECT_EQ(play->getIndex(), 0u);

    // Dragging the knob up chooses an effect at the knob's position.
    mouse(QV::UIA::kEventMouseMove, 50, 30);
    mouse(QV::UIA::kEventMouseButton, 50, 30, QV::UIA::kMousePress);
    mouse(QV::UIA::kEventMouseMove, 50, 0);
    mouse(QV::UIA::kEventMouseButton, 50, 0, QV::UIA::kMouseRelease);
    const int chosen = control(kEffect)->getValue(0);
    EXPECT_GT(chosen, 0);
    EXPECT_EQ(effect->getSteps(), 7u) << "one step per effect";
    update();
    EXPECT_NEAR(effect->getPosition(), chosen / 7.0f, 1e-4f) << "the knob shows what was chosen";
    control(kEffect)->setValue(0, 2);
    update();
    EXPECT_NEAR(effect->getPosition(), 2.0f / 7.0f, 1e-4f);

    // Dragging the fader sets the volume; a volume change elsewhere moves the fader and its text.
    mouse(QV::UIA::kEventMouseMove, 110, 60);
    mouse(QV::UIA::kEventMouseButton, 110, 60, QV::UIA::kMousePress);
    mouse(QV::UIA::kEventMouseMove, 110, 20);
    mouse(QV::UIA::kEventMouseButton, 110, 20, QV::UIA::kMouseRelease);
    const int dragged = control(kVolume)->getValue(0);
    EXPECT_GT(dragged, 0);
    EXPECT_NEAR(dragged, volume->getPosition() * 255.0f, 1.0f);
    control(kVolume)->setValue(0, 51);
    update();
    EXPECT_NEAR(volume->getPosition(), 0.2f, 1e-3f);
    EXPECT_EQ(volume->m_strValueText, " 20%");

    // The wheel goes to the accessor of its direction, and the fader leaves the step to it.
    QV::UIA::MouseWheelEventData wheel;
    wheel.m_iX = 110;
    wheel.m_iY = 60;
    wheel.m_iDelta = 1;
    volume->sendEvent(QV::UIA::kEventMouseWheel, &wheel);
    const int up = control(kVolume)->getValue(0);
    EXPECT_GT(up, 51);
    wheel.m_iDelta = -1;
    volume->sendEvent(QV::UIA::kEventMouseWheel, &wheel);
    EXPECT_LT(control(kVolume)->getValue(0), up);

    control(kMeter)->setValue(0, 42);
    update();
    EXPECT_EQ(meter->getLevel(), 42u);
}

} // namespace
