// The store protocol against the real test plug-in playing a scripted store movie served on
// 127.0.0.1: queued commands, the movie's calls, previews, purchases downloaded into the store
// folder and the collection, and what a hostile movie cannot do.
#include "store/TrackstoreShop.h"

#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "controls/Settings.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/Singleton.h"
#include "gp/src/FileTypeManager.h"
#include "uia/src/net/ProtocolClient.h"
#include "uia/src/plugin/BrowserFunctions.h"
#include "uia/src/plugin/HostContext.h"

#include "tests/support/AppBaseDouble.h"
#include "tests/support/ManualTimers.h"
#include "tests/uia/plugin/PlugInTestSupport.h"

#include <gtest/gtest.h>

namespace
{

namespace fs = std::filesystem;
using store::TrackstoreShop;

// The application services the store uses: settings, the collection, the preview player and the
// keyboard filter.
class StoreApp : public AppBaseDouble
{
public:
    Settings* getSettings() override { return &m_settings; }
    // The singleton is set up for the whole suite by DisqoraFileTypes::staticInit in
    // SetUpTestSuite, so this is meant to be called between that and TearDownTestSuite.
    DisqoraFileTypes* getFileTypes() override
    {
        return QV::PAT::Singleton<DisqoraFileTypes>::m_pIAmTheOnlyOne;
    }
    SmartPtr<ContentList> getCollectionList() override { return m_collection; }
    // Records the request instead of playing it. Answering true makes the store treat the preview
    // as started, which is what PreviewTrack then reports to the movie.
    bool streamPreviewURL(int deck, const char* url, const QV::GP::FileName& file,
                          SmartPtr<ContentEntry>& entry) override
    {
        previews.push_back({deck, url, file.getSystemPath(false), entry});
        return true;
    }
    // Keeps the sequence of switches and not just the last state, so that a repeated switch would
    // show as an extra element.
    void enableKeyboardCharFilter(bool on) override { filter.push_back(on); }
    void setPreviewFolder(const QV::GP::FileName& folder) override { previewFolder = folder.getSystemPath(true); }

    // One recorded call of streamPreviewURL. The smart pointer keeps the entry alive after the
    // call, so a test can read its title and play time later.
    struct Preview
    {
        int deck;
        std::string url;
        std::string file;
        SmartPtr<ContentEntry> entry;
    };
    Settings m_settings;
    SmartPtr<ContentList> m_collection;
    std::vector<Preview> previews;
    std::string previewFolder;
    std::vector<bool> filter;
};

// The cast is unchecked, so the entry must really be a track. The result does not own it: a list
// or a recorded preview has to hold the entry while the pointer is used.
ContentEntryTrack* storeTrack(const SmartPtr<ContentEntry>& entry)
{
    return static_cast<ContentEntryTrack*>(entry.get());
}

// Copies into a std::string so that the expectations compare text and not two char pointers.
std::string storeNarrow(const String& text)
{
    return static_cast<const char*>(text);
}

// Runs a TrackstoreShop against a local file server and a test plug-in. A test writes the movie
// with serveMovie, starts it with attachAndStart and waits with runUntil; then it compares the
// plug-in's log, the files in the store folder and the two content lists. callShop skips the
// plug-in and calls a page function directly.
class TrackstoreShopTest : public ::testing::Test
{
protected:
    // FileTypeManager comes up before DisqoraFileTypes, and TearDownTestSuite takes them down in
    // the opposite order.
    static void SetUpTestSuite()
    {
        QV::GP::FileTypeManager::init();
        DisqoraFileTypes::staticInit();
        Settings::initSettings();
        // Sets protocol types 0 to 3 to a direct connection, so that a proxy configured on the
        // machine cannot come between the store and the local server.
        for (int type = 0; type < 4; ++type)
            QV::UIA::ProtocolClient::setProxyMode(static_cast<QV::UIA::ProtocolClient::tProtocolType>(type),
                                                  QV::UIA::ProtocolClient::eProxyDirect);
    }
    static void TearDownTestSuite()
    {
        DisqoraFileTypes::staticDeinit();
        QV::GP::FileTypeManager::deInit();
    }
    // The shop is built last, because by then the event target, the folders, the store folder
    // setting and both lists exist.
    void SetUp() override
    {
        ASSERT_TRUE(QV::UIA::AsyncEventTargetImpl::init());
        fs::create_directories(m_site / "files");
        fs::create_directories(m_store);
        // The setting holds the folder in HFS notation, so the POSIX path is converted first. The
        // slash is added because the path names a folder, not a file.
        m_app.m_settings.setEntry(
            String("Browser.Dir.Trackstore"),
            Value(String(QV::GP::FileName::POSIX2HFSPath(m_store.string() + "/").c_str())), true);
        SmartPtr<ContentCollection> none;
        // The collection and the purchased tracks are two separate lists, so a test can check that
        // a purchase enters both.
        m_app.m_collection = ContentList::create(&m_app, eContentListTypeList, m_manager, none);
        m_purchased = ContentList::create(&m_app, eContentListTypeList, m_manager, none);
        m_shop = std::make_unique<TrackstoreShop>(&m_app, m_purchased);
        m_shop->setPlugInFolder(m_plugIn.folder().string());
    }
    // The shop goes first, while the lists and the event target it works with still exist. The
    // collection list is released by hand because m_app is declared before m_manager and therefore
    // outlives the fixture's reference to the manager.
    void TearDown() override
    {
        m_shop.reset();
        m_purchased = nullptr;
        m_app.m_collection = nullptr;
        QV::UIA::AsyncEventTargetImpl::deInit();
    }

    // The movie the test plug-in plays: one page call per line.
    void serveMovie(const std::string& calls)
    {
        // The first line marks the file as a movie for the test plug-in. The rest is the script, a
        // function name, a space and its argument on each line, so an argument must not contain a
        // line break.
        testsupport::writeFile(m_site / "trackstoredisqora.swf", "#movie\n" + calls);
        ASSERT_TRUE(m_shop->setMovieURL(m_server.url("/trackstoredisqora.swf")));
    }
    void attachAndStart()
    {
        // The shop takes the context over when attaching succeeds; when it fails, the caller still
        // has to delete it. Attaching has to come before start, which fails without a context.
        ASSERT_TRUE(m_shop->attachContext(new QV::UIA::NPH::HostContext(nullptr)));
        ASSERT_TRUE(m_shop->start());
    }
    // Drives the main loop and the timers until the condition holds.
    bool runUntil(const std::function<bool()>& done)
    {
        return plugintest::pumpUntil(
            [&]
            {
                m_timers.tick(50);
                return done();
            });
    }
    // The plug-in's log marks the direction: "movie " lines are calls the shop made into the
    // movie, "script " lines are calls the movie made into the page, with their answers.
    std::vector<std::string> movieCalls() const { return m_plugIn.lines("movie "); }
    // A list with one fully described track. The attributes are inserted as they are, so the
    // caller supplies valid XML, usually the downloadUrl.
    std::string purchaseXML(const std::string& attributes) const
    {
        return "<list><track trackId=\"7\" title=\"Tune\" mix=\"Extended\" artist=\"Art\" album=\"Alb\" "
               "label=\"Lbl\" catalog=\"CAT01\" genre=\"House\" time=\"6:35\" " +
               attributes + "/></list>";
    }
    // Looks the function up by its identifier and calls it with one string, as a script in the
    // page would. A missing function is recorded as a failure and gives an empty variant, so the
    // test continues without a null call.
    NPVariant callShop(const char* function, const std::string& argument)
    {
        const auto* entry = m_shop->findFunction(NPN_GetStringIdentifier(function));
        EXPECT_NE(entry, nullptr) << function;
        NPVariant arg{};
        arg.type = NPVariantType_String;
        // The variant only borrows the text, which is valid for the length of this call because
        // the caller's string outlives it. The length is passed along, so the text is not measured
        // by its terminator.
        arg.value.stringValue = {argument.c_str(), static_cast<uint32_t>(argument.size())};
        return entry ? (*entry)(m_shop.get(), &arg, 1) : NPVariant{};
    }

    // The order of these members matters: the folders derive from m_dir, the server serves m_site
    // and the manager needs m_app. Destruction runs the other way, so the temporary folder goes
    // last.
    testsupport::TempDir m_dir;
    testsupport::ManualTimers m_timers;
    fs::path m_site = m_dir.path() / "site";
    fs::path m_store = m_dir.path() / "Music" / "Trackstore";
    plugintest::FileServer m_server{m_site};
    plugintest::TestPlugIn m_plugIn{m_dir.path(), DISQORA_TEST_PLUGIN_FULL};
    StoreApp m_app;
    SmartPtr<ContentCollectionManager> m_manager{new ContentCollectionManager(&m_app)};
    SmartPtr<ContentList> m_purchased;
    std::unique_ptr<TrackstoreShop> m_shop;
};

} // namespace

// Covers both states of the command queue: before the movie calls FlushCommands commands are
// collected, afterwards they are delivered at once.
TEST_F(TrackstoreShopTest, QueuedCommandsReachTheMovieOnceItFlushesThem)
{
    serveMovie("FlushCommands <ready/>\n");
    m_shop->sendResizeUI(QV::GP::Point(1000, 600)); // idle: not even queued
    m_shop->sendSearch("artist", "Daft");
    attachAndStart();
    m_shop->checkForTracks();
    m_shop->sendSearch("title", "One");
    m_shop->sendSearch("all", "Two"); // replaces the queued search
    m_shop->sendResizeUI(QV::GP::Point(800, 500));
    m_shop->sendResizeUI(QV::GP::Point(1000, 600));
    m_shop->sendHistoryMove(false);
    // Six commands were sent since the start. The two searches collapse into one and so do the two
    // resizes, which leaves CheckForTracks, Search, ResizeUI and HistoryMoveBackward.
    EXPECT_EQ(m_shop->getQueuedCommands().size(), 4u);
    ASSERT_TRUE(runUntil([&] { return m_shop->isPageReady(); }));
    EXPECT_EQ(m_plugIn.lines("script FlushCommands"),
              std::vector<std::string>{"script FlushCommands -> <true/>"});
    // The queue is delivered in the order of sending, and for a replaced command only the last
    // values arrive: "Two" and 1000 by 600.
    EXPECT_EQ(movieCalls(),
              (std::vector<std::string>{"movie CheckForTracks <CheckForTracks />",
                                        "movie Search <search type=\"all\" keyword=\"Two\"/>",
                                        "movie ResizeUI <ResizeUI height=\"600\" width=\"1000\"/>",
                                        "movie HistoryMoveBackward <HistoryMoveBackward />"}));
    EXPECT_TRUE(m_shop->getQueuedCommands().empty());
    EXPECT_NE(m_plugIn.calls().find("NPP_New mode=1 wmode=opaque quality=high allowScriptAccess=always"),
              std::string::npos);

    // Ready: commands go out at once; "The" and "and" alone are not searched for.
    m_shop->sendHistoryMove(true);
    m_shop->sendSearch("artist", "The");
    // The keyword ends up inside a quoted XML attribute, so a quote, an angle bracket or an
    // ampersand has to arrive as an entity or it would break the command apart.
    m_shop->sendSearch("artist", "\"<Evil & Co");
    m_shop->buyPreviewedTrack(); // nothing previewed yet
    const auto calls = movieCalls();
    // Four flushed commands plus the forward move and the escaped search; the search for "The" and
    // the purchase without a preview added nothing.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[4], "movie HistoryMoveForward <HistoryMoveForward />");
    EXPECT_EQ(calls[5], "movie Search <search type=\"artist\" keyword=\"&quot;&lt;Evil &amp; Co\"/>");
}

// Calls the page functions directly, without starting the movie, to check how arguments are parsed
// and which errors are queued as answers.
TEST_F(TrackstoreShopTest, TheMovieArgumentsAreDecodedOnceAndBadXMLIsReported)
{
    // Not ready: answers wait in the queue, where they can be read.
    ASSERT_TRUE(m_shop->attachContext(new QV::UIA::NPH::HostContext(nullptr)));
    EXPECT_FALSE(callShop("FlushCommands", "not < xml").value.boolValue);
    EXPECT_EQ(m_shop->getQueuedCommands(),
              std::vector<std::string>{
                  "<Message type=\"Error\" command=\"unknown\" value=\"Received Data is not XML\"/>"});
    // The same text is accepted here, so malformed XML is not refused for all functions alike.
    EXPECT_TRUE(callShop("AddToHistory", "not < xml").value.boolValue);

    testsupport::writeFile(m_site / "p.mp3", "");
    const std::string preview = m_server.url("/previews/7.mp3");
    // Three spellings are mixed on purpose: quotes escaped with a backslash around the title, an
    // entity inside it, and a bare ampersand in the artist. All have to come out as plain text,
    // and "&amp;" as a single "&".
    EXPECT_TRUE(callShop("PreviewTrack", "<p><t trackId=\"7\" title=\\\"Rock &amp; Roll\\\" artist=\"A & B\" "
                                         "time=\"1:02:03\" previewUrl=\"" +
                                             preview + "\"/></p>")
                    .value.boolValue);
    ASSERT_EQ(m_app.previews.size(), 1u);
    const StoreApp::Preview& played = m_app.previews[0];
    EXPECT_EQ(played.deck, 4);
    EXPECT_EQ(played.url, preview);
    EXPECT_EQ(played.file, m_shop->getPreviewFolder().getSystemPath(true) + "/preview.mp3");
    // The preview player was told at the start that its streams go into that folder.
    EXPECT_EQ(m_app.previewFolder, m_shop->getPreviewFolder().getSystemPath(true));
    EXPECT_EQ(storeNarrow(storeTrack(played.entry)->getTitle()), "Rock & Roll");
    EXPECT_EQ(storeNarrow(storeTrack(played.entry)->getArtist()), "A & B");
    // One hour, two minutes and three seconds: 3600 + 120 + 3.
    EXPECT_EQ(storeTrack(played.entry)->getPlayTime(), 3723);

    // A preview without an address is told to the movie; one titled "undefined" is ignored.
    EXPECT_FALSE(callShop("PreviewTrack", "<p><t trackId=\"8\" title=\"X\"/></p>").value.boolValue);
    EXPECT_EQ(m_shop->getQueuedCommands().back(),
              "<Message type=\"Error\" command=\"PreviewTrack\" value=\"Preview node has no URL\"/>");
    // The address is valid here, so the title alone is the reason for the refusal. The text
    // "undefined" is what a script yields when it turns a missing value into a string.
    EXPECT_FALSE(callShop("PreviewTrack",
                          "<p><t trackId=\"9\" title=\"undefined\" previewUrl=\"" + preview + "\"/></p>")
                     .value.boolValue);
    EXPECT_EQ(m_app.previews.size(), 1u);

    EXPECT_TRUE(callShop("EditBegin", "<e/>").value.boolValue);
    EXPECT_TRUE(callShop("EditBegin", "<e/>").value.boolValue);
    EXPECT_TRUE(callShop("EditEnd", "<e/>").value.boolValue);
    // The second EditBegin did not switch the filter on again, so a single EditEnd is enough to
    // switch it off.
    EXPECT_EQ(m_app.filter, (std::vector<bool>{true, false}));
}

// Follows one purchase from the movie's call to the finished file and both lists, with the
// messages the movie gets on the way.
TEST_F(TrackstoreShopTest, AScriptedPurchaseLandsInTheStoreFolderTheCollectionAndPurchasedTracks)
{
    const std::string audio(30000, 'a');
    testsupport::writeFile(m_site / "files" / "7.mp3", audio);
    // The preview comes before the purchase because buyPreviewedTrack, further down, needs the
    // trackId of a previewed track.
    serveMovie("FlushCommands <ready/>\n"
               "PreviewTrack <preview><track trackId=\"7\" title=\"Tune\" previewUrl=\"" +
               m_server.url("/previews/7.mp3") + "\"/></preview>\n" + "AddToDownloadList " +
               purchaseXML("downloadUrl=\"" + m_server.url("/files/7.mp3") + "\"") + "\n");
    attachAndStart();
    // DownloadFinished is the last message of a purchase, so once it is logged the file and the
    // list entries can be checked without further waiting.
    ASSERT_TRUE(runUntil([&] { return m_plugIn.lines("movie DownloadFinished").size() == 1; }));
    EXPECT_EQ(m_plugIn.lines("script "),
              (std::vector<std::string>{"script FlushCommands -> <true/>", "script PreviewTrack -> <true/>",
                                        "script AddToDownloadList -> <true/>"}));
    EXPECT_EQ(movieCalls(), (std::vector<std::string>{"movie DownloadStarted <DownloadStarted/>",
                                                      "movie DownloadFinished <DownloadFinished/>"}));

    // The path is built from the label, then "artist - album [catalog]", then "title (mix)" with
    // the extension.
    const fs::path file = m_store / "Lbl" / "Art - Alb [CAT01]" / "Tune (Extended).mp3";
    EXPECT_EQ(testsupport::readFile(file), audio);
    ASSERT_EQ(m_app.m_collection->getEntryCount(), 1);
    ASSERT_EQ(m_purchased->getEntryCount(), 1);
    ContentEntryTrack* track = storeTrack(m_app.m_collection->getEntry(0));
    // Compares pointers: both lists hold the same entry object, not two copies of it.
    EXPECT_EQ(track, storeTrack(m_purchased->getEntry(0)));
    EXPECT_EQ(track->getFileName().getSystemPath(true), file.string());
    EXPECT_EQ(storeNarrow(track->getCatalogNo()), "CAT01");
    EXPECT_EQ(storeNarrow(track->getGenre()), "House");
    // The "6:35" from the purchase is 6 * 60 + 35 seconds.
    EXPECT_EQ(track->getPlayTime(), 395);

    // The previewed track can be bought.
    m_shop->buyPreviewedTrack();
    EXPECT_EQ(movieCalls().back(), "movie BuyPreviewedTrack <BuyPreviewedTrack trackId=\"7\"/>");
    std::vector<String> info;
    m_shop->getDownloadInfo(info);
    // A finished purchase no longer appears among the downloads in progress.
    EXPECT_TRUE(info.empty());
}

// Keeps one download unfinished while others start and complete, to check the progress text and
// the handling of a repeated address.
TEST_F(TrackstoreShopTest, RunningPurchasesShowTheirProgressAndDuplicatesSkipOnlyThemselves)
{
    testsupport::writeFile(m_site / "files" / "8.mp3", "eight");
    testsupport::writeFile(m_site / "files" / "9.wav", "nine");
    // An address under /stall/ stays incomplete during this test, so the purchase remains running
    // and its progress holds at 42%.
    serveMovie("FlushCommands <ready/>\nAddToDownloadList " +
               purchaseXML("downloadUrl=\"" + m_server.url("/stall/7.mp3") + "\"") + "\n");
    attachAndStart();
    ASSERT_TRUE(runUntil(
        [&]
        {
            std::vector<String> info;
            m_shop->getDownloadInfo(info);
            return info.size() == 1 && storeNarrow(info[0]) == "42% of Tune";
        }));
    // A list repeating the running purchase still starts the others.
    const std::string list = "<list><t title=\"First\" downloadUrl=\"" + m_server.url("/files/8.mp3") +
                             "\"/><t title=\"Again\" downloadUrl=\"" + m_server.url("/stall/7.mp3") +
                             "\"/><t title=\"Third\" format=\"wav\" downloadUrl=\"" +
                             m_server.url("/files/9.wav") + "\"/></list>";
    EXPECT_EQ(m_plugIn.callPage("AddToDownloadList", list.c_str()), "<true/>");
    // One for the stalled purchase, one for "First" and one for "Third". "Again" starts nothing
    // although its title is new, so a running purchase is recognised by its address.
    EXPECT_EQ(m_plugIn.lines("movie DownloadStarted").size(), 3u);
    ASSERT_TRUE(runUntil([&] { return m_app.m_collection->getEntryCount() == 2; }));
    // The tracks have no label, artist, album or catalog number. The label folder is left out, the
    // empty parts still leave their separators as " -  []", and without a mix there are no
    // parentheses in the file name.
    EXPECT_TRUE(fs::exists(m_store / " -  []" / "First.mp3"));
    EXPECT_TRUE(fs::exists(m_store / " -  []" / "Third.wav"));
    EXPECT_TRUE(m_plugIn.lines("movie DownloadFinished").empty()); // one is still running
}

// Sends names with path parts, a local address and a name already taken, then checks where the
// files really landed.
TEST_F(TrackstoreShopTest, AHostileMovieCannotLeaveTheStoreFolderOrOverwriteAFile)
{
    testsupport::writeFile(m_site / "files" / "7.mp3", "new");
    // Exactly the path that purchaseXML leads to, so the third track of the list finds its name
    // taken.
    const fs::path existing = m_store / "Lbl" / "Art - Alb [CAT01]" / "Tune (Extended).mp3";
    fs::create_directories(existing.parent_path());
    testsupport::writeFile(existing, "mine");
    serveMovie("FlushCommands <ready/>\n");
    attachAndStart();
    ASSERT_TRUE(runUntil([&] { return m_shop->isPageReady(); }));

    // The "?2" makes the first address differ from the third, so the two do not count as the same
    // purchase although they fetch the same file. The substr(6) drops the "<list>" that
    // purchaseXML opens with, so its track and closing tag complete this list.
    const std::string list = "<list><t title=\"../../x\" label=\"..\" format=\"../sh\" downloadUrl=\"" +
                             m_server.url("/files/7.mp3?2") +
                             "\"/><t title=\"Local\" downloadUrl=\"file:///etc/passwd\"/>" +
                             purchaseXML("downloadUrl=\"" + m_server.url("/files/7.mp3") + "\"").substr(6);
    // The answer is true although one track is refused; the refusal reaches the movie as
    // DownloadFailed instead.
    EXPECT_EQ(m_plugIn.callPage("AddToDownloadList", list.c_str()), "<true/>");
    EXPECT_EQ(m_plugIn.lines("movie DownloadStarted").size(), 2u);
    EXPECT_EQ(m_plugIn.lines("movie DownloadFailed").size(), 1u); // the file: address
    ASSERT_TRUE(runUntil([&] { return m_app.m_collection->getEntryCount() == 2; }));
    EXPECT_EQ(testsupport::readFile(existing), "mine");
    // A taken name gets a number before the extension, and the file already there keeps its
    // content.
    EXPECT_EQ(testsupport::readFile(existing.parent_path() / "Tune (Extended) 2.mp3"), "new");
    // Dots and slashes become underscores one by one: ".." gives "__", "../../x" gives "______x"
    // and "../sh" gives "___sh". The only dot left is the one the store puts before the extension.
    EXPECT_EQ(testsupport::readFile(m_store / "__" / " -  []" / "______x.___sh"), "new");
    // One message for the whole batch, sent after the last running purchase, not one for each
    // file.
    EXPECT_EQ(m_plugIn.lines("movie DownloadFinished").size(), 1u);
}

// The requested file is not in the served folder. DownloadFinished still follows the failure, so
// the movie learns that nothing is running any more, and neither list gains an entry.
TEST_F(TrackstoreShopTest, AFailedPurchaseIsToldToTheMovieBeforeTheEnd)
{
    serveMovie("FlushCommands <ready/>\nAddToDownloadList " +
               purchaseXML("downloadUrl=\"" + m_server.url("/files/missing.mp3") + "\"") + "\n");
    attachAndStart();
    ASSERT_TRUE(runUntil([&] { return m_plugIn.lines("movie DownloadFinished").size() == 1; }));
    EXPECT_EQ(movieCalls(), (std::vector<std::string>{"movie DownloadStarted <DownloadStarted/>",
                                                      "movie DownloadFailed <DownloadFailed/>",
                                                      "movie DownloadFinished <DownloadFinished/>"}));
    EXPECT_EQ(m_app.m_collection->getEntryCount(), 0);
    EXPECT_EQ(m_purchased->getEntryCount(), 0);
}

TEST_F(TrackstoreShopTest, WithoutThePlugInTheStoreIsNotAvailable)
{
    // This folder is not created, so no plug-in can be found in it.
    m_shop->setPlugInFolder((m_dir.path() / "empty").string());
    auto* context = new QV::UIA::NPH::HostContext(nullptr);
    EXPECT_FALSE(m_shop->attachContext(context));
    delete context; // still the caller's
    EXPECT_FALSE(m_shop->start());
    m_shop->checkForTracks(); // no context: dropped
    EXPECT_TRUE(m_shop->getQueuedCommands().empty());
}

TEST(TrackstoreNamesTest, PlayTimesAndNameParts)
{
    // Two parts are minutes and seconds, three are hours, minutes and seconds, and a single number
    // is minutes: "7" gives 420. Text without digits gives 0 instead of an error.
    const std::pair<const char*, int> times[] = {{"6:35", 395}, {"7", 420}, {"1:02:03", 3723}, {"0:59", 59},
                                                 {"", 0},       {"::", 0},  {"abc", 0}};
    for (const auto& [text, seconds] : times)
        EXPECT_EQ(store::parsePlaytime(text), seconds) << text;
    // The literal is split because "b" and "e" are hex digits and would be read as part of the
    // \x9C escape. The two bytes of that one letter become two underscores, and the dots and the
    // backslash become three; spaces stay.
    EXPECT_EQ(store::removeSpecialLetters(String("\xC3\x9C"
                                                 "ber/Cool: Mix? ..\\a*b")),
              "__ber_Cool_ Mix_ ___a_b");
    // Long names are cut to 120 characters, so one name part cannot grow without limit.
    EXPECT_EQ(store::removeSpecialLetters(String(std::string(300, 'a').c_str())).size(), 120u);
}
