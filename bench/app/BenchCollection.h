// The tracks of the application benchmarks' large collection: each one carries what an analysed
// track of a real collection carries (location, tags, album, info, tempo, loudness, cue points),
// so that the file written and read has the size and shape of a real one.
#pragma once

#include "app/DisqoraAppMac.h"
#include "bench/support/BenchSupport.h"
#include "collection/ContentEntryTrack.h"
#include "gp/src/FileName.h"

#include <filesystem>
#include <string>

// The tracks of the large collection: 100,000, and 200 in the smoke run (DISQORA_BENCH_SMOKE).
inline int benchCollectionTracks()
{
    return benchsupport::smokeRun() ? 200 : 100000;
}

// The application that stores the collection a benchmark starts with: a home prepared without a
// main window, since the window is not what is measured there and building it is most of an
// application's start under the sanitizers of the smoke run.
class PreparingApp : public DisqoraStudioAppMac
{
public:
    FrameWindowBase* createFrameWindow() override { return nullptr; }
};

inline void benchFillTrack(ContentEntryTrack& track, int i, const std::filesystem::path& musicFolder)
{
    const std::string artist = "Artist " + std::to_string(i % 5000);
    track.setFileName(QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(
        (musicFolder / artist / ("Album " + std::to_string(i % 700)) / (std::to_string(i) + " Track.mp3")).string())));
    track.setTitle(String(("Track Title " + std::to_string(i)).c_str()));
    track.setArtist(String(artist.c_str()));
    track.setAlbum(String(("Album " + std::to_string(i % 700)).c_str()));
    track.setTrackNum(1 + i % 12);
    track.setGenre(String(i % 3 == 0 ? "House" : i % 3 == 1 ? "Techno" : "Drum & Bass"));
    track.setBitRate(320000);
    track.setPlayTime(180 + i % 240);
    track.setFileSize(7000 + i % 5000);
    track.setImportDate(1 + i % 28, 1 + i % 12, 2020 + i % 6);
    track.setKey("8A");
    track.setBPM(118.0f + static_cast<float>(i % 60) * 0.25f);
    track.setBPMQuality(0.95f);
    track.setPeakDB(-0.3f);
    track.setPerceivedDB(-8.5f);
    ContentEntryTrack::CuePoint cue;
    cue.m_position = 1234.5 + i % 1000;
    cue.m_type = 0;
    track.setCuePoint(0, cue);
    cue.m_position = 61234.5;
    cue.m_label = String("Drop");
    track.setCuePoint(1, cue);
}
