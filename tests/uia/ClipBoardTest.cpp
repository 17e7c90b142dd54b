#include "uia/src/ClipBoard.h"

#include "XvfbChild.h"

#include "platform/clipboard/Clipboard.h"
#include "platform/window/NativeWindow.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace QV::UIA;
using QV::GP::IStorage;
using QV::GP::MemoryStorage;
using QV::GP::MemoryStream;

namespace
{

const ClipBoardFormat cTrackRefs(0x51525446); // 'QRTF', one of the framework's own kinds

// The text rules hold whether the text lives in the process or on the desktop's clipboard.
void checkTextRules()
{
    ASSERT_EQ(ClipBoard::setText("a\rb\r\n"), 0);
    ASSERT_TRUE(ClipBoard::containsText());
    std::string text = "old";
    ASSERT_TRUE(ClipBoard::getText(text));
    EXPECT_EQ(text, "a\nb\n\n");

    ASSERT_EQ(ClipBoard::setText(std::string("x\ny")), 0); // no conversion when copying
    ASSERT_TRUE(ClipBoard::getText(text));
    EXPECT_EQ(text, "x\ny");

    // Nothing, or an empty text: false, the string as it was.
    ASSERT_EQ(ClipBoard::setText(""), 0);
    text = "kept";
    EXPECT_FALSE(ClipBoard::getText(text));
    EXPECT_EQ(text, "kept");
    ASSERT_EQ(ClipBoard::setData(cTrackRefs, "1", 1), 0);
    EXPECT_FALSE(ClipBoard::containsText());
    EXPECT_FALSE(ClipBoard::getText(text));
    EXPECT_EQ(text, "kept");
}

} // namespace

TEST(ClipBoard, TextInTheProcess)
{
    ASSERT_FALSE(plat::NativeWindow::isVideoInitialised());
    checkTextRules();

    // A zero byte cuts the text.
    ASSERT_EQ(ClipBoard::setData(ClipBoardFormat(ClipBoard::cTextFlavor), "ab\0cd", 5), 0);
    std::string text;
    ASSERT_TRUE(ClipBoard::getText(text));
    EXPECT_EQ(text, "ab");
}

TEST(ClipBoard, OwnKindsThroughStoragesAndStreams)
{
    MemoryStorage source;
    ASSERT_TRUE(source.init(IStorage::eAccessReadWrite, 4u, 16u));
    ASSERT_EQ(source.write("track:42", 8), 8u);
    source.seek(5, IStorage::eSeekFromStart); // only the bytes before the position go
    ASSERT_EQ(ClipBoard::setData(cTrackRefs, source), 0);
    EXPECT_TRUE(ClipBoard::containsFormat(cTrackRefs));
    EXPECT_FALSE(ClipBoard::containsText());

    MemoryStorage storage;
    ASSERT_TRUE(ClipBoard::getData(cTrackRefs, storage));
    EXPECT_EQ(storage.getPos(), 0);
    EXPECT_GE(storage.getSize(), 5u);
    EXPECT_EQ(std::memcmp(storage.getBuffer(), "track", 5), 0);

    MemoryStream stream;
    ASSERT_TRUE(ClipBoard::getData(cTrackRefs, stream));
    char read[5] = {};
    EXPECT_EQ(stream.getMemoryStorage().read(read, 5), 5u);
    EXPECT_EQ(std::memcmp(read, "track", 5), 0);

    // Setting text empties the clipboard first.
    ASSERT_EQ(ClipBoard::setText("t"), 0);
    EXPECT_FALSE(ClipBoard::containsFormat(cTrackRefs));
    EXPECT_FALSE(ClipBoard::getData(cTrackRefs, storage));
}

TEST(ClipBoard, TextThroughTheDesktop)
{
    ASSERT_TRUE(plat::NativeWindow::initVideo());
    checkTextRules();
    ASSERT_EQ(ClipBoard::setText("from us"), 0);
    std::string desktop;
    ASSERT_TRUE(plat::Clipboard::getDesktopText(desktop));
    EXPECT_EQ(desktop, "from us");
    ASSERT_TRUE(plat::Clipboard::setDesktopText("from\rthem"));
    std::string text;
    ASSERT_TRUE(ClipBoard::getText(text));
    EXPECT_EQ(text, "from\nthem");
    plat::NativeWindow::deInitVideo();
}

// On an X display the text goes through the X selection.
TEST(ClipBoard, TextThroughX11UnderXvfb)
{
    if (!xvfbchild::isChild())
        return xvfbchild::runInChild("ClipBoard.TextThroughX11UnderXvfb");
    ASSERT_TRUE(plat::NativeWindow::initVideo());
    ASSERT_STREQ(plat::NativeWindow::videoDriver(), "x11");
    checkTextRules();
    plat::NativeWindow::deInitVideo();
}
