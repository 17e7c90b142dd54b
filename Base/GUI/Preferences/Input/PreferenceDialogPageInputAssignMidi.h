// The "MIDI Setup" page: the assignment editor over the live MIDI mapping, and the MIDI half of
// the selected assignment: its controller (from a menu or learned), MIDI channel, mode and the
// mode's options on one of five sub-forms. Learning hears every incoming message on the audio
// thread and hands it to the main thread through a lock-free ring; only the main thread edits the
// assignment, at the dialog's next timer tick.
#pragma once

#include "Base/GUI/Preferences/Input/PreferenceDialogPageInputAssign.h"
#include "dsp/src/TRingBuffer.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "mapping/midi/ControlAccessorManagerMidiCallback.h"

#include <atomic>

namespace mapping::midi
{
class ControlAccessorManagerMidi;
class ControlAccessorMidi;
} // namespace mapping::midi

namespace Base::GUI::Preferences
{

class PreferenceDialogPageInputAssignMidi : public PreferenceDialogPageInputAssign,
                                            public mapping::midi::ControlAccessorManagerMidiCallback
{
public:
    enum : uint32_t
    {
        eModeForms = 5,
        eModeMenu = 13,
        eMidiChannelMenu = 14,
        eClear = 15,
        eControllerMenu = 16,
        eLearnOmni = 47,
        eLearn = 52,
        // Button sub-form 5034.
        eButtonAutoRepeat = 1001,
        eButtonResolution = 1002,
        eButtonInvert = 1003,
        // Fader or knob sub-form 5079.
        eFaderInvert = 1101,
        eFaderSoftTakeover = 1102,
        // Rotary sub-form 5080.
        eRotaryInvert = 1201,
        eRotarySensitivity = 1202,
        eRotarySensitivityField = 1203,
        eRotaryAcceleration = 6,
        eRotaryAccelerationField = 1025,
        // LED sub-form 5093.
        eLedOff = 1501,
        eLedOn = 1502,
    };
    static constexpr uint32_t kButtonForm = 5034, kFaderForm = 5079, kRotaryForm = 5080, kNoneForm = 5081,
                              kLedForm = 5093;
    // Messages a learn can queue between two timer ticks; more are dropped until the next tick.
    static constexpr unsigned long kLearnRing = 256;

    explicit PreferenceDialogPageInputAssignMidi(IAppBase* app);
    ~PreferenceDialogPageInputAssignMidi() override;

    bool create(uint32_t resourceID) override;
    void getData() override;
    void onTimerUpdate() override { takeLearned(); }
    void onSelectPage() override { takeLearned(); }
    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    void updateAssignment() override;
    void getListAssignedLabel(String& out, mapping::ControlAccessor* accessor) override;

    void updateMidiMode();
    void setMidiLearn(bool on);
    bool isLearning() const { return m_bLearning; }
    // Audio thread: queues the message for the main thread while learning.
    void onMidiController(int channel, int controller, bool& handled) override;
    // Main thread: the current assignment takes the channel and controller.
    void learnMidiController(int channel, unsigned controller);
    // Main thread: applies what the audio thread queued, in arrival order.
    void takeLearned();

    static void getMidiModeLabel(String& out, unsigned mode);
    static void getMidiChannelLabel(String& out, int channel);
    static void buildMidiModePopup(QV::KGL::PopupMenu& menu, mapping::midi::ControlAccessorMidi* accessor);
    static void buildMidiChannelPopup(QV::KGL::PopupMenu& menu);
    static void buildMidiControlPopup(QV::KGL::PopupMenu& menu);

    QV::KGL::Form& getModeForm(uint32_t formID);

private:
    struct Learned
    {
        int channel = 0;
        int controller = 0;
    };

    mapping::midi::ControlAccessorManagerMidi* manager() const;
    mapping::midi::ControlAccessorMidi* currentMidi() const;
    void refresh();

    QV::KGL::ButtonMenuControl* m_pMidiChannelMenu = nullptr;
    QV::KGL::ButtonMenuControl* m_pModeMenu = nullptr;
    QV::KGL::ButtonMenuControl* m_pControllerMenu = nullptr;
    QV::KGL::ButtonMenuControl* m_pResolutionMenu = nullptr;
    QV::KGL::Form m_buttonForm;
    QV::KGL::Form m_faderForm;
    QV::KGL::Form m_rotaryForm;
    QV::KGL::Form m_noneForm;
    QV::KGL::Form m_ledForm;
    bool m_bLearning = false;
    // Read on the audio thread.
    std::atomic<bool> m_bLearnAsOmni{false};
    std::atomic<bool> m_bLearnOpen{false};
    TRingBuffer<Learned> m_learned{kLearnRing, Learned{}};
};

} // namespace Base::GUI::Preferences
