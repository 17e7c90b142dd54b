#include "uia/src/FileDialog.h"

#include "gp/src/FileTypeManager.h"
#include "gp/src/FourCharCode.h"
#include "platform/filedialog/FileDialog.h"
#include "platform/files/MacCodes.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace QV::GP;
using QV::UIA::FileDialog;
using testsupport::TempDir;
using testsupport::writeFile;

namespace
{

class FileDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FileTypeManager::init();
        m_reg = FileTypeManager::beginRegister();
        m_mixes = FileTypeManager::registerGroup("Mix", "Mixes");
        m_mix = FileTypeManager::registerType("Mix File", "Mix Files", "qrw", fourCC("QRWM"), m_mixes);
        m_tracks = FileTypeManager::registerGroup("Track", "Tracks");
        m_mp3 = FileTypeManager::registerType("MP3 File", "MP3 Files", "mp3", fourCC("MPG3"), m_tracks);
        m_ogg = FileTypeManager::registerType("Ogg File", "Ogg Files", "ogg", fourCC("OggS"), m_tracks);
        FileTypeManager::endRegister(m_reg);
        plat::FileDialog::useQueue(true);
        plat::FileDialog::clearQueue();
    }
    void TearDown() override
    {
        plat::FileDialog::clearQueue();
        FileTypeManager::unregister(m_reg);
        FileTypeManager::deInit();
    }

    static std::vector<std::string> shownNames()
    {
        std::vector<std::string> out;
        for (const auto& f : plat::FileDialog::lastQueuedRequest().filters)
            out.push_back(f.name);
        return out;
    }

    FileTypeManager::RegistrationHandle m_reg;
    FileTypeGroupHandle m_mixes, m_tracks;
    FileTypeHandle m_mix = nullptr, m_mp3 = nullptr, m_ogg = nullptr;
    TempDir m_dir;
};

} // namespace

TEST_F(FileDialogTest, OpenListsGroupsSeparatorAndSingleTypes)
{
    writeFile(m_dir / "a.wav", "x");
    FileDialog dialog;
    dialog.addTypeFilter(FileTypeManager::getStdGroup(eFG_ALL_FILES));
    dialog.addTypeFilter(FileTypeManager::getStdGroup(eFG_AUDIO));
    dialog.setCaption("Open Track");
    plat::FileDialog::queueAnswer({(m_dir / "a.wav").string(), 0});

    ASSERT_TRUE(dialog.doModal(FileDialog::eFA_OPEN, nullptr));
    EXPECT_EQ(dialog.getFileName().getName(), "a.wav");
    EXPECT_EQ(dialog.getFileName().getType(), FileTypeManager::getStdType(eFT_WAV));

    const auto& request = plat::FileDialog::lastQueuedRequest();
    EXPECT_EQ(request.title, "Open Track");
    EXPECT_TRUE(request.allFilesEntry);
    EXPECT_EQ(shownNames(),
              (std::vector<std::string>{"Audio Files", "-", "WAV Files", "AIFF Files", "SD2 Files"}));
    EXPECT_TRUE(request.filters[1].separator);
    EXPECT_EQ(request.filters[0].extensions.size(), request.filters[2].extensions.size() +
                                                        request.filters[3].extensions.size() +
                                                        request.filters[4].extensions.size());

    // One group of one type: just the group, no separator.
    FileDialog single;
    single.addTypeFilter(m_mixes);
    plat::FileDialog::queueCancel();
    EXPECT_FALSE(single.doModal(FileDialog::eFA_OPEN, nullptr));
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"Mixes"}));
    EXPECT_FALSE(plat::FileDialog::lastQueuedRequest().allFilesEntry);
}

TEST_F(FileDialogTest, SaveGivesTheChosenEntrysTypeAndExtension)
{
    std::filesystem::create_directories(m_dir / "Mixes");
    FileDialog dialog;
    dialog.addTypeFilter(m_mixes);
    dialog.setInitialFileOrDirectory(
        FileName(FileName::POSIX2HFSPath((m_dir / "Mixes" / "Friday.qrw").string())));

    // One type: no popup, the type and its extension when the user typed none.
    plat::FileDialog::queueAnswer({(m_dir / "Mixes" / "Saturday").string(), 0});
    ASSERT_TRUE(dialog.doModal(FileDialog::eFA_SAVE, nullptr));
    EXPECT_TRUE(plat::FileDialog::lastQueuedRequest().filters.empty());
    EXPECT_EQ(plat::FileDialog::lastQueuedRequest().initialFolder, (m_dir / "Mixes").string());
    EXPECT_EQ(plat::FileDialog::lastQueuedRequest().suggestedName, "Friday.qrw");
    EXPECT_EQ(dialog.getFileName().getName(), "Saturday.qrw");
    EXPECT_EQ(dialog.getFileName().getType(), m_mix);

    // Several types: singular names; the entry active at the end decides; a typed extension stays.
    FileDialog tracks;
    tracks.addTypeFilter(m_tracks);
    plat::FileDialog::queueAnswer({(m_dir / "take").string(), 1});
    plat::FileDialog::queueAnswer({(m_dir / "take.mp3").string(), 1});
    ASSERT_TRUE(tracks.doModal(FileDialog::eFA_SAVE, nullptr));
    EXPECT_EQ(shownNames(), (std::vector<std::string>{"MP3 File", "Ogg File"}));
    EXPECT_EQ(tracks.getFileName().getName(), "take.ogg");
    ASSERT_TRUE(tracks.doModal(FileDialog::eFA_SAVE, nullptr));
    EXPECT_EQ(tracks.getFileName().getName(), "take.mp3");
    EXPECT_EQ(tracks.getFileName().getType(), m_ogg);
}

TEST_F(FileDialogTest, FailuresLeaveNoName)
{
    FileDialog dialog;
    dialog.addTypeFilter(m_mixes);
    writeFile(m_dir / "a.qrw", "x");
    plat::FileDialog::queueAnswer({(m_dir / "a.qrw").string(), 0});
    ASSERT_TRUE(dialog.doModal(FileDialog::eFA_OPEN, nullptr));

    // Invalid action: nothing shown, the queued answer stays.
    plat::FileDialog::queueAnswer({(m_dir / "a.qrw").string(), 0});
    EXPECT_FALSE(dialog.doModal(static_cast<FileDialog::eFileAction>(3), nullptr));
    EXPECT_TRUE(dialog.getFileName().getFull().empty());
    EXPECT_EQ(plat::FileDialog::pendingAnswers(), 1u);

    // An item that is not there, then no answer at all.
    plat::FileDialog::clearQueue();
    plat::FileDialog::queueAnswer({(m_dir / "gone.qrw").string(), 0});
    EXPECT_FALSE(dialog.doModal(FileDialog::eFA_OPEN, nullptr));
    EXPECT_TRUE(dialog.getFileName().getFull().empty());
    EXPECT_FALSE(dialog.doModal(FileDialog::eFA_OPEN, nullptr));

    // A folder is chosen as a folder.
    plat::FileDialog::queueAnswer({m_dir.path().string(), 0});
    ASSERT_TRUE(dialog.doModal(FileDialog::eFA_CHOOSE_FOLDER, nullptr));
    EXPECT_EQ(dialog.getFileName().getMode(), FileName::eMODE_DIR);
    EXPECT_TRUE(dialog.getMenuEntries().empty());
}

TEST_F(FileDialogTest, ObjectFilterFollowsTheActiveEntry)
{
    writeFile(m_dir / "SONG.MP3", "x");
    writeFile(m_dir / "p3", "x");
    writeFile(m_dir / "clamp3", "x");
    writeFile(m_dir / "tagged", "x");
    writeFile(m_dir / "b.ogg", "x");
    std::filesystem::create_directories(m_dir / "Sub");
    auto item = [&](const std::string& name)
    {
        FileName n;
        n.setFullFromSystemPath((m_dir / name).string(), false);
        return n;
    };
    const bool codesKept = plat::writeMacCodes((m_dir / "tagged").string(), fourCC("MPG3"), 0) && [&]
    {
        uint32_t type = 0, creator = 0;
        return plat::readMacCodes((m_dir / "tagged").string(), type, creator) && type == fourCC("MPG3");
    }();

    FileDialog dialog;
    dialog.addTypeFilter(m_tracks);
    dialog.addTypeFilter(FileTypeManager::getStdGroup(eFG_ALL_FILES));
    // Entries: Tracks, separator, MP3 Files, Ogg Files. Pick each through the answer's active entry.
    struct Case
    {
        int entry;
        std::vector<std::pair<const char*, bool>> items;
    };
    const Case cases[] = {
        {2, {{"SONG.MP3", true}, {"p3", false}, {"clamp3", false}, {"b.ogg", false}, {"Sub", true}}},
        {0, {{"SONG.MP3", true}, {"b.ogg", true}, {"p3", false}}},
        {1, {{"SONG.MP3", false}, {"Sub", true}}}, // the separator stands for nothing
        {-1, {{"p3", true}, {"clamp3", true}}},    // an entry the platform added shows everything
    };
    for (const Case& c : cases)
    {
        writeFile(m_dir / "pick.mp3", "x");
        plat::FileDialog::queueAnswer({(m_dir / "pick.mp3").string(), c.entry});
        ASSERT_TRUE(dialog.doModal(FileDialog::eFA_OPEN, nullptr));
        ASSERT_EQ(dialog.getActiveEntry(), c.entry);
        for (const auto& [name, shown] : c.items)
            EXPECT_EQ(dialog.showsItem(item(name)), shown) << "entry " << c.entry << " item " << name;
        if (codesKept)
        {
            EXPECT_EQ(dialog.showsItem(item("tagged")), c.entry != 1) << "entry " << c.entry;
        }
    }

    // No filters at all: nothing is listed; with only the all-files group everything is.
    FileDialog none;
    plat::FileDialog::queueAnswer({(m_dir / "b.ogg").string(), 0});
    ASSERT_TRUE(none.doModal(FileDialog::eFA_OPEN, nullptr));
    EXPECT_FALSE(none.showsItem(item("b.ogg")));
    EXPECT_FALSE(none.showsItem(item("Sub")));
    none.addTypeFilter(FileTypeManager::getStdGroup(eFG_ALL_FILES));
    plat::FileDialog::queueAnswer({(m_dir / "b.ogg").string(), 0});
    ASSERT_TRUE(none.doModal(FileDialog::eFA_OPEN, nullptr));
    EXPECT_TRUE(none.showsItem(item("p3")));
}
