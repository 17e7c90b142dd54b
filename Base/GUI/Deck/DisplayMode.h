// The display style a deck, pitch or control-bar form is built for.
#pragma once

namespace Base::GUI::Deck
{

enum eDisplayMode : int
{
    eDisplayModeBig = 1,
    eDisplayModeSmall = 2,
};

} // namespace Base::GUI::Deck
