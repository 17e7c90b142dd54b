// What the track list asks of the pre-listen player: a track the DJ wants to hear on the preview
// deck (a double click in the pre-listen column or its button). The player hands itself to the
// panel (BrowserFormBase::setPreListen) and forgets itself there when it goes; without one the
// request does nothing. Asking again for the track already on the preview deck stops it.
#pragma once

#include "collection/ContentEntry.h"

namespace Base::GUI::Browser
{

class BrowserPreListen
{
public:
    virtual void prelisten(SmartPtr<ContentEntry>& entry) = 0;

protected:
    ~BrowserPreListen() = default;
};

} // namespace Base::GUI::Browser
