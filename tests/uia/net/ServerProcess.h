// Starts a helper server program for the network tests and reads the port it announces.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace nettest
{

// The program prints its port as the first line of its standard output.
class ServerProcess
{
public:
    explicit ServerProcess(const std::vector<std::string>& argv)
    {
        int out[2];
        if (pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        if (posix_spawnp(&m_pid, args[0], &actions, nullptr, args.data(), environ) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        m_out = fdopen(out[0], "r");
        // A bare number, or the "ACCEPT [::]:port" line of the TLS test server.
        char line[256] = {};
        for (int i = 0; m_pid > 0 && m_port == 0 && i < 8 && fgets(line, sizeof line, m_out) != nullptr; ++i)
        {
            std::string text(line);
            if (text.find("ACCEPT") != std::string::npos)
                m_port = static_cast<uint16_t>(std::atoi(text.substr(text.rfind(':') + 1).c_str()));
            else
                m_port = static_cast<uint16_t>(std::atoi(line));
        }
    }
    ~ServerProcess()
    {
        if (m_pid > 0)
        {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
        if (m_out != nullptr)
            fclose(m_out);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    uint16_t port() const { return m_port; }

private:
    pid_t m_pid = -1;
    FILE* m_out = nullptr;
    uint16_t m_port = 0;
};

} // namespace nettest
