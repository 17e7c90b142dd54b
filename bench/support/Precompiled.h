// The benchmark framework and the standard headers of the libraries, compiled once for all the
// benchmark programs (cmake/Disqora.cmake).
#pragma once

#include <benchmark/benchmark.h>

#include "foundation/Precompiled.h"
