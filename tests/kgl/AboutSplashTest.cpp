// The about box and the splash on forms read from a resource container the test writes, with
// the framework's headless video: the version and processor texts, the close switch, the progress
// and the splash's placement.
#include "KglTestSupport.h"
#include "gp/src/FileTypeManager.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/LevelMonitorControl_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Forms/AboutDialog2_KGL.h"
#include "kgl/src/Forms/SplashDialog2_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "tests/uia/WindowTestSupport.h"

#include <gtest/gtest.h>

using namespace kgltest;
using QV::GP::Point;
using QV::GP::Rect;

namespace
{

// A form entry of a control written by the control itself.
void aboutEntry(Bytes& form, uint32_t id, const char* classID, QV::KGL::Control& control)
{
    WriteStream out;
    // A failed ASSERT leaves only this helper; the caller goes on building the form.
    ASSERT_TRUE(control.write(out.get()));
    // The class name must match one registered in SetUp(), and the control's own record comes
    // last.
    form.u32(1).u32(id).str(classID).str("").raw(out.bytes());
}

class AboutSplashTest : public windowtest::WindowFixture
{
protected:
    void SetUp() override
    {
        // Region and file types are set up before the window fixture; TearDown() releases them
        // after it, in reverse order.
        QV::GP::Region::init();
        QV::GP::FileTypeManager::init();
        WindowFixture::SetUp();
        QV::KGL::LabelControl::doRegister();
        QV::KGL::SwitchControl::doRegister();
        QV::KGL::LevelMonitorControl::doRegister();
        // Form 10000: version label 2, a switch under the processor label's id 9, close switch 3.
        // Form 10001: 400 x 300, version label 2, progress text 5, progress bar 6 of range 200.
        Bytes about;
        // The final 3 matches the three entries appended below. Change it together with them.
        about.u32(5).panel(1, 0xFF000000, 0).s32(200).s32(100).u8(0).s32(3);
        QV::KGL::LabelControl label;
        label.setPosition(Rect(0, 0, 50, 10));
        QV::KGL::SwitchControl button;
        button.setPosition(Rect(0, 20, 50, 30));
        aboutEntry(about, 2, "Label", label);
        aboutEntry(about, 9, "Switch", button);
        // The same switch object is written twice, so ids 9 and 3 differ only in their id.
        aboutEntry(about, 3, "Switch", button);
        Bytes splash;
        splash.u32(5).panel(1, 0xFF000000, 0).s32(400).s32(300).u8(0).s32(3);
        QV::KGL::LevelMonitorControl bar;
        // With a range of 200, percent and level differ, so a progress of 50 has to show as 100.
        bar.setRange(200);
        aboutEntry(splash, 2, "Label", label);
        aboutEntry(splash, 5, "Label", label);
        aboutEntry(splash, 6, "LevelMonitor", bar);
        QV::UIA::ResourceContainer writer;
        ASSERT_TRUE(writer.openWrite(
            QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(m_dir.path().string()) + ":about.vrc"), false));
        // One empty table serves as both the picture and the font resource with id 1, the ids
        // given to resources.init(1, 1) and returned by TestSplash.
        const std::string table = Bytes().u32(3).s32(0).str();
        writer.addResource(0x504D2020u, 1, table.data(), table.size());
        writer.addResource(0x464D2020u, 1, table.data(), table.size());
        writer.addResource(0x46524D20u, 10000, about.str().data(), about.size());
        writer.addResource(0x46524D20u, 10001, splash.str().data(), splash.size());
        // The container is closed before it is registered, so that its contents are complete on
        // disk when it is opened by name.
        writer.close();
        // Must be set before the registration below, which gets only the bare name "about" and
        // needs the folder from here.
        setenv("DISQORA_RESOURCES", m_dir.path().c_str(), 1);
        ASSERT_TRUE(module.registerResourceContainer("about"));
    }
    void TearDown() override
    {
        WindowFixture::TearDown();
        // The resource map is static and would carry this test's container over into the next
        // test.
        QV::UIA::s_theResourceMap.clear();
        unsetenv("DISQORA_RESOURCES");
        // Undoes the three doRegister() calls of SetUp().
        QV::KGL::Control::unregisterAllControlClasses();
        QV::GP::FileTypeManager::deInit();
        QV::GP::Region::deInit();
    }
    // Holds about.vrc, so it has to last as long as the container is in use.
    testsupport::TempDir m_dir;
};

// Supplies the ids of form 10001. The text and bar ids are fields, not constants, so that a test
// can switch them off while the splash is showing.
class TestSplash : public QV::KGL::SplashDialog2
{
public:
    uint32_t getSplashPictureManagerID() const override { return 1; }
    uint32_t getSplashFontManagerID() const override { return 1; }
    uint32_t getSplashMainFormID() const override { return 10001; }
    uint32_t getSplashProgressTextControlID() const override { return m_uText; }
    uint32_t getSplashProgressValueControlID() const override { return m_uBar; }
    uint32_t getSplashVersionTextControlID() const override { return 2; }
    uint32_t m_uText = 5;
    uint32_t m_uBar = 6;
};

} // namespace

TEST(AboutDialogText, ProcessorExtensions)
{
    // Known bits are named in a fixed order and joined by commas. Bits without a name add nothing,
    // so 0x1 | 0x4 reads the same as 0.
    const std::pair<uint32_t, const char*> cases[] = {
        {0x8, "SSE2 enabled"},   {0, "None"}, {0x2 | 0x8 | 0x10, "SSE, SSE2, SSE3 enabled"},
        {0x10000, "AltiVec enabled"}, {0x1 | 0x4, "None"},
    };
    for (const auto& [bits, text] : cases)
        EXPECT_EQ(QV::KGL::AboutDialog2::processorModeText(bits), text) << bits;
    // Half of what is left on each axis: (1440 - 400) / 2 = 520 and (878 - 300) / 2 = 289.
    EXPECT_EQ(QV::KGL::SplashDialog2::centred(Point(400, 300), Point(1440, 878)), Point(520, 289));
}

TEST_F(AboutSplashTest, AboutBoxFillsItsLabelsAndOnlyTheCloseSwitchEndsIt)
{
    QV::KGL::ResourceManager resources;
    ASSERT_TRUE(resources.init(1, 1));
    {
        // The inner block destroys the dialog before resources.deInit() takes away what it was
        // built from.
        QV::KGL::StandardAboutDialog2 about;
        about.init(&resources);
        QV::KGL::Form& form = about.getForm();
        auto* version = dynamic_cast<QV::KGL::LabelControl*>(form.getControl(2));
        ASSERT_NE(version, nullptr);
        // The record held no text for this label, so the version can only come from init().
        EXPECT_EQ(version->getText(), "1.2.3");
        EXPECT_NE(form.getControl(9), nullptr); // a switch where a label belongs: left alone

        QV::KGL::ControlEventData data;
        // Both the control and the event must match: the next two calls change one of them each
        // and are not handled.
        EXPECT_TRUE(about.onControlEvent(3, 100001, &data));
        EXPECT_FALSE(about.onControlEvent(3, 100002, &data));
        EXPECT_FALSE(about.onControlEvent(2, 100001, &data));
    }
    resources.deInit();
}

TEST_F(AboutSplashTest, SplashShowsItsFormReportsProgressAndGoesAway)
{
    TestSplash splash;
    splash.show(nullptr);
    ASSERT_NE(splash.getForm(), nullptr);
    // Use this reference only up to hide(); afterwards the splash no longer has a form.
    QV::KGL::Form& form = *splash.getForm();
    EXPECT_EQ(form.getSize(), Point(400, 300));
    EXPECT_EQ(static_cast<QV::KGL::LabelControl*>(form.getControl(2))->getText(), "1.2.3");

    splash.updateProgress(50, "Loading the collection");
    // 50 percent of the range 200 is level 100.
    EXPECT_EQ(static_cast<QV::KGL::LevelMonitorControl*>(form.getControl(6))->getLevel(), 100u);
    EXPECT_EQ(static_cast<QV::KGL::LabelControl*>(form.getControl(5))->getText(), "Loading the collection");

    // Without the text and bar configured only the repaint is left.
    splash.m_uText = 0xFFFFFFFFu;
    splash.m_uBar = 0xFFFFFFFFu;
    splash.updateProgress(90, "ignored");
    // Were the bar still driven, 90 percent would have moved it to 180.
    EXPECT_EQ(static_cast<QV::KGL::LevelMonitorControl*>(form.getControl(6))->getLevel(), 100u);
    splash.hide();
    // The checks on the form and the resources come after the pending events have been processed.
    pump();
    EXPECT_EQ(splash.getForm(), nullptr);
    EXPECT_FALSE(splash.getResources().isInitialized());
}
