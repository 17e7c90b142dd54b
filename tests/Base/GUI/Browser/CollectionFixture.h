// A collection of sox-made tracks for the browser's tests: one tone made by sox, copied to as
// many files as asked, each a track with its own title, artist, release, label and genre, stored
// as the program's collection file through the collection library itself.
#pragma once

#include "tests/support/AppBaseDouble.h"
#include "tests/support/TestSupport.h"

#include "collection/ContentEntryTrack.h"
#include "gp/src/FileName.h"

#include <filesystem>
#include <string>

namespace browsertest
{

class CollectionApp : public AppBaseDouble
{
public:
    CollectionApp()
    {
        m_collectionManager = SmartPtr<ContentCollectionManager>(new ContentCollectionManager(this));
        m_listManager = SmartPtr<ContentListManager>(new ContentListManager(this));
    }
    ~CollectionApp() override
    {
        m_listManager->reset();
        m_listManager.reset();
        m_collectionManager.reset();
    }
    SmartPtr<ContentCollectionManager> getContentCollectionManager() override { return m_collectionManager; }
    SmartPtr<ContentListManager> getContentListManager() override { return m_listManager; }

    SmartPtr<ContentCollectionManager> m_collectionManager;
    SmartPtr<ContentListManager> m_listManager;
};

inline QV::GP::FileName colonName(const std::filesystem::path& path)
{
    QV::GP::FileName name;
    name.setFullFromSystemPath(path.string(), false);
    return name;
}

// The i-th track's tags: 40 artists, 25 releases, 7 labels, 5 genres.
inline SmartPtr<ContentEntryTrack> makeTrack(IAppBase* app, const std::filesystem::path& file, int i)
{
    SmartPtr<ContentEntryTrack> track(new ContentEntryTrack(app));
    track->setFileName(colonName(file));
    track->setTitle(String(("Track " + std::to_string(1000 + i)).c_str()));
    track->setArtist(String(("Artist " + std::to_string(i % 40)).c_str()));
    track->setAlbum(String(("Release " + std::to_string(i % 25)).c_str()));
    track->setLabel(String(("Label " + std::to_string(i % 7)).c_str()));
    static const char* const kGenres[] = {"House", "Techno", "Disco", "Electro", "Dub"};
    track->setGenre(String(kGenres[i % 5]));
    return track;
}

// Makes the tracks in folder/music and writes folder/collection.qrb; false when sox is missing.
inline bool writeCollection(const std::filesystem::path& folder, int count)
{
    const std::filesystem::path music = folder / "music";
    std::filesystem::create_directories(music);
    const std::filesystem::path tone = music / "tone.wav";
    if (testsupport::runCommand({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", tone.string(), "synth", "1",
                                 "sine", "440"})
            .exitCode != 0)
        return false;
    CollectionApp app;
    // The name of a file that exists reads as a file's name.
    testsupport::writeFile(folder / "collection.qrb", "");
    const QV::GP::FileName file = colonName(folder / "collection.qrb");
    SmartPtr<ContentList> list = app.m_listManager->createContentList(eContentListTypeSet, file);
    if (!list)
        return false;
    for (int i = 0; i < count; ++i)
    {
        const std::filesystem::path copy = music / ("track" + std::to_string(i) + ".wav");
        std::filesystem::copy_file(tone, copy, std::filesystem::copy_options::overwrite_existing);
        list->add(SmartPtr<ContentEntry>(makeTrack(&app, copy, i).get()), -1, false, false, true);
    }
    return app.m_listManager->storeContentList(file, false);
}

} // namespace browsertest
