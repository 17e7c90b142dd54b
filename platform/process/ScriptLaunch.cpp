/*
 * Runs a program by way of a short shell script that first changes to the program's folder.
 * externalScriptText builds the text, quoting each word with shellQuote; writePrivateScript stores
 * it in a fresh folder, and startPrivateScript runs it without waiting for its end. From that call
 * on the script is no longer the caller's to keep: it is removed when the shell ends, or at once
 * when the shell cannot be started.
 */
#include "platform/process/ScriptLaunch.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace plat
{

namespace
{

std::string systemError(const std::string& what, int error)
{
    return what + ": " + std::strerror(error);
}

// The parent folder is removed only if it is empty by then, so anything else put into it keeps it
// in place. Errors are ignored.
void removeScript(const std::string& scriptPath)
{
    const std::filesystem::path script(scriptPath);
    std::error_code ignored;
    std::filesystem::remove(script, ignored);
    std::filesystem::remove(script.parent_path(), ignored);
}

} // namespace

std::string shellQuote(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word)
    {
        // Nothing can be escaped inside single quotes, so the quoting is closed, an escaped quote
        // added and the quoting reopened: it's becomes 'it'\''s'.
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

// Splits at spaces and tabs only, and runs of them give no empty words. Quotes have no special
// meaning: -t "a b" yields three words, -t, "a and b".
std::vector<std::string> splitArguments(const std::string& arguments)
{
    std::vector<std::string> words;
    std::string word;
    for (char c : arguments)
    {
        if (c == ' ' || c == '\t')
        {
            if (!word.empty())
                words.push_back(std::move(word));
            // A moved-from string has no specified content, so it is emptied explicitly.
            word.clear();
        }
        else
            word += c;
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

std::string externalScriptText(const std::string& executable, const std::vector<std::string>& arguments)
{
    const size_t slash = executable.rfind('/');
    // "/opt/app/run" gives the folder "/opt/app/" and the name "run", so the script changes there
    // and starts './run'. The "./" keeps the shell from searching PATH for the name.
    const std::string folder = slash == std::string::npos ? std::string("./") : executable.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? executable : executable.substr(slash + 1);
    std::string text = "#!/bin/sh\n";
    text += "cd " + shellQuote(folder) + "\n";
    text += shellQuote("./" + name);
    for (const std::string& argument : arguments)
        text += " " + shellQuote(argument);
    return text + "\n";
}

bool writePrivateScript(const std::string& tempRoot, const std::string& scriptName, const std::string& text,
                        std::string& scriptPath, std::string& error)
{
    // A slash or ".." in the name would lead out of the new folder.
    if (scriptName.empty() || scriptName == "." || scriptName == ".." || scriptName.find('/') != std::string::npos)
    {
        error = "not a plain file name: " + scriptName;
        return false;
    }
    std::string folder = tempRoot + "/disqora-XXXXXX";
    // mkdtemp replaces the X's in place, so folder holds the real name afterwards.
    if (!mkdtemp(folder.data()))
    {
        error = systemError("cannot create a private folder in " + tempRoot, errno);
        return false;
    }
    scriptPath = folder + "/" + scriptName;
    const int fd = open(scriptPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0700);
    if (fd < 0)
    {
        error = systemError("cannot create " + scriptPath, errno);
        rmdir(folder.c_str());
        return false;
    }
    // The umask may have narrowed the mode; the owner needs all three bits.
    bool ok = fchmod(fd, 0700) == 0;
    for (size_t written = 0; ok && written < text.size();)
    {
        const ssize_t n = write(fd, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        written += ok ? static_cast<size_t>(n) : 0;
    }
    // Saved before close, which may overwrite the errno of a failed write.
    const int writeError = errno;
    ok = close(fd) == 0 && ok;
    if (!ok)
    {
        error = systemError("cannot write " + scriptPath, writeError);
        removeScript(scriptPath);
        return false;
    }
    return true;
}

bool startPrivateScript(const std::string& scriptPath, std::string& error)
{
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own: the program outlives us and does not get our terminal's signals.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    char shell[] = "/bin/sh";
    // The shell gets the script as an argument, so it only has to read the file; this works even
    // on a file system mounted noexec.
    std::vector<char*> argv = {shell, const_cast<char*>(scriptPath.c_str()), nullptr};
    pid_t pid = 0;
    const int result = posix_spawn(&pid, shell, nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (result != 0)
    {
        error = systemError("cannot start /bin/sh", result);
        removeScript(scriptPath);
        return false;
    }
    // Reap the shell so it leaves no zombie, then tidy up; the caller does not wait.
    std::thread([pid, scriptPath] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR)
        {
        }
        removeScript(scriptPath);
    }).detach();
    return true;
}

} // namespace plat
