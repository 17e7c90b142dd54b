// The collection jobs on large lists of real files: the consistency check of 100,000 tracks whose
// files are all present (goal: under 10 s), and the relocate job over 10,000 tracks whose tree
// was moved as a whole under the chosen folder (goal: under 10 s). The files are hard links of one
// short WAV file made here.
#include "Base/GUI/Dialogs/ConsistencyCheck.h"
#include "Base/GUI/Dialogs/RelocateJob.h"
#include "bench/support/BenchSupport.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentListManager.h"
#include "tests/support/AppBaseDouble.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <unistd.h>
#include <vector>

namespace
{

using namespace Base::GUI::Dialogs;

// The smoke run under CTest (sanitizers on) uses a hundredth, so it stays within a few seconds.
const bool kSmoke = benchsupport::smokeRun();
const int kCheckTracks = kSmoke ? 1000 : 100000;
const int kRelocateTracks = kSmoke ? 100 : 10000;

class Progress : public ::ProgressDialog
{
public:
    void setProgressLabel(const String&) override {}
    void progress() override {}
    bool isCancelled() override { return false; }
};

class BenchApp : public AppBaseDouble
{
public:
    BenchApp() { m_manager = SmartPtr<ContentCollectionManager>(new ContentCollectionManager(this)); }
    SmartPtr<ContentCollectionManager> getContentCollectionManager() override { return m_manager; }
    SmartPtr<ContentList> list()
    {
        SmartPtr<ContentCollection> none;
        return ContentList::create(this, eContentListTypeSet, m_manager, none);
    }
    SmartPtr<ContentCollectionManager> m_manager;
};

// A folder of its own with one WAV file of a tenth of a second of silence.
struct Folder
{
    Folder()
    {
        char pattern[] = "/tmp/disqora-bench-XXXXXX";
        path = mkdtemp(pattern);
        tone = path / "tone.wav";
        std::ofstream out(tone, std::ios::binary);
        const uint32_t frames = 4410;
        auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
        auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
        out.write("RIFF", 4);
        u32(36 + frames * 2);
        out.write("WAVEfmt ", 8);
        u32(16), u16(1), u16(1), u32(44100), u32(88200), u16(2), u16(16);
        out.write("data", 4);
        u32(frames * 2);
        const std::string silence(frames * 2, '\0');
        out.write(silence.data(), std::streamsize(silence.size()));
    }
    ~Folder() { std::filesystem::remove_all(path); }
    std::filesystem::path link(const std::filesystem::path& relative)
    {
        const std::filesystem::path file = path / relative;
        std::filesystem::create_directories(file.parent_path());
        // A file system allows a file only so many links: a fresh copy every 50,000.
        if (++links % 50000 == 0)
        {
            const std::filesystem::path copy = path / ("tone" + std::to_string(links) + ".wav");
            std::filesystem::copy_file(tone, copy);
            source = copy;
        }
        std::filesystem::create_hard_link(source.empty() ? tone : source, file);
        return file;
    }
    std::filesystem::path path;
    std::filesystem::path tone;
    std::filesystem::path source;
    int links = 0;
};

QV::GP::FileName colonName(const std::filesystem::path& path)
{
    QV::GP::FileName name;
    name.setFullFromSystemPath(path.string(), false);
    return name;
}

void BM_ConsistencyCheckOfPresentTracks(benchmark::State& state)
{
    Folder folder;
    BenchApp app;
    SmartPtr<ContentList> collection = app.list();
    for (int i = 0; i < kCheckTracks; ++i)
    {
        SmartPtr<ContentEntryTrack> track(new ContentEntryTrack(&app));
        track->setFileName(
            colonName(folder.link("music/" + std::to_string(i / 500) + "/t" + std::to_string(i) + ".wav")));
        track->setArtist(String(" Artist "));
        collection->add(SmartPtr<ContentEntry>(track.get()), -1, false, false, true);
    }
    Progress progress;
    for (auto _ : state)
    {
        SmartPtr<ContentList> missing = app.list();
        SmartPtr<ContentList> analyze = app.list();
        ConsistencyCheck check(collection, missing, analyze);
        benchmark::DoNotOptimize(check.run(progress));
        if (missing->getEntryCount() != 0)
        {
            state.SkipWithError("a present track counted as missing");
            break;
        }
    }
    state.counters["tracks"] = kCheckTracks;
}
BENCHMARK(BM_ConsistencyCheckOfPresentTracks)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RelocateOfAMovedTree(benchmark::State& state)
{
    Folder folder;
    BenchApp app;
    // The tracks' places are named while the files are there; then the tree moves under "new".
    std::vector<QV::GP::FileName> places;
    for (int i = 0; i < kRelocateTracks; ++i)
        places.push_back(
            colonName(folder.link("music/" + std::to_string(i / 200) + "/t" + std::to_string(i) + ".wav")));
    std::filesystem::create_directories(folder.path / "new");
    std::filesystem::rename(folder.path / "music", folder.path / "new" / "music");
    const QV::GP::FileName searchFolder = colonName(folder.path / "new");
    Progress progress;
    for (auto _ : state)
    {
        state.PauseTiming();
        SmartPtr<ContentList> list = app.list();
        for (const QV::GP::FileName& place : places)
        {
            SmartPtr<ContentEntryTrack> track(new ContentEntryTrack(&app));
            track->setFileName(place);
            track->setReadable(false);
            list->add(SmartPtr<ContentEntry>(track.get()), -1, false, false, true);
        }
        state.ResumeTiming();
        RelocateJob job(&app, searchFolder, list, nullptr);
        job.run(progress);
        SmartPtr<ContentEntry> last = list->getEntry(kRelocateTracks - 1);
        if (!last || !static_cast<ContentEntryTrack*>(last.get())->isReadable(false))
        {
            state.SkipWithError("a moved track was not found");
            break;
        }
    }
    state.counters["tracks"] = kRelocateTracks;
}
BENCHMARK(BM_RelocateOfAMovedTree)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
