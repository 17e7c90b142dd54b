#pragma once

// Collects the lines of the application log while it lives.
// Header only: the test program links foundation, testsupport does not.
#include "foundation/Log.h"

#include <string>
#include <vector>

class LogLines : public LogSink
{
public:
    LogLines() { Log::addCallbackSink(this); }
    ~LogLines() { Log::removeCallbackSink(this); }
    void onLog(const LogEntry& entry) override
    {
        m_lines.push_back(static_cast<const char*>(entry.getLine()));
    }

    std::vector<std::string> m_lines;
};
