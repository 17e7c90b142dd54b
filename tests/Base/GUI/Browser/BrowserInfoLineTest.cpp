// The info line's sums for lists of chosen play times and sizes, and the reveal command on the
// shown list's selection, with a stub of the bus tool that writes down what it was asked.
#include "Base/GUI/Browser/BrowserForm.h"
#include "Base/GUI/Browser/BrowserPageList.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "platform/process/RevealFile.h"
#include "tests/Base/GUI/Browser/CollectionFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using Base::GUI::Browser::BrowserForm;

namespace
{

// Makes lists and tracks with chosen figures, so that the sums can be tested without real audio
// files of those lengths and sizes.
class InfoApp : public browsertest::CollectionApp
{
public:
    SmartPtr<ContentList> list()
    {
        SmartPtr<ContentCollection> none;
        return ContentList::create(this, eContentListTypeSet, m_collectionManager, none);
    }
    SmartPtr<ContentEntryTrack> track(int seconds, int kilobytes, const char* file = "/music/a.wav")
    {
        SmartPtr<ContentEntryTrack> t(new ContentEntryTrack(this));
        t->setFileName(browsertest::colonName(file));
        // With 0 seconds the play time is never set, which leaves it unknown rather than zero; the
        // info line then puts ">" before the time.
        if (seconds > 0)
            t->setPlayTime(seconds);
        // Set in every case, -1 included, which marks a size not measured yet.
        t->setFileSize(kilobytes);
        return t;
    }
};

} // namespace

TEST(BrowserInfoLine, SumsTracksTimeAndSizeInTheirUnits)
{
    InfoApp app;
    // The rows sit on both sides of each change of unit: 60 s, 3600 s and 86400 s for the time,
    // 1024 kB and 1048576 kB for the size. 1048575 kB reads "1024.0 MB" because the unit is chosen
    // before the number is rounded.
    struct Case
    {
        std::vector<std::pair<int, int>> tracks; // seconds (0: unknown), kB (-1: not measured yet)
        const char* text;
    } cases[] = {
        {{}, "0 songs, 0.0 secs, 0.0 kB"},
        {{{59, 1023}}, "1 songs, 59.0 secs, 1023.0 kB"},
        {{{60, 1024}}, "1 songs, 1.0 mins, 1.0 MB"},
        {{{3600, 1048575}}, "1 songs, 1.0 hours, 1024.0 MB"},
        {{{86400, 1048576}}, "1 songs, 1.0 days, 1.0 GB"},
        {{{100, 10}, {0, 10}}, "2 songs, >1.7 mins, 20.0 kB"},
        // A track not verified yet has no size: the total is a lower bound, as the time is.
        {{{100, 10}, {100, -1}}, "2 songs, 3.3 mins, >10.0 kB"},
        {{{100, -1}}, "1 songs, 1.7 mins, >0.0 kB"},
    };
    for (const Case& c : cases)
    {
        // A new list for each case, so that no sum carries over.
        SmartPtr<ContentList> list = app.list();
        for (const auto& [seconds, kb] : c.tracks)
            list->add(SmartPtr<ContentEntry>(app.track(seconds, kb).get()), -1, false, false, true);
        EXPECT_EQ(Base::GUI::Browser::BrowserFormBase::infoText(*list), c.text);
    }
    // 120 tracks, 27000 s and 3355443 kB in all.
    SmartPtr<ContentList> list = app.list();
    // The first track takes what 119 * 27962 = 3327478 leaves of 3355443, which is 27965 kB, so
    // the total is exact. 27000 s are 7.5 hours, and 3355443 / 1048576 rounds to 3.2 GB.
    for (int i = 0; i < 120; ++i)
        list->add(SmartPtr<ContentEntry>(app.track(225, i == 0 ? 3355443 - 119 * 27962 : 27962).get()), -1, false,
                  false, true);
    EXPECT_EQ(Base::GUI::Browser::BrowserFormBase::infoText(*list), "120 songs, 7.5 hours, 3.2 GB");
    EXPECT_EQ(Base::GUI::Browser::BrowserFormBase::infoText(*list, true), "120 songs, 7.5 h, 3.2 GB");
    // The compact form of a large collection, as a narrow line shows it.
    SmartPtr<ContentList> large = app.list();
    // No play time for this track, hence the ">" before the 229 days of the other one. Its 540 *
    // 1048576 kB still fit into an int.
    large->add(SmartPtr<ContentEntry>(app.track(0, 540 * 1048576).get()), -1, false, false, true);
    large->add(SmartPtr<ContentEntry>(app.track(229 * 86400, 1).get()), -1, false, false, true);
    EXPECT_EQ(Base::GUI::Browser::BrowserFormBase::infoText(*large, true), "2 songs, >229 d, 540 GB");
}

TEST(BrowserInfoLine, RevealShowsTheLastSelectedTrackAndNothingForAFolder)
{
    testsupport::TempDir dir;
    const std::filesystem::path args = dir.path() / "bus.args";
    // The stub writes each argument on a line of its own and starts the file anew on every call.
    // The quoted "$@" keeps an argument with spaces in one piece.
    testsupport::writeFile(dir.path() / "bus", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                                   args.string() + "'\n");
    // The owner's rights include the right to execute, without which the script could not be
    // started.
    std::filesystem::permissions(dir.path() / "bus", std::filesystem::perms::owner_all);
    plat::RevealFile::setBusTool((dir.path() / "bus").string());

    InfoApp app;
    BrowserForm panel(&app);
    panel.create(Base::GUI::Browser::BrowserFormBase::kPanelForm);
    panel.postInitSubForms();
    SmartPtr<ContentList> list = app.list();
    const std::filesystem::path one = dir.path() / "one.wav";
    // The name has a comma and a space on purpose: dbus-send separates the elements of an array by
    // commas, so the path has to be encoded to arrive as one element.
    const std::filesystem::path two = dir.path() / "Set, two.wav";
    testsupport::writeFile(one, "x");
    testsupport::writeFile(two, "x");
    list->add(SmartPtr<ContentEntry>(app.track(10, 10, one.c_str()).get()), -1, false, false, true);
    list->add(ContentEntry::create(&app, eContentEntryTypeDir), -1, false, false, true);
    list->add(SmartPtr<ContentEntry>(app.track(10, 10, two.c_str()).get()), -1, false, false, true);
    panel.setCurrentPlaylist(list);
    panel.onTreeSelect(String(L"$PLAYLIST"), eBrowserCategoryCurrentPlaylist);
    // The selections below are made on this list, so the panel has to show this very object and
    // not a copy.
    ASSERT_EQ(panel.getCurrContentList().get(), list.get());

    EXPECT_FALSE(panel.revealSelectedTrack()) << "nothing selected";
    list->setSelection(0, true);
    list->setSelection(2, true);
    ASSERT_TRUE(panel.revealSelectedTrack());
    // Read at once, so the test relies on the tool having finished when the reveal returns.
    std::ifstream in(args);
    std::stringstream text;
    text << in.rdbuf();
    // The line break at the end makes sure that the argument stops after the second track's
    // address. Row 0 is selected too, but only the last selected row counts.
    EXPECT_NE(text.str().find("array:string:" + plat::RevealFile::fileURI(two.string()) + "\n"), std::string::npos)
        << text.str();
    list->setSelection(2, false);
    list->setSelection(1, true);
    // Row 0 is still selected and is a track, yet the command does not fall back to it.
    EXPECT_FALSE(panel.revealSelectedTrack()) << "the last selected row is a folder";
    // The tool is set for the whole process, and the stub goes away with the temporary folder.
    plat::RevealFile::setBusTool("dbus-send");
}
