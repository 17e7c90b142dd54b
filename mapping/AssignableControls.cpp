/*
 * Holds the table of assignable control ids by group and hands it, run by run, to the input
 * accessor manager. The order of the table is the order of registration, so moving a row or an id
 * changes the order in which the manager receives it. A group name may head several runs:
 * Deck.Loop starts before its Length, Move, Start and End subgroups and continues after them.
 */
#include "mapping/AssignableControls.h"

#include "foundation/String.h"
#include "mapping/ControlAccessorManagerInput.h"

#include <initializer_list>

namespace mapping
{

namespace
{

// One row of the table: a group name and the ids registered under it, from left to right.
struct Run
{
    const char* group;
    // An initializer_list does not own its elements. The ids live as long as s_runs because that
    // static array is initialised directly with braces; a Run copied out of a temporary would
    // point at ids that are gone.
    std::initializer_list<unsigned> ids;
};

// Runs of one group in registration order; a group may come back in a later run.
const Run s_runs[] = {
    {"Deck.Audio", {129, 119, 102, 127, 104, 117, 118, 2175, 128}},
    {"Deck.Cue Points", {2192, 2193, 2306, 2308, 2309, 2311, 201, 2329, 2330, 2331, 2332, 2333, 2334}},
    {"Deck.View", {2588}},
    {"Deck.Load Tracks", {2589}},
    {"Deck.Loop", {2368, 2369, 2195, 2371, 2390, 2389, 2375, 2374, 2373, 2384}},
    {"Deck.Loop.Loop Length", {2385, 2386, 2387, 2388}},
    {"Deck.Loop.Loop Move", {2206, 2207, 2208, 2209, 2210, 2211}},
    {"Deck.Loop.Loop Start", {2212, 2213, 2214, 2215, 2216, 2217}},
    {"Deck.Loop.Loop End", {2218, 2219, 2220, 2221, 2222, 2223}},
    {"Deck.Loop", {2372, 2379, 2380, 2381, 2382}},
    {"Deck.EQ", {303, 306, 302, 305, 316, 317, 301, 304}},
    {"Deck.FX", {256, 126, 257, 258, 259, 260, 264, 265, 266, 267}},
    {"Deck.Load Tracks", {2176, 2177, 3076, 2178, 2401, 2402, 2403, 2404}},
    {"Deck.BPM",
     {2238, 2240, 2241, 2242, 2243, 2244, 2245, 2246, 2247, 2258, 2259, 2248, 2249, 2250, 2251, 2253, 2252}},
    {"Deck.View", {2194, 9, 2580, 2581, 2582, 2583, 4161}},
    {"Deck.Tempo", {112, 122, 2191, 2197, 124, 404, 406, 125, 123, 130, 110, 116, 400, 405, 402}},
    {"Deck.Transport", {2200, 2201, 2202, 2203, 2204, 2205, 2183, 2184, 2185, 100,  2304, 2313,
                        2305, 2314, 103,  115,  107,  108,  109,  113,  2187, 2189, 2190}},
    {"Master.Audio", {5, 14, 2113, 2114, 6, 7, 10, 11, 8, 18, 17, 24, 25, 26, 28, 29}},
    {"Master.Tempo", {69, 70, 64, 65, 66, 2050, 2051, 2052}},
    {"Master.FX", {32, 48, 33, 34, 35, 36, 37, 38, 39, 40}},
    {"Master.Mix Recorder", {2064, 2065, 2066, 2067, 2068, 2069, 2070}},
    {"Master.Misc", {2056, 2057, 8194, 8195, 2748}},
    {"Browser.List", {3211, 3212, 3213, 3214, 3215, 3216, 3218, 3219, 3217, 3200, 3201,
                      3202, 3203, 3204, 3205, 3206, 3221, 3209, 3210, 3357, 3358, 3224}},
    {"Browser.Tree", {3336, 3337, 3338, 3339, 3340, 3341, 3342, 3343, 3345, 3344,
                      3353, 3346, 3348, 3349, 3328, 3329, 3352, 3359, 3222, 3223}},
    {"Browser.Favorites", {3456, 3458, 3459, 3460, 3461, 3462, 3463, 3464, 3465, 3466, 3467,
                           3468, 3469, 3470, 3471, 3472, 3473, 3474, 3475, 3476, 3477}},
    {"Browser.Preview", {3137, 2096, 2097}},
    {"Browser.Misc", {3077}},
    {"Window.Layout", {4206, 4186, 4187, 4188, 4189, 4190, 4191, 4192, 4193, 4194, 4195, 4196}},
    {"Window.Details", {4176, 4177, 4178, 4179, 4180, 4181}},
    {"Pages.Keyboard", {2560, 2561, 2562, 2563}},
    {"Pages.Midi", {2576, 2577, 2578, 2579}},
};

} // namespace

// Passes on each id as the table has it, without a check for repeats, so a second call would
// submit the whole table again.
void registerAssignableControls()
{
    for (const Run& run : s_runs)
    {
        // Built once per run and shared by all its ids.
        const String group(run.group);
        for (const unsigned id : run.ids)
            ControlAccessorManagerInput::registerControl(group, id);
    }
}

} // namespace mapping
