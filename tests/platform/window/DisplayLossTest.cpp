// The X server ending under a connection: with the program's exit handler the X call that noticed
// returns and the program is told it may go on to its quit; on a connection without one the
// program is told to store at once, and the process ends with the display-loss status. A request's
// error (a window another program destroyed) ends nothing.
#include "platform/msgbox/MessageBox.h"
#include "platform/window/DisplayLoss.h"
#include "tests/support/OwnXServer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

// Last: Xlib's macros (None, Bool, Status) would clash with the test framework's names.
#include <X11/Xlib.h>

namespace
{

class DisplayLossTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!testsupport::haveTool("Xvfb"))
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_FALSE(m_server.display().empty()) << "Xvfb did not start";
    }
    void TearDown() override { plat::DisplayLoss::resetForTest(); }

    testsupport::OwnXServer m_server{"640x480x24"};
};

TEST_F(DisplayLossTest, ARegisteredConnectionReturnsAndTellsTheProgramToQuit)
{
    Display* display = XOpenDisplay(m_server.display().c_str());
    ASSERT_NE(display, nullptr);
    std::vector<bool> told;
    plat::DisplayLoss::watch([&told](bool resumes) { told.push_back(resumes); });
    plat::DisplayLoss::registerConnection(display);
    EXPECT_FALSE(plat::DisplayLoss::happened());
    const bool headlessBefore = plat::msgbox::isHeadless();

    m_server.end();
    XSync(display, False);
    // Later calls on the dead connection come back too, and the program is told only once.
    XSync(display, False);
    XPending(display);
    // A connection that met its I/O error only frees itself.
    XCloseDisplay(display);

    EXPECT_EQ(told, std::vector<bool>{true});
    EXPECT_TRUE(plat::DisplayLoss::happened());
    EXPECT_TRUE(plat::msgbox::isHeadless()) << "a box on the lost display would never be answered";
    plat::DisplayLoss::resetForTest();
    EXPECT_EQ(plat::msgbox::isHeadless(), headlessBefore);
}

TEST_F(DisplayLossTest, AConnectionWithoutTheExitHandlerStoresAndEnds)
{
    EXPECT_EXIT(
        {
            Display* display = XOpenDisplay(m_server.display().c_str());
            if (display == nullptr)
                std::_Exit(2);
            plat::DisplayLoss::watch(
                [](bool resumes)
                {
                    std::fprintf(stderr, resumes ? "told to quit later\n" : "stored now\n");
                });
            m_server.end();
            XSync(display, False);
            std::fprintf(stderr, "the call came back\n");
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(plat::DisplayLoss::kExitStatus), "stored now");
}

// Xlib's own handler would end the process here, before the program stored anything.
TEST_F(DisplayLossTest, ARequestsErrorIsToldAndTheProgramGoesOn)
{
    EXPECT_EXIT(
        {
            Display* display = XOpenDisplay(m_server.display().c_str());
            if (display == nullptr)
                std::_Exit(2);
            plat::DisplayLoss::watch([](bool) { std::fprintf(stderr, "told of a loss\n"); });
            const Window gone = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 8, 8, 0, 0, 0);
            XDestroyWindow(display, gone);
            XMapWindow(display, gone);
            XSync(display, False);
            std::fprintf(stderr, "went on, lost %d\n", int(plat::DisplayLoss::happened()));
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), "X error ignored: BadWindow.*\n.*went on, lost 0");
}

} // namespace
