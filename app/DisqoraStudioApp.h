// The studio layer of the application object: its identity and what the studio adds over the
// platform-independent application.
#pragma once

#include "app/DisqoraApp.h"

class DisqoraStudioApp : public DisqoraApp
{
public:
    String getApplicationID() override { return String("DSQ3"); }
    // "Master Start/Stop" has no transport to keep in step until the deck logic joins.
    void onAudioRunStop(Control*) override {}
};
