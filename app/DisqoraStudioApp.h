// The studio layer of the application object: its identity and what the studio adds over the
// platform-independent application.
#pragma once

#include "app/DisqoraApp.h"

class DisqoraStudioApp : public DisqoraApp
{
public:
    String getApplicationID() override { return String("DSQ3"); }
};
