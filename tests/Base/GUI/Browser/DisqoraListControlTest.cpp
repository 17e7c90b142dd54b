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

TEST(DisqoraListControl, LayoutReadBeforeTheFirstListIsTheOneItShows)
{
    browsertest::CollectionApp app;
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentList> normal = ContentList::create(&app, eContentListTypeSet, app.m_collectionManager, none);
    DisqoraListControl list;
    std::string defaults;
    list.getSettingsNormal(defaults);
    // The settings' first-start value names no column: the default layout stays.
    list.setSettingsNormal("0");
    std::string kept;
    list.getSettingsNormal(kept);
    EXPECT_EQ(kept, defaults);
    // Read at start-up, before the collection is shown, and still in force once it is.
    list.setSettingsNormal("3 2 300 1 -35 3 120 ");
    list.setContentList(normal, 0);
    EXPECT_FALSE(list.isColumnEnabled(1));
    EXPECT_EQ(list.getColumnWidth(list.getViewColumn(2)), 300);
    std::string stored;
    list.getSettingsNormal(stored);
    EXPECT_EQ(stored.rfind("30 2 300 1 -35 3 120 ", 0), 0u) << stored;
    list.setContentList(SmartPtr<ContentList>(), 0);
}

TEST(DisqoraListControl, CellEditsGoToTheirTrackFields)
{
    browsertest::CollectionApp app;
    SmartPtr<ContentEntryTrack> track(new ContentEntryTrack(&app));
    struct Case
    {
        int column;
        String (ContentEntryTrack::*get)() const;
    } cases[] = {{eContentListColumnTitle, &ContentEntryTrack::getTitle},
                 {eContentListColumnArtist, &ContentEntryTrack::getArtist},
                 {eContentListColumnRelease, &ContentEntryTrack::getAlbum},
                 {eContentListColumnLabel, &ContentEntryTrack::getLabel},
                 {eContentListColumnGenre, &ContentEntryTrack::getGenre},
                 {eContentListColumnComment, &ContentEntryTrack::getComment},
                 {eContentListColumnLyrics, &ContentEntryTrack::getKeyLyrics},
                 {eContentListColumnComment2, &ContentEntryTrack::getRating},
                 {eContentListColumnRemixer, &ContentEntryTrack::getRemixer},
                 {eContentListColumnProducer, &ContentEntryTrack::getProducer},
                 {eContentListColumnMix, &ContentEntryTrack::getMix},
                 {eContentListColumnCatalogNo, &ContentEntryTrack::getCatalogNo}};
    for (const Case& c : cases)
    {
        const String text(("Value " + std::to_string(c.column)).c_str());
        EXPECT_TRUE(DisqoraListControl::setTrackField(*track, c.column, text)) << c.column;
        EXPECT_EQ(((*track).*c.get)(), text) << c.column;
    }
    // Values that are not text of the track are never edited in their cells.
    for (int column : {0, 1, 4, 5, 6, 10, 14, 15, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29})
    {
        EXPECT_FALSE(DisqoraListControl::isEditableColumn(column)) << column;
        EXPECT_FALSE(DisqoraListControl::setTrackField(*track, column, String("x"))) << column;
    }
    // The preference switches editing in cells off.
    DisqoraListControl list;
    EXPECT_TRUE(list.isCellEditable(0, list.getViewColumn(eContentListColumnTitle)));
    list.setAllowInplaceEdit(false);
    EXPECT_FALSE(list.isCellEditable(0, list.getViewColumn(eContentListColumnTitle)));
}

TEST(DisqoraListControl, StarsAndStoreButtonsMapAsShown)
{
    const std::pair<float, int> stars[] = {{0.0f, 0}, {0.4f, 0}, {1.0f, 51}, {2.6f, 153}, {3.0f, 153}, {5.0f, 255},
                                           {7.0f, 255}, {-1.0f, 0}};
    for (const auto& [value, ranking] : stars)
        EXPECT_EQ(DisqoraListControl::rankingOfStars(value), ranking) << value;
    // A click counts the star under the pointer, each star a fifth of the 64-pixel strip with the
    // four pixels left over before the first: both edges of every star and its middle.
    const std::pair<int, int> clicks[] = {{0, 0},  {3, 0},  {4, 1},  {10, 1}, {15, 1}, {16, 2},
                                          {22, 2}, {34, 3}, {39, 3}, {40, 4}, {46, 4}, {52, 5},
                                          {58, 5}, {63, 5}, {90, 5}, {-5, 0}};
    for (const auto& [x, count] : clicks)
        EXPECT_EQ(DisqoraListControl::starsAt(x, 64), count) << x;
    DisqoraListControl list;
    const auto [first, end] = list.getControlIDRange();
    EXPECT_EQ(first, 125);
    EXPECT_EQ(end, 140);
    // The artist search and the store's artist button share the Artist cell; hidden store
    // buttons map to no column.
    EXPECT_EQ(list.getColumnIDMap()[125 - first], eContentListColumnArtist);
    EXPECT_EQ(list.getColumnIDMap()[135 - first], eContentListColumnArtist);
    EXPECT_EQ(list.getColumnIDMap()[134 - first], eContentListColumnNone);
    list.setShowTrackstoreIcons(false);
    EXPECT_EQ(list.getColumnIDMap()[125 - first], eContentListColumnArtist);
    for (int id = 135; id < 140; ++id)
        EXPECT_EQ(list.getColumnIDMap()[id - first], -1) << id;
}

namespace
{

class CompletionCounter : public DisqoraListControlSink
{
public:
    void onDisqoraListControlOperationCompleted() override { ++completed; }
    int completed = 0;
};

} // namespace

// Moving the selection keeps its order in front of the target row (or at the end) and always
// closes the operation, also on an empty list: the browser's undo takes the move back at once.
TEST(DisqoraListControl, MovingTheSelectionEndsInOneCompletedOperation)
{
    browsertest::CollectionApp app;
    SmartPtr<ContentCollection> none;
    struct Case
    {
        std::vector<int> selected;
        int first;
        const char* order;
    } cases[] = {{{1, 2}, 5, "ADEBCFGH"},
                 {{1, 2}, -1, "ADEFGHBC"},
                 {{1, 2}, 8, "ADEFGHBC"},
                 {{5, 6}, 1, "AFGBCDEH"},
                 {{1, 6}, 0, "BGACDEFH"}};
    for (const Case& c : cases)
    {
        SmartPtr<ContentList> list =
            ContentList::create(&app, eContentListTypeList, app.m_collectionManager, none);
        for (char name = 'A'; name <= 'H'; ++name)
        {
            SmartPtr<ContentEntryTrack> track(new ContentEntryTrack(&app));
            track->setTitle(String(std::string(1, name).c_str()));
            list->add(SmartPtr<ContentEntry>(track.get()), -1, false, false, true);
        }
        for (int row : c.selected)
            list->setSelection(row, true);
        DisqoraListControl control;
        CompletionCounter counter;
        control.addCallbackSink(&counter);
        control.setContentList(list, 0);
        EXPECT_TRUE(control.moveSelectedEntries(c.first));
        std::string order;
        for (int row = 0; row < list->getEntryCount(); ++row)
            order += std::string(static_cast<const char*>(control.getTrackByIndex(row)->getTitle()));
        EXPECT_EQ(order, c.order) << c.first;
        EXPECT_EQ(counter.completed, 1);
        control.setContentList(SmartPtr<ContentList>(), 0);
        control.removeCallbackSink(&counter);
    }
    DisqoraListControl empty;
    CompletionCounter counter;
    empty.addCallbackSink(&counter);
    EXPECT_TRUE(empty.moveSelectedEntries(0));
    EXPECT_EQ(counter.completed, 1);
    empty.removeCallbackSink(&counter);
}
