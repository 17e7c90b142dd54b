// A deck's effect panel in the main window.
#pragma once

#include "Base/GUI/Mixer/FXFormBase.h"
#include "Base/GUI/Mixer/FormListener.h"
#include "mapping/ControlAccessorManagerGUI.h"

namespace Base::GUI::Mixer
{

// Sets up a deck's effect panel through FXFormBase: createAndInit stores the application, then
// calls createForm with 4 for the big display and 6 for every other mode.
class ChannelFXForm : public FXFormBase<FormListener, 0u, mapping::ControlAccessorManagerGUI>
{
public:
    ChannelFXForm() = default;
    ~ChannelFXForm() override = default;

    bool createAndInit(uint32_t resourceID, IAppBase* app, int mode, int deck)
    {
        setIAppBase(app);
        return createForm(resourceID, app, deck, mode == eDisplayBig ? 4 : 6);
    }
};

} // namespace Base::GUI::Mixer
