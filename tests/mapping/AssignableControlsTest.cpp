// The catalogue of assignable controls: its size, its runs of groups, and its order.
#include "mapping/AssignableControls.h"
#include "foundation/String.h"
#include "mapping/ControlAccessorManagerInput.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using mapping::ControlAccessorManagerInput;

namespace
{

// Registration fills a static list that outlives the test, so deInit at the end empties it again
// and the last check confirms the count is back to 0.
TEST(AssignableControls, TwoHundredEightyEightEntriesInThirtyOneRunsWithNoIdTwice)
{
    mapping::registerAssignableControls();
    // The loop below reads indexes 0 to 287, so a wrong count has to stop the test here.
    ASSERT_EQ(ControlAccessorManagerInput::getRegisteredControls(), 288);
    std::vector<std::string> runs;
    std::set<std::string> groups;
    std::set<unsigned> ids;
    std::vector<unsigned> order;
    for (int i = 0; i < 288; ++i)
    {
        String group;
        unsigned id = 0;
        ControlAccessorManagerInput::getRegisteredControl(i, group, id);
        const std::string name = static_cast<const char*>(group);
        // A new run starts only when the group differs from the previous entry's. A group that
        // returns later counts again as a run but not in the set, which is how 31 runs come from
        // 28 groups.
        if (runs.empty() || runs.back() != name)
            runs.push_back(name);
        groups.insert(name);
        EXPECT_TRUE(ids.insert(id).second) << "id " << id << " twice";
        order.push_back(id);
    }
    EXPECT_EQ(runs.size(), 31u);
    EXPECT_EQ(groups.size(), 28u);
    EXPECT_EQ(runs.front(), "Deck.Audio");
    EXPECT_EQ(runs[2], "Deck.View");
    EXPECT_EQ(runs[14], "Deck.View") << "the view group comes back in a later run";
    EXPECT_EQ(runs.back(), "Pages.Midi");
    EXPECT_EQ(order.front(), 129u);
    EXPECT_EQ(order.back(), 2579u);
    // The lookup goes from ID to position in the list, so 135 is an index; an ID that is not
    // registered gives -1.
    EXPECT_EQ(ControlAccessorManagerInput::getRegisteredControlByID(100), 135) << "Deck Play/Pause";
    EXPECT_EQ(ControlAccessorManagerInput::getRegisteredControlByID(31), -1) << "EQ Mode is not assignable";
    EXPECT_EQ(ControlAccessorManagerInput::getRegisteredControlByID(2060), -1) << "nor the loop presets";
    ControlAccessorManagerInput::deInit();
    EXPECT_EQ(ControlAccessorManagerInput::getRegisteredControls(), 0);
}

} // namespace
