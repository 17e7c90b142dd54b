/*
 * Sorts a control into switch, selector or slider by exact, case-sensitive comparison of its class
 * id; an unlisted id belongs to none.
 */
#include "mapping/ToolkitClasses.h"

namespace mapping
{

bool isSwitchClass(const std::string& classID)
{
    return classID == "Switch" || classID == "switch.dll" || classID == "SwitchControlEx";
}

bool isSelectorClass(const std::string& classID)
{
    return classID == "Selector" || classID == "selector.dll";
}

bool isSliderClass(const std::string& classID)
{
    return classID == "Slider" || classID == "Disqora.PhaseTempo";
}

} // namespace mapping
