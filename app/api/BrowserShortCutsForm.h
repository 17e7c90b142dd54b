// The browser's favorites bar as the application's commands reach it: ten slots, each naming a
// playlist. The bar derives from it; the browser panel owns the bar. User-interface thread only.
#pragma once

class BrowserShortCutsForm
{
public:
    virtual ~BrowserShortCutsForm() = default;

    // Adds the browser's selected entries to the playlist of favorites slot 0-9.
    virtual void addSelectionToSlot(int slot) = 0;
};
