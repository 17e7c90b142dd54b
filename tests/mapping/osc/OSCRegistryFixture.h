// A port manager test with its own preferences registry in a temporary folder.
#pragma once

#include "gp/src/Registry.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

class OSCRegistryTest : public ::testing::Test
{
protected:
    // The variables are set before init and unset only after deInit, so the registry sees the
    // temporary folder for its whole life. A derived SetUp calls this one first.
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", (m_oscDir.path().string() + "/config").c_str(), 1);
        setenv("DISQORA_PREFS_ALL_USERS_DIR", (m_oscDir.path().string() + "/all").c_str(), 1);
        QV::GP::Registry::init("DisqoraOSCTest", "DisqoraOSCTest");
    }
    void TearDown() override
    {
        QV::GP::Registry::deInit();
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("DISQORA_PREFS_ALL_USERS_DIR");
    }
    static std::string oscRegistryText(const char* key)
    {
        std::string value;
        QV::GP::Registry::get(key, std::string("<none>"), value);
        return value;
    }

    // As a member it is destroyed after TearDown, so the folder outlives the registry.
    testsupport::TempDir m_oscDir;
};
