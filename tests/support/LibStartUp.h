// The start-up checks every library shares, as one table of cases for each library's test.
#pragma once

#include "gp/src/Assertion.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

namespace testsupport
{

struct LibStartUp
{
    int32_t version; // what the library was built as
    int32_t flavour;
    void (*stop)();  // leaves the library stopped, whether or not it runs
    bool (*start)(int32_t version, int32_t flavour);
};

// A caller built against another version or flavour, or with flavour bits this build does not
// know, is refused with a message of that kind and the process ends; so is a second start.
// Each case runs in a child process.
inline void expectStartUpRefusals(const LibStartUp& lib)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case
    {
        int32_t version;
        int32_t flavour;
        const char* message;
    };
    const Case cases[] = {
        {lib.version + 1, lib.flavour, "version mismatch"},
        {lib.version, lib.flavour + 1, "flavour mismatch"},
        {lib.version, lib.flavour | 0x10000, "flavour bits"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EXIT(
            {
                QV::GP::Assertion::setSilent(true);
                lib.stop();
                lib.start(c.version, c.flavour);
                std::exit(0);
            },
            ::testing::ExitedWithCode(1), c.message);
    }
    EXPECT_EXIT(
        {
            QV::GP::Assertion::setSilent(true);
            lib.stop();
            lib.start(lib.version, lib.flavour);
            lib.start(lib.version, lib.flavour);
            std::exit(0);
        },
        ::testing::ExitedWithCode(1), "started twice");
}

} // namespace testsupport
