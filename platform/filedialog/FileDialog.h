// The desktop's file dialog: `zenity --file-selection`, started with an argument vector (never a
// shell), when it is installed and a display is there; otherwise, or when switched on, a headless
// backend that answers from a queue (the tests' backend). Main thread; the call is modal.
#pragma once

#include <deque>
#include <string>
#include <vector>

namespace plat
{

class FileDialog
{
public:
    enum class Action
    {
        Open,
        Save,
        ChooseFolder,
    };

    // One entry of the format popup. A separator takes its index but is not shown by zenity.
    struct Filter
    {
        std::string name;
        std::vector<std::string> extensions; // without the dot; matched ignoring case
        bool separator = false;
    };

    struct Request
    {
        Action action = Action::Open;
        std::string title;         // none when empty
        std::string initialFolder; // POSIX path; none when empty
        std::string suggestedName; // file name offered when saving
        std::vector<Filter> filters;
        bool allFilesEntry = false; // a last, platform-added entry that shows every file
    };

    struct Answer
    {
        std::string path;    // POSIX path of the chosen item
        int filterIndex = 0; // the popup entry active at the end; -1 for a platform-added one
    };

    enum class Result
    {
        Chosen,
        Cancelled,
        Unavailable, // no dialog could be shown (no zenity, no display, no queued answer)
        Failed,      // the dialog program failed; reason says how
    };

    // Shows the dialog and waits for it. reason is set for Unavailable and Failed.
    static Result run(const Request& request, Answer& answer, std::string& reason);

    // The argument vector handed to zenity for a request (argv[0] is the program).
    static std::vector<std::string> zenityArguments(const Request& request);
    // The zenity pattern list of one filter: "*.[mM][pP]3 *.[wW][aA][vV]".
    static std::string zenityPatterns(const Filter& filter);

    // Runs argv[0] (looked up in PATH) with an argument vector, collects its standard output and waits
    // for it. False when it could not be started; exitStatus is -1 when it ended by a signal.
    static bool runCapture(const std::vector<std::string>& argv, std::string& output, int& exitStatus);

    // Headless backend: on by default when the display is headless (no DISPLAY or WAYLAND_DISPLAY,
    // or SDL_VIDEODRIVER offscreen or dummy); useQueue switches it on or off for good.
    static void useQueue(bool on);
    static bool isQueueActive();
    static void queueAnswer(const Answer& answer);
    static void queueCancel();
    static void clearQueue();
    static size_t pendingAnswers();
    // The last request the headless backend answered (or found no answer for).
    static const Request& lastQueuedRequest();

private:
    struct Queued
    {
        bool cancel = false;
        Answer answer;
    };
    static Result runQueued(const Request& request, Answer& answer, std::string& reason);
    static Result runZenity(const Request& request, Answer& answer, std::string& reason);

    static int s_queueMode; // -1 automatic, 0 off, 1 on
    static std::deque<Queued> s_queue;
    static Request s_lastRequest;
};

} // namespace plat
