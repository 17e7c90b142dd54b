// The application benchmarks' decks on a private JACK server: the application's audio moved to
// the server started after it, and one track loaded into the four decks.
#pragma once

#include "ab/src/vsa/VSA.h"
#include "app/DisqoraApp.h"
#include "collection/ContentEntryTrack.h"
#include "controls/AudioSettings.h"
#include "engine/deck/AudioDeckBase.h"
#include "gp/src/FileName.h"
#include "tests/support/JackServer.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace benchsupport
{

// The settings the audio was asked to start with (the caller may still adjust them); false when
// it did not start on the server.
inline bool startAudioOnJack(DisqoraApp& app, const jacktest::JackServer& server, unsigned rate, unsigned period)
{
    // The device layer lists the server started after it.
    QV::AB::VSACheckDevices();
    app.getDeviceControl().serviceRestart();
    AudioSettings& settings = *app.getAudioSettings();
    settings.setDeviceName(String(server.deviceName().c_str()));
    settings.setSampleRate(rate);
    settings.setLatencyBlockSize(period);
    settings.setOutChannelInternal(0, 0, AudioSettings::kSelectCurrent);
    settings.setOutChannelInternal(1, 1, AudioSettings::kSelectCurrent);
    return app.startAudio(settings);
}

// The track into decks A to D; true once all four hold it (10 s at the most).
inline bool loadFourDecks(DisqoraApp& app, const std::filesystem::path& track)
{
    for (unsigned d = 0; d < 4; ++d)
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(&app, eContentEntryTypeTrack);
        static_cast<ContentEntryTrack*>(entry.get())
            ->setFileName(QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(track.string())));
        app.processLoadDeck(d, entry);
    }
    for (int i = 0; i < 1000; ++i)
    {
        bool all = true;
        for (int d = 0; d < 4; ++d)
            all = all && app.getDeck(d) && app.getDeck(d)->isLoaded();
        if (all)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

} // namespace benchsupport
