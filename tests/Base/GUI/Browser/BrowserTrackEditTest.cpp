// The track editor on its real form: merged and single views, what Apply stores, stepping between
// tracks, the location line, the switches that turn on by themselves, the tab order, the menus and
// the bars of a page shorter than the editor.
#include "Base/GUI/Browser/BrowserPageTrackEdit.h"
#include "tests/Base/GUI/Browser/TrackEditFixture.h"

#include "uia/src/WindowEventData.h"

namespace Base::GUI::Browser
{

using browsertest::TrackEditFixture;

namespace
{

// Drives the real editor form over two tracks that agree in album, ranking and tempo but differ in
// title and artist, so merging meets both cases. A test loads the editor, through editBoth() or
// setCurrContentList(), changes controls by id or sends control events, then applies or cancels
// and reads the entries a and b themselves. The helpers cast by reference, so an id that belongs
// to another kind of control throws std::bad_cast and fails the test at once.
class BrowserTrackEditTest : public TrackEditFixture
{
protected:
    void SetUp() override
    {
        TrackEditFixture::SetUp();
        a = app.addTrack("First", "Nova");
        b = app.addTrack("Second", "Axis");
        for (auto* t : {a.get(), b.get()})
        {
            t->setAlbum(String("Night Drive"));
            t->setRanking(200);
            t->setBPM(124.0f);
        }
        editor = makeEditor();
    }
    void TearDown() override
    {
        // The editor goes before the tracks it was showing and before the base fixture is taken
        // down, the reverse of the order in SetUp().
        editor.reset();
        a.reset();
        b.reset();
        TrackEditFixture::TearDown();
    }
    std::string text(uint32_t id) { return dynamic_cast<QV::KGL::TextEditControl&>(*editor->getControl(id)).getText(); }
    void type(uint32_t id, const std::string& value)
    {
        // This helper sends no edit events itself; a test that wants the editor to react to typing
        // goes through edit().
        dynamic_cast<QV::KGL::TextEditControl&>(*editor->getControl(id)).setText(value);
    }
    float value(uint32_t id) { return dynamic_cast<QV::KGL::ValueEditControl&>(*editor->getControl(id)).getValue().getFloat(); }
    void setValue(uint32_t id, float v)
    {
        auto& edit = dynamic_cast<QV::KGL::ValueEditControl&>(*editor->getControl(id));
        // Starts from the value the control already holds and changes that, instead of handing the
        // control a newly made one.
        QV::KGL::Value shown = edit.getValue();
        shown.setValue(QV::KGL::Value(v));
        edit.setValue(shown, false, 0, nullptr, true);
    }
    bool on(uint32_t id) { return dynamic_cast<QV::KGL::SwitchControl&>(*editor->getControl(id)).getIndex() == 1; }
    void turn(uint32_t id, bool isOn) { dynamic_cast<QV::KGL::SwitchControl&>(*editor->getControl(id)).setValue(isOn ? 1 : 0); }
    std::string label(uint32_t id) { return dynamic_cast<QV::KGL::LabelControl&>(*editor->getControl(id)).getText(); }
    QV::KGL::SelectorControl& ranking() { return dynamic_cast<QV::KGL::SelectorControl&>(*editor->getControl(42)); }
    // Calls the handler directly, with no mouse involved; a press carries no event data, so the
    // data pointer is null.
    void press(uint32_t id) { editor->onControlEvent(id, QV::KGL::kControlEventValueChanged, nullptr); }
    // A field's edit as the toolkit reports it: selected, changed, ended by a key or a click.
    void edit(uint32_t id, const std::string& newText, uint32_t endKey)
    {
        QV::KGL::ControlEventData selected;
        selected.m_bSelected = true;
        editor->onControlEvent(id, QV::KGL::kControlEventSelectionChanged, &selected);
        if (BrowserTrackEdit::isTextField(id))
            type(id, newText);
        QV::UIA::KeyDownEventData key;
        key.m_uKey = endKey;
        // An endKey of 0 means the edit ended by a click, which has no key data; any other code
        // travels as a key-down event.
        QV::KGL::ControlEventData ended(endKey != 0 ? QV::UIA::kEventKeyDown : QV::UIA::kEventMouseButton,
                                        endKey != 0 ? &key : nullptr);
        editor->onControlEvent(id, QV::KGL::kControlEventEditEnded, &ended);
    }
    void editBoth()
    {
        SmartPtr<ContentList> list = app.getCollectionList();
        // These flags load the whole collection in merged mode, including tracks a test added
        // later. The single-track test passes the opposite pair after selecting an entry.
        editor->setCurrContentList(list, false, true);
    }

    SmartPtr<ContentEntryTrack> a;
    SmartPtr<ContentEntryTrack> b;
    std::unique_ptr<BrowserTrackEdit> editor;
};

} // namespace

// Applies twice on one form: untouched, to show that blank merged fields overwrite nothing, then
// after edits, to show that both tracks receive the switched fields while the differing titles
// survive.
TEST_F(BrowserTrackEditTest, TwoTracksShowMergedAndApplyStoresOnlySwitchedFields)
{
    editBoth();
    EXPECT_EQ(editor->getCurrentTrack(), -1);
    EXPECT_EQ(label(60), "ALL");
    EXPECT_TRUE(editor->getControlVisible(61) && editor->getControlVisible(62) && editor->getControlVisible(63));
    // Blank where the tracks differ, shown where they agree.
    EXPECT_EQ(text(4), "");
    EXPECT_FALSE(on(2));
    EXPECT_EQ(text(7), "Night Drive");
    EXPECT_TRUE(on(6));
    // Tempo is never merged; the ranking 200 shows as three stars.
    EXPECT_EQ(value(37), -1.0f);
    EXPECT_FALSE(on(36));
    EXPECT_EQ(int(ranking().getValue()), 3);
    EXPECT_TRUE(on(41));

    // Artist and tempo are switched off here, so neither the blank text nor the -1 reaches the
    // tracks.
    editor->onApply();
    EXPECT_EQ(a->getArtist(), String("Nova"));
    EXPECT_EQ(b->getArtist(), String("Axis"));
    EXPECT_EQ(a->getBPM(), 124.0f);

    // Typing a name turns its switch on; Apply gives both tracks the name, the BPM and the ranking.
    edit(4, "Both", 0);
    EXPECT_TRUE(on(2));
    // The tempo is set without edit events, so its switch is turned on by hand; without it Apply
    // would leave 124 in place.
    turn(36, true);
    setValue(37, 128.0f);
    // The ranking switch is already on, since both tracks had 200. Two stars are stored as 102,
    // not as 2.
    ranking().setValue(2.0f);
    editor->onApply();
    for (const auto* t : {a.get(), b.get()})
    {
        EXPECT_EQ(t->getArtist(), String("Both"));
        EXPECT_FLOAT_EQ(t->getBPM(), 128.0f);
        EXPECT_FLOAT_EQ(t->getBPMQuality(), 1.0f);
        EXPECT_EQ(t->getRanking(), 102);
        EXPECT_EQ(t->getTitle(), String(t == a.get() ? "First" : "Second"));
    }
}

TEST_F(BrowserTrackEditTest, OneTrackStartsOnItWithEverySwitchOnAndSmallTempoChangesAreKept)
{
    SmartPtr<ContentList> list = app.getCollectionList();
    // Selecting entry 0 limits the edit to the first track; the second must come out unchanged.
    list->setSelection(0, true);
    editor->setCurrContentList(list, true, false);
    EXPECT_EQ(editor->getCurrentTrack(), 0);
    // With one track there is nothing to step through, so the position label 60 and the controls
    // 61 to 63 are hidden.
    for (uint32_t id : {60u, 61u, 62u, 63u})
        EXPECT_FALSE(editor->getControlVisible(id)) << id;
    EXPECT_FALSE(editor->getControlEnable(BrowserTrackEdit::kLocationButton));
    EXPECT_TRUE(on(15)); // producer: empty, still on with one track
    EXPECT_EQ(value(37), 124.0f);
    EXPECT_TRUE(on(36));

    // With the switch on, an empty text is a real value and clears the title, unlike the blank of
    // a merged field.
    type(3, "");
    // This is 0.005 away from the stored 124, which Apply takes as the same tempo: the track keeps
    // exactly 124, although the switch is on.
    setValue(37, 124.005f);
    editor->onApply();
    EXPECT_EQ(a->getTitle(), String(""));
    EXPECT_EQ(a->getBPM(), 124.0f);
    EXPECT_EQ(b->getTitle(), String("Second"));
}

TEST_F(BrowserTrackEditTest, SteppingWrapsAndCancelOrReadTagKeepTheEntries)
{
    // A third track makes wrapping distinct from plain stepping: going back from merged mode must
    // land on index 2, not 1.
    app.addTrack("Third", "Cell");
    editBoth();
    struct Step
    {
        uint32_t button;
        int expected;
        // The label counts from one while the track index counts from zero, so index 0 reads "1 /
        // 3".
        const char* position;
    } steps[] = {
        {BrowserTrackEdit::kPrevious, 2, "3 / 3"}, // from merged mode to the last track
        {BrowserTrackEdit::kNext, 0, "1 / 3"},     // past the last to the first
        {BrowserTrackEdit::kNext, 1, "2 / 3"},
        {BrowserTrackEdit::kAll, -1, "ALL"},
        {BrowserTrackEdit::kNext, 0, "1 / 3"}, // from merged mode to the first
    };
    for (const Step& s : steps)
    {
        press(s.button);
        EXPECT_EQ(editor->getCurrentTrack(), s.expected) << s.button;
        EXPECT_EQ(label(60), s.position) << s.button;
        type(3, "changed"); // stored into the copy shown when stepping on
    }
    // Reading the tags happens with typed changes pending; like stepping, it may touch the working
    // copies but not the collection's entries.
    press(BrowserTrackEdit::kReadTag);
    editor->onCancel();
    EXPECT_EQ(a->getTitle(), String("First"));
    EXPECT_EQ(b->getTitle(), String("Second"));
    // Cancel lets go of the original list altogether, while the working list stays as an object
    // and is merely emptied.
    EXPECT_FALSE(editor->getOriginalList());
    EXPECT_EQ(editor->getEditList()->getEntryCount(), 0);
}

TEST_F(BrowserTrackEditTest, LongLocationsShowTheirLastCharacters)
{
    // Exactly 120 characters is the longest location shown whole.
    const std::string exact(120, 'x');
    editor->displayFileName(exact);
    EXPECT_EQ(label(25), exact);
    // The cut counts characters, not bytes: one character too many drops just the "y". Counting
    // the 122 bytes would drop an "x" as well.
    const std::string longer = "y" + std::string(119, 'x') + "\xc3\xa9"; // 121 characters, 122 bytes
    editor->displayFileName(longer);
    EXPECT_EQ(label(25), "[...]" + longer.substr(1));
}

TEST_F(BrowserTrackEditTest, SwitchesTurnOnWhenAFieldChangesOrIsConfirmed)
{
    editBoth();
    // Return confirms the field, so its switch turns on even though the text is the same; the
    // click further down does not count as confirming.
    edit(4, "", 13); // Return on an unchanged field
    EXPECT_TRUE(on(2));
    EXPECT_FALSE(app.m_bCharFilter);
    turn(2, false);
    edit(4, "", 0); // left unchanged by a click elsewhere
    EXPECT_FALSE(on(2));
    // A changed day switches the whole release date on.
    edit(35, "", 0);
    EXPECT_FALSE(on(31));
    // The 12 must be in place before the selection event, as it is the starting value that the
    // later 13 is compared with.
    setValue(35, 12.0f);
    QV::KGL::ControlEventData selected;
    selected.m_bSelected = true;
    editor->onControlEvent(35, QV::KGL::kControlEventSelectionChanged, &selected);
    EXPECT_TRUE(app.m_bCharFilter);
    setValue(35, 13.0f);
    // The end of an edit may arrive without data; the changed value alone then turns the switch
    // on.
    editor->onControlEvent(35, QV::KGL::kControlEventEditEnded, nullptr);
    EXPECT_TRUE(on(31));
    EXPECT_FALSE(app.m_bCharFilter);
}

TEST_F(BrowserTrackEditTest, TabWalksTheFieldsInOrderAndWraps)
{
    editBoth();
    struct Case
    {
        uint32_t from;
        bool backwards;
        // The order is not that of the ids: 3 is followed by 58. The id 0xFFFFFFFF means no
        // current field, so Tab starts at the first field, 3, and Shift-Tab at the last, 53.
        uint32_t to;
    } cases[] = {{53, false, 3}, {3, true, 53}, {3, false, 58}, {0xFFFFFFFFu, false, 3}, {0xFFFFFFFFu, true, 53}};
    for (const Case& c : cases)
    {
        editor->onTabPressed(c.from, c.backwards);
        auto* target = editor->getControl(c.to);
        const bool editing = BrowserTrackEdit::isTextField(c.to)
                                 ? dynamic_cast<QV::KGL::TextEditControl&>(*target).isEditing()
                                 : dynamic_cast<QV::KGL::ValueEditControl&>(*target).getEditState() != 0;
        EXPECT_TRUE(editing) << c.from << " -> " << c.to;
        // Fields 3 and 53 are targets twice, so each is left again; otherwise a later case could
        // pass on an edit state still open from an earlier one.
        if (auto* t = dynamic_cast<QV::KGL::TextEditControl*>(target))
            t->leaveEditMode();
        else
            dynamic_cast<QV::KGL::ValueEditControl&>(*target).leaveEditMode();
    }
    // Tab in the edit-ended event moves on; Shift-Tab moves back.
    QV::UIA::KeyDownEventData key;
    // The modifier is a bit within the key code, so the handler has to separate it from the key
    // before it can recognise Tab.
    key.m_uKey = 6 | QV::UIA::kModShift;
    QV::KGL::ControlEventData ended(QV::UIA::kEventKeyDown, &key);
    editor->onControlEvent(3, QV::KGL::kControlEventEditEnded, &ended);
    EXPECT_NE(dynamic_cast<QV::KGL::ValueEditControl&>(*editor->getControl(53)).getEditState(), 0);
}

TEST_F(BrowserTrackEditTest, KeyMenuOffersThirtyFiveKeysAndTheChoiceTurnsTheSwitchOn)
{
    editBoth();
    press(BrowserTrackEdit::kKeyButton);
    QV::KGL::PopupMenu& menu = editor->getChoiceMenu();
    ASSERT_EQ(menu.getEntryCount(), 35);
    // The choice is reported under the menu's own id, which tells the editor which field the entry
    // is meant for.
    EXPECT_EQ(menu.getID(), uint32_t(BrowserTrackEdit::kMenuKeys));
    struct Case
    {
        int index;
        const char* text;
    } cases[] = {{2, "A"}, {19, "Am"}, {0, "off"}, {34, "G#m"}};
    for (const Case& c : cases)
    {
        // Switched off before every choice, so each one, "off" included, has to turn it on again.
        turn(38, false);
        QV::KGL::PopupMenuEventData chosen(0, nullptr, c.index, &menu);
        editor->onControlEvent(menu.getID(), QV::KGL::kControlEventValueChanged, &chosen);
        EXPECT_EQ(text(39), c.text);
        EXPECT_TRUE(on(38));
    }
    // Index -1 means the menu closed without a choice, and the field must keep its text.
    QV::KGL::PopupMenuEventData none(0, nullptr, -1, &menu);
    type(39, "C");
    editor->onControlEvent(menu.getID(), QV::KGL::kControlEventValueChanged, &none);
    EXPECT_EQ(text(39), "C");
    menu.close(true);
}

TEST_F(BrowserTrackEditTest, NameMenusListTheCollectionAndGenresHaveTheirDefaults)
{
    editBoth();
    press(5); // artists
    QV::KGL::PopupMenu& menu = editor->getChoiceMenu();
    ASSERT_EQ(menu.getEntryCount(), 2);
    QV::KGL::PopupMenuEventData first(0, nullptr, 0, &menu);
    editor->onControlEvent(menu.getID(), QV::KGL::kControlEventValueChanged, &first);
    EXPECT_EQ(text(4), "Axis"); // case-insensitive order
    menu.close(true);
    press(11); // genres: only the 21 defaults (tracks without one offer no \"unknown\" name)
    EXPECT_EQ(menu.getEntryCount(), 21);
    menu.close(true);
    // No track has a label: no menu.
    menu.clear();
    // The menu object is shared and keeps its entries after closing. It was cleared by hand, so
    // that a count of 0 shows this press added nothing.
    press(14);
    EXPECT_EQ(menu.getEntryCount(), 0);
}

TEST_F(BrowserTrackEditTest, ReturnAndEscapeEndTheEditAndTheListenersHearIt)
{
    struct Listener : BrowserTrackEditSink
    {
        int oks = 0, cancels = 0;
        void onOk() override { ++oks; }
        void onCancel() override { ++cancels; }
    } listener;
    editor->addCallbackSink(&listener);
    for (uint32_t code : {13u, 1u})
    {
        // Both keys end the edit, so the tracks are loaded again for the second round.
        editBoth();
        edit(4, "Keyed", 0);
        QV::UIA::KeyDownEventData key;
        key.m_uKey = code;
        EXPECT_TRUE(editor->onEvent(QV::UIA::kEventKeyDown, &key));
    }
    EXPECT_EQ(listener.oks, 1);
    EXPECT_EQ(listener.cancels, 1);
    EXPECT_EQ(a->getArtist(), String("Keyed")); // only Return applied
    // The listener lives on this test's stack while the editor lasts until TearDown(), so it has
    // to be taken off here.
    editor->removeCallbackSink(&listener);
}

TEST_F(BrowserTrackEditTest, WriteTagsQueuesOneJobPerWorkingCopy)
{
    editBoth();
    edit(4, "Queued", 0);
    // The queue is compared with its earlier length, so jobs already waiting do not matter.
    const size_t before = app.m_scheduler.getQueuedJobs();
    press(BrowserTrackEdit::kWriteTag);
    EXPECT_EQ(app.m_scheduler.getQueuedJobs(), before + 2);
    EXPECT_EQ(a->getArtist(), String("Queued")); // applied first
}

TEST_F(BrowserTrackEditTest, APageShorterThanTheEditorShowsABarThatScrollsToItsLastRow)
{
    BrowserPageTrackEdit page(&app, true);
    // The resources are set before create(), which loads the form, and onReloadForm() is called by
    // hand before the page's editor is fetched.
    page.setResourceManager(&resources);
    ASSERT_TRUE(page.create(BrowserPageTrackEdit::kFormID));
    page.onReloadForm();
    BrowserTrackEdit& shown = *page.getTrackEdit();
    int width = 0;
    int height = 0;
    shown.getTotalSize(width, height);
    // Everything below needs an editor taller than the page; otherwise no bar would be due.
    ASSERT_GT(height, 120);

    page.resize(QV::GP::Point(900, 120));
    EXPECT_EQ(page.getControl(BrowserPageTrackEdit::kEditorHost)->getRect().height(), 120);
    EXPECT_EQ(shown.getVisibleSize(), QV::GP::Point(900, 120));
    EXPECT_TRUE(shown.isVertScrollbarShown());
    EXPECT_FALSE(shown.isHorzScrollbarShown());
    QV::UIA::MouseWheelEventData wheel;
    wheel.m_iX = 100;
    wheel.m_iY = 60;
    wheel.m_iDelta = -100;
    shown.onEvent(QV::UIA::kEventMouseWheel, &wheel);
    // Scrolling stops where the last row meets the bottom edge. The origin is negative by then: an
    // editor 500 high would stop at -380.
    EXPECT_EQ(shown.getOrigin().y, 120 - height);

    // Tall enough again: no bar, and the whole editor shows from its top.
    page.resize(QV::GP::Point(900, height + 40));
    EXPECT_FALSE(shown.isVertScrollbarShown());
    // The scrolled origin must not survive the resize, or the top rows would stay out of view.
    EXPECT_EQ(shown.getOrigin().y, 0);
}

} // namespace Base::GUI::Browser
