// The browser's mappable commands: the 50 application controls through which MIDI, the keyboard,
// OSC, buttons and menus drive the browser, created once before the panel exists.
#pragma once

#include <cstdint>

class ControlManager;

namespace Base::GUI::Browser
{

struct BrowserCommand
{
    unsigned id;
    const wchar_t* name;
    // A: acts whatever page is shown; B: only while the list page shows a list.
    bool groupA;
    // The application command that runs the operation later; 0 for commands acted on at once.
    int postedCommand;
};

enum : unsigned
{
    kCmdCheckConsistency = 3077,
    kCmdDeckLoadSelected = 3076,
    kCmdListSelectUpDown = 3200,
    kCmdListSelectPage = 3201,
    kCmdListSelectTopBottom = 3202,
    kCmdListSelectExtend = 3203,
    kCmdListSelectExtendPage = 3204,
    kCmdListSelectExtendTopBottom = 3205,
    kCmdListSelectAll = 3206,
    kCmdListAddToPlaylistNext = 3209,
    kCmdListAddToPlaylistEnd = 3210,
    kCmdListDelete = 3211,
    kCmdListResetPlayed = 3212,
    kCmdListAnalyze = 3213,
    kCmdListSave = 3214,
    kCmdListEdit = 3215,
    kCmdListAddToCollection = 3217,
    kCmdListReadTag = 3218,
    kCmdListWriteTag = 3219,
    kCmdSearch = 3221,
    kCmdTreeResetPlayed = 3337,
    kCmdTreeEdit = 3339,
    kCmdTreeAnalyze = 3338,
    kCmdTreeReadTag = 3341,
    kCmdTreeWriteTag = 3342,
    kCmdTreeAddToPlaylistNext = 3350,
    kCmdTreeAddToPlaylistEnd = 3351,
    kCmdTreeImportMusicFolders = 3345,
    kCmdTreeSelectUpDown = 3328,
    kCmdTreeSelectExpand = 3329,
    kCmdTreeLockPlaylist = 3359,
    kCmdTreeLoadMix = 3356,
    kCmdEditLastRecorded = 3082,
    kCmdDeleteLastRecorded = 3083,
    kCmdNavigationBack = 3222,
    kCmdNavigationForward = 3223,
};

// The change bits a command control gets when the browser sets it itself, so that every consumer
// (engine, sinks of each class) sees the change.
constexpr uint32_t kCommandChangeMask = 0x700F;

// The commands in their order of creation.
const BrowserCommand* browserCommands(int& count);
const BrowserCommand* findBrowserCommand(unsigned id);
// Creates the controls: triggers (kind 1, 0..1), "Deck Load Selected" with four channels and the
// eight selection moves (kind 3, -1..1).
void createBrowserControls(ControlManager* controls);
bool isSelectionCommand(unsigned id);

} // namespace Base::GUI::Browser
