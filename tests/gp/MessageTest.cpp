/*
 * Checks what a message box answers and prints without putting one on the screen. Queued keys
 * stand for the user, standard error shows the text of a headless box, and a presenter function
 * plays a display on which no box can appear. Keys, presenter and environment variables belong to
 * the whole process, so tests that change them put them back for the next.
 */
#include "gp/src/Message.h"

#include "platform/msgbox/MessageBox.h"
#include "platform/window/NativeWindow.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using QV::GP::Message;
using Key = plat::msgbox::Key;

namespace
{

// One row of the table below: the box, the default button the caller passes, and the answers
// expected to Return and to Escape.
struct KeyCase
{
    Message::eType type;
    Message::eButton defaultButton;
    Message::eButton onReturn;
    Message::eButton onEscape;
};

class MessageKeys : public ::testing::TestWithParam<KeyCase>
{
protected:
    // Cleared before and after, so that a key left in the queue cannot answer a box of another
    // test.
    void SetUp() override { plat::msgbox::clearHeadlessKeys(); }
    void TearDown() override { plat::msgbox::clearHeadlessKeys(); }
};

} // namespace

TEST(MessageBox, HeadlessWithoutADisplayOrWithAnOffscreenDriver)
{
    // A null entry means the variable is not set. The offscreen and dummy drivers are headless
    // whatever the displays say; otherwise one display with a value is enough for a box, and an
    // empty value counts as none.
    const struct
    {
        const char* driver;
        const char* display;
        const char* wayland;
        bool headless;
    } cases[] = {
        {"offscreen", ":0", nullptr, true}, {"dummy", nullptr, "wayland-0", true},
        {nullptr, nullptr, nullptr, true},  {nullptr, "", "", true},
        {nullptr, ":0", nullptr, false},    {"x11", nullptr, "wayland-0", false},
    };
    const char* names[] = {plat::NativeWindow::kVideoDriverVariable, "DISPLAY", "WAYLAND_DISPLAY"};
    // The values are copied, because changing the environment can invalidate what getenv returned.
    // The optional keeps a variable that was not set apart from an empty one.
    std::optional<std::string> saved[3];
    for (int i = 0; i < 3; ++i)
    {
        if (const char* value = std::getenv(names[i]))
            saved[i] = value;
    }
    for (const auto& c : cases)
    {
        // Must keep the order of names, since both are walked with the same index.
        const char* values[] = {c.driver, c.display, c.wayland};
        for (int i = 0; i < 3; ++i)
        {
            if (values[i] != nullptr)
                setenv(names[i], values[i], 1);
            else
                unsetenv(names[i]);
        }
        EXPECT_EQ(plat::msgbox::isHeadless(), c.headless)
            << (c.driver ? c.driver : "-") << " " << (c.display ? c.display : "-") << " "
            << (c.wayland ? c.wayland : "-");
    }
    for (int i = 0; i < 3; ++i)
    {
        if (saved[i])
            setenv(names[i], saved[i]->c_str(), 1);
        else
            unsetenv(names[i]);
    }
    EXPECT_TRUE(plat::msgbox::isHeadless()); // the tests themselves run with the offscreen driver
}

TEST_P(MessageKeys, ReturnGivesDefaultAndEscapeGivesCancel)
{
    const KeyCase& c = GetParam();
    // Each box takes one key, in the order queued: the first call gets Return, the second Escape.
    plat::msgbox::queueHeadlessKey(Key::Return);
    plat::msgbox::queueHeadlessKey(Key::Escape);
    EXPECT_EQ(Message::show("question", c.type, c.defaultButton), c.onReturn);
    EXPECT_EQ(Message::show("question", c.type, c.defaultButton), c.onEscape);
}

// eBtnDefault stands for OK, Yes or Retry, depending on the type. Escape gives Cancel where the
// box has it. Without one the answer depends on the default: a yes/no box gives the other button,
// and abort/retry/ignore gives Ignore, or Retry if Ignore is the default.
INSTANTIATE_TEST_SUITE_P(
    AllTypes, MessageKeys,
    ::testing::Values(
        // An OK box answers Cancel to Escape although it shows no Cancel button.
        KeyCase{Message::eTypeOK, Message::eBtnDefault, Message::eBtnOK, Message::eBtnCancel},
        KeyCase{Message::eTypeOKCancel, Message::eBtnDefault, Message::eBtnOK, Message::eBtnCancel},
        KeyCase{Message::eTypeOKCancel, Message::eBtnCancel, Message::eBtnCancel, Message::eBtnCancel},
        KeyCase{Message::eTypeYesNo, Message::eBtnDefault, Message::eBtnYes, Message::eBtnNo},
        KeyCase{Message::eTypeYesNo, Message::eBtnNo, Message::eBtnNo, Message::eBtnYes},
        KeyCase{Message::eTypeYesNoCancel, Message::eBtnDefault, Message::eBtnYes, Message::eBtnCancel},
        KeyCase{Message::eTypeRetryCancel, Message::eBtnDefault, Message::eBtnRetry, Message::eBtnCancel},
        KeyCase{Message::eTypeAbortRetryIgnore, Message::eBtnDefault, Message::eBtnRetry,
                Message::eBtnIgnore},
        KeyCase{Message::eTypeAbortRetryIgnore, Message::eBtnIgnore, Message::eBtnIgnore, Message::eBtnRetry},
        // An unknown type has no buttons: Return gives what was passed, even "the default".
        KeyCase{static_cast<Message::eType>(9), Message::eBtnDefault, Message::eBtnDefault,
                Message::eBtnCancel}));

TEST(Message, HeadlessBoxWritesTitleAndTextToStandardError)
{
    Message::init("Disqora DJ Studio");
    ::testing::internal::CaptureStderr();
    // No key is queued, so the box answers with its default button.
    EXPECT_EQ(Message::show("Disk full", Message::eTypeOK), Message::eBtnOK);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Disqora DJ Studio: Disk full\n");
}

TEST(Message, TitleIsCutTo255BytesAtACharacterBoundary)
{
    Message::init(std::string(300, 'x').c_str());
    // The string passed to init is gone by now, so the title must be a copy.
    EXPECT_EQ(std::string(Message::s_pAppName), std::string(255, 'x'));

    // 254 ASCII bytes and a two-byte character: the character does not fit whole.
    std::string name = std::string(254, 'a') + "\xC3\xA9";
    // 254 + 2 = 256 is one byte too many. A plain cut at 255 would keep \xC3 alone, which is not
    // valid UTF-8.
    Message::init(name.c_str());
    EXPECT_EQ(std::string(Message::s_pAppName), std::string(254, 'a'));

    // Null brings back the built-in title, while an empty string is taken as it is.
    Message::init(nullptr);
    EXPECT_STREQ(Message::s_pAppName, "Orvane Labs");
    Message::init("");
    EXPECT_STREQ(Message::s_pAppName, "");
}

// On a display whose box cannot be shown (no dialog tool, no X fonts) the question is answered as
// on a terminal: the default button, never a button the box does not have.
TEST(Message, ABoxThatCannotBeShownAnswersItsDefaultButton)
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    const std::string oldDriver = driver ? driver : "";
    const char* display = std::getenv("DISPLAY");
    const std::string oldDisplay = display ? display : "";
    // With no driver named and a display set, the program does not count as headless, so show goes
    // to the presenter.
    unsetenv("SDL_VIDEODRIVER");
    setenv("DISPLAY", ":4242", 1);
    // An empty result reports that the box could not be shown.
    plat::msgbox::setPresenter([](const plat::msgbox::Request&) -> std::optional<int> { return std::nullopt; });
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Message::show("Create it?", Message::eTypeYesNo), Message::eBtnYes);
    EXPECT_EQ(Message::show("Create it?", Message::eTypeYesNo, Message::eBtnNo), Message::eBtnNo);
    EXPECT_EQ(Message::show("Go on?", Message::eTypeOKCancel), Message::eBtnOK);
    ::testing::internal::GetCapturedStderr();
    plat::msgbox::setPresenter(nullptr);
    // The old pointers only tell whether the variable was set; its text comes from the copies made
    // before the change.
    driver ? setenv("SDL_VIDEODRIVER", oldDriver.c_str(), 1) : unsetenv("SDL_VIDEODRIVER");
    display ? setenv("DISPLAY", oldDisplay.c_str(), 1) : unsetenv("DISPLAY");
}
