/*
 * Checks the audio settings object: channel maps for inputs, internal outputs and external
 * outputs, each kept separately for the normal and TL selections, plus rate and latency per mode.
 * Values travel to a Settings object through store() and come back through restore(), which takes
 * only keys marked as modified. The last test covers the sinks that are told of changes, starts
 * and stops.
 */
#include "controls/AudioSettings.h"
#include "controls/Settings.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

class AudioSettingsTest : public ::testing::Test
{
protected:
    void SetUp() override { Settings::initSettings(); }
};

TEST_F(AudioSettingsTest, AssigningAChannelClearsItFromTheOtherSlotsOfThatMapOnly)
{
    AudioSettings audio;
    audio.setInChannel(0, 5, AudioSettings::kSelectNormal);
    audio.setOutChannelInternal(2, 5, AudioSettings::kSelectNormal);
    audio.setInChannel(0, 5, AudioSettings::kSelectTL);
    // Channel 5 moves from slot 0 to slot 3 of the normal input map, leaving slot 0 at -1. The TL
    // input map and the internal output map also use channel 5 and keep it.
    audio.setInChannel(3, 5, AudioSettings::kSelectNormal);
    EXPECT_EQ(audio.getInChannel(0, AudioSettings::kSelectNormal), -1);
    EXPECT_EQ(audio.getInChannel(3, AudioSettings::kSelectNormal), 5);
    EXPECT_EQ(audio.getInChannel(0, AudioSettings::kSelectTL), 5);
    EXPECT_EQ(audio.getOutChannelInternal(2, AudioSettings::kSelectNormal), 5);
}

TEST_F(AudioSettingsTest, TheModeChoosesRateLatencyAndCurrentMaps)
{
    AudioSettings audio;
    EXPECT_EQ(audio.getSampleRate(), 44100u);
    EXPECT_EQ(audio.getLatencyBlockSize(), 1024u);
    audio.setMode(AudioSettings::kModeTL);
    // The TL mode starts with its own latency, 512 where the normal one is 1024.
    EXPECT_EQ(audio.getLatencyBlockSize(), 512u);
    audio.setLatencyBlockSize(256);
    audio.setSampleRate(48000);
    // kSelectCurrent follows the mode at the time of the call, so this lands in the TL map and can
    // be read back there by name.
    audio.setOutChannelExternal(1, 7, AudioSettings::kSelectCurrent);
    EXPECT_EQ(audio.getOutChannelExternal(1, AudioSettings::kSelectTL), 7);
    // Leaving TL brings back the untouched rate, latency and maps. Mode 2 behaves like mode 0
    // here, so only the TL mode has separate values.
    for (int mode : {0, 2})
    {
        audio.setMode(mode);
        EXPECT_EQ(audio.getSampleRate(), 44100u);
        EXPECT_EQ(audio.getLatencyBlockSize(), 1024u);
        EXPECT_EQ(audio.getOutChannelsExternal(AudioSettings::kSelectCurrent)[1], -1);
    }
}

TEST_F(AudioSettingsTest, ResettingOutputsLeavesInputs)
{
    AudioSettings audio;
    for (unsigned slot = 0; slot < 8; ++slot)
    {
        audio.setOutChannelInternal(slot, static_cast<int>(slot), AudioSettings::kSelectTL);
        audio.setInChannel(slot, static_cast<int>(slot), AudioSettings::kSelectTL);
    }
    audio.setOutChannelExternal(9, 3, AudioSettings::kSelectTL);
    // The same kind of map but the other selection; it must survive the reset below.
    audio.setOutChannelInternal(0, 1, AudioSettings::kSelectNormal);
    audio.resetOutChannels(AudioSettings::kSelectTL);
    for (unsigned slot = 0; slot < 8; ++slot)
    {
        EXPECT_EQ(audio.getOutChannelInternal(slot, AudioSettings::kSelectTL), -1);
        EXPECT_EQ(audio.getInChannel(slot, AudioSettings::kSelectTL), static_cast<int>(slot));
    }
    for (unsigned slot = 0; slot < 10; ++slot)
        EXPECT_EQ(audio.getOutChannelExternal(slot, AudioSettings::kSelectTL), -1);
    EXPECT_EQ(audio.getOutChannelInternal(0, AudioSettings::kSelectNormal), 1);
}

TEST_F(AudioSettingsTest, StoreThenRestoreReproducesEveryMember)
{
    AudioSettings source;
    source.setDeviceName(L"hw:USB Audio");
    source.setExternalMixer(true);
    // Rate and latency go to whichever mode is set, so each mode is selected before its pair is
    // written: 96000 and 128 for TL, then 48000 and 2048 for normal.
    source.setMode(AudioSettings::kModeTL);
    source.setSampleRate(96000);
    source.setLatencyBlockSize(128);
    source.setMode(AudioSettings::kModeNormal);
    source.setSampleRate(48000);
    source.setLatencyBlockSize(2048);
    for (unsigned slot = 0; slot < 8; ++slot)
    {
        // The patterns differ between maps, for example 10 to 17 for normal inputs and 7 down to 0
        // for TL ones, so a swapped map or a reversed slot order would not pass. No channel
        // repeats within a map, as that would clear the earlier slot.
        source.setInChannel(slot, static_cast<int>(slot) + 10, AudioSettings::kSelectNormal);
        source.setInChannel(slot, static_cast<int>(7 - slot), AudioSettings::kSelectTL);
        source.setOutChannelInternal(slot, static_cast<int>(slot) * 2, AudioSettings::kSelectNormal);
    }
    for (unsigned slot = 0; slot < 10; ++slot)
        source.setOutChannelExternal(slot, static_cast<int>(slot) + 1, AudioSettings::kSelectTL);

    Settings settings;
    source.store(settings);
    // restore() skips unmarked keys, so store() has to mark what it writes. This key belongs to
    // the external TL map.
    EXPECT_TRUE(settings.isEntryModified(L"Routing.TL.Out.External.Preview.Right"));

    AudioSettings target;
    target.restore(settings);
    EXPECT_TRUE(target.isChanged());
    EXPECT_TRUE(target.getDeviceName() == L"hw:USB Audio");
    EXPECT_TRUE(target.isExternalMixer());
    EXPECT_EQ(target.getSampleRate(), 48000u);
    EXPECT_EQ(target.getLatencyBlockSize(), 2048u);
    target.setMode(AudioSettings::kModeTL);
    EXPECT_EQ(target.getSampleRate(), 96000u);
    EXPECT_EQ(target.getLatencyBlockSize(), 128u);
    // The maps that were never filled are compared too, so restoring must not invent assignments
    // for them.
    for (int selector : {AudioSettings::kSelectNormal, AudioSettings::kSelectTL})
    {
        for (unsigned slot = 0; slot < 8; ++slot)
        {
            EXPECT_EQ(target.getInChannel(slot, selector), source.getInChannel(slot, selector));
            EXPECT_EQ(target.getOutChannelInternal(slot, selector),
                      source.getOutChannelInternal(slot, selector));
        }
        for (unsigned slot = 0; slot < 10; ++slot)
            EXPECT_EQ(target.getOutChannelExternal(slot, selector),
                      source.getOutChannelExternal(slot, selector));
    }
}

TEST_F(AudioSettingsTest, RestoreTakesOnlyModifiedKeys)
{
    Settings settings;
    // Marking everything and then clearing the marks leaves the key table's defaults in place with
    // no key marked.
    settings.setModifiedFlags();
    settings.resetModifiedFlags();
    AudioSettings audio;
    audio.restore(settings);
    EXPECT_FALSE(audio.isChanged());
    EXPECT_EQ(audio.getLatencyBlockSize(), 1024u) << "unmarked default 1792 not taken";

    // The last argument marks the key. Booth.Left is slot 4 of the internal outputs, and the new
    // channel arrives without setting the changed flag.
    settings.setEntry(L"Routing.Out.Internal.Booth.Left", Value(6), true);
    audio.restore(settings);
    EXPECT_FALSE(audio.isChanged()) << "routing does not restart audio";
    EXPECT_EQ(audio.getOutChannelInternal(4, AudioSettings::kSelectNormal), 6);

    // The first apply after start-up takes the TL defaults of the key table.
    Settings startup;
    // With every key marked, even untouched defaults are applied: the latency goes from the
    // object's own 1024 to the table's 1792, which sets the changed flag.
    startup.setModifiedFlags();
    AudioSettings fresh;
    fresh.restore(startup);
    EXPECT_TRUE(fresh.isChanged());
    EXPECT_EQ(fresh.getOutChannelInternal(2, AudioSettings::kSelectTL), 4);
    EXPECT_EQ(fresh.getLatencyBlockSize(), 1792u);
}

// Counts each kind of notification. If both pointers are set, it also registers another sink from
// inside onAudioStarted, which changes the sink list while it is being notified.
class CountingSink : public AudioSettingsSink
{
public:
    void onSettingsChanged() override { ++changed; }
    void onAudioStarted() override
    {
        ++started;
        if (audio != nullptr && late != nullptr)
            audio->addSink(late);
    }
    void onAudioStopped() override { ++stopped; }

    int changed = 0;
    int started = 0;
    int stopped = 0;
    AudioSettings* audio = nullptr;
    AudioSettingsSink* late = nullptr;
};

TEST_F(AudioSettingsTest, SinkAddedDuringANotificationHearsOnlyTheNextOne)
{
    AudioSettings audio;
    CountingSink first;
    CountingSink late;
    first.audio = &audio;
    first.late = &late;
    audio.addSink(&first);
    audio.notifySettingsChanged();
    // The late sink joins during this call and must not receive it; the stop that follows is its
    // first, so it counts 0 starts and 1 stop.
    audio.notifyAudioStarted();
    EXPECT_EQ(late.started, 0);
    audio.notifyAudioStopped();
    EXPECT_EQ(late.stopped, 1);
    EXPECT_EQ(first.changed, 1);
    EXPECT_EQ(first.started, 1);

    audio.removeSink(&first);
    // The removed sink stays at 1 stop while the late one reaches 2, so removing one leaves the
    // other registered.
    audio.notifyAudioStopped();
    EXPECT_EQ(first.stopped, 1);
    EXPECT_EQ(late.stopped, 2);
}

} // namespace
