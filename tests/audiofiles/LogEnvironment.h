// The application log is started once for the test program (LogEnvironment.cpp); tests listen
// to its lines with LogLines.
#pragma once

#include "foundation/Log.h"
#include "tests/support/LogLines.h"
