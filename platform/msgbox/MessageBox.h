// A modal message box with a row of push buttons. On a display it is shown by the presenter that
// the event loop installs when it starts (so programs without the event loop link no toolkit);
// headless, the text goes to standard error and the box answers as if Return had been pressed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace plat::msgbox
{

struct Button
{
    int id = 0;
    std::string label;
};

struct Request
{
    std::string title;
    std::string text;
    std::vector<Button> buttons; // laid out from the right edge leftwards
    int returnId = 0;            // the answer for Return and keypad Enter
    int escapeId = 0;            // the answer for Escape and for closing the box
};

// True when no box can be shown: neither DISPLAY nor WAYLAND_DISPLAY is set, SDL_VIDEODRIVER
// names the offscreen or dummy driver, or the display went away while the program ran.
bool isHeadless();
// Any thread: the display went away (true) or is back for a test (false); while it is gone every
// box takes the headless path, as one shown on it would never be answered.
void setDisplayGone(bool gone);

// Shows the box, blocks until it is answered and returns the id of the answer.
// Empty when the box could not be shown, also when no presenter is installed (the text has then
// been written to standard error).
std::optional<int> show(const Request& request);

// Shows a box on the display; installed once by the event loop's start, main thread.
using Presenter = std::optional<int> (*)(const Request& request);
void setPresenter(Presenter presenter);

// Headless answers for tests: each headless show takes the oldest queued key;
// with none queued it answers Return.
enum class Key
{
    Return,
    Escape
};
void queueHeadlessKey(Key key);
void clearHeadlessKeys();

} // namespace plat::msgbox
