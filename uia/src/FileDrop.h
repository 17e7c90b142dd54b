// Files dropped on a window by another program: the loop's drop events become a drag process of the
// standard file-name format whose data, a DragDropFileNameData, the drag owns. Main thread only.
#pragma once

#include "gp/src/Point.h"
#include "platform/drop/DropCollector.h"
#include "uia/src/DragDropFileNameData.h"

#include <string>
#include <vector>

namespace QV::UIA
{

class WindowBase;

namespace DETAIL
{

class FileDrop
{
public:
    // The window layer hands over every drop event of one of its windows, with the pointer's
    // position in the window's content at that moment. True when a drop went to the window.
    bool handleDropEvent(WindowBase* window, const plat::InputEvent& event, const GP::Point& position);

    // The usable files among the paths (existing files; folders are passed over), named and typed,
    // appended to data when given. Whether there was at least one.
    static bool getDragFileNames(const std::vector<std::string>& paths, DragDropFileNameData* data);

private:
    plat::DropCollector m_collector;
};

} // namespace DETAIL
} // namespace QV::UIA
