// The store page and its button bar without a movie player plug-in: the "not available" label,
// another try at every activation, the size the movie hears after a run of resizes, and buttons
// that find nothing to do.
#include "Base/GUI/Browser/BrowserControlsTrackstore.h"
#include "Base/GUI/Browser/BrowserPageTrackstore.h"
#include "foundation/StringTable.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/SwitchControlEx_KGL.h"
#include "tests/Base/GUI/Browser/CollectionFixture.h"
#include "tests/support/LogLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using Base::GUI::Browser::BrowserControlsTrackstore;
using Base::GUI::Browser::BrowserPageTrackstore;

namespace
{

class TrackstorePageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const char* data = std::getenv("XDG_DATA_HOME");
        m_oldData = data ? data : "";
        m_hadData = data != nullptr;
        // No plug-in lies in an empty data folder.
        setenv("XDG_DATA_HOME", m_dir.path().c_str(), 1);
        m_page = std::make_unique<BrowserPageTrackstore>(&app, m_purchased);
        m_label = new QV::KGL::LabelControl();
        m_label->setID(BrowserPageTrackstore::kLabel);
        m_page->addControl(m_label);
        auto* area = new QV::KGL::LabelControl();
        area->setID(BrowserPageTrackstore::kPluginArea);
        area->setPosition(QV::GP::Rect(0, 0, 300, 120));
        m_page->addControl(area);
    }
    void TearDown() override
    {
        m_page.reset();
        if (m_hadData)
            setenv("XDG_DATA_HOME", m_oldData.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    static size_t count(const LogLines& log, const std::string& text)
    {
        return size_t(std::count_if(log.m_lines.begin(), log.m_lines.end(),
                                    [&](const std::string& line) { return line.find(text) != std::string::npos; }));
    }

    testsupport::TempDir m_dir;
    std::string m_oldData;
    bool m_hadData = false;
    browsertest::CollectionApp app;
    SmartPtr<ContentList> m_purchased;
    std::unique_ptr<BrowserPageTrackstore> m_page;
    QV::KGL::LabelControl* m_label = nullptr;
};

} // namespace

TEST_F(TrackstorePageTest, WithoutAPlugInTheLabelSaysSoAndEachActivationTriesAgain)
{
    LogLines log;
    m_page->onActivate(true);
    EXPECT_FALSE(m_page->isContextAttached());
    EXPECT_EQ(m_label->getText(), std::string(static_cast<const char*>(StringTable::get("IDS_LABEL_TRACKSTORE_NOT_AVAIL"))));
    EXPECT_EQ(m_page->getShop().getHostContext(), nullptr);
    m_page->onActivate(false);
    m_page->onActivate(true);
    EXPECT_EQ(count(log, "could not load plugin"), 2u);
    EXPECT_FALSE(m_page->isContextAttached());

    // The buttons find nothing to do: no preview was bought, no movie runs.
    BrowserControlsTrackstore bar(&app, m_page.get());
    for (uint32_t id : {BrowserControlsTrackstore::kRefresh, BrowserControlsTrackstore::kCheckForTracks,
                        BrowserControlsTrackstore::kBuyPreviewed})
    {
        auto* button = new QV::KGL::SwitchControlEx();
        button->setID(id);
        bar.addControl(button);
    }
    bar.onReloadForm();
    for (uint32_t id : {BrowserControlsTrackstore::kBuyPreviewed, BrowserControlsTrackstore::kCheckForTracks,
                        BrowserControlsTrackstore::kRefresh})
        EXPECT_TRUE(bar.onControlEvent(id, 100001, nullptr));
    EXPECT_TRUE(m_page->getShop().getQueuedCommands().empty());
    EXPECT_EQ(m_page->getShop().getMovieState(), 0);
}

TEST_F(TrackstorePageTest, TheSizeIsPassedOnFiftyUpdatesAfterTheLastResize)
{
    m_page->onActivate(true);
    for (int i = 0; i < 5; ++i)
    {
        m_page->resize(QV::GP::Point(300 + i, 120));
        m_page->onUpdate(false);
    }
    EXPECT_EQ(m_page->getResizeCountdown(), 49);
    for (int i = 0; i < 48; ++i)
        m_page->onUpdate(false);
    EXPECT_EQ(m_page->getResizeCountdown(), 1);
    m_page->onUpdate(false);
    EXPECT_EQ(m_page->getResizeCountdown(), 0);
    // The plug-in's area, as the page passes it on with the size, is control 1's.
    EXPECT_EQ(m_page->getPluginRect().width(), 300);
    EXPECT_EQ(m_page->getPluginRect().height(), 120);
}
