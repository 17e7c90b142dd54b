/*
 * Checks how a failed assertion is reported and how debug text is written. A failure ends the
 * process, so those tests run it in a child process and match its exit code and what it wrote to
 * stderr. The order covered is pre-handler, report, termination handler, exit with code 1, also
 * when a second failure comes from within the first or from another thread. The remaining tests
 * stay in the test process and put the caption and handlers back to null.
 */
#include "gp/src/Assertion.h"
#include "gp/src/DebugTrace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

using QV::GP::Assertion;

namespace
{

// Atomic because both failing threads might reach the pre-handler; the count tells how many
// reports were begun.
std::atomic<int> s_preHandlerCalls{0};

void countingPreHandler()
{
    s_preHandlerCalls.fetch_add(1);
    // Leave the other failing thread time to reach the failure path meanwhile.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

// Printing is the only way to get the count out: it lives in the child process, and the parent
// sees just its stderr.
void printingTerminationHandler()
{
    std::fprintf(stderr, "reports=%d\n", s_preHandlerCalls.load());
}

// The nested DoFail calls this handler again. The static flag lets that second call return, so the
// inner report can go on and the recursion ends after two rounds.
void failTwiceFromPreHandler()
{
    static bool s_inner = false;
    std::fprintf(stderr, "pre\n");
    if (!s_inner)
    {
        s_inner = true;
        Assertion::DoFail("inner.cpp", 2, "inner");
    }
}

} // namespace

// In this style the test program is started afresh for each death test, which suits code that
// starts threads. Handlers set inside the tested statement exist only in that child.
class AssertionDeathTest : public ::testing::Test
{
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(AssertionDeathTest, FailureShowsFileLineAndMessageThenExitsWithOne)
{
    EXPECT_EXIT(Assertion::DoFail("deck.cpp", 42, "bad state"), ::testing::ExitedWithCode(1),
                "Error deck.cpp:42\n\nbad state");
    EXPECT_EXIT(Assertion::DoFail("deck.cpp", 7, nullptr), ::testing::ExitedWithCode(1),
                "Error deck.cpp:7\n");
}

TEST_F(AssertionDeathTest, MacroReportsTheExpression)
{
    // Four decks make the condition false. The line number is matched by a pattern, so moving this
    // code does not break the test.
    int decks = 4;
    EXPECT_EXIT(QV_ASSERT(decks == 5), ::testing::ExitedWithCode(1),
                "AssertionTest.cpp:[0-9]+\n\ndecks == 5");
}

TEST_F(AssertionDeathTest, HandlersRunAroundTheBox)
{
    EXPECT_EXIT(
        {
            Assertion::setPreHandler([] { std::fprintf(stderr, "before\n"); });
            Assertion::setTerminationHandler([] { std::fprintf(stderr, "after\n"); });
            Assertion::DoFail("a.cpp", 1, "m");
        },
        ::testing::ExitedWithCode(1), "before\n.*Error a.cpp:1\n\nm\nafter\n");
}

// The anchors ^ and $ make the match cover the whole output: two "pre" lines and the inner report,
// with nothing of the outer one.
TEST_F(AssertionDeathTest, FailureInsideAReportReportsItselfAndTheFirstNeverCompletes)
{
    EXPECT_EXIT(
        {
            Assertion::setPreHandler(failTwiceFromPreHandler);
            Assertion::DoFail("outer.cpp", 1, "outer");
        },
        ::testing::ExitedWithCode(1), "^pre\npre\n[^\n]*Error inner.cpp:2\n\ninner\n$");
}

TEST_F(AssertionDeathTest, TwoThreadsFailingAtOnceGiveOneReport)
{
    EXPECT_EXIT(
        {
            Assertion::setPreHandler(countingPreHandler);
            Assertion::setTerminationHandler(printingTerminationHandler);
            std::atomic<int> ready{0};
            auto fail = [&ready](int line)
            {
                // Both threads count themselves in and spin until the other has arrived, so the
                // two DoFail calls start as close together as possible.
                ready.fetch_add(1);
                while (ready.load() < 2)
                    std::this_thread::yield();
                Assertion::DoFail("thread.cpp", line, "race");
            };
            std::thread first(fail, 1);
            std::thread second(fail, 2);
            first.join();
            second.join();
        },
        ::testing::ExitedWithCode(1), "reports=1\n");
}

// setCaption returns the value set before, not the default text, so the first call returns null
// although getCaption already shows a caption.
TEST(Assertion, CaptionHandlersReturnThePreviousValue)
{
    EXPECT_STREQ(Assertion::getCaption(), "QV GP Library Runtime Error");
    EXPECT_EQ(Assertion::setCaption("Disqora"), nullptr);
    EXPECT_STREQ(Assertion::getCaption(), "Disqora");
    EXPECT_STREQ(Assertion::setCaption(nullptr), "Disqora");

    Assertion::Handler handler = [] {};
    EXPECT_EQ(Assertion::setPreHandler(handler), nullptr);
    EXPECT_EQ(Assertion::setPreHandler(nullptr), handler);
    EXPECT_EQ(Assertion::setTerminationHandler(handler), nullptr);
    EXPECT_EQ(Assertion::setTerminationHandler(nullptr), handler);
}

// The output must match exactly, with no line end added. The 600 characters go past the limit and
// only the first 511 appear.
TEST(DebugTrace, WritesTheTextUnchangedAndCutsItTo511Bytes)
{
    ::testing::internal::CaptureStdout();
    QV::GP::DebugTrace::outputString("deck %c at %d%%", 'A', 50);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "deck A at 50%");

    ::testing::internal::CaptureStdout();
    QV::GP::DebugTrace::outputString("%s", std::string(600, 'x').c_str());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), std::string(511, 'x'));
}
