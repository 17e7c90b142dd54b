/*
 * Checks which form a stack shows and what size both take. Forms are added by raw pointer and
 * owned by the test, which removes them or calls resetForms before they are destroyed. Selecting
 * goes by id and remembers the form shown before, so that removing the active form can bring it
 * back. The region code must be initialised before a form is made.
 */
#include "kgl/src/Forms/StackedFormTemplate_KGL.h"
#include "tests/kgl/FormContainerSupport.h"

#include <gtest/gtest.h>

#include <memory>

using QV::GP::Point;
using QV::KGL::Form;
using Stacked = QV::KGL::StackedFormTemplate<QV::KGL::Form>;

namespace
{

class StackedFormTest : public ::testing::Test
{
protected:
    void SetUp() override { QV::GP::Region::init(); }
    void TearDown() override { QV::GP::Region::deInit(); }

    static std::unique_ptr<Form> stackedPage(uint32_t id, Point size, bool resizable = false)
    {
        auto form = std::make_unique<Form>();
        form->setID(id);
        form->resize(size);
        if (resizable)
            form->setResizable(true, Point(0, 0));
        return form;
    }
};

TEST_F(StackedFormTest, FirstFormSizesTheStackOrTakesItsSize)
{
    // The stack is declared before its form, so the form is destroyed first; resetForms makes the
    // stack let go of it in time.
    Stacked fixed;
    fixed.resize(Point(500, 400));
    auto a = stackedPage(7, Point(300, 200));
    fixed.addForm(a.get(), true);
    EXPECT_EQ(fixed.getVisibleSize(), Point(300, 200));
    fixed.resetForms();

    Stacked stretch;
    stretch.resize(Point(500, 400));
    // A resizable form takes the 500 by 400 of the stack. The fixed one above kept its 300 by 200
    // and the stack shrank to it.
    auto b = stackedPage(7, Point(300, 200), true);
    stretch.addForm(b.get(), true);
    EXPECT_EQ(stretch.getVisibleSize(), Point(500, 400));
    EXPECT_EQ(b->getVisibleSize(), Point(500, 400));
    EXPECT_EQ(stretch.getActiveForm(), b.get());
    stretch.resetForms();
}

TEST_F(StackedFormTest, RemovingTheShownFormBringsBackThePreviousThenTheFirst)
{
    Stacked s;
    s.setVisible(true);
    auto f7 = stackedPage(7, Point(50, 50));
    auto f8 = stackedPage(8, Point(50, 50));
    auto f9 = stackedPage(9, Point(50, 50));
    s.addForm(f7.get(), true);
    s.addForm(f8.get(), false);
    s.addForm(f9.get(), false);
    EXPECT_EQ(s.getActiveForm(), f7.get());
    s.selectForm(9);
    EXPECT_EQ(s.getActiveForm(), f9.get());
    EXPECT_TRUE(f9->isVisible());
    EXPECT_FALSE(f7->isVisible());
    s.selectForm(42); // no such form
    EXPECT_EQ(s.getActiveForm(), f9.get());
    s.removeForm(f9.get());
    EXPECT_EQ(s.getActiveForm(), f7.get()); // the previous one, not the first other
    EXPECT_TRUE(f7->isVisible());

    // Without a remembered form the first remaining one comes back.
    s.addForm(f9.get(), true);
    EXPECT_EQ(s.getActiveForm(), f9.get());
    s.removeForm(f9.get());
    EXPECT_EQ(s.getActiveForm(), f7.get());

    // A remembered form that was removed meanwhile is never shown again.
    s.selectForm(8);
    s.removeForm(f7.get()); // not active: the remembered id 7 stays
    s.removeForm(f8.get());
    EXPECT_EQ(s.getActiveForm(), nullptr);
    EXPECT_EQ(s.getFormCount(), 0u);
    QV::UIA::EventData none;
    // With no active form left there is nobody to pass an event to, so it must come back
    // unhandled.
    EXPECT_FALSE(s.onEvent(1000, &none));

    // While the stack is hidden, selecting changes the active form without showing it.
    Stacked hidden;
    hidden.addForm(f7.get(), false);
    hidden.addForm(f8.get(), false);
    hidden.selectForm(8);
    EXPECT_EQ(hidden.getActiveForm(), f8.get());
    EXPECT_FALSE(f8->isVisible());
    hidden.resetForms();
}

} // namespace
