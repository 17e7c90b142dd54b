// The process-wide port manager of the audio host, reached through plain C entry points.
// Main thread.
#pragma once

namespace mapping::osc
{
class TOSCPortManager;
}

extern "C"
{
// A new port manager (neither initialised nor started), or null when one exists already.
mapping::osc::TOSCPortManager* OSCCreate();
// Releases and destroys it. An instance that was never initialised writes nothing to the
// registry, so the application's stored values survive.
void OSCFree();
double OSCgetTempoPosition();
double OSCgetTempoPhase();
}

namespace mapping::osc
{
// Hands OSCCreate and OSCFree to the audio host, whose start makes its own port manager with
// them. Main thread, before the audio host starts.
void linkAudioHost();
} // namespace mapping::osc
