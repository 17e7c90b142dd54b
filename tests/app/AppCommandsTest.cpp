// The commands a running application hands on to the main window's browser panel, favorites bar
// and layout menus, and the Help menu's commands with the desktop's opener: the page, the manual,
// web links, a browser that does not start and the terminal-mode refusal.
#include "app/api/BrowserFormBase.h"
#include "app/api/BrowserShortCutsForm.h"
#include "app/DisqoraAppMac.h"
#include "app/api/FrameWindowBase.h"
#include "foundation/Log.h"
#include "foundation/StringTable.h"
#include "gp/src/MemoryStream.h"
#include "gp/src/Registry.h"
#include "platform/msgbox/MessageBox.h"
#include "platform/process/Launch.h"
#include "tests/support/AppSuiteTest.h"
#include "tests/support/LogLines.h"
#include "tests/support/TestSupport.h"
#include "uia/src/Menu.h"
#include "uia/src/events/EventData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

using CmdCalls = std::vector<std::string>;

// Favorites bar double. It writes into the same call list as the browser and the window that own
// it, so one list shows the order of calls across all three.
class CmdShortCuts : public BrowserShortCutsForm
{
public:
    explicit CmdShortCuts(CmdCalls& calls) : m_calls(calls) {}
    void addSelectionToSlot(int slot) override { m_calls.push_back("addSelectionToSlot " + std::to_string(slot)); }

private:
    CmdCalls& m_calls;
};

// Browser panel double: a command method does nothing but append its own name, so a test can
// compare plain strings. The list belongs to the application double and is held by reference, so
// it must outlive this object.
class CmdBrowser : public BrowserFormBase
{
public:
    explicit CmdBrowser(CmdCalls& calls) : m_calls(calls), m_shortCuts(calls) {}
    void importDirectoryDialog() override { m_calls.push_back("importDirectoryDialog"); }
    void importMusicFolders() override { m_calls.push_back("importMusicFolders"); }
    void treeExport() override { m_calls.push_back("treeExport"); }
    void printList() override { m_calls.push_back("printList"); }
    void exportTrackList() override { m_calls.push_back("exportTrackList"); }
    void checkConsistency() override { m_calls.push_back("checkConsistency"); }
    // The flag is folded into the text, so the two relocate commands stay distinguishable: true
    // gives "relocate selected", false "relocate list".
    void relocate(bool selectedOnly) override { m_calls.push_back(selectedOnly ? "relocate selected" : "relocate list"); }
    void importITunes() override { m_calls.push_back("importITunes"); }
    void createPlaylist() override { m_calls.push_back("createPlaylist"); }
    void renamePlaylist() override { m_calls.push_back("renamePlaylist"); }
    void importCollection() override { m_calls.push_back("importCollection"); }
    void deleteTracks() override { m_calls.push_back("deleteTracks"); }
    void clearList() override { m_calls.push_back("clearList"); }
    void deletePlaylist() override { m_calls.push_back("deletePlaylist"); }
    void searchInPlaylists() override { m_calls.push_back("searchInPlaylists"); }
    void showInExplorer() override { m_calls.push_back("showInExplorer"); }
    // The favorites are a member, so the pointer handed out is valid as long as this browser is.
    // The caller must not delete it.
    BrowserShortCutsForm* getShortCuts() override { return &m_shortCuts; }
    SmartPtr<ContentList> getContentListHistory() const override { return nullptr; }

private:
    CmdCalls& m_calls;
    CmdShortCuts m_shortCuts;
};

// Main window double. The create and init steps report success so that a start-up can go on
// without a real window, the manager getters return null, and the calls a test looks at go to the
// shared list.
class CmdWindow : public FrameWindowBase
{
public:
    explicit CmdWindow(CmdCalls& calls) : m_calls(calls), m_browser(calls) {}
    bool create() override { return true; }
    bool init() override { return true; }
    void update(bool) override {}
    bool onClose() override { return true; }
    void deInit() override {}
    QV::KGL::ManagerContainer* getManagerContainer() override { return nullptr; }
    TooltipManager* getTooltipManager() override { return nullptr; }
    ProgressIndicator* getProgressIndicator() override { return nullptr; }
    BrowserFormBase* getBrowserForm() override { return &m_browser; }
    // The size becomes part of the entry: a size of 11 is recorded as "initFonts 11", the text the
    // start-up test counts.
    void initFonts(unsigned size) override { m_calls.push_back("initFonts " + std::to_string(size)); }
    // The command number is recorded as it arrives, so the test also shows that no index is
    // computed on the way: 13101 must give "layout 13101".
    void handleScreenSetMenu(int command) override { m_calls.push_back("layout " + std::to_string(command)); }
    void handleScreenSetPanelMenu(int command) override { m_calls.push_back("panel " + std::to_string(command)); }

private:
    CmdCalls& m_calls;
    CmdBrowser m_browser;
};

// The real application class with its window replaced by the double. Full screen and the about box
// are recorded here because the application handles them itself instead of handing them to the
// browser.
class CmdApp : public DisqoraStudioAppMac
{
public:
    // The window keeps a reference to m_calls, which is destroyed before the base class destructor
    // runs, so the window must not record calls from that point on.
    FrameWindowBase* createFrameWindow() override { return new CmdWindow(m_calls); }
    void OnFullScreen() override { m_calls.push_back("OnFullScreen"); }
    void doAboutDlg() override { m_calls.push_back("doAboutDlg"); }
    CmdCalls m_calls;
};

// Ends a loop that a fault left running, so that the test fails instead of hanging.
struct CmdWatchdog : QV::UIA::EventTarget
{
    explicit CmdWatchdog(QV::UIA::Application& app) : m_target(app) {}
    // The event is not inspected: the timer is the only thing set on this target, so an event here
    // means that the time is up. The flag is set before the quit, which lets runCommands tell this
    // end from the regular one.
    bool onEvent(uint32_t, QV::UIA::EventData*) override
    {
        m_fired = true;
        m_target.quit();
        return true;
    }
    QV::UIA::Application& m_target;
    bool m_fired = false;
};

// Feeds XML text to the string table through a read-only memory stream. The const_cast is there
// because init takes a plain char pointer; the stream is opened for reading only.
bool cmdLoadStrings(const std::string& xml)
{
    QV::GP::MemoryStream stream;
    stream.init(QV::GP::IStorage::eAccessRead, const_cast<char*>(xml.data()), static_cast<uint32_t>(xml.size()));
    return StringTable::loadTable(stream, static_cast<unsigned int>(xml.size()), false);
}

class AppCommandsTest : public testsupport::AppSuiteTest
{
protected:
    static void SetUpTestSuite()
    {
        // A static function of this name hides the base class's, and GoogleTest calls just the one
        // it finds on the fixture, so the base set-up has to be called by hand. It goes first,
        // before the registry is written.
        AppSuiteTest::SetUpTestSuite();
        // Trace lines and the messages shown reach the log.
        QV::GP::Registry::set("Log.Verbosity", 3, QV::GP::Registry::eSetUser);
    }

    // The opener is in place before the application starts, so nothing run from then on can reach
    // the real desktop. A failed ASSERT here makes GoogleTest skip the test body, while TearDown
    // still runs.
    void SetUp() override
    {
        plat::msgbox::clearHeadlessKeys();
        // The desktop's opener: records its one argument per line.
        m_record = m_dir / "opened";
        m_opener = m_dir / "opener";
        // The script appends, so several launches in one test leave their arguments in launch
        // order. Quoting "$1" keeps an address or a path with spaces on one line.
        testsupport::writeFile(m_opener, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" + m_record.string() + "'\n");
        // A freshly written file is not executable; without this the script could not be started
        // as a program.
        std::filesystem::permissions(m_opener, std::filesystem::perms::owner_all);
        plat::Launch::setOpener(m_opener.string());
        ASSERT_TRUE(m_app.start());
        // The swap moves the start-up calls aside and leaves the application's list empty, so a
        // test compares only what its own commands caused.
        m_startCalls.swap(m_app->m_calls);
        // The links the Help tests open, beside the program's own string tables.
        ASSERT_TRUE(cmdLoadStrings(R"(<?xml version="1.0" encoding="UTF-8"?>
<STRINGTABLE VERSION="1"><HEAD/><TABLE>
<STRING ID="IDS_CMD_TEST_SITE"><p>www.disqora.example/help?topic=decks</p></STRING>
<STRING ID="IDS_CMD_TEST_PAGE"><p>Help/first steps.html</p></STRING>
</TABLE></STRINGTABLE>)"));
    }
    void TearDown() override
    {
        // The opener is a static setting that outlives the test, while the script goes with the
        // temporary directory. Setting the usual program again keeps later tests from pointing at
        // a deleted file.
        plat::Launch::setOpener("xdg-open");
        m_app.stop();
    }

    // Posts the commands in order, then the quit without asking, and runs the application's loop
    // until it ends.
    void runCommands(const std::vector<uint32_t>& commands)
    {
        // Posting only queues a command; it is handled once run() is going. An ASSERT in this
        // helper leaves the helper only, so the calling test continues to its own checks.
        for (uint32_t command : commands)
            ASSERT_TRUE(app().postCommand(int(command))) << command;
        // The quit goes last in the queue, so the commands before it are handled before the loop
        // ends.
        ASSERT_TRUE(app().postCommand(DisqoraApp::kCommandQuitWithoutAsking));
        CmdWatchdog watchdog(app());
        // The timer matters only if the quit command fails to end the loop. In a normal run the
        // watchdog goes out of scope without having fired.
        watchdog.setEventTimer(20000, 0);
        app().run();
        EXPECT_FALSE(watchdog.m_fired) << "the loop did not end with the quit command";
    }

    // Hands a command straight to the event handler, without the queue or the loop. The result
    // tells whether the application consumed it, which the posted route cannot show.
    bool command(uint32_t id)
    {
        QV::UIA::CommandExecuteEventData data(id);
        return app().onEvent(QV::UIA::kEventCommandExecute, &data);
    }
    CmdApp& app() { return *m_app; }

    // Splits the opener's record at its line ends. For "a\nb\n" it finds ends at 1 and 3 and
    // returns a and b; text after the last line end would be dropped, but the script ends its
    // lines with one.
    std::vector<std::string> opened() const
    {
        std::vector<std::string> lines;
        std::string text = testsupport::readFile(m_record);
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(text.substr(at, end - at));
        return lines;
    }

    // Looks for a message box in the log. The "Message: " prefix keeps other log lines that happen
    // to hold the same words from matching, and the text may be just the beginning of a longer
    // message.
    static bool shown(const LogLines& log, const std::string& text)
    {
        return std::any_of(log.m_lines.begin(), log.m_lines.end(), [&](const std::string& line)
                           { return line.find("Message: " + text) != std::string::npos; });
    }

    // Member order matters: members are destroyed in reverse, so the application goes first, while
    // the log collector, the opener script and its directory still exist.
    testsupport::TempDir m_dir;
    std::filesystem::path m_record;
    std::filesystem::path m_opener;
    // From before the start-up on: the log lines, and what the start-up called on the window.
    LogLines m_log;
    CmdCalls m_startCalls;
    testsupport::AppRun<CmdApp> m_app;
};

// Queues the whole table in one run and compares the complete call list, so a missing, doubled or
// reordered call fails as well as a wrong one. Afterwards it sends the same commands directly to
// see which are consumed.
TEST_F(AppCommandsTest, PostedCommandsReachTheBrowserTheFavoritesAndTheLayouts)
{
    struct Case
    {
        uint32_t command;
        const char* call; // null: not the application's command, nothing is called
    };
    // The table probes the ends of the command ranges and their neighbours. A favorites slot is
    // the command minus 13020, so 13025 means slot 5; layouts run from 13101 to 13110 and panels
    // from 13201 to 13215, with the numbers just outside calling nothing.
    const Case cases[] = {
        {13004, "importDirectoryDialog"},
        {13005, "importMusicFolders"},
        {13006, "treeExport"},
        {13007, "printList"},
        {13008, "checkConsistency"},
        {13009, "relocate selected"},
        {13010, "relocate list"},
        {13011, "importITunes"},
        {13012, "createPlaylist"},
        {13013, nullptr},
        {13014, "renamePlaylist"},
        {13015, "importCollection"},
        {13016, "deleteTracks"},
        {13017, "clearList"},
        {13018, "deletePlaylist"},
        {13020, "addSelectionToSlot 0"},
        {13025, "addSelectionToSlot 5"},
        {13029, "addSelectionToSlot 9"},
        {13031, nullptr},
        {13032, nullptr},
        {13033, "searchInPlaylists"},
        {13034, "showInExplorer"},
        {13035, "exportTrackList"},
        {13060, "OnFullScreen"},
        {13073, "doAboutDlg"},
        {QV::UIA::kCommandAbout, "doAboutDlg"},
        {13100, nullptr},
        {13101, "layout 13101"},
        {13110, "layout 13110"},
        {13111, nullptr},
        {13200, nullptr},
        {13201, "panel 13201"},
        {13208, "panel 13208"},
        {13215, "panel 13215"},
        {13216, nullptr},
    };
    std::vector<uint32_t> commands;
    CmdCalls expected;
    for (const Case& c : cases)
    {
        commands.push_back(c.command);
        // A command without a call adds nothing to the expectation, so an unexpected call shows up
        // as an extra entry.
        if (c.call)
            expected.push_back(c.call);
    }
    runCommands(commands);
    EXPECT_EQ(app().m_calls, expected);

    // The application's commands are consumed; the others go on to the framework's handling.
    for (const Case& c : cases)
        EXPECT_EQ(command(c.command), c.call != nullptr) << c.command;
}

// Checks the exact argument given to the opener, then a failed start, then terminal mode. The
// three parts share one application, so the log or the record is cleared between them.
TEST_F(AppCommandsTest, HelpCommandsAndWebLinksStartTheDesktopsOpener)
{
    // Drops the start-up's lines, so a message logged before the test cannot count for or against
    // it.
    m_log.m_lines.clear();
    const std::string appFolder = app().getAppPath().getSystemPath(false);
    EXPECT_TRUE(command(DisqoraApp::kCommandVisitWebPage));
    EXPECT_TRUE(command(DisqoraApp::kCommandOpenManual));
    app().OnWebLink("IDS_CMD_TEST_SITE", false, false);
    app().OnWebLink("IDS_CMD_TEST_PAGE", true, false);
    // The record is read without waiting, so the check needs the script to have written its line
    // by the time each call returns. The blanks in the two file paths must arrive unescaped.
    EXPECT_EQ(opened(), (std::vector<std::string>{"https://www.disqora.example/",
                                                  appFolder + "/Documentation/Disqora DJ Studio Manual.pdf",
                                                  "http://www.disqora.example/help?topic=decks",
                                                  appFolder + "/Help/first steps.html"}));
    EXPECT_FALSE(shown(m_log, "Problems starting the Internet browser."));

    // A browser that cannot be started is reported, for the page and for a link.
    plat::Launch::setOpener((m_dir / "missing-opener").string());
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // Cleared in each round, otherwise the message from the page would also satisfy the check
        // for the link.
        m_log.m_lines.clear();
        if (attempt == 0)
            command(DisqoraApp::kCommandVisitWebPage);
        else
            app().OnWebLink("IDS_CMD_TEST_SITE", false, false);
        EXPECT_TRUE(shown(m_log, "Problems starting the Internet browser.")) << attempt;
    }

    // Terminal mode starts nothing and says why.
    plat::Launch::setOpener(m_opener.string());
    // Removes the lines of the first part, so that an empty record means that nothing was started
    // in terminal mode.
    std::filesystem::remove(m_record);
    // The qualified name calls DisqoraApp's own function directly, past whatever a derived class
    // declares under that name.
    app().DisqoraApp::setTerminalMode(true);
    m_log.m_lines.clear();
    // The commands still count as handled in terminal mode: they are refused with a message, not
    // passed on.
    EXPECT_TRUE(command(DisqoraApp::kCommandVisitWebPage));
    EXPECT_TRUE(command(DisqoraApp::kCommandOpenManual));
    app().OnWebLink("IDS_CMD_TEST_SITE", false, false);
    app().OnWebLink("IDS_CMD_TEST_PAGE", true, false);
    EXPECT_TRUE(opened().empty());
    // Four refusals are expected, one for each of the two commands and the two links above.
    EXPECT_EQ(std::count_if(m_log.m_lines.begin(), m_log.m_lines.end(), [](const std::string& line)
                            { return line.find("Message: This is not available in Terminal Mode.") != std::string::npos; }),
              4);
    EXPECT_FALSE(shown(m_log, "Problems starting the Internet browser."));
    app().DisqoraApp::setTerminalMode(false);
}

// Runs the four combinations of the two reasons. The headline is always there, each reason adds
// its own line, and the file type reason comes before the locked one when both apply.
TEST_F(AppCommandsTest, TheTagWriteErrorSaysWhyTagsWereNotWritten)
{
    const std::string head = "Not all ID3 tag(s) have been written.\n";
    const std::string types = "- Not all audio file types support ID3 Tags\n";
    const std::string locked = "- Please make sure that the files are not write-protected or in use\n";
    struct Case
    {
        bool filesLocked;
        bool typesWithoutTags;
        std::string text;
    };
    const Case cases[] = {
        {false, false, head},
        {false, true, head + types},
        {true, false, head + locked},
        {true, true, head + types + locked},
    };
    for (const Case& c : cases)
    {
        m_log.m_lines.clear();
        app().doMessageTagWriteError(c.filesLocked, c.typesWithoutTags);
        // Exactly one line is required before it is indexed below; with none, m_lines[0] would
        // read past the end of the list.
        ASSERT_EQ(m_log.m_lines.size(), 1u) << c.filesLocked << c.typesWithoutTags;
        // One log line: the box's line breaks are written as \n.
        std::string logged = c.text;
        // Each line break becomes two characters, a backslash and an n, and the search resumes
        // after both. In "a", break, "b" the break at 1 is replaced and the search goes on at 3,
        // on the b.
        for (size_t at = 0; (at = logged.find('\n', at)) != std::string::npos; at += 2)
            logged.replace(at, 1, "\\n");
        EXPECT_EQ(m_log.m_lines[0], "Message: " + logged);
    }
}

// Uses what SetUp kept from the start-up: the calls swapped into m_startCalls and the log lines
// collected since before the start. The trace line depends on the verbosity set for the suite.
TEST_F(AppCommandsTest, TheStartUpGivesTheWindowItsFontSizeWithATraceLine)
{
    // Counting instead of searching also catches a start-up that sets the fonts twice.
    EXPECT_EQ(std::count(m_startCalls.begin(), m_startCalls.end(), "initFonts 11"), 1);
    EXPECT_NE(std::find_if(m_log.m_lines.begin(), m_log.m_lines.end(),
                           [](const std::string& line) { return line.find("TRC: Font size changed") != std::string::npos; }),
              m_log.m_lines.end());
}

} // namespace
