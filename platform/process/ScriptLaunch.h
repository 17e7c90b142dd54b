// Starting an external program through a small shell script that runs it from its own folder.
// The script lives in a folder of its own that only the user can enter, so no other user can
// replace or read it between writing and running, and every word of the command is quoted, so
// nothing in a path or an argument is read by the shell.
#pragma once

#include <string>
#include <vector>

namespace plat
{

// word in single quotes, each ' inside written as '\''.
std::string shellQuote(const std::string& word);
// The words of an argument text, split at blanks and tabs.
std::vector<std::string> splitArguments(const std::string& arguments);
// "#!/bin/sh", "cd '<folder of executable>/'", "'./<name>' '<arg>'..." each ended by a line feed.
std::string externalScriptText(const std::string& executable, const std::vector<std::string>& arguments);

// Creates a new folder (mode 0700) below tempRoot and in it the file scriptName (a plain file
// name) with text, created exclusively with mode 0700, never through a link. scriptPath receives
// its path. False, with the reason in error, when any step fails; nothing is left behind then.
bool writePrivateScript(const std::string& tempRoot, const std::string& scriptName, const std::string& text,
                        std::string& scriptPath, std::string& error);
// Runs /bin/sh with the script in a session of its own and does not wait for it; when it has
// ended, the script and its folder are removed. False, with the reason in error, when the shell
// could not be started (the script is removed then).
bool startPrivateScript(const std::string& scriptPath, std::string& error);

} // namespace plat
