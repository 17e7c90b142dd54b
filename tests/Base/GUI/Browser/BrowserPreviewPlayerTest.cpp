// The pre-listen player without a window: loading and unloading the preview deck as the
// application reports it (the unload on the main thread, the finished load on the load thread),
// its label and play control, requests from the track list's pre-listen cell, "Browser PreviewPlayer Load Selected" over the panel's list page,
// the stripe's point count at the control's edges and a player that has gone.
#include "Base/GUI/Browser/BrowserCommands.h"
#include "Base/GUI/Browser/BrowserForm.h"
#include "Base/GUI/Browser/BrowserPageList.h"
#include "Base/GUI/Browser/BrowserPreviewPlayer.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "engine/logic/ApplicationControls.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/WaveDisplayControl_KGL.h"
#include "tests/Base/GUI/Browser/CollectionFixture.h"
#include "tests/support/DeckDouble.h"
#include "uia/src/DragDropManager.h"
#include "uia/src/WindowEventData.h"

#include <gtest/gtest.h>

#include <thread>

using Base::GUI::Browser::BrowserForm;
using Base::GUI::Browser::BrowserPageList;
using Base::GUI::Browser::BrowserPreviewPlayer;
using Base::GUI::Browser::createBrowserControls;
using Base::GUI::Browser::DisqoraDragDropFormat;
using Base::GUI::Browser::DisqoraDuplicateDeckDragDropData;

namespace
{

// A preview deck that counts the stripe computations it is asked for.
class StripeDeck : public decktest::DeckDouble
{
public:
    void calculateStripeGraphic(int, unsigned points, int, signed char* peak, signed char*, int) override
    {
        lastPoints = int(points);
        ++computed;
        peak[0] = 9;
    }
    int lastPoints = -1;
    int computed = 0;
};

// The application's side of the preview deck as the deck logic behaves: a load first unloads,
// reported at once on the caller's thread; the finished load is reported from another thread.
class PlayerApp : public browsertest::CollectionApp
{
public:
    PlayerApp()
    {
        createBrowserControls(&m_controls);
        engine::createApplicationControls(m_controls);
        SmartPtr<ContentCollection> none;
        m_collection = ContentList::create(this, eContentListTypeSet, m_collectionManager, none);
        for (int i = 0; i < 3; ++i)
        {
            SmartPtr<ContentEntryTrack> track(new ContentEntryTrack(this));
            track->setTitle(String(("Tune " + std::to_string(i)).c_str()));
            track->setArtist(String(i == 2 ? "" : "Nova"));
            m_collection->add(SmartPtr<ContentEntry>(track.get()), -1, false, false, true);
        }
    }
    ControlManager* getControlManager() override { return &m_controls; }
    SmartPtr<ContentList> getCollectionList() override { return m_collection; }
    engine::deck::AudioDeckBase* getDeck(unsigned deck) override
    {
        return deck == 4 && m_bHasDeck ? &m_deck : nullptr;
    }
    bool loadPreviewDeck(SmartPtr<ContentEntry>& entry) override
    {
        ++m_loads;
        unloadPreviewDeck();
        m_pending = entry;
        return true;
    }
    bool unloadPreviewDeck() override
    {
        m_preview = nullptr;
        report(nullptr);
        return true;
    }
    SmartPtr<ContentEntry> getPreviewEntry() override { return m_preview; }
    // The deck set's load thread ends the load.
    void finishLoad()
    {
        std::thread loader([this] {
            m_preview = m_pending;
            report(m_pending);
        });
        loader.join();
    }
    void report(SmartPtr<ContentEntry> entry)
    {
        notifySinks([&](IAppBaseSink* sink) { sink->onDeckEntryChanged(this, 4, entry); });
    }
    int startStop() { return m_controls.getControlByID(BrowserPreviewPlayer::kStartStopControl)->getValue(0); }

    ControlManager m_controls;
    SmartPtr<ContentList> m_collection;
    SmartPtr<ContentEntry> m_preview;
    SmartPtr<ContentEntry> m_pending;
    StripeDeck m_deck;
    bool m_bHasDeck = true;
    int m_loads = 0;
};

class BrowserPreviewPlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        panel.create(Base::GUI::Browser::BrowserFormBase::kPanelForm);
        panel.postInitSubForms();
        auto* place = new QV::KGL::LabelControl();
        place->setID(BrowserPageList::kListControlID);
        place->setPosition(QV::GP::Rect(0, 0, 400, 200));
        panel.getPageList()->addControl(place);
        panel.reloadForm();
        panel.onCollectionLoaded(&app);
        // No skin here: the player's form is made by hand with its label and waveform control.
        player = std::make_unique<BrowserPreviewPlayer>();
        label = new QV::KGL::LabelControl();
        label->setID(BrowserPreviewPlayer::kLabel);
        player->addControl(label);
        stripe = new QV::KGL::WaveDisplayControl();
        stripe->setID(BrowserPreviewPlayer::kStripe);
        stripe->setPosition(QV::GP::Rect(0, 0, 200, 16));
        player->addControl(stripe);
        player->setOwner(&app, &panel);
        player->onReloadForm();
    }
    // A drag the player started is the toolkit's until it ends: it must not outlive the test.
    void TearDown() override { QV::UIA::DragDropManager::endDragProcess(); }
    SmartPtr<ContentEntry> track(int i) { return app.m_collection->getEntry(i); }
    // The track list's pre-listen cell, as the list page hands it on.
    void request(int i)
    {
        SmartPtr<ContentEntry> entry = track(i);
        panel.getPageList()->onPreListenRequest(entry);
    }
    void send(unsigned id, int value)
    {
        app.m_controls.getControlByID(id)->setValue(0, value);
        app.m_controls.processControlSinks(1, Control::eDirtySinkClass1);
    }

    PlayerApp app;
    BrowserForm panel{&app};
    std::unique_ptr<BrowserPreviewPlayer> player;
    QV::KGL::LabelControl* label = nullptr;
    QV::KGL::WaveDisplayControl* stripe = nullptr;
};

} // namespace

TEST_F(BrowserPreviewPlayerTest, PrelisteningShowsLoadingThenPlaysAndTheSameEntryAgainUnloads)
{
    request(0);
    EXPECT_EQ(label->getText(), "Loading...");
    EXPECT_EQ(app.startStop(), 0);

    // The finished load arrives on the load thread: nothing changes before the next update.
    app.finishLoad();
    EXPECT_EQ(label->getText(), "Loading...");
    player->onUpdate(false);
    EXPECT_EQ(label->getText(), "Nova - Tune 0");
    EXPECT_EQ(player->getEntry().get(), track(0).get());
    EXPECT_EQ(app.startStop(), 1);

    // Another track replaces it; the same track again stops pre-listening without a load.
    request(2);
    app.finishLoad();
    player->onUpdate(false);
    EXPECT_EQ(label->getText(), " - Tune 2") << "the separator stands without an artist";
    EXPECT_EQ(app.m_loads, 2);
    request(2);
    EXPECT_EQ(app.m_loads, 2);
    EXPECT_EQ(label->getText(), "");
    EXPECT_FALSE(player->getEntry());
    EXPECT_EQ(app.startStop(), 0);

    // An entry that is no track empties the label and stops the player.
    app.m_controls.getControlByID(BrowserPreviewPlayer::kStartStopControl)->setValue(0, 1);
    app.report(ContentEntry::create(&app, eContentEntryTypeDir));
    EXPECT_EQ(label->getText(), "");
    EXPECT_EQ(app.startStop(), 0);
}

TEST_F(BrowserPreviewPlayerTest, LoadSelectedActsOnlyOnTheListPagesSelectionAndReturnsToZero)
{
    const unsigned id = BrowserPreviewPlayer::kLoadSelectedControl;
    panel.onTreeSelect(String(L"$USERLISTS"), eBrowserCategoryUserLists);
    send(id, 1);
    EXPECT_EQ(app.m_loads, 0);
    EXPECT_EQ(app.m_controls.getControlByID(id)->getValue(0), 0);

    panel.onTreeSelect(String(L"$COLLECTION"), eBrowserCategoryCollection);
    send(id, 1);
    EXPECT_EQ(app.m_loads, 0) << "no selection";
    EXPECT_EQ(app.m_controls.getControlByID(id)->getValue(0), 0);
    panel.getCurrContentList()->setSelection(1, true);
    send(id, 1);
    ASSERT_EQ(app.m_loads, 1);
    EXPECT_EQ(app.m_pending.get(), panel.getCurrContentList()->getEntry(1).get());
    EXPECT_EQ(app.m_controls.getControlByID(id)->getValue(0), 0);
    EXPECT_FALSE(app.m_controls.getControlByID(id)->isDirty(0, Control::eDirtySinkClass1));
}

TEST_F(BrowserPreviewPlayerTest, TheStripeCountsPointsWithinTheControlAndStandsEmptyWithoutAPoint)
{
    struct Case
    {
        int width;
        bool deck;
        int points;
        bool computed;
    } cases[] = {
        {200, true, 194, true}, {2054, true, 2048, true}, {2400, true, 2048, true},
        {7, true, 1, true},     {6, true, 0, false},      {3, true, 0, false},
        {200, false, 0, false},
    };
    for (const Case& c : cases)
    {
        app.m_bHasDeck = c.deck;
        app.m_deck.computed = 0;
        stripe->setPosition(QV::GP::Rect(0, 0, c.width, 16));
        player->onUpdate(false);
        EXPECT_EQ(player->getStripePoints(), c.points) << c.width;
        EXPECT_EQ(app.m_deck.computed, c.computed ? 1 : 0) << c.width;
        // Nothing changed: the next update computes nothing.
        player->onUpdate(false);
        EXPECT_EQ(app.m_deck.computed, c.computed ? 1 : 0) << c.width;
    }
}

TEST_F(BrowserPreviewPlayerTest, APlayerThatHasGoneIsCalledByNothing)
{
    EXPECT_EQ(panel.getPreListen(), player.get());
    player.reset();
    EXPECT_EQ(panel.getPreListen(), nullptr);
    app.report(track(0));
    send(BrowserPreviewPlayer::kLoadSelectedControl, 1);
    request(0);
    EXPECT_EQ(app.m_loads, 0);
}

TEST_F(BrowserPreviewPlayerTest, DroppedTracksAndDecksArePrelistenedAndItsOwnDragIsRefused)
{
    // Several dragged tracks: the first is pre-listened; an empty list is refused.
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentList> dragged = ContentList::create(&app, eContentListTypeSet, app.m_collectionManager, none);
    dragged->add(track(1), -1, false, false, true);
    dragged->add(track(2), -1, false, false, true);
    DisqoraDragDropFormat tracks(dragged, false, false, String());
    QV::UIA::DragDropReceiveEventData drop;
    drop.m_uFormat = DisqoraDragDropFormat::s_hDragDropFormat;
    drop.m_pData = &tracks;
    EXPECT_TRUE(player->sendEvent(QV::UIA::kEventDragRequest, &drop));
    EXPECT_EQ(drop.m_pTarget, player.get());
    EXPECT_TRUE(player->sendEvent(QV::UIA::kEventDragReceive, &drop));
    EXPECT_EQ(app.m_pending.get(), track(1).get());
    EXPECT_EQ(app.m_loads, 1);
    DisqoraDragDropFormat empty(ContentList::create(&app, eContentListTypeSet, app.m_collectionManager, none), false,
                                false, String());
    drop.m_pData = &empty;
    drop.m_pTarget = nullptr;
    EXPECT_FALSE(player->onDragRequest(&drop));
    EXPECT_FALSE(player->onDragReceive(&drop));
    EXPECT_EQ(app.m_loads, 1);

    // A play deck is taken; the preview deck itself (the player's own drag) and no deck are not.
    struct Case
    {
        int deck;
        bool accepted;
    } cases[] = {{0, true}, {3, true}, {4, false}, {-1, false}};
    for (const Case& c : cases)
    {
        DisqoraDuplicateDeckDragDropData deck;
        deck.m_nDeck = c.deck;
        QV::UIA::DragDropRequestEventData request;
        request.m_uFormat = DisqoraDragDropFormat::s_hDragDuplicateDeck;
        request.m_pData = &deck;
        EXPECT_EQ(player->onDragRequest(&request), c.accepted) << c.deck;
    }
    // Without the deck set a dropped deck loads nothing, and a deck beyond D names none.
    DisqoraDuplicateDeckDragDropData far;
    far.m_nDeck = 7;
    drop.m_uFormat = DisqoraDragDropFormat::s_hDragDuplicateDeck;
    drop.m_pData = &far;
    EXPECT_FALSE(player->onDragReceive(&drop));
    EXPECT_EQ(app.m_loads, 1);
}

TEST_F(BrowserPreviewPlayerTest, PressAndMoveDragsThePreviewDeckOnlyWhileATrackIsHeld)
{
    // Beside the waveform, which takes its own presses for seeking.
    QV::UIA::MouseButtonEventData press;
    press.m_uAction = QV::UIA::kMousePress;
    press.m_iX = 300;
    press.m_iY = 40;
    QV::UIA::MouseEventData move;
    move.m_iX = 310;
    move.m_iY = 40;
    player->sendEvent(QV::UIA::kEventMouseButton, &press);
    player->sendEvent(QV::UIA::kEventMouseMove, &move);
    EXPECT_EQ(player->getDragData().m_nDeck, 0); // an empty player starts no drag

    request(0);
    app.finishLoad();
    player->onUpdate(false);
    ASSERT_TRUE(player->getEntry());
    player->sendEvent(QV::UIA::kEventMouseButton, &press);
    player->sendEvent(QV::UIA::kEventMouseMove, &move);
    EXPECT_EQ(player->getDragData().m_nDeck, 4);
    QV::UIA::EventData finished;
    player->sendEvent(QV::UIA::kEventDragFinished, &finished);
    EXPECT_EQ(player->getDragData().m_nDeck, 0);
}
