// When the running program writes the collection and the playlists: a short quiet while after the
// last change, so a burst of edits (stars given to a row of tracks, a title typed) is written once,
// and at the latest a while after the first change not yet on disk, so changes that never stop (an
// analysis running through the collection) reach the disk all the same. The changes the program
// measures itself while a deck plays (its detected tempo, bit rate and play time) never stop
// either; they do not postpone a user's edit, which is written a quiet while after it whatever
// the decks measure meanwhile. A crash then loses at most the last seconds of work.
#pragma once

#include <chrono>
#include <cstdint>

namespace app
{

class AutoStoreClock
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kQuiet{5};
    static constexpr std::chrono::seconds kLongest{60};

    // Every tick, with the lists' count of changes, the count of the user's edits among them, and
    // whether any list holds changes not on disk yet: true when they are to be written now. After
    // a true the clock starts again with the next change the store leaves unwritten.
    bool tick(std::uint64_t changes, std::uint64_t edits, bool unstored, Clock::time_point now);
    // A store that failed is tried again no sooner than kLongest later.
    void failed(Clock::time_point now);

private:
    bool m_bPending = false;
    bool m_bEdited = false;
    std::uint64_t m_changes = 0;
    std::uint64_t m_edits = 0;
    Clock::time_point m_first;
    Clock::time_point m_last;
    Clock::time_point m_firstEdit;
    Clock::time_point m_lastEdit;
    Clock::time_point m_notBefore;
};

} // namespace app
