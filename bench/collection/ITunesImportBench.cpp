// Importing a music library file of 20,000 tracks with its playlists, against xmllint reading the
// same file: the wait of a DJ who imports a whole library. The goal is an import within 3 times
// xmllint --noout. The import runs in this process and xmllint as a process of its own, so
// compare importLibrary against xmllintSameFile minus xmllintStartUp (xmllint on a one-element
// file: its process start and exit). Both report their peak memory: the import the growth of
// this process's peak over the run, xmllint its process's peak.
//
// The smoke run (given --benchmark_min_time) uses 1,000 tracks so that it stays short.
#include "tests/support/AppBaseDouble.h"
#include "collection/ContentEntry.h"
#include "collection/ITunesFileImport.h"
#include "foundation/DisqoraFileTypes.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "qvxml/src/Init_XML.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{

class ImportBenchApp : public AppBaseDouble
{
public:
    String getApplicationTitle() override { return String(L"Disqora"); }
};

bool importIsSmokeRun()
{
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string arguments((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return arguments.find("--benchmark_min_time") != std::string::npos;
}

// A field of /proc/self/status in kilobytes.
long importStatusKB(const char* field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    return 0;
}

// One track as the library writes it, with an escaped location.
void importWriteTrack(std::ostream& out, int i)
{
    out << "\t\t<key>" << i << "</key>\n\t\t<dict>\n"
        << "\t\t\t<key>Track ID</key><integer>" << i << "</integer>\n"
        << "\t\t\t<key>Name</key><string>Track Title " << i << "</string>\n"
        << "\t\t\t<key>Artist</key><string>Artist " << i % 5000 << "</string>\n"
        << "\t\t\t<key>Album</key><string>Album " << i % 9000 << "</string>\n"
        << "\t\t\t<key>Genre</key><string>House</string>\n"
        << "\t\t\t<key>Kind</key><string>MPEG audio file</string>\n"
        << "\t\t\t<key>Size</key><integer>" << 7000000 + i << "</integer>\n"
        << "\t\t\t<key>Total Time</key><integer>" << 180000 + i % 240000 << "</integer>\n"
        << "\t\t\t<key>Track Number</key><integer>" << i % 12 + 1 << "</integer>\n"
        << "\t\t\t<key>Date Modified</key><date>2025-03-14T10:00:00Z</date>\n"
        << "\t\t\t<key>Date Added</key><date>2024-05-12T23:30:00Z</date>\n"
        << "\t\t\t<key>Bit Rate</key><integer>320</integer>\n"
        << "\t\t\t<key>Sample Rate</key><integer>44100</integer>\n"
        << "\t\t\t<key>Play Date UTC</key><date>2026-01-02T21:00:00Z</date>\n"
        << "\t\t\t<key>Comments</key><string>warm up</string>\n"
        << "\t\t\t<key>Track Type</key><string>File</string>\n"
        << "\t\t\t<key>Location</key><string>file://localhost/home/dj/Music/Artist%20" << i % 5000
        << "/Album%20" << i % 9000 << "/" << i << "%20Track%20Title.mp3</string>\n"
        << "\t\t\t<key>File Folder Count</key><integer>4</integer>\n"
        << "\t\t\t<key>Library Folder Count</key><integer>1</integer>\n"
        << "\t\t\t<key>Rating</key><integer>80</integer>\n"
        << "\t\t</dict>\n";
}

struct ImportFixture
{
    ImportFixture()
    {
        QV::XML::Lib::init(QV::XML::Lib::getCompiledVersion(), QV::XML::Lib::getCompiledFlavour());
        QV::GP::FileTypeManager::init();
        DisqoraFileTypes::staticInit();
        ContentEntry::initSinkCS();
        tracks = importIsSmokeRun() ? 1000 : 20000;
        folder = std::filesystem::temp_directory_path() / ("disqora-itunes-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        path = folder / "iTunes Music Library.xml";
        std::ofstream out(path);
        out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST "
               "1.0//EN\" \"http://127.0.0.1:9/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n"
               "\t<key>Major Version</key><integer>1</integer>\n\t<key>Minor Version</key><integer>1</integer>\n"
               "\t<key>Tracks</key>\n\t<dict>\n";
        for (int i = 1; i <= tracks; ++i)
            importWriteTrack(out, i);
        out << "\t</dict>\n\t<key>Playlists</key>\n\t<array>\n";
        for (int p = 0; p < 20; ++p)
        {
            out << "\t\t<dict>\n\t\t\t<key>Name</key><string>Set " << p << "</string>\n"
                << "\t\t\t<key>Playlist Items</key>\n\t\t\t<array>\n";
            for (int i = 1 + p; i <= tracks; i += 20)
                out << "\t\t\t\t<dict><key>Track ID</key><integer>" << i << "</integer></dict>\n";
            out << "\t\t\t</array>\n\t\t</dict>\n";
        }
        out << "\t</array>\n</dict>\n</plist>\n";
        file = QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(path.string()));
    }
    ~ImportFixture() { std::filesystem::remove_all(folder); }

    int tracks = 0;
    std::filesystem::path folder;
    std::filesystem::path path;
    QV::GP::FileName file;
};

ImportFixture& importFixture()
{
    static ImportFixture s_fixture;
    return s_fixture;
}

void importLibrary(benchmark::State& state)
{
    ImportFixture& f = importFixture();
    ImportBenchApp app;
    size_t tracks = 0;
    long peakKB = 0;
    for (auto _ : state)
    {
        // The peak is reset to the present use, so each run's growth is its own.
        state.PauseTiming();
        std::ofstream("/proc/self/clear_refs") << "5";
        const long before = importStatusKB("VmRSS:");
        state.ResumeTiming();
        {
            ITunesFileImport import;
            import.importXML(f.file, &app, true);
            tracks = import.getTracks().size();
        }
        peakKB = std::max(peakKB, importStatusKB("VmHWM:") - before);
    }
    if (tracks != size_t(f.tracks))
        state.SkipWithError("the library was not read whole");
    state.counters["tracks"] = double(tracks);
    state.counters["peak MB"] = double(peakKB) / 1024.0;
}
BENCHMARK(importLibrary)->Unit(benchmark::kMillisecond);

void importRunXmllint(benchmark::State& state, const std::filesystem::path& file)
{
    long peakKB = 0;
    for (auto _ : state)
    {
        // Started through time(1), which reports xmllint's own peak: the peak the kernel gives for
        // a child of this process would count this process's pages, copied or shared before exec.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        const std::string report = (importFixture().folder / "xmllint-peak").string();
        const char* argv[] = {"time", "-f", "%M", "-o", report.c_str(), "xmllint", "--noout", "--nonet",
                              file.c_str(), nullptr};
        pid_t child = -1;
        const int spawned =
            ::posix_spawn(&child, "/usr/bin/time", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (spawned != 0)
        {
            state.SkipWithError("/usr/bin/time is missing");
            break;
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        {
            state.SkipWithError("time or xmllint is missing, or xmllint refused the file");
            break;
        }
        long kilobytes = 0;
        std::ifstream(report) >> kilobytes;
        peakKB = std::max(peakKB, kilobytes);
    }
    state.counters["peak MB"] = double(peakKB) / 1024.0;
}

void xmllintSameFile(benchmark::State& state)
{
    ImportFixture& f = importFixture();
    importRunXmllint(state, f.path);
    state.counters["tracks"] = f.tracks;
}
BENCHMARK(xmllintSameFile)->Unit(benchmark::kMillisecond);

void xmllintStartUp(benchmark::State& state)
{
    ImportFixture& f = importFixture();
    const std::filesystem::path tiny = f.folder / "tiny.xml";
    std::ofstream(tiny) << "<?xml version=\"1.0\"?><R/>\n";
    importRunXmllint(state, tiny);
}
BENCHMARK(xmllintStartUp)->Unit(benchmark::kMillisecond);

} // namespace
