// The assignment editor over the live MIDI and keyboard mappings, the MIDI half of an assignment
// with learn from messages on another thread, and the key learn of the keyboard page.
#include "Base/GUI/Preferences/Input/PreferenceDialogPageInputAssignKeys.h"
#include "Base/GUI/Preferences/Input/PreferenceDialogPageInputAssignMidi.h"
#include "controls/ControlManager.h"
#include "foundation/RealTimeScope.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Lists/ListControl_KGL.h"
#include "mapping/ControlAccessorManager.h"
#include "mapping/ControlAccessorManagerInput.h"
#include "mapping/keyboard/ControlAccessorKeyboard.h"
#include "mapping/midi/ControlAccessorMidi.h"
#include "tests/Base/GUI/Preferences/PreferencesFixture.h"
#include "tests/support/TestSupport.h"
#include "uia/src/WindowEventData.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

namespace
{

using Base::GUI::Preferences::PreferenceDialogPageInputAssignKeys;
using Base::GUI::Preferences::PreferenceDialogPageInputAssignMidi;
using Base::GUI::Preferences::PreferenceDialogSubInputControls;
using mapping::ControlAccessor;
using mapping::ControlAccessorManagerInput;
using mapping::midi::ControlAccessorMidi;

// These ids tie together the control created in prepareApp(), its place in the catalogue and the
// assignments the tests add, so one value has to serve in all three.
enum : unsigned
{
    kPlay = 100,      // toggle, four decks
    kVolume = 102,    // continuous, four decks
    kTempo = 123,     // centred, four decks
    kLoopSize = 2384, // stepped, four decks
    kRecorder = 2056, // "Audio Recorder On": toggle, one channel
};

// Gives the pages a small catalogue of five controls and empty MIDI and keyboard mappings. The
// tests drive the editor through its handlers and then read the mapping objects directly, so a
// change that reached just the list would be noticed.
class InputAssignTest : public preftest::PreferencesFixture
{
protected:
    // The controls are created before the input manager is initialized with them, and registered
    // after that. Registration order is what the add menu shows: Deck before Master, and
    // Transport, Mixer, Loop within Deck.
    void prepareApp() override
    {
        mapping::ControlAccessorManager::init();
        m_controls.createControl("Deck Play/Pause", kPlay, 4, Control::eKindToggle, 0, 1, 0);
        m_controls.createControl("Deck Volume", kVolume, 4, Control::eKindContinuous, 0, 255, 255);
        m_controls.createControl("Deck Tempo", kTempo, 4, Control::eKindCentred, 0, 65536, 32768);
        m_controls.createControl("Loop Length Select", kLoopSize, 4, Control::eKindStepped, -1, 3, -1);
        m_controls.createControl("Audio Recorder On", kRecorder, 1, Control::eKindToggle, 0, 1, 0);
        ControlAccessorManagerInput::init(&m_controls);
        ControlAccessorManagerInput::registerControl("Deck.Transport", kPlay);
        ControlAccessorManagerInput::registerControl("Deck.Mixer", kVolume);
        // Joins the Transport group opened by kPlay although Mixer was registered in between; the
        // catalogue test expects one Transport group with two controls.
        ControlAccessorManagerInput::registerControl("Deck.Transport", kTempo);
        ControlAccessorManagerInput::registerControl("Deck.Loop", kLoopSize);
        ControlAccessorManagerInput::registerControl("Master.Misc", kRecorder);
        m_app.m_pControls = &m_controls;
        m_prefsApp.m_pControls = &m_controls;
        m_prefsApp.m_pMidi = &m_midi;
        m_prefsApp.m_pKeys = &m_keys;
    }
    // The base fixture goes first, while the mapping managers can still be used. The two managers
    // are set up by static calls for each test, so they are taken down again here and nothing
    // carries over to the next one.
    void TearDown() override
    {
        PreferencesFixture::TearDown();
        mapping::ControlAccessorManager::deInit();
        ControlAccessorManagerInput::deInit();
    }

    // The result of the cast is not checked: page 5040 has to exist and be of this type, or the
    // test crashes here.
    PreferenceDialogPageInputAssignMidi& midiPage()
    {
        return *dynamic_cast<PreferenceDialogPageInputAssignMidi*>(page(5040));
    }
    PreferenceDialogPageInputAssignKeys& keysPage()
    {
        return *dynamic_cast<PreferenceDialogPageInputAssignKeys*>(page(5042));
    }
    static QV::KGL::ListControl& list(PreferenceDialogSubInputControls& editor)
    {
        return *dynamic_cast<QV::KGL::ListControl*>(editor.getControl(PreferenceDialogSubInputControls::eList));
    }
    // Tries a button first and then a label, so tests can read either by id. "?" stands for a
    // missing control or one of another type, and cannot be mistaken for an empty text.
    static std::string text(QV::KGL::Form& form, uint32_t id)
    {
        if (auto* button = dynamic_cast<QV::KGL::SwitchControl*>(form.getControl(id)))
            return button->getText();
        if (auto* label = dynamic_cast<QV::KGL::LabelControl*>(form.getControl(id)))
            return label->getText();
        return "?";
    }
    // The control names down the list, top to bottom.
    static std::vector<std::string> rows(PreferenceDialogSubInputControls& editor)
    {
        std::vector<std::string> names;
        // Joins column 0, the control's name, with column 2, the access type, giving for example
        // "Deck Volume/Direct". Rows come in the order shown, so a sorted list gives a sorted
        // result, not the order of the mapping.
        for (int row = 0; row < list(editor).getNumEntries(); ++row)
            names.push_back(list(editor).getEntry(row)->m_texts[0] + "/" + list(editor).getEntry(row)->m_texts[2]);
        return names;
    }
    static std::vector<std::string> menuTexts(QV::KGL::Form& form, uint32_t id)
    {
        std::vector<std::string> texts;
        auto* button = dynamic_cast<QV::KGL::ButtonMenuControl*>(form.getControl(id));
        // A missing button gives an empty list, which then fails the comparison in the test
        // instead of crashing.
        for (int i = 0; button != nullptr && i < button->m_menu.getEntryCount(); ++i)
            texts.push_back(button->m_menu.getEntry(i)->text);
        return texts;
    }
    // A menu choice as the button reports it.
    static void choose(QV::KGL::Form& form, QV::KGL::ControlListener& listener, uint32_t id, int index)
    {
        auto* button = dynamic_cast<QV::KGL::ButtonMenuControl*>(form.getControl(id));
        ASSERT_NE(button, nullptr);
        // The index is set first because the event carries no data: the handler has to read the
        // choice from the button. The listener is called directly, without the menu being opened.
        button->setIndex(uint32_t(index));
        listener.onControlEvent(id, 100001, nullptr);
    }
    // One message as the MIDI layer hands it over on its own (real-time) thread.
    void sendFromAudioThread(uint8_t status, uint8_t data1, uint8_t data2)
    {
        std::thread audio(
            [&]
            {
                // The casts are needed because braces do not allow uint8_t values to narrow to a
                // signed char. The three bytes are the status and the two data bytes.
                const char message[3] = {char(status), char(data1), char(data2)};
                // Has to be in place before the message is processed, so that the whole call
                // counts as real-time work.
                QV::RealTimeScope realTime;
                m_midi.processMidiIn(message);
            });
        // Waiting for the thread means the message has been handled in full when this returns, so
        // the tests can check the state right away without a race.
        audio.join();
    }

    // The apps hold plain pointers to these three objects. As members they are destroyed after
    // TearDown() has run, so they outlast the dialog's pages that work on them.
    ControlManager m_controls;
    mapping::midi::ControlAccessorManagerMidi m_midi;
    mapping::keyboard::ControlAccessorManagerKeyboard m_keys;
};

// Checks the same catalogue twice, as the tree built from the dotted group names and as the popup
// made from it, and then what the page shows when there is nothing to edit.
TEST_F(InputAssignTest, TheAddMenuHoldsTheCatalogueAsGroupsAndAnEmptyPageShowsNothingSelected)
{
    PreferenceDialogSubInputControls& editor = *midiPage().getEditor();
    const auto& top = editor.getControlTree().m_children;
    ASSERT_EQ(top.size(), 2u);
    EXPECT_TRUE(top[0]->m_strName == String("Deck"));
    ASSERT_EQ(top[0]->m_children.size(), 3u) << "Transport, Mixer, Loop in catalogue order";
    EXPECT_TRUE(top[0]->m_children[0]->m_strName == String("Transport"));
    // Transport holds kPlay and kTempo; the recorder, the one control outside Deck, is the single
    // leaf reached through Master and Misc.
    EXPECT_EQ(top[0]->m_children[0]->m_children.size(), 2u);
    EXPECT_EQ(top[1]->m_children[0]->m_children[0]->m_uValue, unsigned(kRecorder));

    editor.doAddControlPopup(QV::GP::Point(0, 0));
    QV::KGL::PopupMenu& menu = editor.getAddPopup();
    EXPECT_EQ(menu.getEntryCount(), 2);
    ASSERT_NE(menu.getEntry(1)->subMenu, nullptr);
    // Closes the popup opened above, so that no open menu is left behind for the checks that
    // follow.
    QV::KGL::PopupMenu::closeCascade();

    EXPECT_EQ(list(editor).getNumEntries(), 0);
    EXPECT_EQ(text(editor, PreferenceDialogSubInputControls::eTypeMenu), "---");
    EXPECT_FALSE(editor.getControl(PreferenceDialogSubInputControls::eChannelMenu)->isEnabled());
    EXPECT_EQ(text(midiPage(), PreferenceDialogPageInputAssignMidi::eControllerMenu), "---");
    EXPECT_EQ(text(midiPage(), PreferenceDialogPageInputAssignMidi::eModeMenu), "---");
}

// The editor keeps two orders: the index of an assignment in the mapping and its row in the list.
// getSelected() and setSelectedAccessor() use the mapping index, and m_iUserData in a row leads
// from the list back to it.
TEST_F(InputAssignTest, AddingDeletingAndDuplicatingKeepRowsAndSelectionTogetherAlsoWhenSorted)
{
    PreferenceDialogSubInputControls& editor = *midiPage().getEditor();
    editor.addControl(kPlay);
    editor.addControl(kVolume);
    EXPECT_EQ(rows(editor), (std::vector<std::string>{"Deck Play/Pause/Hold", "Deck Volume/Direct"}));
    EXPECT_EQ(editor.getSelected(), 1) << "a new assignment is selected";
    // With a selection the new one goes right below it, also when the list is sorted.
    editor.setSelectedAccessor(0);
    editor.addControl(kLoopSize);
    EXPECT_EQ(rows(editor),
              (std::vector<std::string>{"Deck Play/Pause/Hold", "Loop Length Select/Next", "Deck Volume/Direct"}));
    // The new assignment is shown in row 1 but sits at the end of the mapping, after Play (0) and
    // Volume (1), so the selection is 2 and not 1.
    EXPECT_EQ(editor.getSelected(), 2);
    list(editor).sortByColumn(0);
    // The sort event is sent by hand so that the editor takes up the new row order before the next
    // change is made.
    editor.onControlEvent(PreferenceDialogSubInputControls::eList, QV::KGL::kListEventSorted, nullptr);
    editor.setSelectedAccessor(1); // Deck Volume, second row when sorted by name
    // The copy goes into the mapping at index 2, right after its original at 1, and moves Loop
    // Length Select to 3. Sorted by name, the copy is also in row 2, so index and row agree here.
    editor.onControlEvent(PreferenceDialogSubInputControls::eDuplicate, 100001, nullptr);
    EXPECT_EQ(m_midi.getAccessors(0), 4);
    EXPECT_EQ(editor.getSelected(), 2) << "the copy sits right after its original";
    EXPECT_EQ(list(editor).getEntry(2)->m_iUserData, 2);
    EXPECT_EQ(list(editor).getEntry(2)->m_texts[0], "Deck Volume");
    EXPECT_TRUE(list(editor).getEntry(2)->m_bSelected);

    // Deleting the first row selects what is now first; deleting the last one leaves nothing.
    editor.setSelectedAccessor(list(editor).getEntry(0)->m_iUserData);
    editor.onControlEvent(PreferenceDialogSubInputControls::eDelete, 100001, nullptr);
    EXPECT_EQ(m_midi.getAccessors(0), 3);
    EXPECT_EQ(editor.getSelected(), list(editor).getEntry(0)->m_iUserData);
    // This loop ends only because every delete leaves another assignment selected. If the
    // selection were lost on the way, nothing more would be deleted and the test would hang.
    while (m_midi.getAccessors(0) > 0)
        editor.onControlEvent(PreferenceDialogSubInputControls::eDelete, 100001, nullptr);
    EXPECT_EQ(editor.getSelected(), -1);
    EXPECT_EQ(list(editor).getNumEntries(), 0);
}

// A click on the list first gives the list the focus, which it tells its listeners with a plain
// event record, not a list event.
TEST_F(InputAssignTest, TheListTakingTheFocusLeavesTheSelectedAssignment)
{
    PreferenceDialogSubInputControls& editor = *midiPage().getEditor();
    editor.addControl(kPlay);
    editor.addControl(kVolume);
    // Selects the first of two on purpose: a focus event wrongly read as a list event could move
    // the selection to the other row or clear it, and both would differ from 0.
    editor.setSelectedAccessor(0);
    list(editor).setSelected(true);
    EXPECT_EQ(editor.getSelected(), 0);
}

TEST_F(InputAssignTest, TypeAndChannelMenusFollowTheControlAndThePage)
{
    PreferenceDialogSubInputControls& midiEditor = *midiPage().getEditor();
    // Each case holds a control, its access types on the MIDI page and those on the keyboard page.
    // For these controls the keyboard leaves out "Direct" and "Output" and otherwise keeps the
    // order.
    const std::tuple<unsigned, std::vector<std::string>, std::vector<std::string>> cases[] = {
        {kLoopSize, {"Direct", "Next", "Previous", "Set Default"}, {"Next", "Previous", "Set Default"}},
        {kTempo, {"Direct", "Up", "Down", "Reset", "Output"}, {"Up", "Down", "Reset"}},
        {kPlay, {"Hold", "Toggle", "Output"}, {"Hold", "Toggle"}},
    };
    for (const auto& [id, midiTypes, keyTypes] : cases)
    {
        // Adding selects the new assignment, so the type menu read next belongs to it. It also
        // makes each one land below the last, which puts the recorder added later in row 3.
        midiEditor.addControl(id);
        EXPECT_EQ(menuTexts(midiEditor, PreferenceDialogSubInputControls::eTypeMenu), midiTypes) << id;
        keysPage().getEditor()->addControl(id);
        EXPECT_EQ(menuTexts(*keysPage().getEditor(), PreferenceDialogSubInputControls::eTypeMenu), keyTypes) << id;
    }
    // The keyboard gives a continuous control "Reset"; a one-channel control is "Global".
    keysPage().getEditor()->addControl(kVolume);
    EXPECT_EQ(rows(*keysPage().getEditor()).back(), "Deck Volume/Reset");
    midiEditor.addControl(kRecorder);
    EXPECT_EQ(list(midiEditor).getEntry(3)->m_texts[1], "Global");
    EXPECT_EQ(menuTexts(midiEditor, PreferenceDialogSubInputControls::eChannelMenu), std::vector<std::string>{"Global"});
    // Back to the loop control, which has four channels, so the menu offers the focus and four
    // decks instead of the single "Global".
    midiEditor.setSelectedAccessor(0);
    EXPECT_EQ(menuTexts(midiEditor, PreferenceDialogSubInputControls::eChannelMenu),
              (std::vector<std::string>{"Focus", "Deck A", "Deck B", "Deck C", "Deck D"}));
    // "Focus" takes menu index 0, so the decks are shifted by one: index 2 is "Deck B", stored as
    // channel 1.
    choose(midiEditor, midiEditor, PreferenceDialogSubInputControls::eChannelMenu, 2);
    EXPECT_EQ(m_midi.getAccessor(0, 0)->getChannel(), 1);
    EXPECT_EQ(list(midiEditor).getEntry(0)->m_texts[1], "Deck B");
    // Another page starts empty and clears the selection.
    choose(midiEditor, midiEditor, PreferenceDialogSubInputControls::ePageMenu, 1);
    EXPECT_EQ(midiEditor.getPage(), 1);
    EXPECT_EQ(list(midiEditor).getNumEntries(), 0);
    EXPECT_EQ(midiEditor.getSelected(), -1);
}

// The access type decides the MIDI mode, and the mode decides which option form is visible. The
// test changes the first and checks the other two, then picks a mode directly to reach the
// rotary's options.
TEST_F(InputAssignTest, TheMidiModeFollowsTheAccessTypeAndShowsItsOptions)
{
    PreferenceDialogPageInputAssignMidi& page = midiPage();
    PreferenceDialogSubInputControls& editor = *page.getEditor();
    editor.addControl(kVolume); // Direct
    auto* midi = dynamic_cast<ControlAccessorMidi*>(m_midi.getAccessor(0, 0));
    EXPECT_EQ(midi->getMode(), 1u);
    EXPECT_EQ(text(page, PreferenceDialogPageInputAssignMidi::eModeMenu), "Analog Fader / Knob");
    auto* tabs = dynamic_cast<QV::KGL::TabSubFormControl*>(page.getControl(PreferenceDialogPageInputAssignMidi::eModeForms));
    EXPECT_EQ(tabs->getActiveForm(), &page.getModeForm(PreferenceDialogPageInputAssignMidi::kFaderForm));
    // Each step gives an index in the volume's type menu, the mode expected from it and the form
    // that must be showing. The last one returns to "Direct", so the rotary is chosen from a fader
    // mode again.
    const std::tuple<int, unsigned, uint32_t> steps[] = {
        {4, 128u, PreferenceDialogPageInputAssignMidi::kLedForm},   // "Output"
        {1, 0u, PreferenceDialogPageInputAssignMidi::kButtonForm},  // "Up" of the volume is "Inc"
        {0, 1u, PreferenceDialogPageInputAssignMidi::kFaderForm},   // "Direct"
    };
    for (const auto& [index, mode, form] : steps)
    {
        choose(editor, editor, PreferenceDialogSubInputControls::eTypeMenu, index);
        EXPECT_EQ(midi->getMode(), mode) << index;
        EXPECT_EQ(tabs->getActiveForm(), &page.getModeForm(form)) << index;
    }
    // The rotary's sensitivity in percent, and the selector's position from it.
    choose(page, page, PreferenceDialogPageInputAssignMidi::eModeMenu, 1); // "Rotary (3Fh;41h)"
    EXPECT_EQ(tabs->getActiveForm(), &page.getModeForm(PreferenceDialogPageInputAssignMidi::kRotaryForm));
    QV::KGL::Form& rotary = page.getModeForm(PreferenceDialogPageInputAssignMidi::kRotaryForm);
    auto* field = dynamic_cast<QV::KGL::ValueEditControl*>(rotary.getControl(PreferenceDialogPageInputAssignMidi::eRotarySensitivityField));
    field->setValue(QV::KGL::Value(50.0f), false, 0, nullptr, true);
    // The field shows percent while the accessor stores a fraction, so 50 becomes 0.5. The
    // selector for the same value must follow to index 127, although just the field was changed.
    page.onControlEvent(PreferenceDialogPageInputAssignMidi::eRotarySensitivityField, 100001, nullptr);
    EXPECT_FLOAT_EQ(midi->getSensitivity(), 0.5f);
    EXPECT_EQ(dynamic_cast<QV::KGL::SelectorControl*>(rotary.getControl(PreferenceDialogPageInputAssignMidi::eRotarySensitivity))
                  ->getIndex(),
              127u);
    // A group title in the controller menu changes nothing; clearing gives none and OMNI.
    midi->setController(9);
    page.onControlEvent(PreferenceDialogPageInputAssignMidi::eControllerMenu, 100001, nullptr);
    EXPECT_EQ(midi->getController(), 9);
    // In both fields -1 means that nothing is fixed: no controller is assigned, and any MIDI
    // channel is accepted.
    page.onControlEvent(PreferenceDialogPageInputAssignMidi::eClear, 100001, nullptr);
    EXPECT_EQ(midi->getController(), -1);
    EXPECT_EQ(midi->getMidiChannel(), -1);
}

// Learning has two halves: the audio thread leaves the message behind, and onTimerUpdate() on the
// main thread writes it into the selected assignment. The checks before and after the timer call
// keep the halves apart.
TEST_F(InputAssignTest, MidiLearnTakesTheLastMessageFromTheAudioThreadOnTheMainThread)
{
    PreferenceDialogPageInputAssignMidi& page = midiPage();
    page.getEditor()->addControl(kVolume);
    auto* midi = dynamic_cast<ControlAccessorMidi*>(m_midi.getAccessor(0, 0));
    auto* learn = dynamic_cast<QV::KGL::SwitchControl*>(page.getControl(PreferenceDialogPageInputAssignMidi::eLearn));
    // The switch is set before the event is sent, since the event has no data and the handler must
    // read the switch itself.
    learn->setIndex(1);
    page.onControlEvent(PreferenceDialogPageInputAssignMidi::eLearn, 100001, nullptr);
    ASSERT_TRUE(page.isLearning());

    // Control change 7 on MIDI channel 3 (status B2).
    sendFromAudioThread(0xB2, 7, 0x40);
    EXPECT_EQ(midi->getController(), -1) << "the audio thread leaves the assignment alone";
    page.onTimerUpdate();
    EXPECT_EQ(midi->getController(), 7);
    EXPECT_EQ(midi->getMidiChannel(), 2);
    EXPECT_EQ(list(*page.getEditor()).getEntry(0)->m_texts[3], "CC 7 (ch3)");

    // Learn as OMNI; then a note-off learns the note's controller, and the last message wins.
    auto* omni = dynamic_cast<QV::KGL::SwitchControl*>(page.getControl(PreferenceDialogPageInputAssignMidi::eLearnOmni));
    omni->setIndex(1);
    page.onControlEvent(PreferenceDialogPageInputAssignMidi::eLearnOmni, 100001, nullptr);
    // The same message as before, so the channel changing from 2 to -1 can only come from the OMNI
    // switch.
    sendFromAudioThread(0xB2, 7, 0x40);
    page.onTimerUpdate();
    EXPECT_EQ(midi->getController(), 7);
    EXPECT_EQ(midi->getMidiChannel(), -1);
    // Two messages arrive before a single timer call, and the second replaces the first. Notes are
    // numbered from 256 on, after the control changes, so note 60 is learned as 316 and the 9
    // leaves no trace.
    sendFromAudioThread(0xB0, 9, 0x40);
    sendFromAudioThread(0x80, 60, 0);
    page.onTimerUpdate();
    EXPECT_EQ(midi->getController(), 256 + 60);

    // Applying ends learning; later messages change nothing.
    page.getData();
    EXPECT_FALSE(page.isLearning());
    EXPECT_EQ(learn->getIndex(), 0u);
    sendFromAudioThread(0xB0, 1, 0x40);
    page.onTimerUpdate();
    EXPECT_EQ(midi->getController(), 256 + 60);
}

// Unlike MIDI learn, this takes effect as soon as the key event arrives, with no timer in between.
// The assignment has to have a key code, the modifiers and a readable name afterwards.
TEST_F(InputAssignTest, KeyLearnTakesTheKeyWithItsModifiersOnceWhileHeld)
{
    PreferenceDialogPageInputAssignKeys& page = keysPage();
    page.getEditor()->addControl(kPlay);
    auto* keys = dynamic_cast<mapping::keyboard::ControlAccessorKeyboard*>(m_keys.getAccessor(0, 0));
    EXPECT_EQ(keys->getKeyCode(), -1);
    EXPECT_EQ(text(page, PreferenceDialogPageInputAssignKeys::eKeyLabel), "-") << "the mapping's name of no key";
    EXPECT_FALSE(page.getControl(PreferenceDialogPageInputAssignKeys::eAutoRepeat)->isEnabled()) << "Hold";
    page.setKeyLearn(true);

    // The modifiers travel as flags in the same value as the key, and m_bFirstPress tells a real
    // press from a repeat. The page has to report both as handled, including the repeat it learns
    // nothing from.
    const auto press = [&page](uint32_t key, bool first)
    {
        QV::UIA::KeyDownEventData down;
        down.m_uKey = key;
        down.m_bFirstPress = first;
        EXPECT_TRUE(page.onEvent(QV::UIA::kEventKeyDown, &down));
    };
    press('L' | QV::UIA::kModShift | QV::UIA::kModCommand, true);
    EXPECT_EQ(keys->getKeyCode(), 'L');
    // The learned modifiers use the mapping's own numbering and not the flags of the event: 4 + 8
    // = 12.
    EXPECT_EQ(keys->getModifiers(), 12u) << "Command 4 + Shift 8";
    String name;
    m_keys.getKeyName(name, 'L', 12);
    EXPECT_EQ(list(*page.getEditor()).getEntry(0)->m_texts[3], std::string(static_cast<const char*>(name)));
    // The system's repeats of a held key change nothing.
    keys->setKey('X', 0);
    press('L' | QV::UIA::kModShift | QV::UIA::kModCommand, false);
    EXPECT_EQ(keys->getKeyCode(), 'X');

    page.onControlEvent(PreferenceDialogPageInputAssignKeys::eClear, 100001, nullptr);
    EXPECT_EQ(keys->getKeyCode(), -1);
    EXPECT_EQ(keys->getModifiers(), 0u);
    // An "Inc" of a continuous control enables resolution and auto-repeat.
    page.getEditor()->addControl(kVolume);
    // Index 0 in the keyboard's menu for the volume is "Inc"; the control starts out as "Reset",
    // so the type has to be changed before the two options can be checked.
    choose(*page.getEditor(), *page.getEditor(), PreferenceDialogSubInputControls::eTypeMenu, 0);
    EXPECT_TRUE(page.getControl(PreferenceDialogPageInputAssignKeys::eAutoRepeat)->isEnabled());
    EXPECT_TRUE(page.getControl(PreferenceDialogPageInputAssignKeys::eResolutionMenu)->isEnabled());
    EXPECT_EQ(text(page, PreferenceDialogPageInputAssignKeys::eResolutionMenu), "Default");
    page.getData();
    EXPECT_FALSE(page.isLearning());
}

TEST_F(InputAssignTest, ExportThenImportOfAMappingFileRoundTripsAndABadFileIsReported)
{
    testsupport::TempDir dir;
    PreferenceDialogSubInputControls& editor = *midiPage().getEditor();
    editor.addControl(kVolume);
    // Controller 7 is the value to follow through the file: a new assignment has none, so finding
    // 7 after the import shows that the settings were restored and not just the row.
    dynamic_cast<ControlAccessorMidi*>(m_midi.getAccessor(0, 0))->setController(7);
    // The app answers the editor's request for a file with this choice, and the same one serves
    // the export and the import. It needs an HFS path, while the xmllint call below uses the POSIX
    // form.
    m_prefsApp.m_fileChoice = QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath((dir.path() / "mapping.qks").string()));
    editor.onControlEvent(PreferenceDialogSubInputControls::eExport, 100001, nullptr);
    const std::string file = (dir.path() / "mapping.qks").string();
    // Checks that the export is well-formed XML, independently of the reader used by the import.
    // It needs xmllint on the machine; the quotes keep a folder name with spaces in one piece.
    EXPECT_EQ(std::system(("xmllint --noout '" + file + "'").c_str()), 0);

    // The page is emptied in between, so what the import brings back can only come from the file.
    editor.onControlEvent(PreferenceDialogSubInputControls::eClearPage, 100001, nullptr);
    EXPECT_EQ(m_midi.getAccessors(0), 0);
    editor.onControlEvent(PreferenceDialogSubInputControls::eImport, 100001, nullptr);
    ASSERT_EQ(m_midi.getAccessors(0), 1);
    EXPECT_EQ(dynamic_cast<ControlAccessorMidi*>(m_midi.getAccessor(0, 0))->getController(), 7);
    EXPECT_EQ(list(editor).getNumEntries(), 1);

    // The unnamed stream is destroyed at the end of this statement, which writes and closes the
    // file before the import opens it.
    std::ofstream(dir.path() / "bad.qks") << "not a mapping";
    m_prefsApp.m_fileChoice = QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath((dir.path() / "bad.qks").string()));
    // The message text and the answer to its box are both prepared before the import, as the box
    // comes up while the event is being handled.
    ASSERT_TRUE(dialogtest::loadStrings("<STRING ID=\"IDS_MSG_ERR_QKS_NOT_READABLE\"><p>Unreadable.</p></STRING>"));
    answerBoxes(QV::GP::Message::eBtnOK);
    editor.onControlEvent(PreferenceDialogSubInputControls::eImport, 100001, nullptr);
    EXPECT_EQ(m_boxes, std::vector<std::string>{"Unreadable."});
}

} // namespace

// The editor changes the live mappings at once; Cancel brings back the mappings as the dialog
// opened, or as the last Apply left them, for MIDI and keys alike.
TEST_F(InputAssignTest, CancelUndoesAssignmentChangesSinceOpeningOrTheLastApply)
{
    // Showing the dialog comes before the first change, since the state at opening is what Cancel
    // returns to. Here both mappings are still empty, so both must be empty again afterwards.
    m_dialog->show(true, false);
    PreferenceDialogSubInputControls& midi = *midiPage().getEditor();
    PreferenceDialogSubInputControls& keys = *keysPage().getEditor();
    midi.addControl(kPlay);
    keys.addControl(kVolume);
    ASSERT_EQ(m_midi.getAccessors(0), 1);
    ASSERT_EQ(m_keys.getAccessors(0), 1);
    m_dialog->onCancel();
    EXPECT_EQ(m_midi.getAccessors(0), 0);
    EXPECT_EQ(m_keys.getAccessors(0), 0);
    EXPECT_EQ(list(midi).getNumEntries(), 0) << "the editor shows the mapping brought back";

    // Opening the dialog again sets a new starting point. The same editor objects are used as
    // before, so they must stay valid when the dialog is cancelled.
    m_dialog->show(true, false);
    midi.addControl(kPlay);
    midi.addControl(kTempo);
    // From here on Cancel goes back to Play and Tempo, not to the empty mapping the dialog was
    // opened with.
    m_dialog->apply();
    // One assignment is removed and another added after Apply, so Cancel has to restore a deleted
    // row as well as drop a new one. Comparing the count alone would miss this, as it is two
    // before and after.
    midi.setSelectedAccessor(0);
    midi.onControlEvent(PreferenceDialogSubInputControls::eDelete, 100001, nullptr);
    midi.addControl(kRecorder);
    m_dialog->onCancel();
    EXPECT_EQ(rows(midi), (std::vector<std::string>{"Deck Play/Pause/Hold", "Deck Tempo/Direct"}));
}
