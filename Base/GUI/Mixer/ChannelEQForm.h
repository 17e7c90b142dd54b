// A deck's equaliser: the EQ model's name and menu, a three-band page and a four-band page (the
// latter for "Xone:92"), the low kill, the balance knob and the EQ reset button. "EQ Mode" has
// one channel: a model chosen on any deck's form changes every deck's, and every EQ form shows
// the page of the model at the next window update. User-interface thread only.
#pragma once

#include "Base/GUI/Mixer/FormListener.h"
#include "kgl/src/Menus/PopupMenu_KGL.h"
#include "mapping/ControlAccessorManagerGUI.h"

namespace QV::KGL
{
class TabSubFormControl;
}

namespace Base::GUI::Mixer
{

class ChannelEQForm : public FormListener
{
public:
    enum : uint32_t
    {
        kTabControl = 10,
        kModelLabel = 2,
        kModelButton = 3,
        kResetButton = 4,
        kBalanceKnob = 5,
        kMenuID = 5555,
    };
    static constexpr int kModelXone92 = 3;

    ChannelEQForm() = default;
    ~ChannelEQForm() override;

    // False (logged) when the form or a page cannot be built or a needed control is missing.
    bool createAndInit(uint32_t resourceID, IAppBase* app, int mode, int deck);

    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    void onControlValueChanged(Control* control, int channel) override;

    // The model's name; "---" for a value outside 0 to 3.
    static void getEQModeString(int model, std::string& text);

    QV::KGL::Form& getThreeBandPage() { return m_threeBand; }
    QV::KGL::Form& getFourBandPage() { return m_fourBand; }
    QV::KGL::Form* getActivePage() const;
    QV::KGL::PopupMenu& getModelMenu() { return m_modelMenu; }

private:
    void updateEQMode(int model);
    void doPopupEQSelect();
    void setUpEQKnob(QV::KGL::Form& page, uint32_t id, const char* label, unsigned controlID);
    QV::KGL::TabSubFormControl* tab() const;

    int m_iMode = eDisplayBig;
    int m_iDeck = 0;
    mapping::ControlAccessorManagerGUI m_accessors;
    QV::KGL::PopupMenu m_modelMenu;
    QV::KGL::Form m_threeBand;
    QV::KGL::Form m_fourBand;
};

} // namespace Base::GUI::Mixer
