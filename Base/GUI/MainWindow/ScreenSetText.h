// The text form of a stored screen set in the settings: a string list of 18 entries (booleans
// "1"/"0", styles "big"/"small"). Reading accepts the shorter lists older programs wrote and
// leaves the fields they lack unchanged.
#pragma once

#include "Base/GUI/MainWindow/ScreenSet.h"

#include <vector>

namespace Base::GUI::MainWindow
{

// The settings store joins a string list with ";", so a ';' (and the escape character '%') of a
// layout name is written as "%3B" ("%25") and read back to the name the user typed.
std::vector<String> screenSetToList(const ScreenSet& set);
// False, leaving the set unchanged, for a list of 10 or fewer entries. A detail page that is
// not a number in range keeps the set's page.
bool screenSetFromList(const std::vector<String>& entries, ScreenSet& set);

// The highest details page a stored set may select.
constexpr int32_t kMaxDetailPage = 63;

} // namespace Base::GUI::MainWindow
