// The loading window's bar over a real list file: it moves while the file's tracks are built (the
// long part of a large collection's load), then while they are taken in, never moves back, and
// ends full.
#include "Base/GUI/Progress/ProgressDialog.h"
#include "Base/GUI/Progress/ProgressDialogEntrySerialize.h"
#include "tests/Base/GUI/Browser/CollectionFixture.h"
#include "tests/Base/GUI/DialogTestSupport.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using Base::GUI::Progress::ProgressDialog;
using Base::GUI::Progress::ProgressDialogEntrySerialize;

constexpr unsigned kRange = 300;
constexpr unsigned kReadFrom = 120;

// The bar's sink, noting the bar after each step and which step it was.
class NotingBar : public ProgressDialogEntrySerialize
{
public:
    explicit NotingBar(ProgressDialog* dialog) : ProgressDialogEntrySerialize(dialog, kReadFrom), m_dialog(dialog) {}

    void onTracksBuilt(SmartPtr<ContentListManager> manager, SmartPtr<ContentList> list, const QV::GP::FileName& file,
                       size_t built, size_t tracks) override
    {
        ProgressDialogEntrySerialize::onTracksBuilt(manager, list, file, built, tracks);
        steps.push_back({true, m_dialog->getProgress()});
    }
    void onEntrySerialize(SmartPtr<ContentListManager> manager, SmartPtr<ContentList> list,
                          const QV::GP::FileName& file, SmartPtr<ContentEntry> entry, bool writing, int index,
                          int count) override
    {
        ProgressDialogEntrySerialize::onEntrySerialize(manager, list, file, entry, writing, index, count);
        steps.push_back({false, m_dialog->getProgress()});
    }

    struct Step
    {
        bool building;
        unsigned bar;
    };
    std::vector<Step> steps;

private:
    ProgressDialog* m_dialog;
};

class ProgressDialogEntrySerializeTest : public dialogtest::DialogFixture
{
};

TEST_F(ProgressDialogEntrySerializeTest, TheBarMovesWhileALargeFilesTracksAreBuiltAndNeverBack)
{
    testsupport::TempDir dir;
    // The name of a file that exists reads as a file's name.
    testsupport::writeFile(dir.path() / "collection.qrb", "");
    const QV::GP::FileName file = browsertest::colonName(dir.path() / "collection.qrb");
    // More tracks than the reader builds on one thread, so the helpers share the work.
    constexpr int kTracks = 5000;
    {
        browsertest::CollectionApp app;
        SmartPtr<ContentList> list = app.m_listManager->createContentList(eContentListTypeSet, file);
        ASSERT_TRUE(list);
        for (int i = 0; i < kTracks; ++i)
            list->add(SmartPtr<ContentEntry>(
                          browsertest::makeTrack(&app, dir.path() / ("track" + std::to_string(i) + ".mp3"), i).get()),
                      -1, false, false, true);
        ASSERT_TRUE(app.m_listManager->storeContentList(file, false));
    }

    ProgressDialog dialog(1, nullptr);
    dialog.enableProgressBar(kRange);
    dialog.setProgress(kReadFrom); // where the file's bytes leave it
    NotingBar bar(&dialog);
    browsertest::CollectionApp app;
    app.m_listManager->addCallbackSink(&bar);
    SmartPtr<ContentList> loaded = app.m_listManager->getContentList(file, eLoadFromFile, 0);
    app.m_listManager->removeCallbackSink(&bar);
    ASSERT_TRUE(loaded);
    ASSERT_EQ(loaded->getEntryCount(), kTracks);

    ASSERT_FALSE(bar.steps.empty());
    ASSERT_TRUE(bar.steps.front().building) << "the tracks are built before they are taken in";
    const unsigned builtTo = kReadFrom + (kRange - kReadFrom) * 3 / 4;
    unsigned last = kReadFrom;
    size_t building = 0;
    for (const NotingBar::Step& step : bar.steps)
    {
        EXPECT_GE(step.bar, last) << "the bar moved back";
        last = step.bar;
        if (step.building)
        {
            ++building;
            EXPECT_LE(step.bar, builtTo);
        }
    }
    EXPECT_EQ(last, kRange);
    // Building the tracks ended with the bar at its share's end.
    size_t lastBuilding = 0;
    for (size_t i = 0; i < bar.steps.size(); ++i)
        if (bar.steps[i].building)
            lastBuilding = i;
    EXPECT_EQ(bar.steps[lastBuilding].bar, builtTo);
    EXPECT_GE(building, 1u);
}

} // namespace
