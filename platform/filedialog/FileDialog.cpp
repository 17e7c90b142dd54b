/*
 * Answers a file dialog request either by running zenity and reading the path it prints, or by
 * taking the next prepared answer from a queue. run picks the way through isQueueActive, and both
 * ways report through the same answer, reason and Result. On the zenity way the request becomes an
 * argument vector, and the exit status and output are then turned into a Result. The queue, its
 * mode and the last request are static and have no lock, so calls must not overlap between
 * threads.
 */
#include "platform/filedialog/FileDialog.h"

#include "platform/process/Launch.h"

#include <SDL.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace plat
{

int FileDialog::s_queueMode = -1;
std::deque<FileDialog::Queued> FileDialog::s_queue;
FileDialog::Request FileDialog::s_lastRequest;

namespace
{

bool displayIsHeadless()
{
    const char* driver = std::getenv("SDL_VIDEODRIVER");
    if (driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0))
        return true;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display, just like one that is not set.
    return (!x11 || !*x11) && (!wayland || !*wayland);
}

bool findInPath(const char* program)
{
    // Without PATH nothing is found, and runZenity then reports the dialog as unavailable.
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::string dirs(path);
    size_t start = 0;
    // The bound is inclusive so that the last entry is handled too; after it, start becomes size +
    // 1 and the loop ends.
    while (start <= dirs.size())
    {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        // An empty entry, as in "/bin::/usr/bin", is skipped rather than taken as the current
        // folder.
        if (!dir.empty())
        {
            std::string candidate = dir + "/" + program;
            struct stat st
            {
            };
            // stat follows links, so a link to an executable file counts; the S_ISREG test keeps
            // out folders, which can pass X_OK as well.
            if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                ::access(candidate.c_str(), X_OK) == 0)
                return true;
        }
        start = end + 1;
    }
    return false;
}

// zenity splits a filter at '|' and its patterns at blanks.
std::string filterName(const std::string& name)
{
    std::string out = name;
    for (char& c : out)
        if (c == '|')
            c = '/';
    return out;
}

// The user's clicks and keys on our windows while the dialog ran were meant for the dialog, which
// kept the main loop waiting; they are dropped as a modal dialog would have swallowed them.
void dropQueuedInput()
{
    // Without the video subsystem there are no windows whose input could have piled up.
    if (SDL_WasInit(SDL_INIT_VIDEO) == 0)
        return;
    // Pumping first brings the input still waiting at the window system into SDL's queue, where
    // the flush can reach it. The flushed range covers key, text, mouse motion, button and wheel
    // events; quit and window events have lower numbers and stay.
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_KEYDOWN, SDL_MOUSEWHEEL);
}

} // namespace

// Builds one glob per extension, joined by blanks. Letters become a class of both cases, since the
// patterns would otherwise tell case apart: "c" and "h5" give "*.[cC] *.[hH]5". With no usable
// extension the result is empty, and zenityArguments then leaves the filter out.
std::string FileDialog::zenityPatterns(const Filter& filter)
{
    std::string out;
    for (const std::string& ext : filter.extensions)
    {
        if (ext.empty())
            continue;
        if (!out.empty())
            out += ' ';
        out += "*.";
        // Read as unsigned char because isalpha, tolower and toupper are undefined for negative
        // values, which bytes of UTF-8 names would give where char is signed.
        for (unsigned char c : ext)
        {
            if (std::isalpha(c))
            {
                out += '[';
                out += static_cast<char>(std::tolower(c));
                out += static_cast<char>(std::toupper(c));
                out += ']';
            }
            else if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\')
            {
                // In brackets a star or question mark stands for itself: the extension "a*" gives
                // "*.[aA][*]".
                out += '[';
                out += static_cast<char>(c);
                out += ']';
            }
            else if (c == ' ')
                out += '?'; // a blank would split the pattern list
            else
                out += static_cast<char>(c);
        }
    }
    return out;
}

std::vector<std::string> FileDialog::zenityArguments(const Request& request)
{
    std::vector<std::string> argv{"zenity", "--file-selection"};
    switch (request.action)
    {
    case Action::Open:
        break;
    case Action::Save:
        argv.push_back("--save");
        argv.push_back("--confirm-overwrite");
        break;
    case Action::ChooseFolder:
        argv.push_back("--directory");
        break;
    }
    if (!request.title.empty())
        argv.push_back("--title=" + request.title);

    // Folder and suggested name are joined into one start path: saving "a.txt" in "/home/u" gives
    // "--filename=/home/u/a.txt". The added slash also marks a bare folder as a place to start in,
    // not as an item to select in its parent.
    std::string start;
    if (!request.initialFolder.empty())
    {
        start = request.initialFolder;
        if (start.back() != '/')
            start += '/';
    }
    // Only saving offers a name; for the other actions suggestedName is ignored.
    if (request.action == Action::Save)
        start += request.suggestedName;
    if (!start.empty())
        argv.push_back("--filename=" + start);

    if (request.action != Action::ChooseFolder)
    {
        for (const Filter& filter : request.filters)
        {
            if (filter.separator)
                continue;
            std::string patterns = zenityPatterns(filter);
            if (!patterns.empty())
                argv.push_back("--file-filter=" + filterName(filter.name) + " | " + patterns);
        }
        if (request.allFilesEntry)
            argv.push_back("--file-filter=All Files | *");
    }
    return argv;
}

bool FileDialog::runCapture(const std::vector<std::string>& argv, std::string& output, int& exitStatus)
{
    // runZenity reads errno straight after this call to explain a failed start, so nothing that
    // may change errno belongs after the launch.
    return Launch::runCapture(argv, output, exitStatus);
}

void FileDialog::useQueue(bool on)
{
    // No call sets the mode back to -1, so the automatic choice is gone after the first use.
    s_queueMode = on ? 1 : 0;
}

bool FileDialog::isQueueActive()
{
    // The automatic mode looks at the environment on each call and keeps no result.
    if (s_queueMode < 0)
        return displayIsHeadless();
    return s_queueMode == 1;
}

void FileDialog::queueAnswer(const Answer& answer)
{
    s_queue.push_back(Queued{false, answer});
}

void FileDialog::queueCancel()
{
    // The empty answer is never handed out: runQueued returns before it copies the answer of a
    // cancelled entry.
    s_queue.push_back(Queued{true, {}});
}

void FileDialog::clearQueue()
{
    s_queue.clear();
}

size_t FileDialog::pendingAnswers()
{
    return s_queue.size();
}

const FileDialog::Request& FileDialog::lastQueuedRequest()
{
    // A reference to the stored request, which the next queued run overwrites; copy it to compare
    // two runs.
    return s_lastRequest;
}

FileDialog::Result FileDialog::run(const Request& request, Answer& answer, std::string& reason)
{
    // Cleared before either backend runs, so a cancelled dialog leaves a default answer and an
    // empty reason, not those of an earlier call.
    answer = Answer{};
    reason.clear();
    if (isQueueActive())
        return runQueued(request, answer, reason);
    return runZenity(request, answer, reason);
}

FileDialog::Result FileDialog::runQueued(const Request& request, Answer& answer, std::string& reason)
{
    // Stored before the queue is looked at, so a request that finds no answer can still be
    // inspected.
    s_lastRequest = request;
    if (s_queue.empty())
    {
        reason = "no display and no answer queued for the file dialog";
        return Result::Unavailable;
    }
    // Copied, because pop_front destroys the element that front refers to.
    Queued next = s_queue.front();
    s_queue.pop_front();
    if (next.cancel)
        return Result::Cancelled;
    answer = next.answer;
    return Result::Chosen;
}

FileDialog::Result FileDialog::runZenity(const Request& request, Answer& answer, std::string& reason)
{
    if (!findInPath("zenity"))
    {
        reason = "zenity is not installed";
        return Result::Unavailable;
    }
    std::string output;
    int status = -1;
    bool started = runCapture(zenityArguments(request), output, status);
    // Saved at once, since the SDL calls in dropQueuedInput may change errno before the message is
    // built.
    int spawnError = errno;
    dropQueuedInput();
    if (!started)
    {
        reason = std::string("zenity could not be started: ") + std::strerror(spawnError);
        return Result::Failed;
    }
    // zenity answers 0 with the chosen path on a line of its own, 1 when the user cancelled.
    if (status == 1)
        return Result::Cancelled;
    if (status != 0)
    {
        reason = "zenity ended with status " + std::to_string(status);
        return Result::Failed;
    }
    // Only the one newline that zenity adds is removed; a file name that itself ends in a newline
    // keeps its own.
    if (!output.empty() && output.back() == '\n')
        output.pop_back();
    if (output.empty() || output[0] != '/')
    {
        reason = "zenity gave no absolute path";
        return Result::Failed;
    }
    answer.path = output;
    answer.filterIndex = 0; // zenity does not tell which filter was active at the end
    return Result::Chosen;
}

} // namespace plat
