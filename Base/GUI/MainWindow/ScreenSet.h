// One layout of the main window: which panels show, whether decks C and D show, the display
// style of each deck pair and the selected details page. A plain record, copied whole.
#pragma once

#include "foundation/String.h"

#include <cstdint>

namespace Base::GUI::MainWindow
{

// The style of a deck pair: big forms (display mode 1, rows 4 and 7) or small (mode 2, rows 5 and 8).
enum EDeckStyle : int32_t
{
    eDeckStyleBig = 0,
    eDeckStyleSmall = 1,
};

struct ScreenSet
{
    String name;
    bool locked = false;
    bool showDetails = true;
    bool showMessages = true; // only together with the details area
    bool showPitchFader = true;
    bool showMixerEffectControls = true;
    bool showMixerEQControls = true;
    bool showMixerChannelControls = true;
    bool showMixerMasterControls = true;
    bool showBrowserButtonControls = true;
    bool showProgressBar = true;
    bool showFavorites = false;
    EDeckStyle deckStyleAB = eDeckStyleBig;
    EDeckStyle deckStyleCD = eDeckStyleSmall;
    bool showDecksCD = false;
    int32_t detailPage = 0;
    bool showBrowser = true;

    // A stored set's defaults: named "Layout #<index + 1>".
    static ScreenSet storedDefault(int index);
};

} // namespace Base::GUI::MainWindow
