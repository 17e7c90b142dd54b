/*
 * Makes default layout records whose names count from one, so index 0 gives "Layout #1".
 */
#include "Base/GUI/MainWindow/ScreenSet.h"

namespace Base::GUI::MainWindow
{

ScreenSet ScreenSet::storedDefault(int index)
{
    ScreenSet set;
    set.name.format(L"Layout #%d", index + 1);
    return set;
}

} // namespace Base::GUI::MainWindow
