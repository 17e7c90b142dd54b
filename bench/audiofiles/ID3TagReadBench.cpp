// Tag reads per second over a folder of MP3 files, as a collection's tag-reading pass does them:
// one ID3Tag per file, the whole tag with the application's extended frames. The files are copies of
// one short tagged file, made at start-up with sox and lame: 1,000, and 200 in the smoke run
// (DISQORA_BENCH_SMOKE).
#include "audiofiles/ID3Tag.h"
#include "bench/support/BenchSupport.h"
#include "collection/ContentEntryTrack.h"
#include "gp/src/FileName.h"
#include "qvxml/src/Init_XML.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

using benchsupport::runTool;

// Has to stay above the BENCHMARK line, which passes it to Arg: both are initialised before main,
// in the order they stand in the source.
const int kFiles = benchsupport::smokeRun() ? 200 : 1000;

// The static_cast holds because the entry was created with the track type. The returned pointer
// keeps the entry alive after the local one is gone.
SmartPtr<ContentEntryTrack> makeTrack(const std::filesystem::path& file)
{
    SmartPtr<ContentEntry> entry = ContentEntry::create(nullptr, eContentEntryTypeTrack);
    SmartPtr<ContentEntryTrack> track(static_cast<ContentEntryTrack*>(entry.get()));
    track->setFileName(QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(file.string())));
    return track;
}

// The tagged files, and the library set-up they need. m_files stays empty when sox, lame or the
// tag writer fails, and the benchmark takes that as its sign to skip.
struct Folder
{
    Folder()
    {
        ContentEntry::initSinkCS();
        QV::XML::Lib::init(QV::XML::Lib::getCompiledVersion(), QV::XML::Lib::getCompiledFlavour());
        m_dir = std::filesystem::temp_directory_path() / ("disqora-id3-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        const std::string wav = (m_dir / "tone.wav").string();
        const auto first = m_dir / "track0000.mp3";
        // The second command reads the first one's output, so it runs only if sox succeeded.
        if (!runTool(
                {"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth", "0.2", "sine", "440"}) ||
            !runTool({"lame", "--quiet", "-b", "128", wav, first.string()}))
            return;
        // The tag is written once, into the first file, and then copied along with it, so the
        // copies carry identical tags and lame runs only once.
        SmartPtr<ContentEntryTrack> track = makeTrack(first);
        track->setTitle(String("Title"));
        track->setArtist(String("Artist"));
        track->setAlbum(String("Album"));
        track->setGenre(String("House"));
        track->setBPM(126.0f);
        track->setBPMQuality(1.0f);
        track->setKey("Am");
        ContentEntryTrack::CuePoint cue;
        cue.m_position = 1000.0;
        cue.m_label = String("Drop");
        // Fills each cue point slot, so the reader has a full set to parse.
        for (int i = 0; i < ContentEntryTrack::sc_nPoints; ++i)
            track->setCuePoint(i, cue);
        ID3Tag writer;
        if (writer.writeTag(track, true, false, false) != 0)
            return;
        m_files.push_back(first);
        // Starts at 1 because the first file is already listed; with 1,000 files the names run
        // from track0000 to track0999.
        for (int i = 1; i < kFiles; ++i)
        {
            char name[32];
            std::snprintf(name, sizeof name, "track%04d.mp3", i);
            std::filesystem::copy_file(first, m_dir / name);
            m_files.push_back(m_dir / name);
        }
    }
    ~Folder()
    {
        // The error_code form does not throw on a failed removal, which in a destructor would end
        // the program.
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
        QV::XML::Lib::deInit();
        ContentEntry::deInitSinkCS();
    }

    std::filesystem::path m_dir;
    std::vector<std::filesystem::path> m_files;
};

// The folder is static because the library may call this function several times while it settles
// the iteration count; the files are made on the first call only.
void BM_ReadTagsOfFolder(benchmark::State& state)
{
    static Folder folder;
    if (folder.m_files.empty())
    {
        state.SkipWithError("sox and lame are needed to make the files");
        return;
    }
    const size_t count = std::min(folder.m_files.size(), size_t(state.range(0)));
    std::vector<SmartPtr<ContentEntryTrack>> tracks;
    // Made outside the loop, so only tag reading is timed. Later iterations read into the same
    // track objects.
    for (size_t i = 0; i < count; ++i)
        tracks.push_back(makeTrack(folder.m_files[i]));
    for (auto _ : state)
    {
        for (const SmartPtr<ContentEntryTrack>& track : tracks)
        {
            ID3Tag reader;
            benchmark::DoNotOptimize(reader.readTag(track, false, true));
        }
    }
    // One item is one file: 3 iterations over 1,000 files count as 3,000 tag reads.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}

} // namespace

// The time shown is for a pass over the whole folder: 500 ms with 1,000 files means 0.5 ms a file.
BENCHMARK(BM_ReadTagsOfFolder)->Arg(kFiles)->Unit(benchmark::kMillisecond);
