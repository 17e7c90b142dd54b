// The browser's progress strip without a window: what it shows for the values its writers leave,
// its one menu entry however often the form reloads, and "Remove analyze-jobs..." against the
// scheduler's queue.
#include "Base/GUI/Browser/BrowserProgressForm.h"
#include "Base/GUI/Controls/LevelMeterClipControl.h"
#include "collection/ContentEntryTrack.h"
#include "collection/Scheduler.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "tests/support/AppBaseDouble.h"
#include "uia/src/WindowEventData.h"

#include <gtest/gtest.h>

#include <thread>

using Base::GUI::Browser::BrowserProgressForm;

namespace
{

class SchedulerApp : public AppBaseDouble
{
public:
    Scheduler* getScheduler() override { return m_pScheduler.get(); }
    SmartPtr<Scheduler> m_pScheduler;
};

class BrowserProgressFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        text = new QV::KGL::LabelControl();
        text->setID(BrowserProgressForm::kText);
        strip.addControl(text);
        meter = new Base::GUI::Controls::LevelMeterClipControl();
        meter->setID(BrowserProgressForm::kMeter);
        meter->setPosition(QV::GP::Rect(0, 0, 100, 8));
        strip.addControl(meter);
        strip.setData(&app, nullptr);
        strip.reloadForm();
    }
    // The menu's choice of its first entry, as the menu reports it.
    void chooseFirstEntry()
    {
        QV::KGL::PopupMenuEventData chosen(QV::UIA::kEventMouseButton, nullptr, 0,
                                           const_cast<QV::KGL::PopupMenu*>(&strip.getMenu()));
        strip.onControlEvent(0, QV::KGL::kControlEventValueChanged, &chosen);
    }

    SchedulerApp app;
    BrowserProgressForm strip;
    QV::KGL::LabelControl* text = nullptr;
    Base::GUI::Controls::LevelMeterClipControl* meter = nullptr;
};

} // namespace

TEST_F(BrowserProgressFormTest, ShowsReadyOrTheLabelAndTheBarWithinItsRange)
{
    strip.update(false);
    EXPECT_EQ(text->getText(), "Ready...");
    EXPECT_EQ(meter->getLevel(), 0.0f);

    // Written on a worker thread; nothing shows before the next update.
    std::thread worker([&] {
        strip.setProgressLabel(String("Analyzing Track 7"));
        strip.setProgressRange(10);
        strip.setProgress(4);
    });
    worker.join();
    EXPECT_EQ(text->getText(), "Ready...");
    strip.update(false);
    EXPECT_EQ(text->getText(), "Analyzing Track 7");
    EXPECT_EQ(meter->getRange(), 10.0f);
    EXPECT_EQ(meter->getLevel(), 4.0f);

    struct Case
    {
        int range;
        int progress;
        float level;
    } cases[] = {{10, 25, 10.0f}, {10, -3, 0.0f}, {-5, 3, 0.0f}};
    for (const Case& c : cases)
    {
        strip.setProgressRange(c.range);
        strip.setProgress(c.progress);
        strip.update(false);
        EXPECT_EQ(meter->getLevel(), c.level) << c.range << " " << c.progress;
    }

    // Idle again: "Ready..." while the bar keeps its last level.
    strip.setProgressRange(10);
    strip.setProgress(6);
    strip.update(false);
    strip.setProgressLabel(String());
    strip.update(false);
    EXPECT_EQ(text->getText(), "Ready...");
    EXPECT_EQ(meter->getLevel(), 6.0f);
}

TEST_F(BrowserProgressFormTest, TheMenuHoldsItsEntryOnceAndRemovesOnlyAnalyzeJobs)
{
    strip.reloadForm();
    strip.reloadForm();
    ASSERT_EQ(strip.getMenu().getEntryCount(), 1);
    EXPECT_EQ(strip.getMenu().getEntry(0)->userData, BrowserProgressForm::kRemoveAnalyzeJobs);

    // Without a scheduler the choice does nothing.
    chooseFirstEntry();

    app.m_pScheduler = SmartPtr<Scheduler>(new Scheduler(&app));
    SmartPtr<ContentEntry> a(new ContentEntryTrack(&app));
    SmartPtr<ContentEntry> b(new ContentEntryTrack(&app));
    app.m_pScheduler->addJob(a, eJobTypeAnalyzing, -1, false);
    app.m_pScheduler->addJob(b, eJobTypeAnalyzing, -1, false);
    app.m_pScheduler->addJob(a, eJobTypeReadingTag, -1, false);
    chooseFirstEntry();
    EXPECT_FALSE(app.m_pScheduler->findJob(a, eJobTypeAnalyzing));
    EXPECT_FALSE(app.m_pScheduler->findJob(b, eJobTypeAnalyzing));
    EXPECT_TRUE(app.m_pScheduler->findJob(a, eJobTypeReadingTag));
    app.m_pScheduler->clear();
}
