// What the main window asks of the application beyond its service interface: the quit locks,
// messages, full screen and the preferences. The application implements it; the tests give a
// double. User-interface thread only.
#pragma once

#include "foundation/String.h"
#include "gp/src/Message.h"

namespace Base::GUI::MainWindow
{

class MainWindowHost
{
public:
    // Whether Terminal Mode lets the user quit ("TerminalModeAllowQuit").
    virtual bool getTerminalModeAllowQuit() const = 0;
    virtual bool getLiveMode() const = 0;
    // The engine's external-mixer switch.
    virtual bool getExternalMixerSwitch() const = 0;
    // A modal message; the button pressed. A text that is a string id ("IDS_...") shows its text.
    virtual int doMessageBox(const String& text, QV::GP::Message::eType type) = 0;
    virtual bool getFullScreen() const = 0;
    // The application's full-screen command: switches full screen on or off.
    virtual void OnFullScreen() = 0;
    // The preferences.
    virtual bool doSetup() = 0;

protected:
    ~MainWindowHost() = default;
};

} // namespace Base::GUI::MainWindow
