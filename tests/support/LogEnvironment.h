#pragma once

// Starts the log once for a whole test program, as the application does, so that refusals reach
// the listeners. A test program that needs it registers it in one line:
//   const auto* const s_environment = ::testing::AddGlobalTestEnvironment(new LogEnvironment);
// Header only: the test program links foundation, testsupport does not.
#include "foundation/Log.h"
#include "gp/src/FileName.h"

#include <gtest/gtest.h>

class LogEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        Log::initSinkCS();
        // No file: the lines reach the history, the standard output and the listeners.
        Log::init(QV::GP::FileName());
    }
    void TearDown() override
    {
        Log::deInit();
        Log::deInitSinkCS();
    }
};
