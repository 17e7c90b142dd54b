/*
 * Converts names for display; the text overload builds a FileName and defers to the other, except
 * for empty text.
 */
#include "gp/src/ShownPath.h"

#include "gp/src/FileName.h"

namespace QV::GP
{

std::string shownPath(const FileName& name)
{
    const std::string path = name.getSystemPath(false);
    return path.empty() ? name.getFull() : path;
}

std::string shownPath(const std::string& colonPath)
{
    return colonPath.empty() ? colonPath : shownPath(FileName(colonPath));
}

} // namespace QV::GP
