/*
 * Describes the application's controls in two constant tables and registers them with a
 * ControlManager, one createControl call for each row. The large table and the small studio table
 * have their own entry points, so a caller can create either set without the other. No state is
 * kept between calls: the functions read the tables and pass each row on unchanged, so every call
 * registers its whole table with the manager it is given. A new control therefore needs a row, and
 * in the large table also a new total in c_iApplicationControls.
 */
#include "engine/logic/ApplicationControls.h"

#include "controls/ControlManager.h"

namespace engine
{

namespace
{

// One row of either table. The rows are aggregate-initialised by position, so moving or inserting
// a member shifts the meaning of the values in each row, and since most members are integers the
// compiler would seldom object.
struct AppControlDef
{
    // Not a unique key: "Select Cue Point" stands in two rows, with ids 2306 and 2307. It points
    // to a string literal, which lives as long as the program, and is turned into a String only on
    // creation.
    const char* name;
    // Ids do not rise with the position in the table: 2053 comes before 2052, and 2700 stands
    // between 2178 and 2187. Sorting the rows by id would therefore change the order of creation.
    unsigned id;
    // Either 1 or 4 in these tables. The rows with 4 hold a separate value for each deck, which
    // the deck logic addresses by deck number 0 to 3, while a control with 1 channel is addressed
    // as channel 0.
    unsigned channels;
    // Handed to createControl as it stands. In both tables the rows of kinds 1, 2 and 7 have the
    // range 0 to 1, while the wider ranges belong to other kinds.
    unsigned kind;
    // Signed, because some ranges start below zero: "Deck Jump Beats" runs from -32768 to 32768,
    // and "Loop Select" has -1 as both its minimum and its default.
    int minimum;
    // Has to hold 2147483647, the largest 32-bit signed value, for the length and position of the
    // mix recorder, so a narrower type would not do.
    int maximum;
    // Lies within minimum and maximum in each row and may equal either end: "Loop Setup Length #4"
    // starts at its maximum of 256.
    int defaultValue;
};

// In the order they are created.
const AppControlDef s_controls[] = {
    {"Master Tempo Clock Send", 2050, 1, 2, 0, 1, 0},
    {"Master Tempo Beat Tap", 2051, 1, 1, 0, 1, 0},
    {"Master Tempo Beat Tap Engaged", 2053, 1, 0, 0, 1, 0},
    {"Master Tempo Tick", 2052, 1, 2, 0, 1, 0},
    {"(Internal Deck Focus Update)", 2049, 1, 1, 0, 1, 0},
    {"Loop Setup Length #1", 2060, 1, 3, 0, 256, 8},
    {"Loop Setup Length #2", 2061, 1, 3, 0, 256, 32},
    {"Loop Setup Length #3", 2062, 1, 3, 0, 256, 64},
    {"Loop Setup Length #4", 2063, 1, 3, 0, 256, 256},
    {"Move Preset #1", 2072, 1, 3, 0, 32768, 64},
    {"Move Preset #2", 2073, 1, 3, 0, 32768, 256},
    {"Move Preset #3", 2074, 1, 3, 0, 32768, 1024},
    {"Loop Setup Move #1", 2075, 1, 3, 0, 14, 0},
    {"Loop Setup Move #2", 2076, 1, 3, 0, 14, 3},
    {"Loop Setup Move #3", 2077, 1, 3, 0, 14, 12},
    {"Loop Setup Start #1", 2078, 1, 3, 0, 14, 0},
    {"Loop Setup Start #2", 2079, 1, 3, 0, 14, 9},
    {"Loop Setup Start #3", 2080, 1, 3, 0, 14, 11},
    {"Loop Setup End #1", 2081, 1, 3, 0, 14, 0},
    {"Loop Setup End #2", 2082, 1, 3, 0, 14, 9},
    {"Loop Setup End #3", 2083, 1, 3, 0, 14, 11},
    {"Audio Recorder On", 2056, 1, 2, 0, 1, 0},
    {"Broadcasting On", 2057, 1, 2, 0, 1, 0},
    {"Mix Recorder Play", 2064, 1, 2, 0, 1, 0},
    {"Mix Recorder Record", 2065, 1, 2, 0, 1, 0},
    {"Mix Recorder Dub", 2066, 1, 2, 0, 1, 0},
    {"Mix Recorder Seek Next", 2067, 1, 1, 0, 1, 0},
    {"Mix Recorder Seek Prev", 2068, 1, 1, 0, 1, 0},
    {"Mix Recorder Seek Forward", 2069, 1, 2, 0, 1, 0},
    {"Mix Recorder Seek Backward", 2070, 1, 2, 0, 1, 0},
    {"Mix Recorder Length", 2108, 1, 0, 0, 2147483647, 0},
    {"Mix Recorder Position", 2109, 1, 0, 0, 2147483647, 0},
    {"Preview Deck Start/Stop", 2096, 1, 2, 0, 1, 0},
    {"Preview Deck Seek", 2097, 1, 4, 0, 4096, 0},
    {"Auto X-Fade", 2112, 1, 4, 0, 2, 0},
    {"Auto X-Fade Left", 2113, 1, 1, 0, 1, 0},
    {"Auto X-Fade Right", 2114, 1, 1, 0, 1, 0},
    {"Deck Select Focus", 2194, 4, 1, 0, 1, 0},
    {"Deck Loop", 2195, 4, 1, 0, 1, 0},
    {"Deck Loop Length", 2196, 4, 3, 0, 32768, 32},
    {"Deck Load Next", 2176, 4, 1, 0, 1, 0},
    {"Deck Load Prev", 2177, 4, 1, 0, 1, 0},
    {"Deck Unload", 2178, 4, 1, 0, 1, 0},
    {"Deck Forced Load Next", 2700, 4, 1, 0, 1, 0},
    {"Deck Scratch On", 2187, 4, 2, 0, 1, 0},
    {"Deck Mic Talk Over", 2175, 4, 2, 0, 1, 0},
    {"Deck Jump Beats", 2182, 4, 5, -32768, 32768, 0},
    {"Deck Jump Beats Fine", 2183, 4, 5, -32768, 32768, 0},
    {"Deck Jump Snap", 2184, 4, 5, -32768, 32768, 0},
    {"Deck Jump Snap Fine", 2185, 4, 5, -32768, 32768, 0},
    {"Deck Jump Fwd #1", 2200, 4, 1, 0, 1, 0},
    {"Deck Jump Bwd #1", 2201, 4, 1, 0, 1, 0},
    {"Deck Jump Fwd #2", 2202, 4, 1, 0, 1, 0},
    {"Deck Jump Bwd #2", 2203, 4, 1, 0, 1, 0},
    {"Deck Jump Fwd #3", 2204, 4, 1, 0, 1, 0},
    {"Deck Jump Bwd #3", 2205, 4, 1, 0, 1, 0},
    {"Loop Move Fwd #1", 2206, 4, 2, 0, 1, 0},
    {"Loop Move Bwd #1", 2207, 4, 2, 0, 1, 0},
    {"Loop Move Fwd #2", 2208, 4, 2, 0, 1, 0},
    {"Loop Move Bwd #2", 2209, 4, 2, 0, 1, 0},
    {"Loop Move Fwd #3", 2210, 4, 2, 0, 1, 0},
    {"Loop Move Bwd #3", 2211, 4, 2, 0, 1, 0},
    {"Loop Start Fwd #1", 2212, 4, 2, 0, 1, 0},
    {"Loop Start Bwd #1", 2213, 4, 2, 0, 1, 0},
    {"Loop Start Fwd #2", 2214, 4, 2, 0, 1, 0},
    {"Loop Start Bwd #2", 2215, 4, 2, 0, 1, 0},
    {"Loop Start Fwd #3", 2216, 4, 2, 0, 1, 0},
    {"Loop Start Bwd #3", 2217, 4, 2, 0, 1, 0},
    {"Loop End Fwd #1", 2218, 4, 2, 0, 1, 0},
    {"Loop End Bwd #1", 2219, 4, 2, 0, 1, 0},
    {"Loop End Fwd #2", 2220, 4, 2, 0, 1, 0},
    {"Loop End Bwd #2", 2221, 4, 2, 0, 1, 0},
    {"Loop End Fwd #3", 2222, 4, 2, 0, 1, 0},
    {"Loop End Bwd #3", 2223, 4, 2, 0, 1, 0},
    {"Deck Cue Next", 2192, 4, 1, 0, 1, 0},
    {"Deck Cue Prev", 2193, 4, 1, 0, 1, 0},
    {"Deck Cue Search On", 2189, 4, 2, 0, 1, 0},
    {"Deck Cue Search", 2190, 4, 4, -32768, 32768, 0},
    {"Deck Tempo Sync Start", 2191, 4, 2, 0, 1, 0},
    {"Deck Tempo Sync Master", 2197, 4, 1, 0, 1, 0},
    {"Deck Duplicate", 2400, 4, 4, -1, 4, -1},
    {"Deck Duplicate Deck A", 2401, 4, 1, 0, 1, 0},
    {"Deck Duplicate Deck B", 2402, 4, 1, 0, 1, 0},
    {"Deck Duplicate Deck C", 2403, 4, 1, 0, 1, 0},
    {"Deck Duplicate Deck D", 2404, 4, 1, 0, 1, 0},
    {"Deck Beat Tap", 2240, 4, 1, 0, 1, 0},
    {"Track BPM", 2238, 4, 5, -100, 100, 0},
    {"Track BPM Increment", 2241, 4, 2, 0, 1, 0},
    {"Track BPM Decrement", 2242, 4, 2, 0, 1, 0},
    {"Track BPM Increment Fine", 2243, 4, 2, 0, 1, 0},
    {"Track BPM Decrement Fine", 2244, 4, 2, 0, 1, 0},
    {"Track BPM Reset", 2245, 4, 1, 0, 1, 0},
    {"Track BPM Round", 2246, 4, 1, 0, 1, 0},
    {"Track BPM Restore", 2247, 4, 1, 0, 1, 0},
    {"Track BPM x2", 2258, 4, 1, 0, 1, 0},
    {"Track BPM /2", 2259, 4, 1, 0, 1, 0},
    {"Set Beat Marker", 2248, 4, 1, 0, 1, 0},
    {"Delete Beat Marker", 2249, 4, 1, 0, 1, 0},
    {"Move Beat Marker Forward", 2250, 4, 2, 0, 1, 0},
    {"Move Beat Marker Backward", 2251, 4, 2, 0, 1, 0},
    {"Deck Beat Tick", 2252, 4, 2, 0, 1, 0},
    {"Move Beat Marker", 2253, 4, 5, -5, 5, 0},
    {"Jump Cue-List 1", 2329, 4, 1, 0, 1, 0},
    {"Jump Cue-List 2", 2330, 4, 1, 0, 1, 0},
    {"Jump Cue-List 3", 2331, 4, 1, 0, 1, 0},
    {"Jump Cue-List 4", 2332, 4, 1, 0, 1, 0},
    {"Jump Cue-List 5", 2333, 4, 1, 0, 1, 0},
    {"Jump Cue-List 6", 2334, 4, 1, 0, 1, 0},
    {"Select Cue Point", 2306, 4, 3, -1, 1, 0},
    {"Select Cue Point", 2307, 4, 3, 0, 9, 0},
    {"Lock Cue Point", 2308, 4, 2, 0, 1, 0},
    {"Delete Cue Point", 2309, 4, 1, 0, 1, 0},
    {"Cue Snap Beat", 2311, 4, 2, 0, 1, 1},
    {"Jump to selected Cue Point", 2312, 4, 1, 0, 1, 0},
    {"Deck Cue/Play", 2305, 4, 2, 0, 1, 0},
    {"Deck Cue/Play Instant", 2314, 4, 1, 0, 1, 0},
    {"Deck Cue/Pause", 2304, 4, 2, 0, 1, 0},
    {"Deck Cue/Pause Instant", 2313, 4, 1, 0, 1, 0},
    {"Loop Set/In", 2368, 4, 2, 0, 1, 0},
    {"Loop Active/Out", 2369, 4, 2, 0, 1, 0},
    {"Loop Lock", 2371, 4, 2, 0, 1, 0},
    {"Loop Select", 2370, 4, 3, -1, 9, -1},
    {"Loop Select Next", 2389, 4, 1, 0, 1, 0},
    {"Loop Select Prev", 2390, 4, 1, 0, 1, 0},
    {"Loop Reloop", 2375, 4, 1, 0, 1, 0},
    {"Loop Jump To", 2374, 4, 2, 0, 1, 0},
    {"Loop Move/Size Mode", 2372, 4, 3, 0, 14, 12},
    {"Loop Snap Beat", 2373, 4, 2, 0, 1, 0},
    {"Loop Move Forward", 2379, 4, 2, 0, 1, 0},
    {"Loop Move Backward", 2380, 4, 2, 0, 1, 0},
    {"Loop Length Increase", 2381, 4, 2, 0, 1, 0},
    {"Loop Length Decrease", 2382, 4, 2, 0, 1, 0},
    {"Loop Is Open", 2383, 4, 0, 0, 1, 0},
    {"Loop Length Select", 2384, 4, 3, -1, 3, 1},
    {"Loop Length #1", 2385, 4, 1, 0, 1, 0},
    {"Loop Length #2", 2386, 4, 1, 0, 1, 0},
    {"Loop Length #3", 2387, 4, 1, 0, 1, 0},
    {"Loop Length #4", 2388, 4, 1, 0, 1, 0},
    {"Deck Toggle Last Focus", 2588, 1, 1, 0, 1, 0},
    {"Deck Load Loop Play", 2589, 4, 1, 0, 1, 0},
    {"Select Hotkey Page #1", 2560, 1, 7, 0, 1, 0},
    {"Select Hotkey Page #2", 2561, 1, 7, 0, 1, 0},
    {"Select Hotkey Page #3", 2562, 1, 7, 0, 1, 0},
    {"Select Hotkey Page #4", 2563, 1, 7, 0, 1, 0},
    {"Select Midi Page #1", 2576, 1, 7, 0, 1, 0},
    {"Select Midi Page #2", 2577, 1, 7, 0, 1, 0},
    {"Select Midi Page #3", 2578, 1, 7, 0, 1, 0},
    {"Select Midi Page #4", 2579, 1, 7, 0, 1, 0},
    {"Monitor Deck PFL Left", 2688, 4, 0, 0, 255, 0},
    {"Monitor Deck PFL Right", 2689, 4, 0, 0, 255, 0},
    {"Monitor Deck AFL Left", 2690, 4, 0, 0, 255, 0},
    {"Monitor Deck AFL Right", 2691, 4, 0, 0, 255, 0},
    {"Monitor Mix Level Left", 2692, 1, 0, 0, 255, 0},
    {"Monitor Mix Level Right", 2693, 1, 0, 0, 255, 0},
    {"Master Level Left", 2694, 1, 0, 0, 255, 0},
    {"Master Level Right", 2695, 1, 0, 0, 255, 0},
    {"Master Clip Left", 2696, 1, 0, 0, 1, 0},
    {"Master Clip Right", 2697, 1, 0, 0, 1, 0},
    {"Record Level Left", 2698, 1, 0, 0, 255, 0},
    {"Record Level Right", 2699, 1, 0, 0, 255, 0},
    {"Show Slider Values", 2748, 1, 2, 0, 1, 0},
    {"Eject CD1", 2598, 1, 1, 0, 1, 0},
    {"Eject CD2", 2599, 1, 1, 0, 1, 0},
};

// These rows take their ids from named enumerators instead of literal numbers.
// DeckLogic::setPlayMode writes AppAutoPlay on each of its paths, so the button follows the play
// mode. The table is not part of the count checked below.
const AppControlDef s_studioControls[] = {
    {"Auto Play", AppAutoPlay, 1, 2, 0, 1, 0},
    {"Live Mode", AppLiveMode, 1, 2, 0, 1, 0},
    {"Player Shuffle", AppPlayerShuffle, 1, 2, 0, 1, 0},
    {"Player Loop", AppPlayerLoop, 1, 2, 0, 1, 0},
};

// Stops the build when a row is added or removed without changing the constant in step. It
// compares the number of rows only, so a repeated id or a changed order still compiles.
static_assert(sizeof(s_controls) / sizeof(s_controls[0]) == c_iApplicationControls);

} // namespace

// Registers the large table from top to bottom, so the position of a row decides when its control
// is created.
void createApplicationControls(ControlManager& controls)
{
    // The row for "Deck Loop Length", for example, becomes a control with id 2196, 4 channels,
    // kind 3, the range 0 to 32768 and the default 32.
    for (const AppControlDef& control : s_controls)
        controls.createControl(String(control.name), control.id, control.channels, control.kind, control.minimum,
                               control.maximum, control.defaultValue);
}

// Separate from createApplicationControls, so these four controls exist only in a manager for
// which this is called as well.
void createStudioControls(ControlManager& controls)
{
    for (const AppControlDef& control : s_studioControls)
        controls.createControl(String(control.name), control.id, control.channels, control.kind, control.minimum,
                               control.maximum, control.defaultValue);
}

} // namespace engine
