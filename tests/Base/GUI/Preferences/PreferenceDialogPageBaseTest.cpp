// The page base's bindings between controls and keys of a settings copy: what each control shows,
// what each write stores, and when the copy counts as modified.
#include "Base/GUI/Preferences/PreferenceDialogPageBase.h"
#include "controls/Settings.h"
#include "kgl/src/Controls/SelectorControl_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "kgl/src/Controls/ValueEditControl_KGL.h"

#include <gtest/gtest.h>

namespace
{

using Base::GUI::Preferences::PreferenceDialogPageBase;

// The ids under which TestPage adds its controls, used by the tests to say which control a binding
// means. The page's update methods carry a key's value from the settings to the control, and its
// receive methods carry the control's state back. The tests call both directly, without sending
// events. The ids also set each control's place on the page, so they must stay distinct.
enum : uint32_t
{
    kSwitch = 1,
    kRadio0 = 2,
    kRadio1 = 3,
    kKnob = 4,
    kField = 5,
    kText = 6,
};

// The keys the test binds: a bool, an int, a float and a text the settings store defines.
constexpr const char* kBoolKey = "Browser.Trackstore.Hide";
// Serves both the radio tests and the knob tests. The store takes values such as 7 and 10 for it,
// so the tests may use numbers no switch stands for.
constexpr const char* kIntKey = "TimeStretch.Quality";
constexpr const char* kFloatKey = "Mixer.CrossfadeTime";
constexpr const char* kTextKey = "Audio.DeviceName";

// A page with one control of each kind, counting its refreshes.
class TestPage : public PreferenceDialogPageBase
{
public:
    // Builds the controls in code, so the bindings can be tested without loading a form.
    TestPage()
    {
        add(new QV::KGL::SwitchControl, kSwitch);
        add(new QV::KGL::SwitchControl, kRadio0);
        add(new QV::KGL::SwitchControl, kRadio1);
        auto* knob = new QV::KGL::SelectorControl;
        knob->setMinValue(0);
        knob->setMaxValue(10);
        // 1000 steps over a range of 10 make each step 0.01, fine enough for test values such as
        // 2.49 and 4.25.
        knob->setSteps(1000);
        add(knob, kKnob);
        auto* field = new QV::KGL::ValueEditControl;
        field->setValueMin(QV::KGL::Value(0.0f));
        field->setValueMax(QV::KGL::Value(10.0f));
        add(field, kField);
        add(new QV::KGL::TextEditControl, kText);
    }
    // Only counts. The controls are not filled by a refresh, so each test calls the update method
    // it wants to examine.
    void onUpdateControls() override { ++updates; }

    uint32_t index(uint32_t id) const { return control<QV::KGL::SwitchControl>(id)->getIndex(); }
    void press(uint32_t id, uint32_t index) { control<QV::KGL::SwitchControl>(id)->setIndex(index); }
    QV::KGL::SelectorControl& knob() { return *control<QV::KGL::SelectorControl>(kKnob); }
    QV::KGL::ValueEditControl& field() { return *control<QV::KGL::ValueEditControl>(kField); }
    QV::KGL::TextEditControl& text() { return *control<QV::KGL::TextEditControl>(kText); }

    int updates = 0;

private:
    // Gives each control a strip of its own, 16 high and 20 apart: id 1 runs from 20 to 36, id 2
    // from 40 to 56.
    void add(QV::KGL::Control* c, uint32_t id)
    {
        c->setID(id);
        c->setPosition(QV::GP::Rect(0, int(id) * 20, 100, int(id) * 20 + 16));
        addControl(c);
    }
};

class PreferenceDialogPageBaseTest : public ::testing::Test
{
protected:
    // Runs once, before the first fixture object and its Settings member are constructed.
    static void SetUpTestSuite() { Settings::initSettings(); }
    void SetUp() override { page.setData(&settings); }

    ::Value stored(const char* key) const
    {
        ::Value value;
        settings.getEntry(String(key), value);
        return value;
    }

    // Declared before the page and therefore destroyed after it, so the pointer given to setData
    // stays valid as long as the page exists.
    Settings settings;
    TestPage page;
};

TEST_F(PreferenceDialogPageBaseTest, SetDataRefreshesOnlyWithSettings)
{
    // This one refresh comes from the setData call in SetUp.
    EXPECT_EQ(page.updates, 1);
    page.setData(nullptr);
    EXPECT_EQ(page.getSettings(), nullptr);
    EXPECT_EQ(page.updates, 1);
}

// A write counts as a change when it differs from what the copy holds at that moment. Going from
// off to on and back is therefore two changes, and the copy stays modified although the value is
// the first one again.
TEST_F(PreferenceDialogPageBaseTest, ASwitchShowsAndWritesItsBoolAndAnEqualValueLeavesTheCopyUnmodified)
{
    page.updateBool(kBoolKey, kSwitch);
    EXPECT_EQ(page.index(kSwitch), 0u);
    page.receiveBool(kBoolKey, kSwitch);
    EXPECT_FALSE(settings.isSettingsModified()) << "writing the stored value is no change";
    page.press(kSwitch, 1);
    page.receiveBool(kBoolKey, kSwitch);
    EXPECT_TRUE(stored(kBoolKey).getBool());
    EXPECT_TRUE(settings.isEntryModified(String(kBoolKey)));
    // Undone later, the copy stays modified.
    page.press(kSwitch, 0);
    page.receiveBool(kBoolKey, kSwitch);
    EXPECT_TRUE(settings.isSettingsModified());
}

TEST_F(PreferenceDialogPageBaseTest, ARadioGroupWritesTheValueOfTheSwitchTurnedOnAndNothingForOneTurnedOff)
{
    // This preparing write must not count as a change, because the test later expects the copy to
    // be unmodified.
    ASSERT_TRUE(settings.setEntry(String(kIntKey), ::Value(1), false));
    page.updateBoolFromInt(kIntKey, kRadio0, 0);
    page.updateBoolFromInt(kIntKey, kRadio1, 1);
    EXPECT_EQ(page.index(kRadio0), 0u);
    EXPECT_EQ(page.index(kRadio1), 1u);
    // A click that turned the pressed switch off writes nothing; the refresh turns it on again.
    page.press(kRadio1, 0);
    // The value 1 belongs to this switch, but the switch is off, so the call has nothing to store.
    page.receiveIntFromBool(kIntKey, kRadio1, 1);
    EXPECT_EQ(stored(kIntKey).getInt(), 1);
    EXPECT_FALSE(settings.isSettingsModified());
    page.updateBoolFromInt(kIntKey, kRadio1, 1);
    EXPECT_EQ(page.index(kRadio1), 1u);
    page.press(kRadio0, 1);
    // The other switch plays no part: receiveIntFromBool looks only at the one it is given.
    page.receiveIntFromBool(kIntKey, kRadio0, 0);
    EXPECT_EQ(stored(kIntKey).getInt(), 0);
    // A stored value no switch stands for leaves them all off.
    ASSERT_TRUE(settings.setEntry(String(kIntKey), ::Value(7), false));
    page.updateBoolFromInt(kIntKey, kRadio0, 0);
    page.updateBoolFromInt(kIntKey, kRadio1, 1);
    EXPECT_EQ(page.index(kRadio0) + page.index(kRadio1), 0u);
}

TEST_F(PreferenceDialogPageBaseTest, AKnobWithItsFieldShowsAnIntAsAFloatAndRoundsHalfUpWhenWritten)
{
    ASSERT_TRUE(settings.setEntry(String(kIntKey), ::Value(3), false));
    // One key feeds both the knob and the field. The last argument is false for an integer key and
    // true for a float key.
    page.updateSlider(kIntKey, kKnob, kField, false);
    EXPECT_FLOAT_EQ(page.knob().getValue(), 3.0f);
    EXPECT_EQ(page.field().getValue().getMode(), QV::KGL::eValueModeFloat);
    EXPECT_FLOAT_EQ(page.field().getValue().getFloat(), 3.0f);
    // 2.5 is stored as 3 and 2.49 as 2, which pins the border between the two.
    for (auto [knob, expected] : {std::pair{2.5f, 3}, {2.49f, 2}, {0.0f, 0}})
    {
        page.knob().setValue(knob);
        page.receiveSlider(kIntKey, kKnob, false);
        EXPECT_EQ(stored(kIntKey).getInt(), expected) << knob;
    }
    page.knob().setValue(4.25f);
    // With true as the last argument the value is stored as a float, so 4.25 is not rounded.
    page.receiveSlider(kFloatKey, kKnob, true);
    EXPECT_FLOAT_EQ(stored(kFloatKey).getFloat(), 4.25f);
    // The field clamps to its own range before it is read.
    page.field().setValue(QV::KGL::Value(12.6f), false, 0, nullptr, true);
    page.receiveInt(kIntKey, kField);
    EXPECT_EQ(stored(kIntKey).getInt(), 10);
    page.receiveFloat(kFloatKey, kField);
    EXPECT_FLOAT_EQ(stored(kFloatKey).getFloat(), 10.0f);
}

TEST_F(PreferenceDialogPageBaseTest, ATextFieldRoundTripsItsKey)
{
    page.text().setText("Dummy Card 2");
    page.receiveText(kTextKey, kText);
    EXPECT_TRUE(stored(kTextKey).getString() == String("Dummy Card 2"));
    // Cleared first, so that the text seen afterwards can only have come from the setting.
    page.text().setText("");
    page.updateText(kTextKey, kText);
    EXPECT_EQ(page.text().getText(), "Dummy Card 2");
}

TEST_F(PreferenceDialogPageBaseTest, AnUndefinedKeyShowsAsOffOrZeroAndWritingItChangesNothing)
{
    // The switch, the knob and the text each get a value other than off, zero or empty first, so
    // the checks show that the update really reset them.
    page.press(kSwitch, 1);
    page.updateBool("No.Such.Key", kSwitch);
    EXPECT_EQ(page.index(kSwitch), 0u);
    page.knob().setValue(5);
    page.updateSlider("No.Such.Key", kKnob, kField, true);
    EXPECT_FLOAT_EQ(page.knob().getValue(), 0.0f);
    page.text().setText("x");
    page.updateText("No.Such.Key", kText);
    EXPECT_EQ(page.text().getText(), "");
    // Turned on again so that the write has something to store, if the key existed.
    page.press(kSwitch, 1);
    page.receiveBool("No.Such.Key", kSwitch);
    page.receiveText("No.Such.Key", kText);
    EXPECT_FALSE(settings.isSettingsModified());
    // A binding to a control the form lacks, or of another kind, is skipped.
    page.updateBool(kBoolKey, 99);
    page.receiveBool(kBoolKey, kKnob);
    EXPECT_FALSE(settings.isSettingsModified());
}

} // namespace
