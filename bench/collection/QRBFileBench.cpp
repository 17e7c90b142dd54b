// Loading and saving the collection file, against xmllint reading the same file: the start-up
// wait of a DJ with a large collection, and the save at every flush and quit. The goals are a load
// within 1.0 times xmllint --noout and a save (the new file written whole, as the quit's and the
// background stores write it) within 0.25 times xmllint --noout (saveAgainstXmllint). The load runs in this process and xmllint as a process of its own, so
// compare like with like: loadCollection against xmllintSameFile minus xmllintStartUp (xmllint on a
// one-element file: its process start and exit). On a shared machine the two drift apart from one
// minute to the next, so loadAgainstXmllint runs them in turns and prints both and their ratio.
//
// xmllint is started as the program starts its helpers, with posix_spawn: after a fork every page
// of this process would be copy-on-write until touched, and the save that follows would pay a
// page fault for the first write to each of the collection's pages (each track's reference count
// and text lock), a cost the program never has.
//
// The file holds 200,000 tracks when the program runs as a benchmark; the smoke run
// (DISQORA_BENCH_SMOKE) uses 1,000 and compares once, so that it stays short.
#include "bench/support/BenchSupport.h"
#include "tests/support/AppBaseDouble.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntry.h"
#include "collection/ContentList.h"
#include "collection/ContentListManager.h"
#include "foundation/DisqoraFileTypes.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "qvxml/src/Init_XML.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// The play cursor's own header where it exists; until then an empty stand-in, which is all an
// always-empty pointer needs.
#if __has_include("collection/ContentListAccessorBase.h")
#include "collection/ContentListAccessorBase.h"
#else
class ContentListAccessorBase : public RefCount
{
};
#endif

namespace
{

class BenchApp : public AppBaseDouble
{
public:
    BenchApp()
    {
        m_collectionManager = SmartPtr<ContentCollectionManager>(new ContentCollectionManager(this));
        m_listManager = SmartPtr<ContentListManager>(new ContentListManager(this));
    }
    ~BenchApp() override
    {
        m_listManager->reset();
        m_listManager.reset();
        m_collectionManager.reset();
    }
    SmartPtr<ContentCollectionManager> getContentCollectionManager() override { return m_collectionManager; }
    SmartPtr<ContentListManager> getContentListManager() override { return m_listManager; }
    String getApplicationTitle() override { return String(L"Disqora"); }

    SmartPtr<ContentCollectionManager> m_collectionManager;
    SmartPtr<ContentListManager> m_listManager;
};

// One track element as the collection file holds it.
void writeTrack(std::ostream& out, int i)
{
    // 342 Base64 characters for 256 bytes: the last one carries two bits only, so it stays 'A'.
    const std::string audioId = std::string(341, static_cast<char>('A' + i % 26)) + 'A';
    out << "  <ENTRY TYPE=\"1\" AUDIO_ID=\"" << audioId << "\" TITLE=\"Track Title " << i
        << "\" ARTIST=\"Artist " << i % 5000 << "\">\n"
        << "    <LOCATION DIR=\"/Users/dj/Music/Artist " << i % 5000 << "/Album " << i % 9000 << "/\" FILE=\""
        << i << " Track Title.mp3\" VOLUME=\"Root\"/>\n"
        << "    <ALBUM OF_TRACKS=\"12\" TRACK=\"" << i % 12 + 1 << "\" TITLE=\"Album " << i % 9000 << "\"/>\n"
        << "    <INFO BITRATE=\"320000\" GENRE=\"House\" LABEL=\"Label " << i % 300
        << "\" KEY=\"Am\" PLAYCOUNT=\"3\" PLAYTIME=\"" << 180 + i % 240
        << "\" RANKING=\"4\" IMPORT_DATE=\"2025/3/14\" LAST_PLAYED=\"2026/1/2\" FLAGS=\"12\" FILESIZE=\""
        << 7000 + i % 5000 << "\"/>\n"
        << "    <TEMPO BPM=\"" << 120 + i % 10 << ".000000\" BPM_QUALITY=\"100.000000\"/>\n"
        << "    <LOUDNESS PEAK_DB=\"-0.300000\" PERCEIVED_DB=\"-7.500000\"/>\n"
        << "    <CUE><POINT LABEL=\"In\" TYPE=\"0\" POS=\"1.250000\"/><POINT LABEL=\"Drop\" TYPE=\"0\" "
           "POS=\"64.500000\"/>"
           "</CUE>\n"
        << "    <EXTDATA/>\n"
        << "  </ENTRY>\n";
}

struct Fixture
{
    Fixture()
    {
        QV::XML::Lib::init(QV::XML::Lib::getCompiledVersion(), QV::XML::Lib::getCompiledFlavour());
        QV::GP::FileTypeManager::init();
        DisqoraFileTypes::staticInit();
        ContentEntry::initSinkCS();
        tracks = benchsupport::smokeRun() ? 1000 : 200000;
        folder = std::filesystem::temp_directory_path() / ("disqora-qrb-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        path = folder / "collection.qrb";
        std::ofstream out(path);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<QRB VERSION=\"8\">\n<HEAD COMPANY=\"x\" "
               "PROGRAM=\"y\"/>\n"
            << "<PLAYLIST MODE=\"SET\" ENTRIES=\"" << tracks << "\">\n<MUSICFOLDERS/>\n";
        for (int i = 0; i < tracks; ++i)
            writeTrack(out, i);
        out << "</PLAYLIST>\n</QRB>\n";
        file = QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(path.string()));
    }
    ~Fixture() { std::filesystem::remove_all(folder); }

    int tracks = 0;
    std::filesystem::path folder;
    std::filesystem::path path;
    QV::GP::FileName file;
};

Fixture& fixture()
{
    static Fixture s_fixture;
    return s_fixture;
}

void loadCollection(benchmark::State& state)
{
    Fixture& f = fixture();
    int entries = 0;
    for (auto _ : state)
    {
        BenchApp app;
        SmartPtr<ContentList> list = app.m_listManager->getContentList(f.file, eLoadFromFile, 0);
        entries = list ? list->getEntryCount() : -1;
    }
    state.counters["tracks"] = f.tracks;
    state.counters["entries read"] = entries;
}
BENCHMARK(loadCollection)->Unit(benchmark::kMillisecond);

void saveCollection(benchmark::State& state)
{
    Fixture& f = fixture();
    BenchApp app;
    SmartPtr<ContentList> list = app.m_listManager->getContentList(f.file, eLoadFromFile, 0);
    const QV::GP::FileName target(QV::GP::FileName::POSIX2HFSPath((f.folder / "saved.qrb").string()));
    for (auto _ : state)
    {
        list->setDirty(eContentListDirtyStateEdited);
        if (!app.m_listManager->serializeContentList(target, list, true, false, 0, 0))
            state.SkipWithError("the collection could not be saved");
    }
    state.counters["tracks"] = f.tracks;
}
BENCHMARK(saveCollection)->Unit(benchmark::kMillisecond);

// Runs xmllint --noout on the file `times` times; false (and the state skips) when it fails.
bool runXmllint(benchmark::State& state, const std::filesystem::path& file, int times)
{
    for (int i = 0; i < times; ++i)
    {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        std::string program = "xmllint";
        std::string option = "--noout";
        std::string path = file.string();
        char* argv[] = {program.data(), option.data(), path.data(), nullptr};
        pid_t child = 0;
        const int error = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        if (error == 0)
            ::waitpid(child, &status, 0);
        if (error != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            state.SkipWithError("xmllint is missing or refused the file");
            return false;
        }
    }
    return true;
}

void runXmllint(benchmark::State& state, const std::filesystem::path& file)
{
    for (auto _ : state)
        if (!runXmllint(state, file, 1))
            break;
}

double secondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// One load and one xmllint run per iteration, in turns; the median of each side and the median of
// the ratios of the pairs.
void loadAgainstXmllint(benchmark::State& state)
{
    Fixture& f = fixture();
    std::vector<double> loads;
    std::vector<double> xmllints;
    std::vector<double> ratios;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        runXmllint(state, f.path, 1);
        const double xmllint = secondsSince(start);
        start = std::chrono::steady_clock::now();
        {
            BenchApp app;
            SmartPtr<ContentList> list = app.m_listManager->getContentList(f.file, eLoadFromFile, 0);
            if (!list || list->getEntryCount() != f.tracks)
                state.SkipWithError("the collection did not load whole");
        }
        const double load = secondsSince(start);
        loads.push_back(load);
        xmllints.push_back(xmllint);
        ratios.push_back(load / xmllint);
    }
    state.counters["tracks"] = f.tracks;
    state.counters["load_ms"] = 1000 * median(loads);
    state.counters["xmllint_ms"] = 1000 * median(xmllints);
    state.counters["load/xmllint"] = median(ratios);
}
BENCHMARK(loadAgainstXmllint)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::smokeRun() ? 1 : 5);

// One save and one xmllint run per iteration, in turns, as loadAgainstXmllint.
void saveAgainstXmllint(benchmark::State& state)
{
    Fixture& f = fixture();
    BenchApp app;
    SmartPtr<ContentList> list = app.m_listManager->getContentList(f.file, eLoadFromFile, 0);
    const QV::GP::FileName target(QV::GP::FileName::POSIX2HFSPath((f.folder / "savedNew.qrb").string()));
    std::vector<double> saves;
    std::vector<double> xmllints;
    std::vector<double> ratios;
    for (auto _ : state)
    {
        auto start = std::chrono::steady_clock::now();
        runXmllint(state, f.path, 1);
        const double xmllint = secondsSince(start);
        list->setDirty(eContentListDirtyStateEdited);
        start = std::chrono::steady_clock::now();
        if (!list || !app.m_listManager->writeContentListCopy(target, list))
            state.SkipWithError("the collection could not be saved");
        const double save = secondsSince(start);
        saves.push_back(save);
        xmllints.push_back(xmllint);
        ratios.push_back(save / xmllint);
    }
    state.counters["tracks"] = f.tracks;
    state.counters["save_ms"] = 1000 * median(saves);
    state.counters["xmllint_ms"] = 1000 * median(xmllints);
    state.counters["save/xmllint"] = median(ratios);
    state.counters["goal"] = 0.25;
}
BENCHMARK(saveAgainstXmllint)->Unit(benchmark::kMillisecond)->Iterations(benchsupport::smokeRun() ? 1 : 5);

void xmllintSameFile(benchmark::State& state)
{
    Fixture& f = fixture();
    runXmllint(state, f.path);
    state.counters["tracks"] = f.tracks;
}
BENCHMARK(xmllintSameFile)->Unit(benchmark::kMillisecond);

void xmllintStartUp(benchmark::State& state)
{
    Fixture& f = fixture();
    const std::filesystem::path tiny = f.folder / "tiny.xml";
    std::ofstream(tiny) << "<?xml version=\"1.0\"?><R/>\n";
    runXmllint(state, tiny);
}
BENCHMARK(xmllintStartUp)->Unit(benchmark::kMillisecond);

} // namespace
