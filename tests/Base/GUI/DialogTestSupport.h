// The application's dialogs on the framework's headless video driver, built from the skin the
// build made: a main window to parent them, the dialogs' shared resources and fonts, the message
// service, and helpers that act on a dialog once its modal loop runs.
#pragma once

#include "Base/GUI/MessageBox/DialogManager.h"
#include "Base/GUI/DialogBase/DisqoraDialogBase.h"
#include "app/api/FrameWindowBase.h"
#include "foundation/StringTable.h"
#include "gp/src/FileTypeManager.h"
#include "gp/src/MemoryStream.h"
#include "gp/src/Region.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/LevelMonitorControl_KGL.h"
#include "kgl/src/Controls/SelectorControl_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "kgl/src/Lists/ListControl_KGL.h"
#include "tests/support/AppBaseDouble.h"
#include "tests/support/MainWindowDouble.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XMLEnvironment.h"
#include "tests/uia/WindowTestSupport.h"
#include "uia/src/draw/ResourceMap.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>

namespace dialogtest
{

// The log and the XML library (string tables) for the whole program.
inline const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new XMLEnvironment);

using MainWindow = MainWindowDouble;

// The application the dialogs see. Each override reads or writes one of the plain members below,
// so a test steers a dialog by assigning a member before it opens and reads back afterwards what
// the dialog stored. The main window pointer stays null until the fixture has created the window.
class DialogApp : public AppBaseDouble
{
public:
    FrameWindowBase* getMainWindow() override { return m_pMain; }
    bool getTerminalMode() override { return m_bTerminal; }
    ControlManager* getControlManager() override { return m_pControls; }
    QV::GP::FileName getCollectionDir() override { return m_folder; }
    QV::GP::FileName getMixesDir() override { return m_folder; }
    void setPlayMode(int mode) override { m_iPlayMode = mode; }
    int getPlayMode() override { return m_iPlayMode; }
    bool doFileDialog(QV::UIA::FileDialog::eFileAction, QV::GP::FileName& file, const QV::GP::FileTypeGroupHandle*,
                      const char*) override
    {
        // Counted before the choice is looked at, so a test can tell a cancelled chooser from one
        // that was never asked for.
        ++m_iFileDialogs;
        // An empty choice plays the user who cancels: the answer is false and the caller's file
        // keeps its value.
        if (m_fileChoice.getFull().empty())
            return false;
        file = m_fileChoice;
        return true;
    }
    bool processAudioExport(AudioWave& left, AudioWave& right) override
    {
        // With no handler set the export counts as successful; a test that wants a failure or a
        // look at the waves sets one.
        return m_processExport ? m_processExport(left, right) : true;
    }

    FrameWindowBase* m_pMain = nullptr;
    bool m_bTerminal = false;
    ControlManager* m_pControls = nullptr;
    QV::GP::FileName m_folder;
    int m_iPlayMode = 0;
    QV::GP::FileName m_fileChoice;
    int m_iFileDialogs = 0;
    std::function<bool(AudioWave&, AudioWave&)> m_processExport;
};

// Content of the main window, so that it has a size.
class MainContent : public QV::KGL::Form
{
public:
    MainContent() { resize(QV::GP::Point(320, 240)); }
};

// Loads string table entries from memory: wraps them in the root and table elements, so the caller
// passes the inner entries only.
inline bool loadStrings(const std::string& entries)
{
    const std::string xml = "<STRINGTABLE VERSION=\"1\"><TABLE>" + entries + "</TABLE></STRINGTABLE>";
    QV::GP::MemoryStream stream;
    // The const_cast only satisfies the parameter type, since the stream is opened for reading.
    // The string lives until the load has returned, and its size leaves out the terminating zero.
    stream.init(QV::GP::IStorage::eAccessRead, const_cast<char*>(xml.data()), static_cast<uint32_t>(xml.size()));
    return StringTable::loadTable(stream, static_cast<unsigned int>(xml.size()), false);
}

class DialogFixture : public windowtest::WindowFixture
{
protected:
    // Builds the surroundings from the bottom up: regions and file types, the window fixture, the
    // control classes, the skin, the main window and last the dialog services, which are given the
    // application.
    void SetUp() override
    {
        QV::GP::Region::init();
        QV::GP::FileTypeManager::init();
        WindowFixture::SetUp();
        QV::KGL::LabelControl::doRegister();
        QV::KGL::SwitchControl::doRegister();
        QV::KGL::TextEditControl::doRegister();
        QV::KGL::LevelMonitorControl::doRegister();
        QV::KGL::SelectorControl::doRegister();
        QV::KGL::ListControl::doRegister();
        // The last argument replaces a value set outside, so the run uses the skin of this build.
        // It has to be set before the container is registered.
        setenv("DISQORA_RESOURCES", DISQORA_RESOURCE_FOLDER, 1);
        // A fatal failure here ends SetUp and skips the test body, but googletest still calls
        // TearDown.
        ASSERT_TRUE(module.registerResourceContainer("DisqoraStudio"))
            << DISQORA_RESOURCE_FOLDER << "/DisqoraStudio.vrc was not built";
        // The content goes in before the window is created, so that the window has the form's 320
        // by 240 to go by.
        m_main.getFormManager()->addForm(&m_mainContent, true);
        ASSERT_TRUE(m_main.create());
        pump();
        // Set only once the window exists, and ahead of the dialog services that receive the
        // application next.
        m_app.m_pMain = &m_main;
        ASSERT_TRUE(app::DisqoraDialogBaseStatic::init(&m_app));
        app::DisqoraDialogBaseStatic::setFont(211);
        Base::GUI::MessageBox::DialogManager::init(&m_app);
        Base::GUI::MessageBox::DialogManager::setShowWhenHeadless(true);
    }
    // Takes down in roughly the reverse order: the message service and the dialogs' shared state
    // go while the main window still exists, and the resources and control classes go after the
    // windows.
    void TearDown() override
    {
        Base::GUI::MessageBox::DialogManager::setShowWhenHeadless(false);
        Base::GUI::MessageBox::DialogManager::reset();
        Base::GUI::MessageBox::DialogManager::deInit();
        app::DisqoraDialogBaseStatic::deInit();
        m_main.destroy();
        pump();
        WindowFixture::TearDown();
        QV::UIA::s_theResourceMap.clear();
        unsetenv("DISQORA_RESOURCES");
        QV::KGL::Control::unregisterAllControlClasses();
        QV::GP::FileTypeManager::deInit();
        QV::GP::Region::deInit();
    }

    // Calls `act` with the innermost modal dialog each time a dialog opens or the innermost one
    // changes, until it returns true. Returns the timer to remove.
    int onEachDialog(const std::function<bool(app::DisqoraDialogBase&)>& act)
    {
        // Shared, because the timer's callback runs long after this function has returned. The
        // pair holds the dialog handled last and the number of dialogs opened by then.
        auto last = std::make_shared<std::pair<app::DisqoraDialogBase*, int>>(nullptr, 0);
        auto done = std::make_shared<bool>(false);
        return plat::EventLoop::addTimer(20, 20,
                                         [this, act, last, done](int)
                                         {
                                             app::DisqoraDialogBase* top = app::DisqoraDialogBase::getTopMostDialog();
                                             // A later dialog may take a closed one's address.
                                             const std::pair<app::DisqoraDialogBase*, int> now(top, m_opens.count);
                                             // Calls act once for each state of the dialog stack.
                                             // With dialog A open the pair is (A, 1); a box B over
                                             // it gives (B, 2); once B closes, (A, 2) differs from
                                             // (B, 2) and act gets A again. The pair is stored
                                             // before act runs, so a timer tick from an event loop
                                             // turned inside act returns here instead of calling
                                             // act a second time.
                                             if (*done || top == nullptr || now == *last)
                                                 return;
                                             *last = now;
                                             *done = act(*top);
                                         });
    }

    // A left click at the centre of a control of a dialog's form, as the user makes it.
    static void click(app::DisqoraDialogBase& dialog, QV::KGL::Form& form, uint32_t controlID)
    {
        // The control's rectangle is in form coordinates, so its centre is translated to the
        // window before it is sent. The halves round by integer division: edges 10 and 31 give 20.
        QV::GP::Rect r;
        form.getControlPosition(controlID, r);
        QV::GP::Point at((r.left() + r.right()) / 2, (r.top() + r.bottom()) / 2);
        form.translatePointToWindow(at);
        const uint32_t window = nativeId(*dialog.getWindowBase());
        // The pointer moves to the spot first, then the button goes down and up there. A test that
        // depends on the effect turns the event loop afterwards, for instance with pumpUntil.
        pushMotion(window, at);
        pushButton(window, 1, true, 1, at.x, at.y);
        pushButton(window, 1, false, 1, at.x, at.y);
    }

    static void key(app::DisqoraDialogBase& dialog, int scancode)
    {
        pushKey(nativeId(*dialog.getWindowBase()), scancode, 0);
        pushKey(nativeId(*dialog.getWindowBase()), scancode, 0, false);
    }

    // Turns the event loop until the condition holds or the patience runs out.
    static bool pumpUntil(const std::function<bool()>& condition, int patienceMS = 5000)
    {
        // The steady clock keeps the deadline right when the system time is changed during the
        // wait.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(patienceMS);
        while (!condition())
        {
            // Checked after the condition, so a condition that came true in the last turn still
            // counts, and one that holds from the start returns true without turning the loop.
            if (std::chrono::steady_clock::now() > end)
                return false;
            plat::EventLoop::runOnce(5);
        }
        return true;
    }

    // Counts the modal dialogs that open.
    struct OpenCounter : app::DisqoraDialogBaseSink
    {
        // Registers its own address, so the counter has to stay where it is until the destructor
        // takes it off the list.
        OpenCounter() { app::DisqoraDialogBase::addSink(this); }
        ~OpenCounter() { app::DisqoraDialogBase::removeSink(this); }
        void onModalDialogOpen(app::DisqoraDialogBase*) override { ++count; }
        void onModalDialogClose(app::DisqoraDialogBase*) override {}
        // Goes up only and ignores closing, which is what lets onEachDialog tell two dialogs apart
        // that had the same address one after the other.
        int count = 0;
    };

    OpenCounter m_opens;
    DialogApp m_app;
    MainWindow m_main;
    MainContent m_mainContent;
};

} // namespace dialogtest
