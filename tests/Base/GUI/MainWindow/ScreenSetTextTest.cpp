// The stored screen set's text form: what the settings file holds, read back exactly, and the
// shorter or damaged lists older files hold read as far as they go.
#include "Base/GUI/MainWindow/ScreenSetText.h"
#include "foundation/Value.h"

#include <gtest/gtest.h>

#include <functional>

using namespace Base::GUI::MainWindow;

namespace
{

// Goes through Value in both directions, so the entries come from Value's own splitting at the
// semicolons and not from a splitter written for the test.
std::vector<String> split(const char* text)
{
    Value value;
    value.setString(String(text));
    std::vector<String> entries;
    value.getStringArray(entries);
    return entries;
}

// The reverse of split: Value joins the list into one text. The characters are copied into the
// returned string before the local Value goes away.
std::string joined(const ScreenSet& set)
{
    Value value(screenSetToList(set));
    return static_cast<const char*>(value.getString());
}

} // namespace

TEST(ScreenSetText, TheDefaultFirstLayoutIsWrittenEntryForEntry)
{
    const std::vector<String> list = screenSetToList(ScreenSet::storedDefault(0));
    const char* const expected[] = {"Layout #1", "0", "1", "1", "1", "1", "1", "1", "1",
                                    "big",       "small", "0", "0", "0", "1", "0", "1", "1"};
    // Stops the test on a wrong size, since the loop below indexes up to entry 17 and would read
    // past the end of a shorter list.
    ASSERT_EQ(list.size(), 18u);
    for (size_t i = 0; i < 18; ++i)
        EXPECT_EQ(std::string(static_cast<const char*>(list[i])), expected[i]) << i;
    // rfind with position 0 can match only at the very start, so this asks whether the text begins
    // so and leaves open what follows the last entry.
    EXPECT_EQ(joined(ScreenSet::storedDefault(0)).rfind("Layout #1;0;1;1;1;1;1;1;1;big;small;0;0;0;1;0;1;1", 0), 0u);
}

TEST(ScreenSetText, EveryFieldSurvivesTheSettingsValue)
{
    ScreenSet set;
    // The name holds the list's own separator. Joined without an escape it would split in two and
    // move every later entry by one place.
    set.name = String(L"Club; 100% loud");
    set.locked = true;
    set.showDetails = false;
    set.showMessages = false;
    set.showPitchFader = false;
    set.showMixerEffectControls = false;
    set.showMixerEQControls = false;
    set.showMixerChannelControls = false;
    set.showMixerMasterControls = false;
    set.showBrowserButtonControls = false;
    set.showProgressBar = false;
    set.showFavorites = true;
    set.deckStyleAB = eDeckStyleSmall;
    set.deckStyleCD = eDeckStyleBig;
    set.showDecksCD = true;
    set.detailPage = 7;
    set.showBrowser = false;

    // Starts from a stored default, so a field the reading skipped would keep that default's value
    // and show below wherever it differs from the one in set.
    ScreenSet back = ScreenSet::storedDefault(4);
    ASSERT_TRUE(screenSetFromList(split(joined(set).c_str()), back));
    EXPECT_EQ(std::string(static_cast<const char*>(back.name)), "Club; 100% loud");
    EXPECT_EQ(joined(back), joined(set));
}

// Eleven entries are the least that is read; a field whose entry is absent or unusable keeps what
// the set held before the call.
TEST(ScreenSetText, ShortAndDamagedListsReadAsFarAsTheyGo)
{
    struct Case
    {
        const char* what;
        const char* text;
        bool read;
        std::function<void(const ScreenSet&)> check;
    };
    // The set read into starts from values every list below would change.
    ScreenSet start;
    start.showProgressBar = false;
    start.showFavorites = true;
    start.showDecksCD = true;
    // 5 is neither the first default's page 0 nor the 3 one list carries, so a kept page can be
    // told from a reset or a read one.
    start.detailPage = 5;
    start.showBrowser = false;
    start.showPitchFader = false;
    const Case cases[] = {
        {"ten entries are ignored", "X;1;0;0;0;0;0;0;0;small", false,
         [](const ScreenSet& s) { EXPECT_TRUE(s.showDetails); }},
        {"eleven set the first eleven only", "Eleven;1;0;0;0;0;0;0;0;small;big", true,
         [](const ScreenSet& s)
         {
             EXPECT_TRUE(s.locked);
             EXPECT_FALSE(s.showBrowserButtonControls || s.showDetails || s.showMixerMasterControls);
             EXPECT_EQ(s.deckStyleAB, eDeckStyleSmall);
             EXPECT_EQ(s.deckStyleCD, eDeckStyleBig);
             EXPECT_FALSE(s.showProgressBar);
             EXPECT_TRUE(s.showFavorites && s.showDecksCD && !s.showBrowser && !s.showPitchFader);
             EXPECT_EQ(s.detailPage, 5);
         }},
        {"only 1 is true, styles by big", "X;TRUE;true;1;yes;1;1;1;1;BIG;large", true,
         [](const ScreenSet& s)
         {
             EXPECT_FALSE(s.locked);
             EXPECT_FALSE(s.showBrowserButtonControls);
             EXPECT_TRUE(s.showDetails);
             EXPECT_FALSE(s.showMessages);
             // Capitals do not matter for the style, unlike for the flags, where TRUE counts as
             // false; a word other than big, here "large", gives small.
             EXPECT_EQ(s.deckStyleAB, eDeckStyleBig);
             EXPECT_EQ(s.deckStyleCD, eDeckStyleSmall);
         }},
        {"fifteen: progress bar and favorites from entry 11", "X;0;1;1;1;1;1;1;1;big;small;1;0;3;0", true,
         [](const ScreenSet& s)
         {
             EXPECT_TRUE(s.showProgressBar);
             EXPECT_TRUE(s.showFavorites);
             EXPECT_FALSE(s.showDecksCD);
             // Counted from 0, the page is entry 13: its 3 replaces the starting 5.
             EXPECT_EQ(s.detailPage, 3);
         }},
        {"a page that is no number keeps the page", "X;0;1;1;1;1;1;1;1;big;small;0;0;two", true,
         [](const ScreenSet& s) { EXPECT_EQ(s.detailPage, 5); }},
        {"a negative page keeps the page", "X;0;1;1;1;1;1;1;1;big;small;0;0;-1", true,
         [](const ScreenSet& s) { EXPECT_EQ(s.detailPage, 5); }},
        {"a page beyond the last keeps the page", "X;0;1;1;1;1;1;1;1;big;small;0;0;999999999999", true,
         [](const ScreenSet& s) { EXPECT_EQ(s.detailPage, 5); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Each case reads into a fresh copy, so nothing one list set can pass for a kept value in
        // the next.
        ScreenSet set = start;
        EXPECT_EQ(screenSetFromList(split(c.text), set), c.read);
        c.check(set);
    }
}
