// The real program on an X server of the test's own, started after a process that faulted inside
// the reader of one of its tracks: the file is named in the browser's message line, which blinks
// red at the foot of the left column, as the user sees it at the start.
#include "collection/ReadJournal.h"
#include "qvxml/src/Init_XML.h"
#include "tests/Base/GUI/Browser/CollectionFixture.h"
#include "tests/support/TempFolderTest.h"
#include "tests/uia/ScreenGrab.h"
// Xlib's macros last: they clash with names of the headers above.
#include "tests/Base/GUI/ProgramOnXServer.h"

#include <gtest/gtest.h>

namespace
{

using programtest::waitWhileRunning;

constexpr const char* kShotVariable = "DISQORA_FAULTEDREADER_SHOT";
constexpr int kWidth = 1280, kHeight = 800;

class FaultedReaderProgram : public TempFolderTest
{
protected:
    void TearDown() override
    {
        if (HasFailure())
            std::fprintf(stderr, "The program's log:\n%s\n", testsupport::readFile(log()).c_str());
        TempFolderTest::TearDown();
    }
    std::filesystem::path home() const { return m_dir.path() / "home"; }
    std::filesystem::path data() const { return home() / "Disqora3"; }
    std::filesystem::path log() const { return data() / "Disqora DJ Studio 3.log"; }
};

bool messageRed(uint32_t pixel)
{
    return pixel == 0xFFFF0000;
}

} // namespace

TEST(FaultedReaderProgramOnTheXServer, At1280x800)
{
    xvfbshot::runOnXServer(kShotVariable, "faulted-reader.ppm", "FaultedReaderProgram.TheBlamedFileIsNamedInTheMessageLine",
                           "1280x800x24");
}

TEST_F(FaultedReaderProgram, TheBlamedFileIsNamedInTheMessageLine)
{
    SKIP_UNLESS_PROGRAM_RUNS(kShotVariable, false, {"sox"});
    std::filesystem::create_directories(data());
    std::filesystem::create_directories(home() / "Music");
    QV::XML::Lib::init(QV::XML::Lib::getCompiledVersion(), QV::XML::Lib::getCompiledFlavour());
    const bool written = browsertest::writeCollection(data(), 3);
    QV::XML::Lib::deInit();
    ASSERT_TRUE(written);
    // The process before faulted while it read the second track: its fault handler wrote it down.
    const std::filesystem::path victim = data() / "music" / "track1.wav";
    testsupport::writeFile(data() / ReadJournal::kFaultFileName, browsertest::colonName(victim).getFull() + "\n");

    programtest::XServer x;
    ASSERT_TRUE(x.open());
    programtest::Program program(home(), kWidth, kHeight);
    ASSERT_TRUE(waitWhileRunning(program, [&] { return x.findWindow("Disqora 3") != 0; }, 120))
        << "the main window never showed";
    const std::string warning = "WARNING: track1.wav is marked unreadable: Disqora failed while reading " + victim.string();
    ASSERT_TRUE(waitWhileRunning(
        program, [&] { return testsupport::readFile(log()).find(warning) != std::string::npos; }, 120));
    // The message line blinks red while it shows the warning.
    EXPECT_TRUE(waitWhileRunning(
        program, [&] { return programtest::countPixels(0, kHeight - 48, 260, 48, messageRed) > 50; }, 20))
        << "the message line does not show the warning";
    std::vector<uint32_t> pixels;
    screengrab::grab(0, 0, kWidth, kHeight, pixels);
    xvfbshot::writePPM(xvfbshot::shotPath(kShotVariable), pixels.data(), kWidth, kHeight);
    program.signal(SIGTERM);
    EXPECT_EQ(program.waitExit(60), 0);
}
