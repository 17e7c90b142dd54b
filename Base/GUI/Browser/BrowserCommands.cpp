/*
 * Holds the table of the browser's mappable commands and creates one control for each. The same
 * table later leads from a control's id back to its command, so creating and handling cannot drift
 * apart. A command with a number in the last column is posted to the application, while one with 0
 * is carried out by the browser form. Selection commands get a signed control that remembers fast
 * presses; the others get a plain on/off control.
 */
#include "Base/GUI/Browser/BrowserCommands.h"

#include "controls/ControlManager.h"
#include "foundation/String.h"

namespace Base::GUI::Browser
{

namespace
{

// Each row holds id, control name, whether the command runs without a list on the page, and the
// posted command or 0. The rows are not sorted by id, so a lookup has to walk through them.
const BrowserCommand kCommands[] = {
    {3077, L"Browser Check Consistency", false, 13008},
    {3076, L"Deck Load Selected", false, 0},
    {3209, L"Browser List Add To Playlist As Next", false, 0},
    {3210, L"Browser List Add To Playlist At End", false, 0},
    {3211, L"Browser List Delete", false, 13016},
    {3212, L"Browser List Reset Played-State", false, 0},
    {3213, L"Browser List Analyze", false, 0},
    {3214, L"Browser List Save", false, 0},
    {3215, L"Browser List Edit", false, 0},
    {3216, L"Browser List Relocate", false, 13009},
    {3218, L"Browser List Read File Tag", false, 0},
    {3219, L"Browser List Write File Tag", false, 0},
    {3217, L"Browser List Add To Collection", false, 0},
    {3357, L"Browser List Search in Playlists", true, 13033},
    {3358, L"Browser List Show In Explorer", true, 13034},
    {3224, L"Browser List Clear", false, 13017},
    {3200, L"Browser List Select Up/Down", false, 0},
    {3201, L"Browser List Select Page Up/Down", false, 0},
    {3202, L"Browser List Select Top/Bottom", false, 0},
    {3203, L"Browser List Select Extend Up/Down", false, 0},
    {3204, L"Browser List Select Extend Page Up/Down", false, 0},
    {3205, L"Browser List Select Extend Top/Bottom", false, 0},
    {3206, L"Browser List Select All", false, 0},
    {3221, L"Browser Search", false, 0},
    {3222, L"Browser Navigation Back", true, 0},
    {3223, L"Browser Navigation Forward", true, 0},
    {3336, L"Browser Tree Delete", false, 13018},
    {3337, L"Browser Tree Reset Played-State", false, 0},
    {3338, L"Browser Tree Analyze", false, 0},
    {3339, L"Browser Tree Edit", false, 0},
    {3340, L"Browser Tree Relocate", false, 13010},
    {3341, L"Browser Tree Read File Tag", false, 0},
    {3342, L"Browser Tree Write File Tag", false, 0},
    {3343, L"Browser Tree Add To Collection", false, 13004},
    {3345, L"Browser Tree Import Music Folders", false, 13005},
    {3344, L"Browser Tree Import from iTunes", true, 13011},
    {3353, L"Browser Tree Import Collection", true, 13015},
    {3346, L"Browser Tree Export", false, 13006},
    {3347, L"Browser Tree Export Track List", false, 13035},
    {3348, L"Browser Tree Export Printable", false, 13007},
    {3349, L"Browser Tree Rename List", false, 13014},
    {3350, L"Browser Tree Add To Playlist As Next", false, 0},
    {3351, L"Browser Tree Add To Playlist At End", false, 0},
    {3352, L"Browser Tree Create Playlist", true, 13012},
    {3356, L"Browser Tree Load Mix", true, 0},
    {3359, L"Browser Tree Lock/Unlock Playlist", true, 0},
    {3328, L"Browser Tree Select Up/Down", true, 0},
    {3329, L"Browser Tree Select Expand/Collapse", true, 0},
    {3082, L"Edit Last Recorded Track", false, 0},
    {3083, L"Delete Last Recorded Track", false, 0},
};

} // namespace

// The table is static, so the pointer stays valid for the whole run; count receives the number of
// rows.
const BrowserCommand* browserCommands(int& count)
{
    count = int(sizeof(kCommands) / sizeof(kCommands[0]));
    return kCommands;
}

// Returns null for an id that is not in the table, which is how changes of foreign controls are
// ignored.
const BrowserCommand* findBrowserCommand(unsigned id)
{
    for (const BrowserCommand& command : kCommands)
        if (command.id == id)
            return &command;
    return nullptr;
}

// The first range relies on the six list moves having consecutive ids, 3200 to 3205. Select All is
// 3206 and stays outside: it has no direction and queues no steps.
bool isSelectionCommand(unsigned id)
{
    return (id >= kCmdListSelectUpDown && id <= kCmdListSelectExtendTopBottom) || id == kCmdTreeSelectUpDown ||
           id == kCmdTreeSelectExpand;
}

void createBrowserControls(ControlManager* controls)
{
    if (controls == nullptr)
        return;
    for (const BrowserCommand& command : kCommands)
    {
        // Four channels, one for each deck from A to D, so one control can load any of them.
        if (command.id == kCmdDeckLoadSelected)
            controls->createControl(String(command.name), command.id, 4, 1, 0, 1, 0);
        else if (isSelectionCommand(command.id))
        {
            // The range from -1 to 1 carries the direction: negative moves up or collapses in the
            // tree, positive moves down or expands.
            controls->createControl(String(command.name), command.id, 1, 3, -1, 1, 0);
            // The panel moves and sets the value back to 0 in its pass: presses faster than the
            // pass are kept and each moves once.
            controls->getControlByID(command.id)->setQueuesSteps(true);
        }
        else
            controls->createControl(String(command.name), command.id, 1, 1, 0, 1, 0);
    }
}

} // namespace Base::GUI::Browser
