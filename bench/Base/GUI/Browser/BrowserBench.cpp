// The browser over a collection of 100,000 tracks: selecting "Track Collection" until the list is
// drawn (goal: under 100 ms), sorting by title with the undo log following the list (goal: under
// 100 ms), one scroll step with its repaint (goal: under 4 ms), and the "Artists" node of 10,000
// artists (goal: under 50 ms), built as a selection builds it and after an edit of an artist,
// when the subsets take in the edited track; and a search typed letter by letter, each
// keystroke's results put into the search results and drawn (goal: under 50 ms a keystroke,
// worst_ms the slowest, first_key_ms the first key of a typing). Each benchmark shows its goal as
// goal_ms beside its figure.
#include "Base/GUI/Browser/BrowserForm.h"
#include "Base/GUI/Browser/BrowserPageList.h"
#include "Base/GUI/Browser/CollectionSubsets.h"
#include "bench/support/BenchSupport.h"
#include "collection/ContentCollection.h"
#include "collection/ContentEntryTrack.h"
#include "collection/SearchExpression.h"
#include "collection/SearchExpressionParser.h"
#include "controls/ControlManager.h"
#include "gp/src/Region.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "tests/support/AppBaseDouble.h"
#include "uia/src/draw/Picture.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

// Inside the panel's namespace: its BrowserFormBase hides the application's interface of that name.
namespace Base::GUI::Browser
{
namespace
{

// The smoke run under CTest (sanitizers on) uses a tenth, so it stays within a few seconds.
const bool kSmoke = benchsupport::smokeRun();
const int kTracks = kSmoke ? 10000 : 100000;
const int kArtists = kSmoke ? 1000 : 10000;

class BenchApp : public AppBaseDouble
{
public:
    BenchApp()
    {
        m_collectionManager = SmartPtr<ContentCollectionManager>(new ContentCollectionManager(this));
        m_listManager = SmartPtr<ContentListManager>(new ContentListManager(this));
        SmartPtr<ContentCollection> none;
        m_collection = ContentList::create(this, eContentListTypeSet, m_collectionManager, none);
        for (int i = 0; i < kTracks; ++i)
        {
            SmartPtr<ContentEntryTrack> track(new ContentEntryTrack(this));
            track->setTitle(String(("Track title " + std::to_string((i * 7919) % kTracks)).c_str()));
            track->setArtist(String(("Artist " + std::to_string(i % kArtists)).c_str()));
            track->setGenre(String(i % 2 ? "House" : "Techno"));
            m_collection->add(SmartPtr<ContentEntry>(track.get()), -1, false, false, true);
        }
    }
    ~BenchApp() override
    {
        m_collection.reset();
        m_listManager->reset();
        m_listManager.reset();
        m_collectionManager.reset();
    }
    SmartPtr<ContentCollectionManager> getContentCollectionManager() override { return m_collectionManager; }
    SmartPtr<ContentListManager> getContentListManager() override { return m_listManager; }
    ControlManager* getControlManager() override { return &m_controls; }
    SmartPtr<ContentList> getCollectionList() override { return m_collection; }

    SmartPtr<ContentCollectionManager> m_collectionManager;
    SmartPtr<ContentListManager> m_listManager;
    SmartPtr<ContentList> m_collection;
    ControlManager m_controls;
};

// One collection for every benchmark of the run: made once, it is the slow part.
BenchApp& app()
{
    static BenchApp* s_app = []
    {
        QV::GP::Region::init();
        return new BenchApp();
    }();
    return *s_app;
}

struct PanelKit
{
    PanelKit()
    {
        panel.create(BrowserFormBase::kPanelForm);
        panel.postInitSubForms();
        auto* place = new QV::KGL::LabelControl();
        place->setID(BrowserPageList::kListControlID);
        place->setPosition(QV::GP::Rect(0, 0, 1024, 400));
        panel.getPageList()->addControl(place);
        panel.getPageList()->resize(QV::GP::Point(1024, 400));
        panel.getPageList()->init();
        panel.reloadForm();
        panel.onCollectionLoaded(&app());
        list = panel.getPageList()->getListControl();
        target.setSize(1024, 400, true);
    }
    BrowserForm panel{&app()};
    DisqoraListControl* list = nullptr;
    QV::UIA::Picture target;
};

void BM_SelectTrackCollectionAndDraw100k(benchmark::State& state)
{
    PanelKit kit;
    const QV::GP::Region all(kit.list->getRect());
    for (auto _ : state)
    {
        kit.panel.onTreeSelect(String(L"$SEARCH"), eBrowserCategorySearch);
        kit.panel.onTreeSelect(String(L"$COLLECTION"), eBrowserCategoryCollection);
        kit.list->onDraw(kit.target, all);
        benchmark::DoNotOptimize(kit.target.getPixels()[0]);
    }
    state.counters["goal_ms"] = 100;
}
BENCHMARK(BM_SelectTrackCollectionAndDraw100k)->Unit(benchmark::kMillisecond);

void BM_SortByTitle100k(benchmark::State& state)
{
    PanelKit kit;
    kit.panel.onTreeSelect(String(L"$COLLECTION"), eBrowserCategoryCollection);
    bool reverse = false;
    for (auto _ : state)
    {
        kit.list->sort(eContentListColumnTitle, reverse ? QV::KGL::DETAIL::ListControlBase::eSortReverse
                                                        : QV::KGL::DETAIL::ListControlBase::eSortFirst);
        reverse = !reverse;
    }
    state.counters["goal_ms"] = 100;
}
BENCHMARK(BM_SortByTitle100k)->Unit(benchmark::kMillisecond);

void BM_ScrollStepAndRepaint100k(benchmark::State& state)
{
    PanelKit kit;
    kit.panel.onTreeSelect(String(L"$COLLECTION"), eBrowserCategoryCollection);
    const QV::GP::Region all(kit.list->getRect());
    const int step = kit.list->getStandardRowHeight();
    int y = 0;
    for (auto _ : state)
    {
        y -= step;
        if (y < -kit.list->getTotalHeight())
            y = 0;
        kit.list->setOrigin(QV::GP::Point(0, y), false);
        kit.list->onDraw(kit.target, all);
        benchmark::DoNotOptimize(kit.target.getPixels()[0]);
    }
    state.counters["goal_ms"] = 4;
}
BENCHMARK(BM_ScrollStepAndRepaint100k)->Unit(benchmark::kMillisecond);

// What the search field does as "track title 4" is typed over the collection: each text searched
// over the list shown when typing began, its matches made the search results and drawn.
void BM_SearchAsYouType100k(benchmark::State& state)
{
    PanelKit kit;
    kit.panel.onTreeSelect(String(L"$COLLECTION"), eBrowserCategoryCollection);
    const QV::GP::Region all(kit.list->getRect());
    const char* const typed[] = {"t", "tr", "tra", "trac", "track", "track t", "track ti", "track title",
                                 "track title 4", "track title 42"};
    double worst = 0;
    double total = 0;
    double first = 0;
    int keystrokes = 0;
    int typings = 0;
    for (auto _ : state)
    {
        kit.panel.beginTypedSearch();
        for (const char* text : typed)
        {
            const bool firstKey = text == typed[0];
            const auto start = std::chrono::steady_clock::now();
            SearchExpression expression;
            SearchExpressionParser::parseExpression(String(text), expression, nullptr, nullptr, nullptr);
            kit.panel.typedSearch(expression);
            // Without a tree in this kit the results are shown as the tree's selection shows them.
            kit.panel.onTreeSelect(String(L"$SEARCH"), eBrowserCategorySearch);
            kit.list->onDraw(kit.target, all);
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
            worst = std::max(worst, ms);
            total += ms;
            ++keystrokes;
            if (firstKey)
                first += ms, ++typings;
        }
        kit.panel.endTypedSearch(false);
        kit.panel.onTreeSelect(String(L"$COLLECTION"), eBrowserCategoryCollection);
    }
    state.counters["keystroke_ms"] = total / std::max(keystrokes, 1);
    state.counters["worst_ms"] = worst;
    // The first key of a typing fills the results from empty with every track that matches one
    // letter: the slowest step of a typing.
    state.counters["first_key_ms"] = first / std::max(typings, 1);
    state.counters["goal_ms"] = 50;
}
BENCHMARK(BM_SearchAsYouType100k)->Unit(benchmark::kMillisecond);

// The tree's owner for the tree benchmarks: the subsets, nothing else.
struct SubsetsOwner : BrowserTreeOwner
{
    CollectionSubsets* getCollectionSubsets() override { return &subsets; }
    SmartPtr<ContentList> getCurrContentList() override { return SmartPtr<ContentList>(); }
    bool saveContentList(const QV::GP::FileName&, bool) override { return true; }
    bool showContextMenu(const QV::GP::Point&, bool, QV::KGL::Form*) override { return false; }
    CollectionSubsets subsets;
};

// changeFirst: whether each run first changes one track's artist (so that the subsets move the
// edited track to its new key, as after any edit of an artist, release, label or genre) or
// builds the node as a selection does, with the subsets kept while the collection is unchanged.
void buildArtistsNode(benchmark::State& state, bool changeFirst)
{
    auto* control = new QV::KGL::TreeControl();
    control->setID(BrowserStdTree::kTreeControlID);
    BrowserStdTree tree;
    tree.addControl(control);
    SubsetsOwner owner;
    tree.setTreeOwner(&owner);
    tree.onReloadForm();
    // The collection is made before the clock runs, also when this benchmark runs alone.
    SmartPtr<ContentList> collection = app().m_collection;
    owner.subsets.rebuild(collection);
    auto* edited = static_cast<ContentEntryTrack*>(collection->getEntry(0).get());
    const String artist = edited->getArtist();
    int round = 0;
    for (auto _ : state)
    {
        if (changeFirst)
        {
            edited->setArtist(round++ % 2 ? artist : String("Artist edited"));
            // The bench's tracks have no file, so no key the manager's change replay would look
            // up: the change reaches the collection as the replay would hand it over.
            SmartPtr<ContentEntry> entry(edited);
            collection->getContentCollection()->onEntryChanged(entry, eContentListDirtyStateEdited,
                                                               eContentEntryPropertyArtist, Value());
        }
        owner.subsets.rebuild(collection);
        tree.buildCollectionTree();
        benchmark::DoNotOptimize(tree.getRecordCount());
    }
    state.counters["goal_ms"] = 50;
}

void BM_SelectArtistsNode10kArtists(benchmark::State& state)
{
    buildArtistsNode(state, false);
}
BENCHMARK(BM_SelectArtistsNode10kArtists)->Unit(benchmark::kMillisecond);

void BM_BuildArtistsNodeAfterArtistEdit10kArtists(benchmark::State& state)
{
    buildArtistsNode(state, true);
}
BENCHMARK(BM_BuildArtistsNodeAfterArtistEdit10kArtists)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace Base::GUI::Browser
