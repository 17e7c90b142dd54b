// The application's modal and modeless dialog bases on the framework's headless video driver:
// Enter and Escape as the flags allow, the terminal-mode refusal of a storing OK, nesting, the
// modeless dialog stepping aside around a modal one, and its close box only hiding it.
#include "Base/GUI/DialogBase/DisqoraDialogBase.h"
#include "Base/GUI/DialogBase/DisqoraModelessDialogBase.h"
#include "app/api/FrameWindowBase.h"
#include "gp/src/Registry.h"
#include "kgl/src/Lib_KGL.h"
#include "tests/support/AppBaseDouble.h"
#include "tests/support/LogLines.h"
#include "tests/support/MainWindowDouble.h"
#include "tests/support/TestSupport.h"
#include "tests/uia/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace
{

using app::DisqoraDialogBase;
using app::DisqoraModelessDialogBase;
using Static = app::DisqoraDialogBaseStatic;

using DlgMainWindow = MainWindowDouble;

// The application as the dialogs see it: the fixture sets the main window and Terminal Mode, and
// each switch of the keyboard controller is recorded in order.
class DlgApp : public AppBaseDouble
{
public:
    FrameWindowBase* getMainWindow() override { return m_pMain; }
    bool getTerminalMode() override { return m_bTerminal; }
    void enableKeyboardController(bool on) override { m_keyboard.push_back(on); }

    // Not owned. It stays null until SetUp has created the main window.
    FrameWindowBase* m_pMain = nullptr;
    bool m_bTerminal = false;
    // One entry per call, so a test can tell a missing or doubled switch from a correct off and on
    // pair.
    std::vector<bool> m_keyboard;
};

// Content of a dialog, so that its window has a size.
class DlgContent : public QV::KGL::Form
{
public:
    DlgContent() { resize(QV::GP::Point(120, 80)); }
};

// A modal dialog whose two key flags are chosen at construction, so every combination can be tried
// without a class for each.
class DlgModal : public DisqoraDialogBase
{
public:
    DlgModal(bool okOnEnter, bool cancelOnEscape)
    {
        m_bOkOnEnter = okOnEnter;
        m_bCancelOnEscape = cancelOnEscape;
        getFormManager()->addForm(&m_content, true);
    }
    DlgContent m_content;
};

// Records what the base asks of a modeless dialog: the show and hide calls in order, and how often
// OK led to apply.
class DlgModeless : public DisqoraModelessDialogBase
{
public:
    DlgModeless() { getFormManager()->addForm(&m_content, true); }
    bool show(bool visible, bool temporary) override
    {
        // The call is noted before it is passed on. Temporary calls get a suffix, so show(false,
        // true) becomes "hide/temp" and show(true, false) plain "show".
        m_shows.push_back(std::string(visible ? "show" : "hide") + (temporary ? "/temp" : ""));
        return DisqoraModelessDialogBase::show(visible, temporary);
    }
    void apply() override { ++m_applied; }
    // Opens the base's flags to the test, so one created dialog can run through several cases.
    void setFlags(bool ok, bool cancel)
    {
        m_bOkOnEnter = ok;
        m_bCancelOnEscape = cancel;
    }
    DlgContent m_content;
    std::vector<std::string> m_shows;
    int m_applied = 0;
};

// Counts the modal dialogs a sink hears of.
class DlgSinkCounter : public app::DisqoraDialogBaseSink
{
public:
    // The sink registers its own address for its whole lifetime and leaves in the destructor, so
    // the list of sinks keeps no pointer to a dead counter.
    DlgSinkCounter() { DisqoraDialogBase::addSink(this); }
    ~DlgSinkCounter() { DisqoraDialogBase::removeSink(this); }
    void onModalDialogOpen(DisqoraDialogBase*) override
    {
        ++m_opened;
        // Runs inside the notification, which lets a test change the list of sinks while the sinks
        // are being told.
        if (m_onOpen)
            m_onOpen();
    }
    void onModalDialogClose(DisqoraDialogBase*) override { ++m_closed; }
    int m_opened = 0;
    int m_closed = 0;
    std::function<void()> m_onOpen;
};

// Brings up toolkit, log, main window and dialog statics in that order; TearDown takes the statics
// and the window down before the log and the toolkit.
class DialogBaseTest : public windowtest::WindowFixture
{
protected:
    void SetUp() override
    {
        // The toolkit's own start-up, as the program's module runs it.
        ASSERT_TRUE(QV::KGL::Lib::init(QV::KGL::Lib::getCompiledVersion(), QV::KGL::Lib::getCompiledFlavour()));
        Log::initSinkCS();
        // The refusal shows a message box, which reaches the log as an information line. The log
        // keeps whatever verbosity the process had unless the settings name one, so the test's
        // own settings do.
        const char* config = std::getenv("XDG_CONFIG_HOME");
        // The optional keeps an unset variable apart from one set to an empty string, so the
        // environment is put back exactly as it was.
        const std::optional<std::string> oldConfig = config ? std::optional<std::string>(config) : std::nullopt;
        // Must be set before the registry starts, so that the test's settings live in its
        // temporary folder and not among the user's own.
        setenv("XDG_CONFIG_HOME", (m_logDir.path() / "config").c_str(), 1);
        QV::GP::Registry::init("DisqoraDJStudio3", "DisqoraDJStudio3");
        // Has to be stored before Log::init, because a verbosity set later would come too late for
        // the log's start. The registry is needed only for this and closes right after.
        QV::GP::Registry::set("Log.Verbosity", int(Log::eInfo));
        Log::init(QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath((m_logDir.path() / "dialogs.log").string())));
        QV::GP::Registry::deInit();
        if (oldConfig)
            setenv("XDG_CONFIG_HOME", oldConfig->c_str(), 1);
        else
            unsetenv("XDG_CONFIG_HOME");
        WindowFixture::SetUp();
        m_main.getFormManager()->addForm(&m_mainContent, true);
        ASSERT_TRUE(m_main.create());
        pump();
        // Set only now, when the window exists, and before Static::init is handed the application.
        m_app.m_pMain = &m_main;
        // The test program has no dialog resources: the dialogs go on without fonts.
        EXPECT_FALSE(Static::init(&m_app));
        EXPECT_EQ(Static::getResourceManager(), nullptr);
    }
    void TearDown() override
    {
        // The statics were given the application, so they go first, while it and its main window
        // are still there.
        Static::deInit();
        m_main.destroy();
        pump();
        WindowFixture::TearDown();
        Log::deInit();
        Log::deInitSinkCS();
        QV::KGL::Lib::deInit();
    }

    // Runs the dialog; at is called once the dialog is up. A dialog the call leaves open is ended
    // a little later with no answer.
    void runModal(DisqoraDialogBase& dialog, const std::function<void()>& at)
    {
        // Counts timer ticks. The first tick calls at; the second and third leave the dialog time
        // to react; on the fourth step is 4 and the dialog is ended. The increment comes before at
        // is called, so a tick that arrives while at runs a nested dialog cannot call it again.
        int step = 0;
        const int timer = plat::EventLoop::addTimer(30, 60,
                                                    [&](int)
                                                    {
                                                        if (step++ == 0)
                                                            at();
                                                        else if (step == 4)
                                                            dialog.endDialog();
                                                    });
        // Blocks until the dialog has ended, so the ticks arrive from within this call. It is
        // expected to return true however the dialog ended; the answer itself is in getResult().
        EXPECT_TRUE(dialog.doDialog(Static::CreateData()));
        // The callback holds references to this function's locals and arguments, so the timer must
        // be gone before the function returns.
        plat::EventLoop::removeTimer(timer);
        pump();
    }

    testsupport::TempDir m_logDir;
    DlgApp m_app;
    DlgMainWindow m_main;
    DlgContent m_mainContent;
};

// Each case opens a fresh dialog, sends one key and checks the result, the keyboard switches, the
// topmost dialog and the log.
TEST_F(DialogBaseTest, EnterAndEscapeEndTheModalDialogOnlyAsItsFlagsAllow)
{
    struct Case
    {
        const char* what;
        bool okOnEnter;
        // Also decides whether the dialog counts as storing: with Terminal Mode on, Enter is
        // refused when this is true and accepted when it is false.
        bool cancelOnEscape;
        bool terminal;
        int scancode;
        // 1 is OK and 0 is Cancel; -1 means the key did nothing and runModal's fourth tick ended
        // the dialog. A refused OK ends with 0, as a cancel does.
        int result;
        bool refused;
    };
    const Case cases[] = {
        {"Enter with OK on Enter", true, false, false, plat::scan::eReturn, 1, false},
        {"Enter without it does nothing", false, true, false, plat::scan::eReturn, -1, false},
        {"Escape with Cancel on Escape", false, true, false, plat::scan::eEscape, 0, false},
        {"Escape without it does nothing", true, false, false, plat::scan::eEscape, -1, false},
        {"a storing dialog refuses OK in Terminal Mode", true, true, true, plat::scan::eReturn, 0, true},
        {"a dialog that stores nothing takes OK in Terminal Mode", true, false, true, plat::scan::eReturn, 1, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_app.m_bTerminal = c.terminal;
        // The application double outlives the cases, so its record is emptied to let the exact
        // comparisons below hold for each one.
        m_app.m_keyboard.clear();
        LogLines log;
        DlgModal dialog(c.okOnEnter, c.cancelOnEscape);
        // This and the topmost dialog can be seen only while doDialog runs, so the callback stores
        // them and the checks follow after it.
        bool keyboardOffWhileOpen = false;
        DisqoraDialogBase* topMost = nullptr;
        runModal(dialog,
                 [&]
                 {
                     // True only if there has been exactly one switch so far, and that one turned
                     // the keyboard controller off.
                     keyboardOffWhileOpen = m_app.m_keyboard == std::vector<bool>{false};
                     topMost = DisqoraDialogBase::getTopMostDialog();
                     pushKey(nativeId(dialog), c.scancode, 0);
                 });
        EXPECT_EQ(dialog.getResult(), c.result);
        EXPECT_TRUE(keyboardOffWhileOpen);
        EXPECT_EQ(topMost, &dialog);
        EXPECT_EQ(m_app.m_keyboard, (std::vector<bool>{false, true})) << "the keyboard mapping is back on";
        EXPECT_EQ(DisqoraDialogBase::getTopMostDialog(), nullptr);
        // The refusal has no return value to check, so it is recognised by the words of its
        // message box in the log.
        const bool refused = std::any_of(log.m_lines.begin(), log.m_lines.end(), [](const std::string& line)
                                         { return line.find("Terminal Mode") != std::string::npos; });
        EXPECT_EQ(refused, c.refused);
    }
}

TEST_F(DialogBaseTest, NestedModalDialogIsTopMostUntilItCloses)
{
    DlgModal outer(true, true);
    DlgModal inner(true, true);
    DisqoraDialogBase* duringInner = nullptr;
    DisqoraDialogBase* afterInner = nullptr;
    runModal(outer,
             [&]
             {
                 // The inner dialog runs its own modal loop inside the outer one's timer callback,
                 // so this returns only after the inner dialog has closed.
                 runModal(inner,
                          [&]
                          {
                              duringInner = DisqoraDialogBase::getTopMostDialog();
                              pushKey(nativeId(inner), plat::scan::eEscape, 0);
                          });
                 // Read before Enter is sent to the outer dialog, while that one is still open and
                 // should be topmost again.
                 afterInner = DisqoraDialogBase::getTopMostDialog();
                 pushKey(nativeId(outer), plat::scan::eReturn, 0);
             });
    EXPECT_EQ(duringInner, &inner);
    EXPECT_EQ(afterInner, &outer);
    EXPECT_EQ(inner.getResult(), 0);
    EXPECT_EQ(outer.getResult(), 1);
    EXPECT_EQ(DisqoraDialogBase::getTopMostDialog(), nullptr);
}

// Two modeless dialogs, one visible and one never shown, live through the same modal dialog; only
// the visible one may be touched.
TEST_F(DialogBaseTest, ModelessDialogStepsAsideAroundAModalDialogAndItsCloseBoxOnlyHides)
{
    DlgModeless shown;
    DlgModeless hidden;
    ASSERT_TRUE(shown.create(Static::CreateData{String("Shown"), 4}));
    ASSERT_TRUE(hidden.create(Static::CreateData{}));
    EXPECT_FALSE(shown.isShown());
    shown.show(true, false);
    pump();
    // Drops the test's own show call, so that the record holds just what the modal dialog causes.
    shown.m_shows.clear();

    bool shownDuringModal = true;
    DlgModal modal(true, true);
    runModal(modal,
             [&]
             {
                 shownDuringModal = shown.isShown();
                 pushKey(nativeId(modal), plat::scan::eEscape, 0);
             });
    EXPECT_FALSE(shownDuringModal);
    EXPECT_TRUE(shown.isShown());
    EXPECT_EQ(shown.m_shows, (std::vector<std::string>{"hide/temp", "show/temp"}));
    // A dialog that was hidden beforehand gets no call at all, so the end of the modal dialog
    // cannot make it appear.
    EXPECT_TRUE(hidden.m_shows.empty());
    EXPECT_FALSE(hidden.isShown());

    // The close box hides the window and keeps it: it shows again without being created anew.
    pushWindowEvent(nativeId(shown), plat::InputEvent::Change::Close);
    pump();
    EXPECT_FALSE(shown.isShown());
    EXPECT_TRUE(shown.isCreated());
    EXPECT_FALSE(shown.isNull());
    shown.show(true, false);
    pump();
    EXPECT_TRUE(shown.isShown());
    shown.destroy();
    hidden.destroy();
    pump();
}

// One modeless dialog is shown again for each case, since Enter hides it whether OK was applied or
// refused.
TEST_F(DialogBaseTest, ModelessOkAppliesUnlessTerminalModeRefusesAStoringDialog)
{
    DlgModeless dialog;
    ASSERT_TRUE(dialog.create(Static::CreateData{}));
    struct Case
    {
        bool cancelOnEscape;
        bool terminal;
        int applied;
    };
    // Only the middle case is refused: Terminal Mode together with Cancel on Escape. Either one
    // missing lets apply run once, as in the last case, where Terminal Mode is on but the dialog
    // stores nothing.
    for (const Case& c : {Case{false, false, 1}, Case{true, true, 0}, Case{false, true, 1}})
    {
        dialog.setFlags(true, c.cancelOnEscape);
        m_app.m_bTerminal = c.terminal;
        // Reset so that each case counts its own calls to apply and not those of the case before.
        dialog.m_applied = 0;
        dialog.show(true, false);
        pump();
        pushKey(nativeId(dialog), plat::scan::eReturn, 0);
        pump();
        EXPECT_EQ(dialog.m_applied, c.applied) << c.cancelOnEscape << c.terminal;
        EXPECT_FALSE(dialog.isShown());
    }
    // Escape without Cancel on Escape leaves it open.
    dialog.setFlags(false, false);
    dialog.show(true, false);
    pump();
    pushKey(nativeId(dialog), plat::scan::eEscape, 0);
    pump();
    EXPECT_TRUE(dialog.isShown());
    dialog.destroy();
    pump();
}

// A modeless dialog made while the sinks hear of an opening is not told of it, but of the close.
TEST_F(DialogBaseTest, SinkAddedDuringANotificationJoinsAfterIt)
{
    DlgSinkCounter first;
    // Declared after first, so it is destroyed and unregistered before the sink whose callback
    // created it.
    std::unique_ptr<DlgSinkCounter> late;
    first.m_onOpen = [&]
    {
        // Made once only; a second opening would otherwise replace the late sink and lose its
        // counts.
        if (!late)
            late = std::make_unique<DlgSinkCounter>();
    };
    DlgModal modal(true, true);
    runModal(modal, [&] { pushKey(nativeId(modal), plat::scan::eReturn, 0); });
    ASSERT_TRUE(late);
    EXPECT_EQ(first.m_opened, 1);
    EXPECT_EQ(first.m_closed, 1);
    // Joining in the middle of the round must neither disturb it nor add the newcomer to it, so
    // the opening is not counted here while the later close is.
    EXPECT_EQ(late->m_opened, 0);
    EXPECT_EQ(late->m_closed, 1);
}

} // namespace
