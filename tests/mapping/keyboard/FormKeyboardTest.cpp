// A dialog's keyboard form tells its callback of Enter, Escape, Tab and characters and still
// passes every event to the form beneath.
#include "mapping/keyboard/FormKeyboard.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// The form beneath: records what reaches it.
class BaseFormDouble
{
public:
    virtual ~BaseFormDouble() = default;
    virtual bool onEvent(uint32_t id, QV::UIA::EventData*)
    {
        m_seen.push_back(id);
        // True for characters alone, so the test can tell that the form returns this answer and
        // not one of its own.
        return id == QV::UIA::kEventChar;
    }
    std::vector<uint32_t> m_seen;
};

// Collects the calls in one string, which checks their order and number together.
class Dialog : public mapping::keyboard::FormKeyboardCallback
{
public:
    void onEnter() override { m_log += "enter "; }
    void onEscape() override { m_log += "escape "; }
    void onTab(bool shift) override { m_log += shift ? "shift-tab " : "tab "; }
    void onChar(unsigned int c) override { m_log += std::string("char:") + static_cast<char>(c) + " "; }
    std::string m_log;
};

TEST(FormKeyboard, KeysReachTheCallbackAndTheFormBeneath)
{
    mapping::keyboard::FormKeyboardOn<BaseFormDouble> form;
    Dialog dialog;
    form.setCallback(&dialog);
    // Sends a key-down event with the modifiers packed into the key word, as in 6 with kModShift
    // for Shift and Tab.
    auto key = [&](uint32_t word, bool first = true)
    {
        QV::UIA::KeyDownEventData data;
        data.m_uKey = word;
        data.m_bFirstPress = first;
        return form.onEvent(QV::UIA::kEventKeyDown, &data);
    };
    // The callback is called, yet the result is false: handling a key does not keep it from the
    // form beneath, whose answer for key events is false.
    EXPECT_FALSE(key(6 | QV::UIA::kModShift));
    EXPECT_FALSE(key(6));
    EXPECT_FALSE(key(13));
    EXPECT_FALSE(key(1));
    EXPECT_FALSE(key(1, false)) << "a repeat calls it again";
    // An ordinary key calls nothing on key-down and leaves no mark in the log. Characters arrive
    // through kEventChar.
    EXPECT_FALSE(key(65));
    QV::UIA::CharEventData typed;
    typed.m_cChar = 'x';
    EXPECT_TRUE(form.onEvent(QV::UIA::kEventChar, &typed)) << "the base form's answer";
    EXPECT_EQ(dialog.m_log, "shift-tab tab enter escape escape char:x ");
    // Six keys, the repeat included, and one character.
    EXPECT_EQ(form.m_seen.size(), 7u) << "every event went on";
}

} // namespace
