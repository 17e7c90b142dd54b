// A momentary button whose lamp the program drives, clicked through a headless window's event flow:
// what the program sets while the button is held (a deck answering the press before the release is
// handled, as on a busy machine or under a held mouse) is what the button shows after the release.
#include "FormContainerSupport.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"

#include <gtest/gtest.h>

#include <optional>

using namespace kgltest;
using QV::GP::Rect;
using QV::KGL::SwitchControl;

namespace
{

class SwitchLampTest : public WindowFormTest
{
protected:
    SwitchControl* addButton(uint32_t id)
    {
        auto* button = new SwitchControl();
        button->setID(id);
        button->setPosition(Rect(20, 20, 68, 40));
        button->setBehaviour(SwitchControl::eBehaviourPressRelease);
        button->setHasClickedState(true);
        m_pForm->addControl(button);
        return button;
    }
    void mouse(uint32_t action)
    {
        auto event = buttonAt(44, 30, action);
        m_pWindow->getFormManager()->sendEvent(QV::UIA::kEventMouseButton, &event);
    }
};

} // namespace

TEST_F(SwitchLampTest, WhatTheProgramSetsWhileTheButtonIsHeldStaysAfterTheRelease)
{
    struct Case
    {
        const char* what;
        uint32_t before;
        std::optional<uint32_t> setWhileHeld;
        uint32_t after;
    };
    const Case cases[] = {
        {"nothing set: the press shows lit, the release puts it back", 0, std::nullopt, 0},
        {"lit while held, as a length button's deck answers", 0, 1u, 1},
        {"put out while held, as a deck refusing the press answers", 0, 0u, 0},
        {"a lit lamp put out while held", 1, 0u, 0},
        {"a lit lamp the program keeps lit while held", 1, 1u, 1},
    };
    uint32_t id = 30;
    for (const Case& c : cases)
    {
        SwitchControl* button = addButton(id++);
        button->setIndex(c.before);
        mouse(QV::UIA::kMousePress);
        EXPECT_TRUE(button->isPressed()) << c.what;
        if (c.setWhileHeld)
            button->setIndex(*c.setWhileHeld);
        mouse(QV::UIA::kMouseRelease);
        EXPECT_EQ(button->getIndex(), c.after) << c.what;
        // The next click starts afresh: nothing set, the release restores the press's toggle.
        mouse(QV::UIA::kMousePress);
        mouse(QV::UIA::kMouseRelease);
        EXPECT_EQ(button->getIndex(), c.after) << c.what << ", a second click";
        m_pForm->removeControl(button->getID());
    }
}
