/*
 * Draws the focus and crossfader-side buttons of four decks and turns presses into control writes.
 * A press does not set a lamp itself: it writes the focus or assign control, and the lamps are
 * redrawn when the change is reported back. updateButtons always recomputes the whole set from the
 * current control values, so it can be called from any of the callbacks in any order.
 */
#include "Base/GUI/Panels/DetailFormDecks.h"

#include "Base/GUI/Panels/DetailsForm.h"
#include "controls/Control.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"

namespace Base::GUI::Panels
{

namespace
{

constexpr int kDecks = 4;
constexpr int kSideIcons = 165;

int valueOn(const Control* control, int channel)
{
    // A missing control or channel reads as 0, which updateButtons takes as no side assigned, or
    // as a closed volume fader.
    return control != nullptr && channel >= 0 && unsigned(channel) < control->getChannels() ? control->getValue(unsigned(channel)) : 0;
}

} // namespace

DetailFormBase* DetailFormDecks::create(IAppBase* app, DetailsForm* area)
{
    return makePanel<DetailFormDecks>(app, area, kFormID);
}

void DetailFormDecks::reloadForm()
{
    DetailFormBase::reloadForm();
    for (uint32_t d = 0; d < kDecks; ++d)
    {
        listenTo({kFirstFocus + d});
        setIcon(kFirstLeft + d, kSideIcons, 0);
        setIcon(kFirstRight + d, kSideIcons, 2);
        listenTo({kFirstLeft + d, kFirstRight + d});
    }
    if (Control* assign = getAppControl(kDeckXFaderAssign))
        assign->addCallbackSink(this, 1, -1);
    if (Control* fader = getAppControl(kXFader))
        fader->addCallbackSink(this, 1, 0);
    if (Control* volume = getAppControl(kDeckVolume))
        volume->addCallbackSink(this, 1, Control::kFocusedChannel);
    updateButtons();
}

void DetailFormDecks::updateButtons()
{
    const int x = valueOn(getAppControl(kXFader), 0);
    const Control* assign = getAppControl(kDeckXFaderAssign);
    const Control* volume = getAppControl(kDeckVolume);
    for (int d = 0; d < kDecks; ++d)
    {
        const int a = valueOn(assign, d);
        // A deck on the right (above 0) is cut off with the crossfader at 0, one on the left
        // (below 0) at 255. Only the end positions count: a left deck at 254 is still treated as
        // audible.
        const bool cutOff = (a > 0 && x == 0) || (a < 0 && x == 255);
        // Index 3 is the panel's deck when audible, 2 when not.
        const uint32_t own = !cutOff && valueOn(volume, d) > 0 ? 3 : 2;
        const bool mine = d == m_deck;
        auto show = [this](uint32_t id, uint32_t index)
        {
            if (auto* button = dynamic_cast<QV::KGL::SwitchControl*>(getControl(id)))
                button->setIndex(index);
        };
        // If the panel's deck is on the left and audible, its three buttons get 3, 3 and 0.
        // Another deck on the left gets 0, 1 and 0, whether audible or not.
        show(kFirstFocus + uint32_t(d), mine ? own : 0);
        show(kFirstLeft + uint32_t(d), a != -1 ? 0 : mine ? own : 1);
        show(kFirstRight + uint32_t(d), a != 1 ? 0 : mine ? own : 1);
    }
}

void DetailFormDecks::onDeckFocusChange(int, int)
{
    updateButtons();
}

void DetailFormDecks::onControlValueChanged(Control* control, int channel)
{
    DetailFormBase::onControlValueChanged(control, channel);
    // The base class may report other controls too; only these three affect the lamps.
    if (control != nullptr &&
        (control->getID() == kXFader || control->getID() == kDeckVolume || control->getID() == kDeckXFaderAssign))
        updateButtons();
}

bool DetailFormDecks::onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data)
{
    if (eventID == QV::KGL::kControlEventValueChanged)
    {
        Control* assign = getAppControl(kDeckXFaderAssign);
        if (controlID >= kFirstFocus && controlID < kFirstFocus + kDecks)
            writeControl(getAppControl(kDeckFocusSelect), 0, int(controlID - kFirstFocus));
        else if (controlID >= kFirstLeft && controlID < kFirstLeft + kDecks)
        {
            const int d = int(controlID - kFirstLeft);
            // Pressing the side already assigned releases the deck to 0. From the right, 1, it
            // goes straight to -1 without stopping at 0.
            writeControl(assign, unsigned(d), valueOn(assign, d) < 0 ? 0 : -1);
        }
        else if (controlID >= kFirstRight && controlID < kFirstRight + kDecks)
        {
            const int d = int(controlID - kFirstRight);
            // The mirror case: 0 and -1 both become 1, and 1 becomes 0.
            writeControl(assign, unsigned(d), valueOn(assign, d) <= 0 ? 1 : 0);
        }
    }
    return DetailFormBase::onControlEvent(controlID, eventID, data);
}

} // namespace Base::GUI::Panels
