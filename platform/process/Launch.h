// Starting the desktop's opener for URLs and documents, with an argument vector (never a shell).
#pragma once

#include <string>
#include <vector>

namespace plat
{

class Launch
{
public:
    // Runs argv[0] (looked up in PATH) with the arguments as given and waits for it. False when it
    // could not be started; exitStatus is its exit status (-1 when it ended by a signal).
    static bool run(const std::vector<std::string>& argv, int& exitStatus);
    // As run, with what the program writes to its standard output; errno tells why a program
    // could not be started.
    static bool runCapture(const std::vector<std::string>& argv, std::string& output, int& exitStatus);
    // Runs the opener ("xdg-open" unless set otherwise) with the text as its only argument.
    static bool runOpener(const std::string& text, int& exitStatus);
    static void setOpener(const std::string& program);
};

} // namespace plat
