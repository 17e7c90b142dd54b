// Events 1201 (update one command's menu item) and 1202 (a menu opens; command id -1): the command id
// and the menu that holds the item or is opening.
#pragma once

#include "uia/src/events/EventData.h"

namespace QV::UIA
{

class HMenu;

enum : uint32_t
{
    kEventCommandUpdate = 1201,
    kEventMenuOpening = 1202,
};

struct CommandUpdateEventData : CommandEventData
{
    CommandUpdateEventData(int commandId, HMenu* menu)
        : CommandEventData(static_cast<uint32_t>(commandId)), m_pMenu(menu)
    {
    }
    int getCommandId() const { return static_cast<int>(m_uCommandId); }
    HMenu* getMenu() const { return m_pMenu; }

    // Act on the item with this record's command id in this record's menu.
    void setItemText(const char* text);
    void enableItem(bool enable);
    void checkItem(bool check);

    HMenu* m_pMenu;
};

} // namespace QV::UIA
