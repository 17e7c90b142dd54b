/*
 * Compares the command line built for zenity with the one expected, without opening a dialog, then
 * checks the two ways an answer can come in. Queued answers stand in for the user, and runCapture
 * starts real small programs to show how output and exit status are told apart from a failed
 * start.
 */
#include "platform/filedialog/FileDialog.h"

#include <gtest/gtest.h>

using plat::FileDialog;

TEST(PlatformFileDialog, ZenityArgumentsFollowTheRequest)
{
    FileDialog::Request open;
    open.title = "Load Mix; rm -rf ~";
    open.initialFolder = "/home/dj/Music";
    // The separator entry yields no argument. In zenity's filter syntax a bar divides name from
    // patterns, so "A|B" is shown as "A/B".
    open.filters = {{"Audio Files", {"mp3", "Wav"}, false}, {"-", {}, true}, {"A|B", {"a.b"}, false}};
    open.allFilesEntry = true;
    EXPECT_EQ(FileDialog::zenityArguments(open),
              (std::vector<std::string>{"zenity", "--file-selection", "--title=Load Mix; rm -rf ~",
                                        "--filename=/home/dj/Music/",
                                        "--file-filter=Audio Files | *.[mM][pP]3 *.[wW][aA][vV]",
                                        "--file-filter=A/B | *.[aA].[bB]", "--file-filter=All Files | *"}));

    FileDialog::Request save;
    save.action = FileDialog::Action::Save;
    save.initialFolder = "/tmp/";
    // The leading dash does no harm, since the name follows --filename= in the same argument. The
    // folder already ends in a slash and gets no second one.
    save.suggestedName = "-mix 1.qrw";
    EXPECT_EQ(FileDialog::zenityArguments(save),
              (std::vector<std::string>{"zenity", "--file-selection", "--save", "--confirm-overwrite",
                                        "--filename=/tmp/-mix 1.qrw"}));

    // A folder dialog lists no filters.
    FileDialog::Request folder;
    folder.action = FileDialog::Action::ChooseFolder;
    folder.filters = open.filters;
    EXPECT_EQ(FileDialog::zenityArguments(folder),
              (std::vector<std::string>{"zenity", "--file-selection", "--directory"}));
}

TEST(PlatformFileDialog, PatternsEscapeGlobCharactersAndBlanks)
{
    // Blanks separate patterns, so the one inside "x y" becomes ?, which matches a single
    // character. The star is bracketed to stand for itself, and the empty extension is left out.
    EXPECT_EQ(FileDialog::zenityPatterns({"x", {"m4a", "", "a*b", "x y"}, false}),
              "*.[mM]4[aA] *.[aA][*][bB] *.[xX]?[yY]");
}

TEST(PlatformFileDialog, QueueAnswersInOrderThenReportsUnavailable)
{
    FileDialog::useQueue(true);
    FileDialog::clearQueue();
    FileDialog::queueAnswer({"/tmp/a.wav", 2});
    FileDialog::queueCancel();

    FileDialog::Request request;
    request.title = "first";
    FileDialog::Answer answer;
    std::string reason;
    EXPECT_EQ(FileDialog::run(request, answer, reason), FileDialog::Result::Chosen);
    EXPECT_EQ(answer.path, "/tmp/a.wav");
    EXPECT_EQ(answer.filterIndex, 2);
    EXPECT_EQ(FileDialog::lastQueuedRequest().title, "first");

    EXPECT_EQ(FileDialog::run(request, answer, reason), FileDialog::Result::Cancelled);
    // The same answer object still held /tmp/a.wav, so a cancel has to empty it.
    EXPECT_TRUE(answer.path.empty());

    EXPECT_EQ(FileDialog::run(request, answer, reason), FileDialog::Result::Unavailable);
    EXPECT_FALSE(reason.empty());
}

TEST(PlatformFileDialog, RunCaptureCollectsOutputAndStatus)
{
    std::string output;
    int status = -1;
    // The doubled backslash leaves the escape to printf, which makes the line end itself;
    // runCapture keeps that line end in the output.
    ASSERT_TRUE(FileDialog::runCapture({"printf", "%s\\n", "/a b/c"}, output, status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(output, "/a b/c\n");

    ASSERT_TRUE(FileDialog::runCapture({"false"}, output, status));
    // A program that ran and failed still counts as captured; false is kept for one that could not
    // be started.
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(FileDialog::runCapture({"no-such-program-disqora"}, output, status));
}
