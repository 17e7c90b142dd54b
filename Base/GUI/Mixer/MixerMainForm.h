// The mixer between the channel strips of a deck pair: a frame whose page control holds the
// master section (shown for decks A and B) and the clock section (shown for decks C and D).
// User-interface thread only.
#pragma once

#include "Base/GUI/Mixer/FormListener.h"
#include "Base/GUI/Mixer/MixerMainClockForm.h"
#include "Base/GUI/Mixer/MixerMainEffectForm.h"

namespace Base::GUI::Mixer
{

class MixerMainForm : public FormListener
{
public:
    static constexpr uint32_t kTabControl = 10;

    MixerMainForm() = default;
    ~MixerMainForm() override;

    // False (logged) when the form, a section or the page control cannot be built.
    bool createAndInit(uint32_t resourceID, IAppBase* app, int mode, int pair);
    // 0 the master section, 1 the clock section; other values change nothing.
    void setView(int view);

    MixerMainEffectForm& getMasterSection() { return m_master; }
    MixerMainClockForm& getClockSection() { return m_clock; }
    QV::KGL::Form* getShownSection() const;

private:
    int m_iMode = eDisplayBig;
    MixerMainEffectForm m_master;
    MixerMainClockForm m_clock;
};

} // namespace Base::GUI::Mixer
