// A thread body that runs a function, for tests.
#pragma once

#include "gp/src/Thread.h"

#include <functional>
#include <utility>

class FunctionThread : public QV::GP::Thread
{
public:
    explicit FunctionThread(std::function<void()> body) : m_body(std::move(body)) {}
    ~FunctionThread() override
    {
        if (m_onDestroy)
            m_onDestroy();
    }
    void run() override { m_body(); }

    // Starts the thread with the default priority.
    bool start() { return create(); }
    // Joins and releases the thread.
    void join()
    {
        getHThread().waitTermination();
        getHThread().close();
    }

    std::function<void()> m_onDestroy;

private:
    std::function<void()> m_body;
};
