// The deck, recording and data-location pages: their radio groups, knobs, the cache page's memory
// estimate, the recording source and split menus, and the folder choices.
#include "Base/GUI/Preferences/Data/PreferenceDialogPageBrowserLocation.h"
#include "Base/GUI/Preferences/Data/PreferenceDialogPageRecording.h"
#include "Base/GUI/Preferences/Deck/PreferenceDialogPageDeck.h"
#include "Base/GUI/Preferences/Sync/PreferenceDialogPageMidiPorts.h"
#include "uia/src/WindowEventData.h"
#include "gp/src/SystemInfo.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/SelectorControl_KGL.h"
#include "kgl/src/Lists/ListControl_KGL.h"
#include "tests/Base/GUI/Preferences/PreferencesFixture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <tuple>

namespace
{

using Base::GUI::Preferences::PreferenceDialogPageBase;
using Base::GUI::Preferences::PreferenceDialogPageBrowserLocation3;
using Base::GUI::Preferences::PreferenceDialogPageRecording;
using Base::GUI::Preferences::PreferenceDialogPageRecordingSource;
using Base::GUI::Preferences::PreferenceDialogPageTransportCache;

// Drives preference pages without real input. A test puts a control into a state, passes the event
// to the page's onControlEvent itself, then reads the dialog's settings copy or the controls. The
// other direction is tested by writing an entry into the copy and asking the page to refresh.
// Pages are looked up by number, and they share one settings copy, so a write made through one
// page is visible to another and to later steps of the same test.
class PlainPagesTest : public preftest::PreferencesFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because m_dialog, used on the next line, belongs to
        // the base fixture.
        PreferencesFixture::SetUp();
        m_dialog->show(true, false);
    }
    // The cast is to a reference, so a page that is no ControlListener throws std::bad_cast here
    // instead of giving a null pointer to call through.
    QV::KGL::ControlListener& listener(PreferenceDialogPageBase& p) { return dynamic_cast<QV::KGL::ControlListener&>(p); }
    // Sets the switch first and sends the event second, because the page reads the switch's state
    // while it handles the event. For an id that is not a switch only the event is sent. With on
    // set to false the pressed switch is off when the page looks at it.
    void click(int pageID, uint32_t id, bool on = true)
    {
        if (auto* s = dynamic_cast<QV::KGL::SwitchControl*>(page(pageID)->getControl(id)))
            s->setIndex(on ? 1 : 0);
        listener(*page(pageID)).onControlEvent(id, 100001, nullptr);
    }
    // The cast is not checked, so the id must name a switch on that page.
    bool isOn(int pageID, uint32_t id)
    {
        return dynamic_cast<QV::KGL::SwitchControl*>(page(pageID)->getControl(id))->getIndex() != 0;
    }
    // Tries the control as a switch, then as a label, and takes it for a text field if it is
    // neither. That last cast is not checked, so an id must be one of these three kinds.
    std::string text(int pageID, uint32_t id)
    {
        if (auto* s = dynamic_cast<QV::KGL::SwitchControl*>(page(pageID)->getControl(id)))
            return s->getText();
        if (auto* l = dynamic_cast<QV::KGL::LabelControl*>(page(pageID)->getControl(id)))
            return l->getText();
        return dynamic_cast<QV::KGL::TextEditControl*>(page(pageID)->getControl(id))->getText();
    }
    ::Value copy(const char* key)
    {
        ::Value value;
        // The result of the lookup is not looked at, so a mistyped key shows up only when the
        // caller compares the value.
        m_dialog->getSettingsCopy().getEntry(String(key), value);
        return value;
    }
    // Builds a folder name the way a folder dialog would hand it over: the POSIX path is turned
    // into the colon form first. The callers end their paths with a slash, which marks them as
    // folders.
    static QV::GP::FileName folder(const std::string& posix)
    {
        return QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(posix));
    }
};

// The rows run one after the other on the same pages. The first leaves switch 33 of page 5099 on
// with 4 stored; the second clicks 31, stores 1 and must find 33 off again, which proves that the
// page clears the former choice. The stored values do not follow from the ids by a fixed offset,
// so the table spells them out. The base's receiveIntFromBool alone would write nothing for a
// switch that is off, so these pages have to do more than call it on the switch as they find it.
TEST_F(PlainPagesTest, RadioSwitchesWriteTheirValueAndKeepExactlyOneOn)
{
    // page, key, switch clicked, value stored, switches then off.
    const std::tuple<int, const char*, uint32_t, int, std::vector<uint32_t>> cases[] = {
        {5099, "Transport.Pitch.Coarse", 33, 4, {30, 31, 32}},
        {5099, "Transport.Pitch.Coarse", 31, 1, {30, 32, 33}},
        {5033, "TimeStretch.Quality", 2, 3, {4, 7}},
        {5096, "Transport.Cache.CD", 37, 3, {33, 34, 35}},
    };
    for (const auto& [pageID, key, id, value, off] : cases)
    {
        click(pageID, id, false); // a click that turned it off writes all the same
        EXPECT_EQ(copy(key).getInt(), value) << key;
        EXPECT_TRUE(isOn(pageID, id)) << key;
        for (uint32_t other : off)
            EXPECT_FALSE(isOn(pageID, other)) << key << " " << other;
    }
    // A stored value no switch stands for leaves the group off.
    m_dialog->getSettingsCopy().setEntry(String("Transport.Pitch.Coarse"), ::Value(3), false);
    // The entry was written straight into the copy and not through a click, so the page is asked
    // to read it again.
    page(5099)->onUpdateControls();
    for (uint32_t id : {30u, 31u, 32u, 33u})
        EXPECT_FALSE(isOn(5099, id));
}

// A knob and a number field are bound to the same key here. After either one changes, both must
// show what was stored, which for this integer key is the rounded number and not the one that was
// entered.
TEST_F(PlainPagesTest, KnobAndFieldShowTheStoredValueAfterEitherChanges)
{
    auto* knob = dynamic_cast<QV::KGL::SelectorControl*>(page(5063)->getControl(1));
    auto* field = dynamic_cast<QV::KGL::ValueEditControl*>(page(5063)->getControl(28));
    ASSERT_NE(knob, nullptr);
    // 7.5 lies halfway between two integers: it is stored as 8, and the field must then show 8, so
    // it is filled from the setting and not from the knob.
    knob->setValue(7.5f);
    listener(*page(5063)).onControlEvent(1, 100001, nullptr);
    EXPECT_EQ(copy("Transport.Loops.AutodetectSize").getInt(), 8);
    EXPECT_FLOAT_EQ(field->getValue().getFloat(), 8.0f);
    // The same path the other way round: the field is changed, its own event is sent, and the knob
    // has to move to 12.
    field->setValue(QV::KGL::Value(12.0f), false, 0, nullptr, true);
    listener(*page(5063)).onControlEvent(28, 100001, nullptr);
    EXPECT_EQ(copy("Transport.Loops.AutodetectSize").getInt(), 12);
    EXPECT_FLOAT_EQ(knob->getValue(), 12.0f);
    // Other events write nothing.
    EXPECT_FALSE(listener(*page(5066)).onControlEvent(1, 100002, nullptr));
    // This key holds a float, so 4.5 must arrive unrounded, unlike the 7.5 above that became 8.
    auto* crossfade = dynamic_cast<QV::KGL::SelectorControl*>(page(5066)->getControl(1));
    crossfade->setValue(4.5f);
    listener(*page(5066)).onControlEvent(1, 100001, nullptr);
    EXPECT_FLOAT_EQ(copy("Mixer.CrossfadeTime").getFloat(), 4.5f);
}

// The function takes the memory in KB and one cache type for each of two groups. 1048576 KB are
// 1024 MB, and types 0 and 0 leave 608, so 416 MB are taken off. With exactly 416 MB the result is
// 0 MB available and not yet the warning. Type 9 in the first place leaves 624, which shows that
// type 0 there costs 16 MB and is not the same as nothing.
TEST_F(PlainPagesTest, TheCacheEstimateFollowsTheInstalledMemory)
{
    const std::tuple<uint64_t, int, int, std::string> cases[] = {
        {1048576, 3, 3, "Setting to high - not enough physical memory!"},
        {1048576, 0, 0, "608 MB available"},
        {416 * 1024, 0, 0, "0 MB available"},
        {1048576, 9, 0, "624 MB available"}, // an unknown type counts as nothing
    };
    for (const auto& [kb, ab, cd, expected] : cases)
        EXPECT_EQ(PreferenceDialogPageTransportCache::cacheInfoText(kb, ab, cd), expected) << kb << " " << ab << " " << cd;

    // The page's label from the machine's own memory, as /proc/meminfo gives it.
    std::ifstream meminfo("/proc/meminfo");
    // Each pass reads the first word of a line and skips the rest, up to 1024 characters, until
    // the label is found; the next number is then the total. If the file cannot be opened, the
    // loop ends at once and totalKB keeps its 0, which the assertion below catches.
    std::string name;
    uint64_t totalKB = 0;
    while (meminfo >> name && name != "MemTotal:")
        meminfo.ignore(1 << 10, '\n');
    meminfo >> totalKB;
    ASSERT_GT(totalKB, 0u);
    // Switch 31 picks type 1 in the first group, while the second group is left alone. That gives
    // the 1 and 0 of the expected call.
    click(5096, 31);
    // The total is multiplied by 1024 because memKBFromBytes wants bytes. Going through that
    // function, and not passing totalKB directly, gives the expected text the same conversion,
    // including whatever rounding it does.
    EXPECT_EQ(text(5096, PreferenceDialogPageTransportCache::kEstimateLabel),
              PreferenceDialogPageTransportCache::cacheInfoText(QV::GP::SystemInfo::memKBFromBytes(totalKB * 1024), 1, 0));
}

// One integer holds the whole source choice: 0 and up is the index of an input channel, and -1 is
// the mix, which therefore cannot be mistaken for a channel. The channel menu is usable only after
// the input source has been chosen.
TEST_F(PlainPagesTest, TheRecordingSourceAndSplitMenusShowAndStoreTheirChoice)
{
    EXPECT_EQ(text(5071, PreferenceDialogPageRecordingSource::eInputMenu), "---");
    EXPECT_FALSE(page(5071)->getControl(PreferenceDialogPageRecordingSource::eInputMenu)->isEnabled());
    // Choosing the input source stores 0 at once, so the menu has a channel to show before the
    // user has opened it.
    click(5071, PreferenceDialogPageRecordingSource::eInput);
    EXPECT_EQ(copy("Recording.Source").getInt(), 0);
    EXPECT_EQ(text(5071, PreferenceDialogPageRecordingSource::eInputMenu), "Channel A");
    EXPECT_TRUE(page(5071)->getControl(PreferenceDialogPageRecordingSource::eInputMenu)->isEnabled());
    // Setting the index only moves the menu. The setting changes when the page handles the event,
    // so both steps are needed.
    dynamic_cast<QV::KGL::ButtonMenuControl*>(page(5071)->getControl(PreferenceDialogPageRecordingSource::eInputMenu))->setIndex(2);
    listener(*page(5071)).onControlEvent(PreferenceDialogPageRecordingSource::eInputMenu, 100001, nullptr);
    EXPECT_EQ(copy("Recording.Source").getInt(), 2);
    EXPECT_EQ(text(5071, PreferenceDialogPageRecordingSource::eInputMenu), "Channel C");
    click(5071, PreferenceDialogPageRecordingSource::eMix);
    EXPECT_EQ(copy("Recording.Source").getInt(), -1);

    // The value 1000 is shown as "1000 MB", so this setting holds the size itself and not the
    // position of a menu entry.
    m_dialog->getSettingsCopy().setEntry(String("Recording.Splitsize"), ::Value(1000), false);
    page(5056)->onUpdateControls();
    EXPECT_EQ(text(5056, PreferenceDialogPageRecording::eSplitMenu), "1000 MB");
    dynamic_cast<QV::KGL::ButtonMenuControl*>(page(5056)->getControl(PreferenceDialogPageRecording::eSplitMenu))->setIndex(0);
    listener(*page(5056)).onControlEvent(PreferenceDialogPageRecording::eSplitMenu, 100001, nullptr);
    EXPECT_EQ(copy("Recording.Splitsize").getInt(), 0);
}

TEST_F(PlainPagesTest, AFolderChosenOnOnePageShowsOnTheOtherAndACancelChangesNothing)
{
    // m_fileChoice is what the next folder dialog answers, so it must be set before the event that
    // opens the dialog.
    m_prefsApp.m_fileChoice = folder("/home/dj/Recordings/");
    listener(*page(5043)).onControlEvent(11, 100001, nullptr);
    EXPECT_TRUE(copy("Browser.Dir.Recordings").getString() == String(folder("/home/dj/Recordings/").getFull().c_str()));
    // Page 5043 made the change; page 5056 picks it up from the shared copy when it is selected.
    page(5056)->onSelectPage();
    // The fields show the folder as the system names it; the setting keeps the colon form.
    EXPECT_EQ(text(5056, PreferenceDialogPageRecording::eFolder), "/home/dj/Recordings");
    EXPECT_EQ(text(5043, 2), "/home/dj/Recordings");
    // A path longer than the field is cut in its middle: its start and its last folder show.
    const std::string deep = "/home/dj/Music/Recordings of the Friday sets/2026/December/Night one/";
    m_prefsApp.m_fileChoice = folder(deep);
    listener(*page(5043)).onControlEvent(11, 100001, nullptr);
    const std::string cut = text(5043, 2);
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // the prefix.
    EXPECT_EQ(cut.rfind("/home/", 0), 0u) << cut;
    EXPECT_NE(cut.find("\xE2\x80\xA6"), std::string::npos) << cut;
    // "Night one" has 9 characters. A text shorter than that would make the subtraction wrap
    // around and substr throw.
    EXPECT_EQ(cut.substr(cut.size() - 9), "Night one") << cut;
    // An untouched cut field gives the folder it stands for; a path typed into the recording
    // page's field is stored in the colon form.
    page(5056)->onSelectPage();
    // The field now holds the shortened text. Storing that would destroy the path, so the page has
    // to recognise its own unedited text and keep the full folder.
    listener(*page(5056)).onControlEvent(PreferenceDialogPageRecording::eFolder, 100001, nullptr);
    EXPECT_TRUE(copy("Browser.Dir.Recordings").getString() == String(folder(deep).getFull().c_str()));
    // The path is typed without a closing slash, yet the stored form must end in a colon, as it
    // does for a folder picked in the dialog.
    dynamic_cast<QV::KGL::TextEditControl*>(page(5056)->getControl(PreferenceDialogPageRecording::eFolder))
        ->setText("/home/dj/Sets");
    listener(*page(5056)).onControlEvent(PreferenceDialogPageRecording::eFolder, 100001, nullptr);
    EXPECT_EQ(std::string(static_cast<const char*>(copy("Browser.Dir.Recordings").getString())),
              QV::GP::FileName::POSIX2HFSPath("/home/dj/Sets") + ":");

    // An empty file name plays the part of a cancelled dialog.
    m_prefsApp.m_fileChoice = QV::GP::FileName();
    // The steps above have already changed the copy. Without this reset the last check could not
    // tell whether the cancel wrote something.
    m_dialog->getSettingsCopy().resetModifiedFlags();
    listener(*page(5041)).onControlEvent(11, 100001, nullptr);
    // Two folders were chosen on page 5043 and one dialog was cancelled on page 5041, which makes
    // 3. The count proves that the cancelled dialog was really opened and that typing a path opens
    // none.
    EXPECT_EQ(m_prefsApp.m_iFileDialogs, 3);
    EXPECT_FALSE(m_dialog->getSettingsCopy().isSettingsModified());
}

// Adds a folder, tries to add it again in other letters, then removes it, and follows the list,
// the message boxes, the buttons and the stored setting along the way.
TEST_F(PlainPagesTest, TheMusicFolderListRefusesAFolderItHoldsInAnyLetterCase)
{
    // The message text must be loaded before the refusal, as the check on m_boxes compares the
    // text the box shows.
    ASSERT_TRUE(dialogtest::loadStrings("<STRING ID=\"IDS_MUSICFOLDER_ALREADY_EXISTS\"><p>Listed already.</p></STRING>"));
    // The refusal raises a message box, so its answer has to be arranged beforehand.
    answerBoxes(QV::GP::Message::eBtnOK);
    auto& music = *dynamic_cast<PreferenceDialogPageBrowserLocation3*>(page(5044));
    m_prefsApp.m_fileChoice = folder("/music/House/");
    music.onControlEvent(PreferenceDialogPageBrowserLocation3::eAdd, 100001, nullptr);
    ASSERT_EQ(music.getFolders().size(), 1u);
    auto* shown = dynamic_cast<QV::KGL::ListControl*>(music.getControl(PreferenceDialogPageBrowserLocation3::eList));
    ASSERT_NE(shown, nullptr);
    ASSERT_NE(shown->getEntry(0), nullptr);
    EXPECT_EQ(shown->getEntry(0)->m_texts[0], "/music/House");
    // This differs from the listed folder in letter case alone.
    m_prefsApp.m_fileChoice = folder("/MUSIC/house/");
    music.onControlEvent(PreferenceDialogPageBrowserLocation3::eAdd, 100001, nullptr);
    EXPECT_EQ(music.getFolders().size(), 1u);
    // Exactly one box means that the first, accepted folder raised none.
    EXPECT_EQ(m_boxes, std::vector<std::string>{"Listed already."});

    auto* list = dynamic_cast<QV::KGL::ListControl*>(music.getControl(PreferenceDialogPageBrowserLocation3::eList));
    // The list has an entry but no selection yet, and the button depends on the selection.
    EXPECT_FALSE(music.getControl(PreferenceDialogPageBrowserLocation3::eRemove)->isEnabled());
    // The selection is set directly on the list, so the test calls updateButtons itself to bring
    // the buttons in line with it.
    list->setSelection(0, true, false, false);
    music.updateButtons();
    EXPECT_TRUE(music.getControl(PreferenceDialogPageBrowserLocation3::eRemove)->isEnabled());
    // Removing must write the shortened list to the settings copy straight away; no further step
    // follows before the copy is read.
    music.onControlEvent(PreferenceDialogPageBrowserLocation3::eRemove, 100001, nullptr);
    std::vector<String> stored;
    copy("Browser.Dir.Music").getStringArray(stored);
    EXPECT_TRUE(stored.empty());
    // With the entry gone nothing is selected, so both buttons that work on a selected folder must
    // be off again.
    EXPECT_FALSE(music.getControl(PreferenceDialogPageBrowserLocation3::eRemove)->isEnabled());
    EXPECT_FALSE(music.getControl(PreferenceDialogPageBrowserLocation3::eChange)->isEnabled());
}

TEST_F(PlainPagesTest, AppearanceMenusAndGroupsStoreWhatTheirEntriesStandFor)
{
    // The two channel switches count against their ids: 31 stores 2 and 32 stores 1.
    const std::tuple<int, const char*, uint32_t, int> radios[] = {
        {5054, "Misc.Fullscreen.Mode", 32, 255},
        {5085, "Wavedisplay.Channels", 31, 2},
        {5085, "Wavedisplay.Channels", 32, 1},
    };
    // Page 5102 is on no node: built as the factory builds it.
    std::unique_ptr<PreferenceDialogPageBase> stripes(m_dialog->createFormRuntimeClass(5102));
    // The order matters: the resource manager is set before create builds the page from it, and
    // setData comes last because it refreshes controls that must exist by then. The 7 is put into
    // the copy before setData so that this first refresh already meets it.
    stripes->setResourceManager(app::DisqoraDialogBaseStatic::getResourceManager());
    ASSERT_TRUE(stripes->create(5102));
    m_dialog->getSettingsCopy().setEntry(String("Wavedisplay.Stripeview"), ::Value(7), false);
    stripes->setData(&m_dialog->getSettingsCopy());
    EXPECT_EQ(dynamic_cast<QV::KGL::SwitchControl*>(stripes->getControl(34))->getIndex(), 1u)
        << "every value but 1 shows the waveform";
    dynamic_cast<QV::KGL::SwitchControl*>(stripes->getControl(33))->setIndex(1);
    listener(*stripes).onControlEvent(33, 100001, nullptr);
    EXPECT_EQ(copy("Wavedisplay.Stripeview").getInt(), 1);
    // The page is taken down here by hand, while the dialog and the settings copy it was given
    // still exist.
    stripes->deInit();
    for (const auto& [pageID, key, id, value] : radios)
    {
        click(pageID, id);
        EXPECT_EQ(copy(key).getInt(), value) << key << " " << id;
    }
    // The counterpart of click for menus: it sets the entry, then sends the event that makes the
    // page store it. The id must name a button menu.
    const auto choose = [this](int pageID, uint32_t id, uint32_t index)
    {
        dynamic_cast<QV::KGL::ButtonMenuControl*>(page(pageID)->getControl(id))->setIndex(index);
        listener(*page(pageID)).onControlEvent(id, 100001, nullptr);
    };
    // Entry 3 stores the size 14, so the page translates positions into sizes here.
    choose(5035, 18, 3);
    EXPECT_EQ(copy("View.FontSize").getInt(), 14);
    EXPECT_EQ(text(5035, 18), "Huge");
    // No entry stands for 13. The menu falls back to showing "Medium", but the refresh must leave
    // the 13 in the copy, so merely looking at the page changes nothing.
    m_dialog->getSettingsCopy().setEntry(String("View.FontSize"), ::Value(13), false);
    page(5035)->onUpdateControls();
    EXPECT_EQ(text(5035, 18), "Medium");
    EXPECT_EQ(copy("View.FontSize").getInt(), 13);
    // In contrast to the font size, the position 3 is stored as 3 here.
    choose(5055, 21, 3);
    EXPECT_EQ(copy("Fileinfo.Bottom.Left").getInt(), 3);
    EXPECT_EQ(text(5055, 21), "[-mm:ss]");
    m_dialog->getSettingsCopy().setEntry(String("Fileinfo.Top.Mid"), ::Value(20), false);
    page(5055)->onUpdateControls();
    EXPECT_EQ(text(5055, 19), "Off");
    auto* knob = dynamic_cast<QV::KGL::SelectorControl*>(page(5101)->getControl(1));
    // Halves round up on the way into this integer key: 29.5 is stored as 30.
    knob->setValue(29.5f);
    listener(*page(5101)).onControlEvent(1, 100001, nullptr);
    EXPECT_EQ(copy("Wavedisplay.WarningClock").getInt(), 30);
}

// The distance is measured on the ends rounded half up. 100.4 and 100.6 count as 100 and 101 and
// stay as they are, unrounded. 120 and 120 are too close, so the minimum drops to 119. At 40 and
// 40 the minimum cannot drop any further, so the maximum rises to 41 instead.
TEST_F(PlainPagesTest, TheBpmRangeKeepsAtLeastOneBpmBetweenItsEnds)
{
    // stored min, max, then min, max after the page's check.
    const std::tuple<float, float, float, float> cases[] = {
        {120.0f, 120.0f, 119.0f, 120.0f}, {100.4f, 100.6f, 100.4f, 100.6f}, {40.0f, 40.0f, 40.0f, 41.0f},
        {130.0f, 120.0f, 119.0f, 120.0f}, {120.5f, 121.5f, 120.5f, 121.5f},
    };
    for (const auto& [min, max, newMin, newMax] : cases)
    {
        m_dialog->getSettingsCopy().setEntry(String("Browser.BPMRange.Min"), ::Value(min), false);
        m_dialog->getSettingsCopy().setEntry(String("Browser.BPMRange.Max"), ::Value(max), false);
        // On this page the refresh also writes: it corrects the stored pair. Both ends are set
        // before the call so that the check never sees a half-changed pair.
        page(5095)->onUpdateControls();
        EXPECT_FLOAT_EQ(copy("Browser.BPMRange.Min").getFloat(), newMin) << min << " " << max;
        EXPECT_FLOAT_EQ(copy("Browser.BPMRange.Max").getFloat(), newMax) << min << " " << max;
    }
    // Typing a minimum above the maximum (121.5, which counts as 122) pulls it below.
    auto* low = dynamic_cast<QV::KGL::ValueEditControl*>(page(5095)->getControl(29));
    // The maximum is still the 121.5 of the table's last row, so a row added after it would change
    // the numbers expected here.
    low->setValue(QV::KGL::Value(200.0f), false, 0, nullptr, true);
    listener(*page(5095)).onControlEvent(29, 100001, nullptr);
    EXPECT_FLOAT_EQ(copy("Browser.BPMRange.Min").getFloat(), 121.0f);
    EXPECT_FLOAT_EQ(low->getValue().getFloat(), 121.0f);
}

TEST_F(PlainPagesTest, ADoubleClickSwitchesAMidiPortAndTheClockPageStoresItsPortAndOffset)
{
    auto& ports = *dynamic_cast<Base::GUI::Preferences::PreferenceDialogPageInputInterfaces*>(page(5038));
    auto* list = dynamic_cast<QV::KGL::ListControl*>(ports.getControl(99));
    // Imitates a mouse event on one row of the list. Both event objects live on this function's
    // stack, so their addresses are good only until onControlEvent returns.
    const auto press = [&](int row, uint32_t action)
    {
        QV::UIA::MouseButtonEventData mouse;
        mouse.m_uAction = action;
        QV::KGL::ListControl::ListEventData event(QV::KGL::kListEventMouse, &mouse, row, 1, false, false);
        ports.onControlEvent(99, QV::KGL::kListEventMouse, &event);
    };
    ASSERT_EQ(list->getNumEntries(), 2);
    press(1, QV::UIA::kMousePress);
    EXPECT_FALSE(m_dialog->getSettingsCopy().isSettingsModified()) << "a single click changes nothing";
    // A double press switches a port on; one on each row gives two active ports.
    press(1, QV::UIA::kMouseDoublePress);
    press(0, QV::UIA::kMouseDoublePress);
    std::vector<String> active;
    copy("Input.InterfacesMidiIn").getStringArray(active);
    ASSERT_EQ(active.size(), 2u);
    EXPECT_TRUE(active[0] == String("Pads"));
    EXPECT_EQ(list->getEntry(1)->m_texts[0], "   X");
    EXPECT_TRUE(list->getEntry(1)->m_bHighlighted);
    // The second double press on the same row switches that port off again, which leaves one.
    press(1, QV::UIA::kMouseDoublePress);
    // The list has rows 0 and 1 only, so row 5 must be ignored.
    press(5, QV::UIA::kMouseDoublePress); // below the last port
    copy("Input.InterfacesMidiIn").getStringArray(active);
    EXPECT_EQ(active.size(), 1u);
    EXPECT_EQ(list->getEntry(1)->m_texts[0], "");

    using Clock = Base::GUI::Preferences::PreferenceDialogPageSyncMIDI;
    auto* menu = dynamic_cast<QV::KGL::ButtonMenuControl*>(page(5049)->getControl(Clock::ePortMenu));
    menu->setIndex(1);
    listener(*page(5049)).onControlEvent(Clock::ePortMenu, 100001, nullptr);
    EXPECT_TRUE(copy("Sync.MIDI.Interface").getString() == String("Clock Out"));
    // Entry 0 stands for no port, and the real ports start at entry 1. The refresh afterwards
    // makes the menu text come from the stored value.
    menu->setIndex(0);
    listener(*page(5049)).onControlEvent(Clock::ePortMenu, 100001, nullptr);
    page(5049)->onUpdateControls();
    EXPECT_TRUE(copy("Sync.MIDI.Interface").getString() == String(""));
    EXPECT_EQ(text(5049, Clock::ePortMenu), "- none -");
    auto* knob = dynamic_cast<QV::KGL::SelectorControl*>(page(5049)->getControl(Clock::eOffsetKnob));
    // Both results fit adding a half and then cutting toward zero: 12.5 becomes 13.0 and gives 13,
    // while -2.7 becomes -2.2 and gives -2, not -3.
    for (auto [value, stored] : {std::pair{12.5f, 13}, {-2.7f, -2}})
    {
        knob->setValue(value);
        listener(*page(5049)).onControlEvent(Clock::eOffsetKnob, 100001, nullptr);
        EXPECT_EQ(copy("Sync.MIDI.ClocktimeOffset").getInt(), stored) << value;
    }
}

} // namespace
