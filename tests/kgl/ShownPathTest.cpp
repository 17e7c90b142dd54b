#include "kgl/src/Detail/ShownPath_KGL.h"

#include "platform/files/MountTable.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

// One pixel per character, as a fixed-width face measures.
int characters(const std::string& text)
{
    int count = 0;
    for (unsigned char c : text)
        count += (c & 0xC0) != 0x80 ? 1 : 0;
    return count;
}

class ShownPathTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The root, and a stick the desktop mounted under the user's media folder.
        plat::MountTable::setSourceText("1 0 0:1 / / rw - ext4 /dev/vda rw\n"
                                        "2 1 0:2 / /media/dj/USB\\040STICK rw - vfat /dev/sdb1 rw\n");
    }
    void TearDown() override { plat::MountTable::setSourcePath(""); }
};

} // namespace

TEST_F(ShownPathTest, AFolderShowsAsTheSystemNamesIt)
{
    struct Case
    {
        const char* colon;
        const char* shown;
    } cases[] = {
        {"Root:tmp:My Music:", "/tmp/My Music"},
        {"Root:home:dj:Музыка:日本の曲:", "/home/dj/Музыка/日本の曲"},
        {"Root:home:dj:set.qrb", "/home/dj/set.qrb"},
        // A mounted volume's name stands for its mount point.
        {"USB STICK:Sets:Friday:", "/media/dj/USB STICK/Sets/Friday"},
        // A volume that is not plugged in keeps its colon form, which names it.
        {"Unplugged:Sets:", "Unplugged:Sets:"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QV::KGL::shownPath(c.colon), c.shown) << c.colon;
}

TEST_F(ShownPathTest, APathLongerThanItsFieldIsCutInItsMiddle)
{
    struct Case
    {
        std::string text;
        int room;
        std::string shown;
    } cases[] = {
        // Fits: as it stands.
        {"/tmp/My Music/", 14, "/tmp/My Music/"},
        // Two fifths of what fits from the start, the rest from the end, where the names differ.
        {"/home/dj/Music/Artists/Some Band/Live 2024/", 21, "/home/dj…d/Live 2024/"},
        // Characters of several bytes are kept whole.
        {"/home/dj/Музыка/Исполнители/日本の曲/", 16, "/home/…ели/日本の曲/"},
        // The mark alone where nothing else fits.
        {"/a/b/c/", 0, "…"},
    };
    for (const Case& c : cases)
    {
        const std::string shown = QV::KGL::fitTextMiddle(c.text, c.room, characters);
        EXPECT_EQ(shown, c.shown) << c.text;
        if (c.room > 0)
            EXPECT_LE(characters(shown), c.room) << c.text;
    }
}

TEST_F(ShownPathTest, AFolderTypedIntoAFieldIsStoredInTheColonForm)
{
    struct Case
    {
        const char* typed;
        const char* colon;
    } cases[] = {
        {"/tmp/My Music", "Root:tmp:My Music:"},
        {"/media/dj/USB STICK/Sets/", "USB STICK:Sets:"},
        {"Root:tmp:x:", "Root:tmp:x:"},
        // A cut text names no folder: the field's folder stays.
        {"/home/dj…/Live/", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QV::KGL::folderFromFieldText(c.typed), c.colon) << c.typed;
}
