// The preferences dialog's observers: the application fills the dialog's copy when the window
// opens and puts the copy into effect when the user applies it. Main thread.
#pragma once

class Settings;

namespace Base::GUI::Preferences
{

class PreferencesDialogSink
{
public:
    virtual ~PreferencesDialogSink() = default;
    // Fill the copy with the current state and clear its modified flags.
    virtual bool retrievePreferences(Settings& settings) = 0;
    // Put the copy into effect; its modified keys are the ones the dialog changed.
    virtual bool applyPreferences(Settings& settings) = 0;
};

} // namespace Base::GUI::Preferences
