// The track list's columns, glyphs, deck colours and stored layouts.
#include "Base/GUI/Browser/DisqoraListControl.h"
#include "tests/Base/GUI/Browser/CollectionFixture.h"

#include <gtest/gtest.h>

using Base::GUI::Browser::DisqoraListControl;

TEST(DisqoraListControl, HeaderTextsAndColumnMenuNames)
{
    DisqoraListControl list;
    EXPECT_EQ(DisqoraListControl::getPureHeaderText(0), "");
    EXPECT_EQ(DisqoraListControl::getPureHeaderText(24), "");
    EXPECT_EQ(DisqoraListControl::getPureHeaderText(1), "#");
    EXPECT_EQ(DisqoraListControl::getPureHeaderText(30), "unknown");
    EXPECT_EQ(DisqoraListControl::getPureHeaderText(-1), "unknown");
    EXPECT_EQ(list.getPopupMenuEntry(0), "Icons");
    EXPECT_EQ(list.getPopupMenuEntry(24), "Prelisten");
    // A normal list offers no history columns.
    EXPECT_EQ(list.getPopupMenuEntry(27), "");
    EXPECT_FALSE(list.isColumnEnabled(28));
    EXPECT_TRUE(list.isColumnEnabled(2));
}

TEST(DisqoraListControl, GlyphTextFollowsTheTracksState)
{
    browsertest::CollectionApp app;
    SmartPtr<ContentEntryTrack> track(new ContentEntryTrack(&app));
    // Never verified: "?" whatever else holds.
    track->setPlayState(ContentEntryTrack::ePlayStateDeckB, true);
    EXPECT_EQ(DisqoraListControl::getIconString(track), String(L"?"));
}

TEST(DisqoraListControl, DeckColoursTakeTheFirstDeckThenThePreview)
{
    struct Case
    {
        int state;
        uint32_t colour;
    } cases[] = {{ContentEntryTrack::ePlayStateDeckA | ContentEntryTrack::ePlayStatePreview, 0xff35563d},
                 {ContentEntryTrack::ePlayStateDeckB | ContentEntryTrack::ePlayStateDeckD, 0xff53405b},
                 {ContentEntryTrack::ePlayStateDeckC, 0xff3c5256},
                 {ContentEntryTrack::ePlayStateDeckD, 0xff59473a},
                 {ContentEntryTrack::ePlayStatePreview, 0xff5e6364},
                 {ContentEntryTrack::ePlayStatePlayed | ContentEntryTrack::ePlayStateInPlaylist, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(DisqoraListControl::deckRowColour(c.state), c.colour) << c.state;
}

TEST(DisqoraListControl, StoredLayoutsAreCheckedBeforeUse)
{
    browsertest::CollectionApp app;
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentList> normal = ContentList::create(&app, eContentListTypeSet, app.m_collectionManager, none);
    DisqoraListControl list;
    list.setContentList(normal, 0);
    std::string before;
    list.getSettingsNormal(before);
    // Out of range, named twice, a count that does not match: refused, the layout stays.
    for (const char* bad : {"2 2 100 77 100 ", "2 3 100 3 120 ", "5 2 100 ", "2 -1 100 3 100 "})
    {
        list.setSettingsNormal(bad);
        std::string after;
        list.getSettingsNormal(after);
        EXPECT_EQ(after, before) << bad;
    }
    // A good layout that shows a history column still leaves it hidden for a normal list.
    list.setSettingsNormal("3 2 100 28 60 3 120 ");
    EXPECT_TRUE(list.isColumnEnabled(2));
    EXPECT_FALSE(list.isColumnEnabled(28));
    list.setContentList(SmartPtr<ContentList>(), 0);
}
