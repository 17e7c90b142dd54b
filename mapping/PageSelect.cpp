#include "mapping/PageSelect.h"

#include "controls/ControlManager.h"
#include "mapping/ControlAccessorManagerInput.h"

namespace mapping
{

PageSelect::~PageSelect()
{
    deInit();
}

void PageSelect::init(ControlManager* controls, ControlAccessorManagerInput* keyboard,
                      ControlAccessorManagerInput* midi)
{
    deInit();
    m_pControls = controls;
    m_pKeyboard = keyboard;
    m_pMidi = midi;
    for (unsigned n = 0; n < 4; ++n)
        for (const unsigned id : {kFirstHotkeyPage + n, kFirstMidiPage + n})
            if (Control* control = controls->getControlByID(id))
                control->addCallbackSink(this, 1, 0);
}

void PageSelect::deInit()
{
    if (m_pControls != nullptr)
        m_pControls->removeCallbackSinks(this);
    m_pControls = nullptr;
}

void PageSelect::onControlValueChanged(Control* control, int)
{
    const unsigned id = control->getID();
    const bool hotkey = id >= kFirstHotkeyPage && id < kFirstHotkeyPage + 4;
    const bool midi = id >= kFirstMidiPage && id < kFirstMidiPage + 4;
    ControlAccessorManagerInput* manager = hotkey ? m_pKeyboard : midi ? m_pMidi : nullptr;
    if (manager == nullptr)
        return;
    const int page = static_cast<int>(id - (hotkey ? kFirstHotkeyPage : kFirstMidiPage));
    // A released control returns to page 1 only when its own page is current: the first pass
    // after registration calls every select control, and a released one must not cancel the
    // page another one holds.
    if (control->getValue(0) != 0)
        manager->setCurrentPage(page);
    else if (manager->getCurrentPage() == page)
        manager->setCurrentPage(0);
}

void PageSelect::onControlDestroyed(Control*) {}

} // namespace mapping
