// The search field and the panel's search over its lists, headless: the panel built from the skin
// the build made (tree, search field, list page), keys sent to the field as the window sends them,
// the panel's update run as the main window runs it once per frame.
#include "Base/GUI/Browser/BrowserForm.h"
#include "Base/GUI/Browser/BrowserPageList.h"
#include "Base/GUI/Browser/BrowserSearch.h"
#include "Base/GUI/Browser/BrowserStdTree.h"
#include "collection/SearchExpression.h"
#include "collection/SearchExpressionParser.h"
#include "foundation/Log.h"
#include "gp/src/Registry.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/PanelSubFormControl_KGL.h"
#include "kgl/src/Controls/SubFormControl_KGL.h"
#include "kgl/src/Controls/SwitchControlEx_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TabSubFormControl_KGL.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "kgl/src/Lists/TreeControl_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "tests/Base/GUI/Browser/CollectionFixture.h"
#include "tests/uia/WindowTestSupport.h"
#include "uia/src/draw/ResourceMap.h"
#include "uia/src/WindowEventData.h"

#include <gtest/gtest.h>

#include <cstdlib>

// Inside the panel's namespace: its BrowserFormBase hides the application's interface of that name.
namespace Base::GUI::Browser
{

namespace
{

// The log's lines at the information level, which the search reports at.
class LogLines : public LogSink
{
public:
    LogLines()
    {
        setenv("XDG_CONFIG_HOME", (m_dir.path().string() + "/config").c_str(), 1);
        QV::GP::Registry::init("DisqoraDJStudio3", "DisqoraDJStudio3");
        QV::GP::Registry::set("Log.Verbosity", 2);
        Log::deInit();
        Log::init(QV::GP::FileName());
        Log::addCallbackSink(this);
    }
    ~LogLines()
    {
        Log::removeCallbackSink(this);
        Log::deInit();
        QV::GP::Registry::removeAll();
        QV::GP::Registry::deInit();
        Log::init(QV::GP::FileName());
        unsetenv("XDG_CONFIG_HOME");
    }
    void onLog(const LogEntry& entry) override { lines.emplace_back(static_cast<const char*>(entry.getLine())); }
    bool has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
    std::vector<std::string> lines;

private:
    testsupport::TempDir m_dir;
};

class SearchApp : public browsertest::CollectionApp
{
public:
    SearchApp()
    {
        SmartPtr<ContentCollection> none;
        m_collection = ContentList::create(this, eContentListTypeSet, m_collectionManager, none);
        // Titles t0..t29; artists alternate, so "t1" finds t1 and t10..t19.
        for (int i = 0; i < 30; ++i)
            m_tracks.push_back(addTrack(("t" + std::to_string(i)).c_str(), i % 2 ? "Nova" : "Axis"));
    }
    ~SearchApp() override { m_collection.reset(); }
    SmartPtr<ContentEntryTrack> addTrack(const char* title, const char* artist)
    {
        SmartPtr<ContentEntryTrack> track(new ContentEntryTrack(this));
        // The file names are the tracks' keys: the results hold each track once.
        track->setFileName(QV::GP::FileName("Music:" + std::string(title) + ".mp3"));
        track->setTitle(String(title));
        track->setArtist(String(artist));
        m_collection->add(SmartPtr<ContentEntry>(track.get()), -1, false, false, true);
        return track;
    }
    SmartPtr<ContentList> getCollectionList() override { return m_collection; }
    void enableKeyboardCharFilter(bool on) override { m_bCharFilter = on; }

    SmartPtr<ContentList> m_collection;
    std::vector<SmartPtr<ContentEntryTrack>> m_tracks;
    bool m_bCharFilter = false;
};

class BrowserSearchTest : public windowtest::WindowFixture
{
protected:
    void SetUp() override
    {
        QV::GP::Region::init();
        WindowFixture::SetUp();
        QV::KGL::LabelControl::doRegister();
        QV::KGL::SwitchControl::doRegister();
        QV::KGL::TextEditControl::doRegister();
        QV::KGL::SubFormControl::doRegister();
        QV::KGL::PanelSubFormControl::doRegister();
        QV::KGL::TabSubFormControl::doRegister();
        QV::KGL::TreeControl::doRegister();
        QV::KGL::Control::addControlClass(&QV::KGL::SwitchControlEx::getClassID,
                                          &QV::KGL::SwitchControlEx::createControl);
        setenv("DISQORA_RESOURCES", DISQORA_RESOURCE_FOLDER, 1);
        ASSERT_TRUE(module.registerResourceContainer("DisqoraStudio"));
        ASSERT_TRUE(resources.init(1, 1));
        panel = std::make_unique<BrowserForm>(&app);
        panel->setResourceManager(&resources);
        ASSERT_TRUE(panel->create(BrowserFormBase::kPanelForm));
        panel->postInitSubForms();
        auto* place = new QV::KGL::LabelControl();
        place->setID(BrowserPageList::kListControlID);
        place->setPosition(QV::GP::Rect(0, 0, 400, 200));
        panel->getPageList()->addControl(place);
        panel->reloadForm();
        panel->onCollectionLoaded(&app);
        search = panel->getSearch();
        ASSERT_NE(search, nullptr);
        field = search->getTextControl();
        ASSERT_NE(field, nullptr);
        ASSERT_NE(panel->getTree(), nullptr);
        panel->getTree()->selectTreeNode(String(L"$COLLECTION"), false, false, true);
        ASSERT_EQ(panel->getCurrCategory(), eBrowserCategoryCollection);
    }
    void TearDown() override
    {
        panel.reset();
        resources.deInit();
        QV::UIA::s_theResourceMap.clear();
        unsetenv("DISQORA_RESOURCES");
        QV::KGL::Control::unregisterAllControlClasses();
        WindowFixture::TearDown();
        QV::GP::Region::deInit();
    }

    // A click into the field, as the mouse starts its edit.
    void startTyping() { ASSERT_TRUE(field->startEditMode(field->getRect().lt)); }
    void typeChars(const std::string& text)
    {
        for (char c : text)
        {
            QV::UIA::CharEventData typed;
            typed.m_cChar = c;
            typed.m_uChar = static_cast<unsigned char>(c);
            field->onEvent(QV::UIA::kEventChar, &typed);
        }
        panel->update(false);
    }
    void key(uint32_t code)
    {
        QV::UIA::KeyDownEventData down;
        down.m_uKey = code;
        down.m_bFirstPress = true;
        field->onEvent(QV::UIA::kEventKeyDown, &down);
        panel->update(false);
    }
    std::vector<std::string> resultTitles() const
    {
        std::vector<std::string> titles;
        const SmartPtr<ContentList>& results = panel->getSearchList();
        for (int i = 0; i < results->getEntryCount(); ++i)
            titles.emplace_back(static_cast<const char*>(
                static_cast<ContentEntryTrack*>(results->getEntry(i).get())->getTitle()));
        return titles;
    }
    int run(const wchar_t* text, bool inCurrentList, bool inCollection, bool selectInPlace)
    {
        SearchExpression expression;
        EXPECT_TRUE(SearchExpressionParser::parseExpression(String(text), expression, nullptr, nullptr, nullptr));
        return panel->search(expression, inCurrentList, inCollection, selectInPlace, true);
    }

    QV::KGL::ResourceManager resources;
    SearchApp app;
    std::unique_ptr<BrowserForm> panel;
    BrowserSearch* search = nullptr;
    QV::KGL::TextEditControl* field = nullptr;
    LogLines log;
};

constexpr uint32_t kReturn = 13;
constexpr uint32_t kEscape = 1;
constexpr uint32_t kBackspace = 5;

} // namespace

TEST_F(BrowserSearchTest, TypingFiltersTheListAndEmptyingTheFieldGoesBack)
{
    startTyping();
    typeChars("t1");
    EXPECT_EQ(panel->getCurrCategory(), eBrowserCategorySearch);
    EXPECT_EQ(panel->getPageList()->getCurrContentList(), panel->getSearchList());
    EXPECT_EQ(panel->getSearchList()->getEntryCount(), 11);
    EXPECT_TRUE(log.has("Searching: t1"));
    EXPECT_TRUE(log.has("  - 11 entries found"));
    // Deleting a letter widens the results again: the collection is searched, not the results.
    key(kBackspace);
    EXPECT_EQ(panel->getSearchList()->getEntryCount(), 30);
    // A half-typed keyword is no search yet: the results stay and nothing is reported.
    typeChars(" $ART");
    EXPECT_EQ(panel->getSearchList()->getEntryCount(), 30);
    EXPECT_TRUE(std::none_of(log.lines.begin(), log.lines.end(),
                             [](const std::string& line) { return line.rfind("WARNING", 0) == 0; }));
    for (int i = 0; i < 6; ++i)
        key(kBackspace);
    EXPECT_EQ(field->getText(), "");
    EXPECT_EQ(panel->getCurrCategory(), eBrowserCategoryCollection);
    EXPECT_EQ(panel->getPageList()->getCurrContentList(), app.m_collection);
}

TEST_F(BrowserSearchTest, EscapeGoesBackAndReturnKeepsTheCanonicalTextInTheHistory)
{
    startTyping();
    typeChars("nova");
    EXPECT_EQ(panel->getSearchList()->getEntryCount(), 15);
    key(kEscape);
    EXPECT_EQ(panel->getCurrCategory(), eBrowserCategoryCollection);
    EXPECT_FALSE(app.m_bCharFilter);

    startTyping();
    typeChars("$artist=nova   t2");
    key(kReturn);
    // t21, t23, t25, t27, t29 are Nova's.
    EXPECT_EQ(panel->getCurrCategory(), eBrowserCategorySearch);
    EXPECT_EQ(panel->getSearchList()->getEntryCount(), 5);
    EXPECT_EQ(field->getText(), "$ARTIST = nova t2");
    EXPECT_EQ(search->getHistorySlot(0), String("$ARTIST = nova t2"));
    EXPECT_EQ(search->getNextHistorySlot(), 1);
}

TEST_F(BrowserSearchTest, AnUntouchedTypedSearchLeavesTheBrowserWhereItIsWhenItEnds)
{
    // Tells how often the tree selects a node: every selection ends the track editor.
    struct Selections : BrowserStdTreeCallbackSink
    {
        void onTreeSelect(const String&, EBrowserCategory) override { ++count; }
        int count = 0;
    } selections;
    panel->getTree()->addCallbackSink(&selections);
    // Keys that make no search: blanks, a keyword not typed out; each edit then cancelled, given
    // up for another field or emptied again.
    struct Case
    {
        const char* typed;
        uint32_t end; // a key, or 0: the field loses the focus
    };
    for (const Case& c : {Case{" ", 0}, Case{"$", 0}, Case{"$", kEscape}, Case{"$ART", kBackspace}})
    {
        startTyping();
        typeChars(c.typed);
        if (c.end == kBackspace)
            for (size_t i = 0; i < std::string(c.typed).size(); ++i)
                key(kBackspace);
        else if (c.end != 0)
            key(c.end);
        else
            search->leaveEditMode();
        panel->update(false);
        EXPECT_EQ(selections.count, 0) << c.typed << " " << c.end;
        EXPECT_EQ(panel->getCurrCategory(), eBrowserCategoryCollection) << c.typed;
        selections.count = 0;
        field->setText("");
    }
    // A search that ran goes back when it is cancelled.
    startTyping();
    typeChars("nova");
    key(kEscape);
    EXPECT_EQ(panel->getCurrCategory(), eBrowserCategoryCollection);
    EXPECT_GE(selections.count, 2);
    panel->getTree()->removeCallbackSink(&selections);
}

TEST_F(BrowserSearchTest, TheHistoryKeepsTwentyDistinctSearchesNewestFirst)
{
    EXPECT_FALSE(search->prepareSearchHistoryMenu(&search->getHistoryMenu()));
    for (int i = 0; i < 21; ++i)
        ASSERT_TRUE(search->search(String(("t" + std::to_string(i)).c_str()), false, false, true));
    // Searching a text again leaves it in its slot.
    ASSERT_TRUE(search->search(String("t20"), false, false, true));
    EXPECT_EQ(search->getNextHistorySlot(), 1);
    ASSERT_TRUE(search->prepareSearchHistoryMenu(&search->getHistoryMenu()));
    const QV::KGL::PopupMenu& menu = search->getHistoryMenu();
    ASSERT_EQ(menu.getEntryCount(), 20);
    EXPECT_EQ(menu.getEntry(0)->text, "t20");
    EXPECT_EQ(menu.getEntry(1)->text, "t19");
    EXPECT_EQ(menu.getEntry(19)->text, "t1");
}

TEST_F(BrowserSearchTest, ARefusedTextIsLoggedInOneLineWithTheReasonAndThePlace)
{
    // The message strip shows the last line: it carries the parser's reason, the text and where
    // the parser stopped.
    EXPECT_FALSE(search->search(String("$BPM=abc"), false, false, true));
    ASSERT_GE(log.lines.size(), 1u);
    const std::string& line = log.lines.back();
    EXPECT_EQ(line.rfind("WARNING: The search cannot be read: ", 0), 0u) << line;
    EXPECT_GT(line.size(), std::string("WARNING: The search cannot be read: (").size() + 40) << line;
    EXPECT_NE(line.find(" (at character 7 of \"$BPM=abc\": \"bc\")"), std::string::npos) << line;
    EXPECT_EQ(search->getNextHistorySlot(), 0);
    EXPECT_TRUE(search->getHistorySlot(0).isEmpty());
}

TEST_F(BrowserSearchTest, TheSearchInMenuNamesTheAttributesAndRefinesInTheShownList)
{
    search->createSearchPopup();
    QV::KGL::PopupMenu& menu = search->getRefineMenu();
    ASSERT_EQ(menu.getEntryCount(), 2 + SearchExpressionParser::sc_nKeywords);
    EXPECT_TRUE(menu.getEntry(0)->disabled);
    EXPECT_EQ(menu.getEntry(1)->userData, BrowserSearch::kRefinePlaylist);
    EXPECT_EQ(menu.getEntry(4)->text, "Artist");

    // "Artist" with "nova": Nova's tracks of the collection.
    field->setText("nova");
    QV::KGL::PopupMenuEventData artist(0, nullptr, 4, &menu);
    search->onControlEvent(BrowserSearch::kRefineMenu, QV::KGL::kControlEventValueChanged, &artist);
    EXPECT_EQ(panel->getSearchList()->getEntryCount(), 15);
    EXPECT_EQ(field->getText(), "nova");
    // Refining "t1" in the results shown: Nova's among t1, t10..t19.
    field->setText("t1");
    QV::KGL::PopupMenuEventData refine(0, nullptr, 1, &menu);
    search->onControlEvent(BrowserSearch::kRefineMenu, QV::KGL::kControlEventValueChanged, &refine);
    EXPECT_EQ(panel->getSearchList()->getEntryCount(), 6);
}

TEST_F(BrowserSearchTest, CountsAndListsAgreeAndSelectInPlaceKeepsTheResults)
{
    // A playlist holding t3 twice and t4: the list shown and then the collection.
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentList> playlist = ContentList::create(&app, eContentListTypeList, app.m_collectionManager, none);
    for (int i : {3, 3, 4})
        playlist->add(SmartPtr<ContentEntry>(app.m_tracks[size_t(i)].get()), -1, false, false, true);
    panel->getPageList()->setCurrContentList(playlist, 0);
    panel->onTreeSelect(String(L"$CURRENTPLAYLIST"), eBrowserCategoryCurrentPlaylist);
    panel->getPageList()->setCurrContentList(playlist, 0);
    // "t3" matches t3 twice in the list and once in the collection: the results hold it once.
    EXPECT_EQ(run(L"t3", true, true, false), 1);
    EXPECT_EQ(panel->getSearchList()->getEntryCount(), 1);

    // Searching the results narrows them.
    EXPECT_EQ(run(L"t", true, true, false), 30);
    ASSERT_EQ(panel->getCurrCategory(), eBrowserCategorySearch);
    EXPECT_EQ(run(L"t2", true, false, false), 11);
    EXPECT_EQ(run(L"nova", true, false, false), 5);

    // Selected in place: the list shown keeps its rows, the results and the node stay.
    panel->onTreeSelect(String(L"$COLLECTION"), eBrowserCategoryCollection);
    EXPECT_EQ(run(L"axis", true, true, true), 15);
    EXPECT_EQ(panel->getCurrCategory(), eBrowserCategoryCollection);
    EXPECT_EQ(panel->getSearchList()->getEntryCount(), 5);
    EXPECT_TRUE(app.m_collection->getSelection(app.m_collection->getFirstIndex(
        SmartPtr<ContentEntry>(app.m_tracks[0].get()))));
}

} // namespace Base::GUI::Browser
