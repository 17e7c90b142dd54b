// The browser's selection and load commands as a DJ's controller reaches them: a MIDI mapping
// turns notes into the controls on the audio thread, and the panel acts in the next pass over
// the class-1 sinks.
#include "Base/GUI/Browser/BrowserCommands.h"
#include "Base/GUI/Browser/BrowserForm.h"
#include "Base/GUI/Browser/BrowserPageList.h"
#include "collection/ContentListAccessorBase.h"
#include "controls/ControlManager.h"
#include "foundation/RealTimeScope.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "mapping/ControlAccessorManager.h"
#include "mapping/ControlAccessorManagerInput.h"
#include "mapping/midi/ControlAccessorManagerMidi.h"
#include "tests/Base/GUI/Browser/CollectionFixture.h"

#include <gtest/gtest.h>

namespace Base::GUI::Browser
{

namespace
{

class MidiPanelApp : public browsertest::CollectionApp
{
public:
    MidiPanelApp()
    {
        createBrowserControls(&m_controls);
        SmartPtr<ContentCollection> none;
        m_collection = ContentList::create(this, eContentListTypeSet, m_collectionManager, none);
        m_playlist = ContentList::create(this, eContentListTypeList, m_collectionManager, none);
        for (int i = 0; i < 40; ++i)
            m_collection->add(SmartPtr<ContentEntry>(new ContentEntryTrack(this)), -1, false, false, true);
    }
    ControlManager* getControlManager() override { return &m_controls; }
    SmartPtr<ContentList> getCollectionList() override { return m_collection; }
    bool loadDeck(unsigned deck, SmartPtr<ContentEntry>& entry, bool) override
    {
        m_loads.emplace_back(deck, entry);
        return true;
    }

    ControlManager m_controls;
    SmartPtr<ContentList> m_collection;
    SmartPtr<ContentList> m_playlist;
    std::vector<std::pair<unsigned, SmartPtr<ContentEntry>>> m_loads;
};

using mapping::ControlAccessor;
using mapping::midi::ControlAccessorMidi;

class BrowserMidiTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mapping::ControlAccessorManager::init();
        mapping::ControlAccessorManagerInput::init(&app.m_controls);
        panel.create(BrowserFormBase::kPanelForm);
        panel.postInitSubForms();
        auto* place = new QV::KGL::LabelControl();
        place->setID(BrowserPageList::kListControlID);
        place->setPosition(QV::GP::Rect(0, 0, 400, 200));
        panel.getPageList()->addControl(place);
        panel.reloadForm();
        panel.onCollectionLoaded(&app);
        panel.setCurrentPlaylist(app.m_playlist);
        panel.onTreeSelect(String(L"$COLLECTION"), eBrowserCategoryCollection);
        shown = panel.getCurrContentList();
    }
    void TearDown() override
    {
        midi.reset();
        mapping::ControlAccessorManager::deInit();
        mapping::ControlAccessorManagerInput::deInit();
        Control::s_iFocusedDeck = 0;
    }
    // A note mapped to a control; pressed and released as the controller's thread does, then the
    // main window's pass.
    void map(int note, unsigned id, ControlAccessor::eAccessType type, int channel = 0)
    {
        midi->createAccessor(0, app.m_controls.getControlByID(id), type, channel, ControlAccessorMidi::eModeButton,
                             -1, 256 + note);
    }
    void press(int note, bool pass = true)
    {
        for (const char velocity : {char(127), char(0)})
        {
            const char message[3] = {char(0x90), char(note), velocity};
            QV::RealTimeScope realTime;
            midi->processMidiIn(message);
        }
        if (pass)
            app.m_controls.processControlSinks(1, Control::eDirtySinkClass1);
    }

    MidiPanelApp app;
    BrowserForm panel{&app};
    SmartPtr<ContentList> shown;
    std::unique_ptr<mapping::midi::ControlAccessorManagerMidi> midi =
        std::make_unique<mapping::midi::ControlAccessorManagerMidi>();
};

} // namespace

TEST_F(BrowserMidiTest, NotesMoveTheSelectionLoadTheFocusedDeckAndAddTracks)
{
    using A = ControlAccessor;
    map(40, kCmdListSelectUpDown, A::eAccessIncrement);
    map(41, kCmdListSelectUpDown, A::eAccessDecrement);
    map(42, kCmdListSelectPage, A::eAccessIncrement);
    map(43, kCmdListSelectTopBottom, A::eAccessIncrement);
    map(44, kCmdListSelectTopBottom, A::eAccessDecrement);
    map(45, kCmdListSelectExtend, A::eAccessIncrement);
    map(46, kCmdListSelectExtendPage, A::eAccessIncrement);
    map(47, kCmdListSelectExtendTopBottom, A::eAccessDecrement);
    map(48, kCmdListSelectAll, A::eAccessTrigger);
    map(50, kCmdDeckLoadSelected, A::eAccessTrigger, ControlAccessor::kFocusedDeck);
    map(51, kCmdListAddToPlaylistNext, A::eAccessTrigger);
    map(52, kCmdListAddToPlaylistEnd, A::eAccessTrigger);
    map(53, kCmdListAddToCollection, A::eAccessTrigger);
    // One page step: the rows of a page less one.
    const int page = panel.getPageList()->getListControl()->getPageRows();
    ASSERT_GT(page, 1);

    struct Step
    {
        int note;
        int top;  // the first selected row afterwards
        int last; // the last selected row afterwards
    } steps[] = {
        {40, 0, 0},   {40, 1, 1}, {41, 0, 0},   {42, page, page}, {43, 39, 39}, {44, 0, 0},
        {45, 0, 1},   {45, 0, 2}, {46, 0, 2 + page}, {47, 0, 0},      {48, 0, 39},  {40, 1, 1},
    };
    for (const Step& s : steps)
    {
        press(s.note);
        EXPECT_EQ(shown->getTopSelection(), s.top) << s.note;
        int last = -1;
        for (int i = s.top; i >= 0; i = shown->getNextSelection(i))
            last = i;
        EXPECT_EQ(last, s.last) << s.note;
    }
    // Every move returned to rest, so a controller's next press moves again.
    for (unsigned id = kCmdListSelectUpDown; id <= kCmdListSelectExtendTopBottom; ++id)
        EXPECT_EQ(app.m_controls.getControlByID(id)->getValue(0), 0) << id;

    // The load control on the focused deck's channel loads deck C.
    Control::s_iFocusedDeck = 2;
    press(50);
    ASSERT_EQ(app.m_loads.size(), 1u);
    EXPECT_EQ(app.m_loads[0].first, 2u);
    EXPECT_EQ(app.m_loads[0].second.get(), shown->getEntry(1).get());

    // Into the current playlist, at its end either way without a play cursor.
    press(51);
    press(52);
    EXPECT_EQ(app.m_playlist->getEntryCount(), 2);
    // A track of another list joins the collection.
    SmartPtr<ContentList> search = panel.getSearchList();
    search->add(SmartPtr<ContentEntry>(new ContentEntryTrack(&app)), -1, false, false, false);
    panel.onTreeSelect(String(L"$SEARCH"), eBrowserCategorySearch);
    search->setSelection(0, true);
    press(53);
    EXPECT_EQ(app.m_collection->getEntryCount(), 41);
}

// A controller's notes come on the audio thread, as fast as the DJ plays them: several before
// one pass of the main window each move the selection once.
TEST_F(BrowserMidiTest, NotesFasterThanThePassEachMoveOnce)
{
    map(40, kCmdListSelectUpDown, ControlAccessor::eAccessIncrement);
    map(41, kCmdListSelectUpDown, ControlAccessor::eAccessDecrement);
    press(40);
    ASSERT_EQ(shown->getTopSelection(), 0);
    struct Case
    {
        std::vector<int> notes;
        int top;
    } cases[] = {
        {{40, 40, 40}, 3},
        {{41, 41, 41}, 0},
        {{40, 40, 41}, 1},
        {{40, 41, 40, 40, 40}, 4},
    };
    for (const Case& c : cases)
    {
        for (const int note : c.notes)
            press(note, false);
        app.m_controls.processControlSinks(1, Control::eDirtySinkClass1);
        EXPECT_EQ(shown->getTopSelection(), c.top) << c.notes.size() << " notes";
        EXPECT_EQ(app.m_controls.getControlByID(kCmdListSelectUpDown)->getValue(0), 0);
    }
}

} // namespace Base::GUI::Browser
