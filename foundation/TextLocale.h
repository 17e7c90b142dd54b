// The locale that String's character classes, case mapping and number formatting use.
#pragma once

#include <locale.h>

namespace QV::GP
{

// "C" numbers and messages, with the Unicode character classes and case mapping of C.UTF-8
// where the C library has it. Independent of the process locale, so texts written into
// files and protocols never depend on the user's language settings. Created once; shared
// by all threads.
locale_t textLocale();

} // namespace QV::GP
