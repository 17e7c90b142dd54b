// A suite of application tests: the environment the program starts in, opened once for all the
// suite's tests inside a temporary folder that lives as long as the suite.
#pragma once

#include "tests/support/AppSuiteEnvironment.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace testsupport
{

class AppSuiteTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<TempDir>();
        openAppSuite(s_dir->path());
    }
    static void TearDownTestSuite()
    {
        closeAppSuite();
        s_dir.reset();
    }
    static inline std::unique_ptr<TempDir> s_dir;
};

} // namespace testsupport
