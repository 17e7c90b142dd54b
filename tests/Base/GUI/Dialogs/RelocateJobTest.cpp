// The relocate job on real folders: a tree moved as a whole is found in place without a scan;
// renamed files are matched by the title and artist tags a FLAC encoder wrote (a title with
// double quotes among them), a track with only a title by its title; another artist is no match,
// and two missing tracks never take one found file.
#include "Base/GUI/Dialogs/RelocateJob.h"
#include "collection/ContentEntryTrack.h"
#include "tests/Base/GUI/Dialogs/ProgressRecorder.h"
#include "tests/Base/GUI/Dialogs/TagFilesTest.h"

#include <gtest/gtest.h>

using namespace Base::GUI::Dialogs;

namespace
{

// addTrack makes a tagged file together with its track. A test then moves or deletes files on
// disk, marks the tracks with gone, runs relocate and checks where each track points.
class RelocateJobTest : public TagFilesTest
{
protected:
    void SetUp() override
    {
        TagFilesTest::SetUp();
        if (IsSkipped())
            return;
        // All files are encoded from this one tone. The sound is the same everywhere, so only the
        // path and the tags can tell them apart.
        tone = m_dir.path() / "tone.wav";
        ASSERT_EQ(testsupport::runCommand({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", tone.string(), "synth",
                                           "0.1", "sine", "440"})
                      .exitCode,
                  0);
        SmartPtr<ContentCollection> none;
        list = ContentList::create(&app, eContentListTypeSet, app.m_collectionManager, none);
    }

    // A FLAC file with the tags, and a track of the list at that place.
    SmartPtr<ContentEntryTrack> addTrack(const std::string& relative, const std::string& title,
                                         const std::string& artist)
    {
        const std::filesystem::path file = m_dir.path() / relative;
        std::filesystem::create_directories(file.parent_path());
        // An empty title or artist leaves out both the tag in the file and the field of the track,
        // which gives a track known by its title alone.
        std::vector<std::string> command = {"flac", "-s", "-f", "-o", file.string()};
        if (!title.empty())
            command.push_back("--tag=TITLE=" + title);
        if (!artist.empty())
            command.push_back("--tag=ARTIST=" + artist);
        command.push_back(tone.string());
        EXPECT_EQ(testsupport::runCommand(command).exitCode, 0);
        SmartPtr<ContentEntryTrack> track(new ContentEntryTrack(&app));
        track->setFileName(browsertest::colonName(file));
        if (!title.empty())
            track->setTitle(String(title.c_str()));
        if (!artist.empty())
            track->setArtist(String(artist.c_str()));
        // Readable is the starting state; the job looks for tracks that have lost this mark.
        track->setReadable(true);
        list->add(SmartPtr<ContentEntry>(track.get()), -1, false, false, true);
        return track;
    }
    bool relocate(const std::filesystem::path& folder, ProgressRecorder& progress)
    {
        // The closing colon marks the name as a folder.
        QV::GP::FileName name(QV::GP::FileName::POSIX2HFSPath(folder.string()) + ":");
        RelocateJob job(&app, name, list, QV::PAT::Singleton<DisqoraFileTypes>::m_pIAmTheOnlyOne->m_hGroupTracks);
        return job.run(progress);
    }
    static std::string path(const SmartPtr<ContentEntryTrack>& track)
    {
        return track->getFileName().getSystemPath(false);
    }
    // Changes only the mark on the track. Moving the file is up to the test, and both are needed
    // for a realistic missing track.
    static void gone(const SmartPtr<ContentEntryTrack>& track) { track->setReadable(false); }

    TagFilesApp app;
    std::filesystem::path tone;
    SmartPtr<ContentList> list;
};

} // namespace

TEST_F(RelocateJobTest, ATreeMovedAsAWholeIsFoundInPlaceWithoutAScan)
{
    SmartPtr<ContentEntryTrack> a = addTrack("music/House/a.flac", "A", "Nova");
    SmartPtr<ContentEntryTrack> b = addTrack("music/Disco/b.flac", "B", "Axis");
    ProgressRecorder quiet;
    // The folder "new" does not exist yet, which does not matter as long as both tracks are
    // readable.
    EXPECT_FALSE(relocate(m_dir.path() / "new", quiet)) << "nothing missing: no scan";
    ASSERT_EQ(quiet.labels.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(quiet.labels[0].rfind("Scanning ... ", 0), 0u);

    std::filesystem::create_directories(m_dir.path() / "new");
    // The part of the path from "music" down stays the same, for example music/House/a.flac, so
    // each file can be found by trying its old path's tail under the new folder.
    std::filesystem::rename(m_dir.path() / "music", m_dir.path() / "new" / "music");
    gone(a);
    gone(b);
    ProgressRecorder progress;
    // The result is false although both tracks are found; the next test, where files are matched
    // by tags, gives true. The result alone does not tell whether tracks were relocated.
    EXPECT_FALSE(relocate(m_dir.path() / "new", progress));
    EXPECT_TRUE(a->isReadable(false));
    EXPECT_EQ(path(a), (m_dir.path() / "new" / "music" / "House" / "a.flac").string());
    EXPECT_EQ(path(b), (m_dir.path() / "new" / "music" / "Disco" / "b.flac").string());
    for (const std::string& label : progress.labels)
        EXPECT_EQ(label.find("Searching"), std::string::npos) << "no scan was needed";
}

TEST_F(RelocateJobTest, RenamedFilesAreMatchedByTheirTagsAndNeverTwiceOrWrongly)
{
    // Five missing tracks, each with its own rule: a title with quotes, a title without an artist,
    // an artist that differs, and two tracks with equal tags.
    SmartPtr<ContentEntryTrack> quoted = addTrack("old/1.flac", "Say \"Hi\" & Go", "Nova");
    SmartPtr<ContentEntryTrack> titleOnly = addTrack("old/2.flac", "Lonely Title", "");
    SmartPtr<ContentEntryTrack> otherArtist = addTrack("old/3.flac", "Shared", "Axis");
    SmartPtr<ContentEntryTrack> twin1 = addTrack("old/4.flac", "Twin", "Pair");
    SmartPtr<ContentEntryTrack> twin2 = addTrack("old/5.flac", "Twin", "Pair");
    // The files under new names: the quoted one beside a decoy whose tags only a spliced query
    // could confuse with it, the shared title under another artist, and one file for the twins.
    std::filesystem::create_directories(m_dir.path() / "new");
    std::filesystem::rename(m_dir.path() / "old" / "1.flac", m_dir.path() / "new" / "q.flac");
    std::filesystem::rename(m_dir.path() / "old" / "2.flac", m_dir.path() / "new" / "t.flac");
    std::filesystem::rename(m_dir.path() / "old" / "4.flac", m_dir.path() / "new" / "twin.flac");
    // Takes 3.flac and 5.flac with it, so "Shared" by Axis and the second twin have no file of
    // their own to be found.
    std::filesystem::remove_all(m_dir.path() / "old");
    // The title is the quoted one cut off at its first double quote, with the same artist. A
    // comparison that ended at the quote would take this file.
    addTrack("decoy/x.flac", "Say ", "Nova");
    addTrack("decoy/y.flac", "Shared", "Someone Else");
    // addTrack was used for its encoding but also put the decoys into the list. The count is read
    // again for each removal, so the entries at index 6 and then 5 go and the five real tracks
    // stay.
    list->remove(list->getEntryCount() - 1, false);
    list->remove(list->getEntryCount() - 1, false);
    std::filesystem::rename(m_dir.path() / "decoy" / "x.flac", m_dir.path() / "new" / "x.flac");
    std::filesystem::rename(m_dir.path() / "decoy" / "y.flac", m_dir.path() / "new" / "y.flac");
    for (const auto& track : {quoted, titleOnly, otherArtist, twin1, twin2})
        gone(track);

    ProgressRecorder progress;
    EXPECT_TRUE(relocate(m_dir.path() / "new", progress));
    EXPECT_EQ(path(quoted), (m_dir.path() / "new" / "q.flac").string());
    EXPECT_TRUE(quoted->isReadable(false));
    EXPECT_EQ(path(titleOnly), (m_dir.path() / "new" / "t.flac").string());
    EXPECT_FALSE(otherArtist->isReadable(false)) << "the same title under another artist is no match";
    // The first twin in the list gets the only file; the second stays missing and keeps another
    // path.
    EXPECT_EQ(path(twin1), (m_dir.path() / "new" / "twin.flac").string());
    EXPECT_FALSE(twin2->isReadable(false)) << "a found file is taken once";
    EXPECT_NE(path(twin2), path(twin1));
    // The decoy files lie in the scanned folder, yet the scan adds none of them to the list.
    EXPECT_EQ(list->getEntryCount(), 5);
    bool matching = false;
    // One label with exactly this text is enough; it shows that the matching by tags was reached.
    for (const std::string& label : progress.labels)
        matching = matching || label == "Matching ... ";
    EXPECT_TRUE(matching);
}
