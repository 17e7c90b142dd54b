// The row of five transport buttons under each deck's waveform: play, cue/play, cue/pause, loop
// and cue set. User-interface thread only.
#pragma once

#include "Base/GUI/Deck/DeckControlBarFormBase.h"

namespace Base::GUI::Deck
{

class DeckControlBarForm : public DeckControlBarFormBase
{
public:
    static const uint32_t s_aSwitchIDs[5];

    bool createAndInit(uint32_t formResourceID, IAppBase* app, eDisplayMode mode, unsigned deck);
    unsigned getControlBarButtons() const override { return 5; }
    uint32_t getControlBarButtonID(unsigned index) const override { return s_aSwitchIDs[index]; }
};

} // namespace Base::GUI::Deck
