// One warning line in the application log about a network peer or request.
#pragma once

void logNetProblem(const char* format, ...) __attribute__((format(printf, 1, 2)));
