// The setup dialog on an X server: each page as the skin draws it over the Null device, grabbed
// from the screen and compared at chosen pixels with the forms drawn headless.
#include "AudioSetupFixture.h"

#include "kgl/src/Forms/FormManager_KGL.h"
#include "tests/support/XvfbScreenshot.h"
#include "uia/src/draw/Picture.h"

#include <filesystem>

using namespace audiosetuptest;
using Base::GUI::AudioSetup::ImpVSASetupDialog;

namespace
{

// Ties the two tests together: the first hands it to runOnXServer with the picture's name and the
// test to start, and the second asks shotPath for the picture's path through it and skips when
// there is none.
constexpr const char* c_pShotVariable = "DISQORA_AUDIO_SETUP_SHOT";

// Holds the two halves of the comparison. drawDialog composes the expected picture from the forms
// without the screen, and grab waits until the real window shows the same at a few points, then
// keeps both pictures for the test to compare.
class SetupScreenshot : public SetupFixture
{
protected:
    // The dialog's visible forms drawn headless where the window shows them.
    static void drawDialog(ImpVSASetupDialog& dialog, QV::UIA::Picture& drawn)
    {
        QV::KGL::FormManager& manager = *dialog.getFormManager();
        const QV::GP::Point size = manager.getSize();
        drawn.setSize(size.x, size.y, true);
        // Forms are copied in index order without blending, so where two overlap the later one
        // wins.
        for (uint32_t i = 0; i < manager.getFormCount(); ++i)
        {
            QV::KGL::Form* form = manager.getFormAtIndex(i);
            if (!form->isVisible())
                continue;
            const QV::GP::Rect& r = manager.getFormLayout(form)->m_rect;
            QV::UIA::Picture part;
            part.setSize(r.width(), r.height(), true);
            // A form draws in its own coordinates from (0, 0), so it gets a picture of its own
            // size first and is moved to its place in the window afterwards.
            form->onDraw(part, QV::GP::Region(QV::GP::Rect(0, 0, r.width(), r.height())));
            for (int y = 0; y < r.height(); ++y)
                for (int x = 0; x < r.width(); ++x)
                    drawn.getPixels()[size_t(r.top() + y) * size_t(size.x) + size_t(r.left() + x)] =
                        part.getPixel(x, y);
        }
    }
    // Grabs the dialog's window once it shows the forms; false when it never did.
    static bool grab(ImpVSASetupDialog& dialog, const std::string& path, QV::UIA::Picture& shot,
                     QV::UIA::Picture& drawn)
    {
        // The frame timer draws what a page switch made invalid over a few ticks.
        for (int i = 0; i < 15; ++i)
            plat::EventLoop::runOnce(20);
        // Drawn after the ticks and before the grab, because the condition below compares the
        // screen with this picture.
        drawDialog(dialog, drawn);
        const int w = drawn.getWidth();
        const int h = drawn.getHeight();
        std::vector<uint32_t> pixels;
        const bool shown = xvfbshot::grabWhenShown(
            [&]
            {
                // toScreen changes the point in place, turning the window's own corner into its
                // position on the screen.
                QV::GP::Point at(0, 0);
                dialog.getWindowBase()->toScreen(at);
                return at;
            },
            w, h, pixels,
            [&](const std::vector<uint32_t>& p)
            {
                // Points counted from the right and bottom edges follow the dialog's size. All
                // four have to match before the window counts as showing the page; one difference
                // means it is not there yet.
                for (const QV::GP::Point at : {QV::GP::Point(20, 20), QV::GP::Point(w / 2, h / 2),
                                               QV::GP::Point(w - 30, h - 24), QV::GP::Point(150, 110)})
                    if (p[size_t(at.y) * size_t(w) + size_t(at.x)] != drawn.getPixel(at.x, at.y))
                        return false;
                return true;
            });
        shot.setSize(w, h, true);
        // Copied only when the grab delivered a full picture, since the copy trusts the size of
        // the target.
        if (pixels.size() == size_t(w) * size_t(h))
            std::copy(pixels.begin(), pixels.end(), shot.getPixels());
        // Written even when the page never showed, so that a failed run leaves a picture to look
        // at.
        xvfbshot::writePPM(path, shot.getPixels(), w, h);
        return shown;
    }
};

TEST(SetupScreenshotRun, EachPageOnAnXServerShowsTheTheme)
{
    xvfbshot::runOnXServer(c_pShotVariable, "audio-setup-sound-card.ppm", "SetupScreenshot.OnTheXServer");
    // The link leads to the running test program. The pictures of the other two pages are looked
    // for in its folder.
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
    for (const char* page : {"routing", "midi"})
        EXPECT_TRUE(
            std::filesystem::exists(self.parent_path() / ("audio-setup-" + std::string(page) + ".ppm")))
            << page;
}

// Runs only when started by the test above, on the X server.
TEST_F(SetupScreenshot, OnTheXServer)
{
    const char* output = xvfbshot::shotPath(c_pShotVariable);
    if (output == nullptr)
        GTEST_SKIP() << "started by SetupScreenshotRun under Xvfb";
    const std::filesystem::path folder = std::filesystem::path(output).parent_path();
    RecordingHost& host = makeHost();
    ASSERT_TRUE(host.run(host.device("Null"), 44100, 512, {0, 1}));
    ImpVSASetupDialog& dialog = makeDialog();
    // Filled while the dialog is open and checked after it has closed, so each page keeps its own
    // pair of pictures.
    struct Page
    {
        unsigned id;
        std::string path;
        bool shown = false;
        QV::UIA::Picture shot;
        QV::UIA::Picture drawn;
    };
    std::vector<Page> pages(3);
    pages[0].id = 5001;
    pages[0].path = output;
    pages[1].id = 5006;
    pages[1].path = (folder / "audio-setup-routing.ppm").string();
    pages[2].id = 5008;
    pages[2].path = (folder / "audio-setup-midi.ppm").string();
    bool done = false;
    // doDialog does not return until the dialog ends, so the pages are switched and grabbed from a
    // timer that runs inside it.
    const int timer = plat::EventLoop::addTimer(100, 50,
                                                [&](int)
                                                {
                                                    // The window may not exist yet at the first ticks;
                                                    // the timer then simply tries again.
                                                    if (done || dialog.getWindowBase()->getImpl() == nullptr)
                                                        return;
                                                    // Set before the loop, not after it: grab runs the
                                                    // event loop itself, so this timer can fire again in
                                                    // the middle of the work and must then do nothing.
                                                    done = true;
                                                    for (Page& page : pages)
                                                    {
                                                        dialog.switchPage(page.id);
                                                        page.shown =
                                                            grab(dialog, page.path, page.shot, page.drawn);
                                                    }
                                                    // Ends the dialog and lets doDialog below return.
                                                    dialog.endWith(0);
                                                });
    QV::UIA::WindowBase::CreateData create;
    create.setTitle("Audio Setup");
    dialog.doDialog(create);
    // The callback refers to local variables of this test, so it must not outlive them.
    plat::EventLoop::removeTimer(timer);
    // If the dialog closed before the timer did its work, the pages hold empty pictures and there
    // is nothing to compare.
    ASSERT_TRUE(done);
    for (Page& page : pages)
    {
        SCOPED_TRACE(page.id);
        EXPECT_TRUE(page.shown) << "the window never showed the page";
        const int w = page.drawn.getWidth();
        const int h = page.drawn.getHeight();
        // The tabs, the page's face and its middle, the buttons.
        for (const QV::GP::Point at : {QV::GP::Point(4, 4), QV::GP::Point(60, 20), QV::GP::Point(150, 110),
                                       QV::GP::Point(w / 2, h / 2), QV::GP::Point(w - 40, h - 24)})
            EXPECT_EQ(page.shot.getPixel(at.x, at.y), page.drawn.getPixel(at.x, at.y)) << at.x << "," << at.y;
        // Dark theme: a near-black face.
        EXPECT_LT(page.shot.getPixel(4, h - 4) & 0xFF, 0x30u);
    }
}

} // namespace
