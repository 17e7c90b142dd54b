// One line about a file the streams could not use.
#pragma once

void logStreamProblem(const char* format, ...) __attribute__((format(printf, 1, 2)));
