#include "ShellFixture.h"

#include "gp/src/FileName.h"
#include "platform/process/Launch.h"
#include "tests/support/TestSupport.h"
#include "uia/src/AsyncEventTarget.h"
#include "uia/src/Menu.h"
#include "uia/src/MenuPlatform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

using namespace QV::UIA;
using shelltest::TestApplication;
using shelltest::TestModule;

namespace
{

struct Counter : EventTarget
{
    int events = 0;
    bool onEvent(uint32_t id, EventData*) override
    {
        ++events;
        return true;
    }
};

// A bound on every loop run: quits through the quit flag after a generous time, so that a fault
// fails the test instead of hanging it.
struct Watchdog : EventTarget
{
    bool fired = false;
    bool onEvent(uint32_t, EventData*) override
    {
        fired = true;
        Application::getApplication()->quit();
        return true;
    }
};

} // namespace

TEST(ApplicationLoop, TimersAndPostedEventsRunUntilTheQuitCommand)
{
    TestModule module;
    ASSERT_TRUE(module.create());
    TestApplication& app = *module.app;
    app.setMasterTimerTimeout(10);

    Counter fast, medium, slow;
    fast.setEventTimer(0, 0);
    medium.setEventTimer(25, 0);
    slow.setEventTimer(100, 0);
    Watchdog watchdog;
    watchdog.setEventTimer(20000, 0);

    // Worker threads post to a target; once all have arrived and the slow timer has fired a few
    // times, the target asks the application to quit through the quit command.
    constexpr int kThreads = 3, kEach = 100;
    struct Receiver : EventTarget
    {
        int received = 0;
        Counter* slow = nullptr;
        bool quitPosted = false;
        bool onEvent(uint32_t id, EventData*) override
        {
            ++received;
            return true;
        }
    };
    AsyncEventTarget<Receiver> receiver;
    struct Checker : EventTarget
    {
        AsyncEventTarget<Receiver>* r;
        Counter* slow;
        bool onEvent(uint32_t, EventData*) override
        {
            if (r->received == kThreads * kEach && slow->events >= 3 && !r->quitPosted)
                r->quitPosted = Application::getApplication()->postCommandExecuteEvent(int(kCommandQuit));
            return true;
        }
    } checker;
    checker.r = &receiver;
    checker.slow = &slow;
    checker.setEventTimer(50, 0);

    int mayQuitAsked = 0;
    app.handler = [&](uint32_t id, EventData* data)
    {
        if (id == kEventAppMayQuit)
            ++mayQuitAsked;
        return false;
    };

    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back(
            [&]
            {
                for (int i = 0; i < kEach; ++i)
                    receiver.postEvent(uint32_t(i));
            });
    DETAIL::AppModuleStartup::messageLoop();
    for (auto& w : workers)
        w.join();

    EXPECT_FALSE(watchdog.fired);
    EXPECT_TRUE(app.isQuitSet());
    EXPECT_EQ(mayQuitAsked, 1);
    EXPECT_EQ(receiver.received, kThreads * kEach);
    EXPECT_GE(slow.events, 3);
    // Counts relative to each other, generous for a loaded machine: the 10 ms timer ticks at
    // least as often as the 25 ms one, which ticks at least as often as the 100 ms one.
    EXPECT_GE(fast.events, medium.events);
    EXPECT_GE(medium.events, slow.events * 2);
    module.destroy();
}

TEST(ApplicationLoop, RefusedQuitKeepsRunningAndASecondRequestIsNotAskedAgain)
{
    TestModule module;
    ASSERT_TRUE(module.create());
    TestApplication& app = *module.app;
    Watchdog watchdog;
    watchdog.setEventTimer(20000, 0);
    int asked = 0;
    app.handler = [&](uint32_t id, EventData* data)
    {
        if (id != kEventAppMayQuit)
            return false;
        if (++asked == 1)
            *reinterpret_cast<bool*>(data) = false; // refuse the first
        return true;
    };
    int refusedSeen = 0;
    struct Step : EventTarget
    {
        std::function<void()> f;
        bool onEvent(uint32_t, EventData*) override
        {
            f();
            return true;
        }
    } step;
    step.f = [&]
    {
        Application* a = Application::getApplication();
        if (asked == 0)
            a->postCommandExecuteEvent(int(kCommandQuit));
        else if (asked == 1 && refusedSeen++ == 0)
        {
            EXPECT_FALSE(a->isQuitSet());
            a->postCommandExecuteEvent(int(kCommandQuit));
            a->postCommandExecuteEvent(int(kCommandQuit)); // arrives with the flag set
        }
    };
    step.setEventTimer(20, 0);
    // The application's menu bar (and the menus hung into it) goes when the application quits.
    HMenuBar bar;
    bar.create();
    HPopupMenu file;
    file.create(380);
    file.insertCommandAt(-1, "&Load", 100, 0, 0);
    bar.insertSubMenuAt(-1, "&File", file);
    app.setMenu(bar);
    app.run();
    EXPECT_FALSE(watchdog.fired);
    EXPECT_TRUE(app.isQuitSet());
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(app.getMenu()->isNull());
    EXPECT_EQ(DETAIL::MenuManager::getMenuBar(), nullptr);
    module.destroy();
}

TEST(ApplicationLoop, CommandLineDocumentsArriveAfterInitOneAcceptedOnly)
{
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "first set.txt", "a");
    testsupport::writeFile(dir / "second.txt", "b");
    std::string missing = (dir / "missing.txt").string();
    std::string first = (dir / "first set.txt").string();
    std::string second = (dir / "second.txt").string();
    std::string argv0 = "disqora", option = "-v";
    char* argv[] = {argv0.data(), option.data(), missing.data(), first.data(), second.data(), nullptr};
    Application::setCommandLineArguments(5, argv);
    Application::checkForOpenDocumentEvents();

    TestModule module;
    ASSERT_TRUE(module.create());
    TestApplication& app = *module.app;
    Watchdog watchdog;
    watchdog.setEventTimer(20000, 0);
    std::vector<std::string> offered;
    bool initBeforeDocument = false;
    app.handler = [&](uint32_t id, EventData* data)
    {
        if (id != kEventOpenDocument)
            return false;
        initBeforeDocument = module.app->initRan;
        offered.push_back((*reinterpret_cast<QV::GP::FileName**>(data))->getSystemPath(false));
        Application::getApplication()->quit();
        return true; // accepted: no further document is offered
    };
    app.run();
    EXPECT_FALSE(watchdog.fired);
    EXPECT_TRUE(initBeforeDocument);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0], first);
    module.destroy();
    Application::setCommandLineArguments(0, nullptr);
}

TEST(ApplicationLoop, OpenDocAndOpenURLPassTheTextAsOneArgument)
{
    testsupport::TempDir dir;
    std::filesystem::path script = dir / "opener";
    std::filesystem::path out = dir / "args";
    testsupport::writeFile(script,
                           "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + out.string() + "'\nexit 0\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    plat::Launch::setOpener(script.string());

    TestModule module;
    ASSERT_TRUE(module.create());
    struct Case
    {
        const char* text;
        bool isURL;
    };
    const Case cases[] = {{"/tmp/a b/it's \"here\"; rm -rf ~ $(id) `id`\n.mp3", false},
                          {"https://example.org/?q=a&b=c|d", true},
                          {"HTTP://example.org/a b", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(module.openDoc(c.text));
        EXPECT_EQ(testsupport::readFile(out), std::string("1|") + c.text);
        std::filesystem::remove(out);
        EXPECT_EQ(module.openURL(c.text), c.isURL);
        EXPECT_EQ(testsupport::readFile(out), c.isURL ? std::string("1|") + c.text : std::string());
        std::filesystem::remove(out);
    }
    // Only web addresses go out as URLs: the opener would hand other schemes to their programs.
    for (const char* other : {"file:///etc/passwd", "smb://host/share", "javascript:alert(1)", "http:/x", "https://"})
    {
        SCOPED_TRACE(other);
        EXPECT_FALSE(module.openURL(other));
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    // Never read as an option by the opener; a null text is refused too.
    EXPECT_FALSE(module.openDoc("--help"));
    EXPECT_FALSE(module.openDoc(nullptr));
    EXPECT_FALSE(module.openURL(nullptr));

    // A failing opener makes openDoc fail.
    testsupport::writeFile(script, "#!/bin/sh\nexit 3\n");
    EXPECT_FALSE(module.openDoc("/tmp/x"));
    module.destroy();
    plat::Launch::setOpener("xdg-open");
}
