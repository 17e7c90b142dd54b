// The families of the toolkit's stock controls by the class ids the toolkit creates them under.
#pragma once

#include <string>

namespace mapping
{

bool isSwitchClass(const std::string& classID);
bool isSelectorClass(const std::string& classID);
bool isSliderClass(const std::string& classID);

} // namespace mapping
