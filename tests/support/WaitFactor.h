// How many times longer than in the ordinary test build a test waits for a program it started to
// show or do something: under ThreadSanitizer the program (its analysis, drawing and start-up)
// and the test's own screen grabs run several times slower. Only the limits grow; a wait still
// ends as soon as its condition holds, and one that is never met still fails.
#pragma once

namespace testsupport
{

#if defined(__SANITIZE_THREAD__)
constexpr int kSlowBuildFactor = 3;
#else
constexpr int kSlowBuildFactor = 1;
#endif

} // namespace testsupport
