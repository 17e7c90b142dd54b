// The studio layer of the application object: its identity, the play cursor, audio and the
// controller mapping files at start-up, and the studio's part of the shutdown.
#pragma once

#include "app/DisqoraApp.h"

class DisqoraStudioApp : public DisqoraApp
{
public:
    String getApplicationID() override { return String("DSQ3"); }

    // Main thread, called by the platform layer's init: the message caption, the play cursor,
    // the application's start-up, audio (or the audio setup when it does not start) and the
    // mapping files. False when the application's start-up failed.
    bool init() override;
    // The studio's shutdown, then the application's; the saving part runs only after a
    // complete start-up and only once.
    void deInit(bool initResult) override;
    void deinitApp();
    // Switching the lock on also switches full screen on.
    void setTerminalMode(bool on) override;
    bool isInitialised() const { return m_bInitialised; }

private:
    // The picture and font tables of the skin the main window draws with.
    static constexpr uint32_t kSkinTable = 1;

    bool m_bInitialised = false;
};
