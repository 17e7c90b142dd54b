// The application log, started once for the test program, and a listener that collects its lines.
#pragma once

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
