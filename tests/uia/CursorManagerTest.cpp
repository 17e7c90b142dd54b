/*
 * Checks the table of standard cursors, cursors loaded from resource files, and the showing of
 * both kinds on an X display. A handle is either a small theme number or a pointer to a
 * plat::CursorRecord holding image rows, mask rows and a hot spot, and the tests tell the two
 * apart before looking inside. Resource cursors are loaded between beginRegister and endRegister,
 * and registrations are taken back latest first. The fixture puts init and deInit around each
 * test.
 */
#include "uia/src/CursorManager.h"

#include "XvfbChild.h"
#include "platform/cursor/Cursor.h"
#include "platform/window/NativeWindow.h"
#include "platform/files/ResourceFiles.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace QV::UIA;

namespace
{

const plat::CursorRecord& recordOf(HCursor cursor)
{
    // Valid for record handles alone: a theme handle holds a number such as 5, and following it as
    // a pointer would read that address.
    return *static_cast<const plat::CursorRecord*>(cursor);
}

struct CursorManagerTest : ::testing::Test
{
    void SetUp() override { ASSERT_TRUE(CursorManager::init()); }
    void TearDown() override { CursorManager::deInit(); }
};

} // namespace

TEST_F(CursorManagerTest, StandardTableIsFilledOnce)
{
    // Pairs of table index and theme number. The number is the handle's own value, so casting the
    // handle to an integer gives it back.
    const uintptr_t themes[][2] = {{CursorManager::eSC_ARROW, 0},          {CursorManager::eSC_CROSS, 5},
                                   {CursorManager::eSC_POINTING_HAND, 10}, {CursorManager::eSC_IBEAM, 4},
                                   {CursorManager::eSC_NOT_ALLOWED, 18},   {CursorManager::eSC_WAIT, 7}};
    for (const auto& [index, number] : themes)
    {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(CursorManager::s_hStdCursors[index]), number) << index;
        EXPECT_TRUE(CursorManager::isThemeCursor(CursorManager::s_hStdCursors[index]));
    }

    // Table index, then the hot spot's row, then its column.
    const int16_t hotSpots[][3] = {{CursorManager::eSC_SIZE_ALL, 8, 7}, {CursorManager::eSC_SIZE_SW, 8, 7},
                                   {CursorManager::eSC_SIZE_NS, 7, 7},  {CursorManager::eSC_SIZE_NWSE, 7, 7},
                                   {CursorManager::eSC_SIZE_WE, 7, 7},  {CursorManager::eSC_UP_ARROW, 0, 8},
                                   {CursorManager::eSC_EMPTY, 0, 0}};
    for (const auto& [index, v, h] : hotSpots)
    {
        HCursor cursor = CursorManager::s_hStdCursors[index];
        // An assertion rather than an expectation, because recordOf must not run on a theme
        // number.
        ASSERT_FALSE(CursorManager::isThemeCursor(cursor)) << index;
        const plat::CursorRecord& record = recordOf(cursor);
        EXPECT_EQ(record.hotV, v) << index;
        EXPECT_EQ(record.hotH, h) << index;
        bool anyBit = false;
        for (int row = 0; row < 16; ++row)
        {
            // Each image bit needs its mask bit: an image row 0x8000 with mask 0xC000 leaves
            // 0x8000 & ~0xC000 = 0, while mask 0x4000 would leave 0x8000 and fail.
            EXPECT_EQ(record.data[row] & ~record.mask[row], 0)
                << "black pixel outside the mask, cursor " << index;
            anyBit |= record.data[row] != 0;
        }
        EXPECT_EQ(anyBit, index != CursorManager::eSC_EMPTY) << index;
    }
    // The hot spot of a shape lies on it.
    const plat::CursorRecord& all = recordOf(CursorManager::s_hStdCursors[CursorManager::eSC_SIZE_ALL]);
    // The leftmost pixel is bit 15, so column 7 is 0x8000 >> 7 = 0x0100, looked up in row 8.
    EXPECT_TRUE(all.data[8] & (0x8000 >> 7));

    HCursor before[CursorManager::eSC_COUNT];
    std::copy(std::begin(CursorManager::s_hStdCursors), std::end(CursorManager::s_hStdCursors), before);
    // A second init must succeed and keep the same handles; the comparison is by handle, so newly
    // made records would fail it even with equal content.
    ASSERT_TRUE(CursorManager::init());
    EXPECT_TRUE(std::equal(std::begin(before), std::end(before), std::begin(CursorManager::s_hStdCursors)));
}

TEST_F(CursorManagerTest, RegistrationsNestAndFreeOnlyTheLatest)
{
    testsupport::TempDir dir;
    std::filesystem::create_directories(dir / "CURS");
    // The layout is 32 bytes of image (16 rows of two bytes), 32 bytes of mask from offset 32,
    // then two 16-bit numbers for the hot spot's row and column. Bytes 65 and 67 are the low
    // halves of those numbers.
    std::string bytes(68, '\0');
    bytes[0] = '\x80'; // first image row: the leftmost pixel, stored big-endian
    bytes[32] = '\xC0';
    bytes[65] = 3; // hot spot row 3, column 5
    bytes[67] = 5;
    testsupport::writeFile(dir / "CURS" / "200", bytes);
    // Forty bytes hold the image but end inside the mask.
    testsupport::writeFile(dir / "CURS" / "201", bytes.substr(0, 40));
    plat::ResourceModule module{dir.path().string()};
    plat::openResourceModule(&module);

    CursorManager::RegistrationHandle first = CursorManager::beginRegister();
    ASSERT_GE(first.m_nRegistration, 0);
    EXPECT_LT(CursorManager::beginRegister().m_nRegistration, 0); // one is open
    HCursor loaded = CursorManager::registerCursor(200);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(recordOf(loaded).data[0], 0x8000);
    EXPECT_EQ(recordOf(loaded).mask[0], 0xC000);
    EXPECT_EQ(recordOf(loaded).hotV, 3);
    EXPECT_EQ(recordOf(loaded).hotH, 5);
    EXPECT_EQ(CursorManager::registerCursor(0), nullptr);
    EXPECT_EQ(CursorManager::registerCursor(201), nullptr); // cut short
    EXPECT_EQ(CursorManager::registerCursor(202), nullptr); // missing

    CursorManager::unregister(first); // still open: ignored
    // Right registration number, first index one too high: both have to match before a
    // registration closes.
    CursorManager::endRegister(
        CursorManager::RegistrationHandle{first.m_nRegistration, first.m_nFirstIndex + 1});
    CursorManager::RegistrationHandle blocked = CursorManager::beginRegister();
    EXPECT_LT(blocked.m_nRegistration, 0); // the wrong index did not close it
    CursorManager::endRegister(first);

    CursorManager::RegistrationHandle second = CursorManager::beginRegister();
    EXPECT_EQ(second.m_nRegistration, first.m_nRegistration + 1);
    // One cursor was loaded, so the next registration starts one index further; the three failed
    // calls took up no index.
    EXPECT_EQ(second.m_nFirstIndex, first.m_nFirstIndex + 1);
    CursorManager::endRegister(second);
    CursorManager::unregister(first); // not the latest: ignored
    CursorManager::unregister(second);
    CursorManager::unregister(first); // now it is
    // With both registrations gone, the index that the loaded cursor held is free again.
    EXPECT_EQ(CursorManager::beginRegister().m_nFirstIndex, first.m_nFirstIndex);
    // The handle returned just above was not kept, so an equal one is put together from the
    // numbers of first.
    CursorManager::endRegister(CursorManager::RegistrationHandle{first.m_nRegistration, first.m_nFirstIndex});
    CursorManager::unregister(CursorManager::RegistrationHandle{first.m_nRegistration, first.m_nFirstIndex});
    plat::closeResourceModule(&module);
}

TEST_F(CursorManagerTest, CursorsShowAndPointerMovesOnX11UnderXvfb)
{
    if (!xvfbchild::isChild())
        return xvfbchild::runInChild("CursorManagerTest.CursorsShowAndPointerMovesOnX11UnderXvfb");
    ASSERT_TRUE(plat::NativeWindow::initVideo());
    auto window = std::make_unique<plat::NativeWindow>();
    ASSERT_TRUE(window->create("cursor", 0, 0, 64, 64, 0));
    window->show(true);
    // Theme number 4 is the one the table test expects for eSC_IBEAM.
    EXPECT_TRUE(plat::Cursor::setThemeCursor(4));
    const auto* record =
        static_cast<const plat::CursorRecord*>(CursorManager::s_hStdCursors[CursorManager::eSC_SIZE_WE]);
    EXPECT_TRUE(plat::Cursor::setCursor(record));
    EXPECT_TRUE(plat::Cursor::setCursor(record)); // made once, shown again
    CursorManager::setCursorPos(QV::GP::Point(20, 30));
    int x = 0, y = 0;
    ASSERT_TRUE(plat::Cursor::pointerPosition(x, y));
    EXPECT_EQ(x, 20);
    EXPECT_EQ(y, 30);
    // TearDown calls deInit again after this, so a second call has to be harmless.
    CursorManager::deInit(); // frees the records and their cursors before the video system stops
    // Destroyed here because the unique_ptr would otherwise let go of the window at the end of the
    // test, after the video system has stopped.
    window.reset();
    plat::NativeWindow::deInitVideo();
}
