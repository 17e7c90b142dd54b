// The mix recorder's export as the user meets it: the choices window, then the progress window
// while the worker renders. Both answer false when no window can be shown (no dialog skin, or no
// display to answer on); the caller then takes its plain road.
#pragma once

#include "gp/src/FileName.h"

namespace recording
{
class MixRecorder;
}

namespace Base::GUI::MixExport
{

// Main thread. shown is false when no window could be shown; else the result is the user's OK,
// and file and cutTracks hold the choices (cutTracks whatever the outcome).
bool runMixExportDialog(const char* title, QV::GP::FileName& file, bool& cutTracks, bool& shown);
// Main thread; returns once the export has ended. False when no window could be shown (nothing
// was run).
bool runMixExportProgressDialog(const char* title, recording::MixRecorder& recorder);

} // namespace Base::GUI::MixExport
