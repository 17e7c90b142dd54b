// Keys with modifiers drive controls on the current page; releases always reach what their
// press reached; key names; the keyboard file read back equal.
#include "controls/ControlManager.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "mapping/ControlAccessorManager.h"
#include "mapping/ControlAccessorManagerInput.h"
#include "mapping/keyboard/ControlAccessorManagerKeyboard.h"
#include "tests/support/TestSupport.h"
#include "uia/src/WindowEventData.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

using mapping::ControlAccessor;
using mapping::ControlAccessorManagerInput;
using mapping::keyboard::ControlAccessorKeyboard;
using mapping::keyboard::ControlAccessorManagerKeyboard;
using A = ControlAccessor;
using K = ControlAccessorKeyboard;

namespace
{

constexpr unsigned kPlay = 100;
constexpr unsigned kVolume = 102;
constexpr unsigned kHotkeyPage2 = 2561;
constexpr int kKeyA = 65;
constexpr int kKeyF5 = 165;
// These are the modifier bits of incoming key events. The accessors keep their own mask,
// K::eModShift and so on, and the two must not be mixed: down() and up() take these, add() takes
// the mask.
constexpr unsigned kShift = QV::UIA::kModShift;
constexpr unsigned kCommand = QV::UIA::kModCommand;
constexpr unsigned kCtrl = QV::UIA::kModControl;

// Each test gets three controls and an empty keyboard manager. Tests often bind one key to several
// channels, so the channel that changes shows which accessor acted.
class KeyboardTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mapping::ControlAccessorManager::init();
        m_controls.createControl("Deck Play/Pause", kPlay, 4, Control::eKindToggle, 0, 1, 0);
        m_controls.createControl("Deck Volume", kVolume, 4, Control::eKindContinuous, 0, 255, 0);
        m_controls.createControl("Select Hotkey Page #2", kHotkeyPage2, 1, Control::eKindHold, 0, 1, 0);
        // Takes the address of the control manager, so the controls are created before it.
        ControlAccessorManagerInput::init(&m_controls);
        for (const unsigned id : {kPlay, kVolume, kHotkeyPage2})
            ControlAccessorManagerInput::registerControl("Test", id);
    }
    void TearDown() override
    {
        // The accessors go first, while the shared state that the two calls below take down still
        // exists.
        m_keys.reset();
        mapping::ControlAccessorManager::deInit();
        ControlAccessorManagerInput::deInit();
    }
    int value(unsigned id, unsigned channel = 0) { return m_controls.getControlByID(id)->getValue(channel); }
    // Takes the channel last so that it can be left out, while createAccessor() wants it before
    // the key. The accessor belongs to the manager.
    K* add(int page, unsigned id, A::eAccessType type, int key, unsigned mask, int channel = 0)
    {
        return m_keys->createAccessor(page, m_controls.getControlByID(id), type, channel, key, mask);
    }
    // Passing false for first plays the system's repeat of a key that is held.
    bool down(int key, unsigned flags = 0, bool first = true)
    {
        return m_keys->processKey(true, first, key, flags);
    }
    bool up(int key, unsigned flags = 0) { return m_keys->processKey(false, true, key, flags); }

    ControlManager m_controls;
    std::unique_ptr<ControlAccessorManagerKeyboard> m_keys =
        std::make_unique<ControlAccessorManagerKeyboard>();
};

// The modifiers must match exactly for a press, and all accessors that match act. A release goes
// by the key alone.
TEST_F(KeyboardTest, ModifiersMustMatchAndEveryMatchingAccessorActs)
{
    add(0, kPlay, A::eAccessHold, kKeyA, 0, 0);
    add(0, kPlay, A::eAccessHold, kKeyA, 0, 1);
    add(0, kPlay, A::eAccessHold, kKeyA, K::eModShift | K::eModCommand, 2);
    EXPECT_TRUE(down(kKeyA));
    EXPECT_EQ(value(kPlay, 0), 1);
    EXPECT_EQ(value(kPlay, 1), 1);
    EXPECT_EQ(value(kPlay, 2), 0);
    EXPECT_TRUE(up(kKeyA));
    EXPECT_EQ(value(kPlay, 0), 0);
    EXPECT_TRUE(down(kKeyA, kShift | kCommand));
    EXPECT_EQ(value(kPlay, 0), 0) << "A alone does not answer Shift + Command + A";
    EXPECT_EQ(value(kPlay, 2), 1);
    int key = 0;
    unsigned mask = 0;
    // The event flags come back as the accessors' own mask bits.
    m_keys->getCurrentKey(key, mask);
    EXPECT_EQ(key, kKeyA);
    EXPECT_EQ(mask, unsigned(K::eModShift | K::eModCommand));
    // Shift and Command are let go before A here. If the release had to match them too, the hold
    // on channel 2 would stay at 1.
    EXPECT_TRUE(up(kKeyA)) << "released whatever the modifiers now are";
    EXPECT_EQ(value(kPlay, 2), 0);
}

// Repeats are told by their flag and not by the held state alone. A release counts as handled only
// if a press was held.
TEST_F(KeyboardTest, SystemRepeatsOfAHeldKeyDoNothing)
{
    K* toggle = add(0, kPlay, A::eAccessToggle, kKeyA, 0);
    EXPECT_TRUE(down(kKeyA));
    // Two extra flips would bring the toggle back to 1, so the false results carry the proof here
    // as much as the value does.
    EXPECT_FALSE(down(kKeyA, 0, false));
    EXPECT_FALSE(down(kKeyA, 0, false));
    EXPECT_EQ(value(kPlay), 1);
    EXPECT_TRUE(toggle->isPressed());
    // Handled although a toggle does nothing on release, because it ends the press.
    EXPECT_TRUE(up(kKeyA));
    EXPECT_EQ(value(kPlay), 1);
    EXPECT_FALSE(toggle->isPressed());
    EXPECT_FALSE(up(kKeyA)) << "nothing held";
}

// While text is typed, plain characters must not drive controls. Each of the four toggles has its
// own channel, so each key's effect can be read separately.
TEST_F(KeyboardTest, TheCharacterFilterPassesFunctionKeysAndCommandCombinations)
{
    add(0, kPlay, A::eAccessToggle, kKeyA, 0, 0);
    add(0, kPlay, A::eAccessToggle, kKeyA, K::eModCommand, 1);
    add(0, kPlay, A::eAccessToggle, kKeyA, K::eModCtrl, 2);
    add(0, kPlay, A::eAccessToggle, kKeyF5, 0, 3);
    m_keys->enableCharFilter(true);
    EXPECT_FALSE(down(kKeyA));
    EXPECT_TRUE(down(kKeyA, kCommand));
    EXPECT_TRUE(down(kKeyA, kCtrl));
    EXPECT_TRUE(down(kKeyF5));
    EXPECT_EQ(value(kPlay, 0), 0);
    EXPECT_EQ(value(kPlay, 1), 1);
    EXPECT_EQ(value(kPlay, 2), 1);
    EXPECT_EQ(value(kPlay, 3), 1);
    // The filter goes off first, so the refusal of F5 below is due to the keyboard switch alone.
    m_keys->enableCharFilter(false);
    m_keys->enableKeyboardController(false);
    EXPECT_FALSE(down(kKeyF5)) << "keyboard control off: not even function keys";
}

// Both switches stop new presses but not the release of a key already down. Otherwise a hold begun
// before the switch would stay at 1.
TEST_F(KeyboardTest, AKeyReleasedWhileKeysAreOffStillReleasesItsHold)
{
    add(0, kPlay, A::eAccessHold, kKeyA, 0);
    EXPECT_TRUE(down(kKeyA));
    m_keys->enableKeyboardController(false); // a modal dialog opens
    EXPECT_TRUE(up(kKeyA));
    EXPECT_EQ(value(kPlay), 0) << "no hold is left at its maximum";
    m_keys->enableKeyboardController(true);
    EXPECT_TRUE(down(kKeyA));
    m_keys->enableCharFilter(true); // a text field starts editing
    // A press of plain A would be refused now, but its release still goes through.
    EXPECT_TRUE(up(kKeyA));
    EXPECT_EQ(value(kPlay), 0);
}

// The key is bound on two pages to different channels. The release must go to the accessor that
// took the press, not to the one on the page now current, or channel 0 would stay at 1.
TEST_F(KeyboardTest, PressesActOnTheCurrentPageAndReleasesFollowThemAcrossPages)
{
    add(0, kHotkeyPage2, A::eAccessHold, 'P', 0);
    add(0, kPlay, A::eAccessHold, kKeyA, 0, 0);
    add(1, kPlay, A::eAccessHold, kKeyA, 0, 1);
    EXPECT_TRUE(down(kKeyA));
    m_keys->setCurrentPage(1);
    EXPECT_TRUE(up(kKeyA));
    EXPECT_EQ(value(kPlay, 0), 0);
    // A new press after the change acts on page 1 alone.
    EXPECT_TRUE(down(kKeyA));
    EXPECT_EQ(value(kPlay, 1), 1);
    EXPECT_EQ(value(kPlay, 0), 0);
}

// The mask bits can be read from the cases: 8 is Shift, 1 is Alt, 2 is Ctrl, and 6 is Ctrl and
// Command, so Command is 4. The names come in a fixed order, whatever the size of the bits.
TEST_F(KeyboardTest, KeyNames)
{
    struct Case
    {
        int key;
        unsigned mask;
        const char* name;
        bool named;
    };
    const Case cases[] = {
        {-1, 15, "-", true},
        {65, 15, "Shift + Alt + Ctrl + Command + A", true},
        {65, 6, "Ctrl + Command + A", true},
        {163, 8, "Shift + F3", true},
        {149, 8, "Shift + Num5", true},
        {155, 0, "Num*", true},
        {48, 0, "0", true},
        {19, 1, "Alt + Space", true},
        {132, 0, "Right", true},
        {12, 0, "\\", true},
        {15, 0, ",", true},
        {9, 0, "???", false},
        {200, 2, "Ctrl + ???", false},
    };
    for (const Case& c : cases)
    {
        String name;
        EXPECT_EQ(m_keys->getKeyName(name, c.key, c.mask), c.named) << c.name;
        EXPECT_EQ(std::string(static_cast<const char*>(name)), c.name);
    }
    EXPECT_STREQ(m_keys->getLocalKeyString(0x20000000), "Command");
    // An unknown code gives an empty string and not a null pointer.
    EXPECT_STREQ(m_keys->getLocalKeyString(77), "");
    m_keys->addLocalKeyString(1, "Escape");
    EXPECT_STREQ(m_keys->getLocalKeyString(1), "Esc") << "the first text stays";
}

// Learning uses translateKey() in place of processKey(). It returns false and leaves the controls
// alone, but getCurrentKey() then tells which key and modifiers were pressed. The toolkit's Option
// comes back as Alt.
TEST_F(KeyboardTest, LearningRecordsTheKeyWithoutActing)
{
    add(0, kPlay, A::eAccessToggle, kKeyA, K::eModShift);
    EXPECT_FALSE(m_keys->translateKey(true, true, kKeyA, kShift | QV::UIA::kModOption));
    int key = 0;
    unsigned mask = 0;
    m_keys->getCurrentKey(key, mask);
    EXPECT_EQ(key, kKeyA);
    EXPECT_EQ(mask, unsigned(K::eModShift | K::eModAlt));
    EXPECT_EQ(value(kPlay), 0);
}

// Repeating accessors are also kept in a set shared by all managers, so each edit of a page has to
// update that set too.
TEST_F(KeyboardTest, EditingPagesAndDuplicatesKeepTheRepeatSetInStep)
{
    K* step = add(2, kVolume, A::eAccessIncrement, kKeyA, 0);
    step->setRepeat(true);
    // The copy goes to the end of the same page, at index 1, and enters the repeat set without a
    // call of its own.
    m_keys->duplicateAccessor(2, 0);
    ASSERT_EQ(m_keys->getAccessors(2), 2);
    K* copy = m_keys->getKeyAccessor(2, 1);
    EXPECT_NE(copy, step);
    EXPECT_EQ(copy->getKeyCode(), kKeyA);
    EXPECT_TRUE(mapping::ControlAccessorManager::isRepeatAccessor(copy));
    EXPECT_TRUE(copy->hasSameAssignment(step));
    // Returns the index of the new accessor on its page. It has no key yet, which is stored as -1.
    EXPECT_EQ(m_keys->addAccessor(2, m_controls.getControlByID(kPlay), A::eAccessToggle, 0), 2);
    EXPECT_EQ(m_keys->getKeyAccessor(2, 2)->getKeyCode(), -1);
    // Accessors without a key never count as having the same assignment, not even one compared
    // with itself. Otherwise all unassigned ones would clash.
    EXPECT_FALSE(m_keys->getKeyAccessor(2, 2)->hasSameAssignment(m_keys->getKeyAccessor(2, 2)));
    // The later accessors move up, so the copy goes from index 1 to 0. Indexes kept from before a
    // deletion are stale.
    m_keys->deleteAccessor(2, 0);
    EXPECT_EQ(m_keys->getKeyAccessor(2, 0), copy);
    m_keys->resetPage(2);
    EXPECT_EQ(m_keys->getAccessors(2), 0);
    EXPECT_FALSE(mapping::ControlAccessorManager::isRepeatAccessor(copy));
    // Pages run from 0 to 3, so page 4 is refused with -1.
    EXPECT_EQ(m_keys->addAccessor(4, m_controls.getControlByID(kPlay), A::eAccessToggle, 0), -1);
}

TEST_F(KeyboardTest, TheKeyboardFileReadsBackEqual)
{
    QV::GP::FileTypeManager::init();
    testsupport::TempDir dir;
    const QV::GP::FileName file(QV::GP::FileName::POSIX2HFSPath(dir.path().string()) + ":DSQ3Keyboard.qks");
    // The four accessors cover the unusual values: channel -1, a set repeat flag, no modifiers,
    // and no key at all. Pages 1 and 2 stay empty, so the file must also keep the place of page 3.
    add(0, kPlay, A::eAccessToggle, kKeyA, K::eModShift | K::eModAlt, -1);
    add(0, kVolume, A::eAccessDecrement, kKeyF5, 0, 2)->setRepeat(true);
    add(3, kHotkeyPage2, A::eAccessHold, 'P', K::eModCommand);
    add(3, kVolume, A::eAccessIncrement, -1, 0, 1);
    // Writes every stored property of each accessor, page by page, into one string. Comparing
    // strings works across managers, where the accessor pointers differ.
    auto describe = [&]
    {
        std::ostringstream out;
        for (int page = 0; page < 4; ++page)
            for (int i = 0; i < m_keys->getAccessors(page); ++i)
            {
                K* a = m_keys->getKeyAccessor(page, i);
                out << page << ":" << a->getControl()->getID() << "," << a->getAccessType() << ","
                    << a->getChannel() << "," << a->getRepeat() << "," << a->getKeyCode() << ","
                    << a->getModifiers() << " ";
            }
        return out.str();
    };
    const std::string before = describe();
    ASSERT_TRUE(m_keys->writeConfig(file, String("Disqora Test")));
    const std::string path = (dir / "DSQ3Keyboard.qks").string();
    EXPECT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);
    // A new manager holds nothing, so what it describes below can only come from the file.
    m_keys = std::make_unique<ControlAccessorManagerKeyboard>();
    ASSERT_TRUE(m_keys->readConfig(file));
    EXPECT_EQ(describe(), before);
    // The binding was read into page index 3, but a new manager starts on page 0.
    EXPECT_TRUE(down('P', kCommand) == false) << "page 4 is not current";

    // A "KEY" without "MODIFIER" gives mask 0.
    std::ofstream(dir / "bare.qks")
        << "<QKS VERSION=\"6\"><PAGE><ACCESSOR ID=\"100\" TYPE=\"3\"><KEY CODE=\"66\"/>"
           "</ACCESSOR></PAGE></QKS>";
    const QV::GP::FileName bare(QV::GP::FileName::POSIX2HFSPath(dir.path().string()) + ":bare.qks");
    // Reading replaces what the manager held: the first accessor of page 0 had key 65 and now has
    // 66.
    ASSERT_TRUE(m_keys->readConfig(bare));
    EXPECT_EQ(m_keys->getKeyAccessor(0, 0)->getKeyCode(), 66);
    EXPECT_EQ(m_keys->getKeyAccessor(0, 0)->getModifiers(), 0u);
    QV::GP::FileTypeManager::deInit();
}

} // namespace
