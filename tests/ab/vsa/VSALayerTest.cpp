// The device layer's function interface over scripted Null devices and virtual MIDI ports.
#include "ab/src/vsa/VSA.h"
#include "ab/src/vsa/VSAAudioDevice.h"
#include "ab/src/vsa/VSAudioEngine.h"
#include "platform/audio/NullDevice.h"
#include "platform/events/EventLoop.h"
#include "platform/midi/VirtualMidi.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace QV::AB;

namespace
{

// Exercises the layer through its VSA functions, with the platform's Null devices standing for
// sound cards. The fixture adds "Null 2" and a MIDI source before VSAInit, so both are present
// from the first listing, and frees the layer before it takes the devices away. Notifications
// collect in g_notified through recordNotify, and VSACheckDevices makes the layer look for plugged
// and unplugged devices. The last test goes past the functions to the engine itself, to look up,
// remove and take devices.
struct Notified
{
    std::string name;
    long id;
};

std::vector<Notified> g_notified;

void recordNotify(const char* name, long id, void*, void*)
{
    // The name is copied into a string, so the record does not depend on the caller's text staying
    // alive.
    g_notified.push_back({name, id});
}

class VSALayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The records and virtual ports outlive a single test, so both are emptied before the
        // layer starts.
        g_notified.clear();
        plat::midi::VirtualMidi::removeAll();
        plat::midi::VirtualMidi::addSource("Pad");
        ASSERT_TRUE(plat::audio::addNullDevice({"Null 2", 2, 2, {44100, 48000}}));
        ASSERT_EQ(VSAInit(0x10001, nullptr), 0);
    }
    void TearDown() override
    {
        // The layer goes first, so it is no longer there to use or report the devices removed
        // next.
        VSAFree();
        plat::audio::removeNullDevice("Null 2");
        // One test plugs this device in. Removing it here keeps it out of later lists even when
        // that test ended early on a failed assertion.
        plat::audio::removeNullDevice("Null 3");
    }

    // Asks for the size first, then reads that many bytes. Ids take four bytes each, so a size of
    // 8 gives two; an empty list gives an empty vector.
    std::vector<int32_t> list(const char* name)
    {
        long size = 0;
        long settable = -1;
        EXPECT_EQ(VSAGetPropertyInfo(name, &size, &settable), 0);
        std::vector<int32_t> ids(static_cast<size_t>(size / 4));
        EXPECT_EQ(VSAGetProperty(name, ids.data(), &size), 0);
        return ids;
    }

    std::string name(long id)
    {
        char text[128] = {};
        long size = sizeof text;
        EXPECT_EQ(VSAGetDeviceProperty("DeviceName", id, text, &size), 0);
        return text;
    }
};

TEST(VSALayerUninitialised, EveryCallAnswersZeroAndWritesNothing)
{
    // 77, and the 5s below, are marks: a call that wrote its output despite the missing layer
    // would change them.
    long id = 77;
    EXPECT_EQ(VSAGetDefaultDevice(&id), 0);
    EXPECT_EQ(id, 77);
    long size = 5;
    long settable = 5;
    EXPECT_EQ(VSAGetPropertyInfo("AudioDeviceList", &size, &settable), 0);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(VSAAcquire(1, 1), 0);
    EXPECT_EQ(VSACheckDevices(), 0);
}

TEST_F(VSALayerTest, ListsAudioDevicesThenTheMidiDevice)
{
    // A second init is refused and leaves the running layer as it was; the lists below still come
    // from the first.
    EXPECT_EQ(VSAInit(0x10001, nullptr), kVSAAlreadyInitialised);
    const std::vector<int32_t> audio = list("AudioDeviceList");
    ASSERT_EQ(audio.size(), 2u);
    EXPECT_EQ(name(audio[0]), "Null");
    EXPECT_EQ(name(audio[1]), "Null 2");
    const std::vector<int32_t> midi = list("MIDIDeviceList");
    ASSERT_EQ(midi.size(), 1u);
    EXPECT_EQ(name(midi[0]), "MIDI");
    EXPECT_NE(audio[0], audio[1]);
    // Audio and MIDI devices share one range of ids, because calls such as VSAGetDeviceProperty
    // take an id without its kind.
    EXPECT_NE(audio[1], midi[0]);
    long def = 0;
    VSAGetDefaultDevice(&def);
    EXPECT_EQ(def, audio[0]) << "without JACK or a sound card the Null device is the default";
}

TEST_F(VSALayerTest, ActiveDeviceFollowsAcquireAndNotifies)
{
    VSASetPropertyNotify(recordNotify, "Acquire", nullptr, nullptr);
    const std::vector<int32_t> audio = list("AudioDeviceList");
    long size = 9;
    long settable = 0;
    EXPECT_EQ(VSAGetPropertyInfo("ActiveAudioDevice", &size, &settable), 0);
    // With no device acquired the property is empty, so its size is 0 and not 4.
    EXPECT_EQ(size, 0);
    EXPECT_EQ(settable, 1);
    EXPECT_EQ(VSAAcquire(audio[1], 2), 0);
    EXPECT_EQ(VSAIsAcquire(audio[1]), 1);
    int32_t active = 0;
    size = 4;
    EXPECT_EQ(VSAGetProperty("ActiveAudioDevice", &active, &size), 0);
    EXPECT_EQ(active, audio[1]);
    EXPECT_EQ(size, 4);
    int32_t v = 0;
    // The active device changes through VSAAcquire; a direct set is answered with this code.
    EXPECT_EQ(VSASetProperty("ActiveAudioDevice", &v, 4), kVSAUnknownProperty);
    ASSERT_EQ(g_notified.size(), 1u);
    EXPECT_EQ(g_notified[0].name, "Acquire");
    EXPECT_EQ(g_notified[0].id, audio[1]);
    // Released after the checks, so a notification it may cause is not counted above.
    VSAAcquire(audio[1], 0);
}

TEST_F(VSALayerTest, NotificationRegistrationsReplaceAndRemove)
{
    int first = 0;
    int second = 0;
    auto count = [](const char*, long, void* user, void*) { ++*static_cast<int*>(user); };
    VSASetPropertyNotify(count, "Prime", &first, nullptr);
    // The same function under the same name replaces the earlier entry along with its user
    // pointer, so only second counts from here.
    VSASetPropertyNotify(count, "Prime", &second, nullptr);
    const long id = list("AudioDeviceList")[0];
    // Stopping a device that is not running still sends the notification.
    VSAPrime(id, 0);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
    VSASetPropertyNotify(nullptr, "Prime", nullptr, nullptr);
    // Removing a name that was never registered must leave the layer working.
    VSASetPropertyNotify(nullptr, "Never", nullptr, nullptr);
    VSAPrime(id, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(VSALayerTest, HotPlugNotifiesInOrderAndLeavesNoLookupOnTheGoneDevice)
{
    for (const char* n : {"AudioDeviceList", "DeviceAdd", "DeviceRemoved"})
        VSASetPropertyNotify(recordNotify, n, nullptr, nullptr);
    const std::vector<int32_t> before = list("AudioDeviceList");
    const long gone = before[1];
    // The device is acquired before it is unplugged, so the layer also has to let go of one in
    // use.
    ASSERT_EQ(VSAAcquire(gone, 1), 0);

    VSACheckDevices();
    EXPECT_TRUE(g_notified.empty()) << "nothing changed";

    plat::audio::removeNullDevice("Null 2");
    plat::audio::addNullDevice({"Null 3", 2, 2, {48000}});
    // Both changes happened between two checks, so this single call has to report the arrival and
    // the loss together.
    VSACheckDevices();
    ASSERT_EQ(g_notified.size(), 3u);
    EXPECT_EQ(g_notified[0].name, "AudioDeviceList");
    EXPECT_EQ(g_notified[1].name, "DeviceAdd");
    EXPECT_EQ(g_notified[2].name, "DeviceRemoved");
    for (const Notified& n : g_notified)
        EXPECT_EQ(n.id, 0);

    long size = 4;
    int32_t rate = 0;
    EXPECT_EQ(VSAGetDeviceProperty("SampleRate", gone, &rate, &size), kVSANoDevice);
    EXPECT_EQ(VSAAcquire(gone, 1), kVSANoDevice);
    // Setting on a gone id answers 0, unlike the read and the acquire above, which answer
    // kVSANoDevice.
    EXPECT_EQ(VSASetDeviceProperty("SampleRate", gone, &rate, 4), 0);
    const std::vector<int32_t> after = list("AudioDeviceList");
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], before[0]) << "the other device keeps its id";
    EXPECT_EQ(name(after[1]), "Null 3");
    EXPECT_NE(after[1], gone) << "a new device never takes the id of one just gone";
}

TEST_F(VSALayerTest, DeviceIdsStayDistinctOverManyPlugs)
{
    std::vector<int32_t> seen = list("AudioDeviceList");
    for (int i = 0; i < 50; ++i)
    {
        plat::audio::removeNullDevice("Null 2");
        // The check between unplugging and plugging lets the layer see the device go. Otherwise
        // the same name would be there at both looks.
        VSACheckDevices();
        plat::audio::addNullDevice({"Null 2", 2, 2, {44100}});
        VSACheckDevices();
        const std::vector<int32_t> now = list("AudioDeviceList");
        ASSERT_EQ(now.size(), 2u);
        EXPECT_NE(now[0], now[1]);
        // An id handed out anew must also miss the one the MIDI device holds.
        EXPECT_NE(now[1], list("MIDIDeviceList")[0]);
    }
}

TEST_F(VSALayerTest, FreeingTheLayerWithARunningDeviceStopsIt)
{
    const long id = list("AudioDeviceList")[0];
    ASSERT_EQ(VSAAcquire(id, 1), 0);
    ASSERT_EQ(VSAPrime(id, 1), 0);
    EXPECT_EQ(VSAIsPrimed(id), 1);
    // The device is still acquired and running here; no stop or release comes first.
    EXPECT_EQ(VSAFree(), 0);
    EXPECT_EQ(VSAIsPrimed(id), 0) << "after VSAFree the layer answers 0";
    // Shows that the layer can start again, and gives TearDown a live layer to free.
    EXPECT_EQ(VSAInit(0x10001, nullptr), 0);
}

} // namespace

namespace
{

TEST(VSALayerHotPlug, ReachesTheMainThreadThroughTheLoop)
{
    // The loop is set up before VSAInit, so it is there when the layer adds its timer.
    if (!plat::EventLoop::init())
        GTEST_SKIP() << "no main loop (SDL events) here";
    g_notified.clear();
    ASSERT_EQ(VSAInit(0x10001, nullptr), 0);
    VSASetPropertyNotify(recordNotify, "DeviceAdd", nullptr, nullptr);
    const std::thread::id mainThread = std::this_thread::get_id();
    std::thread plugging([] { plat::audio::addNullDevice({"Null 4", 2, 2, {44100}}); });
    // The join makes the plugging complete before the loop runs; what remains is for the loop to
    // deliver the news.
    plugging.join();
    // Up to 40 turns of 50 ms, about two seconds, ending with the first notification.
    for (int i = 0; i < 40 && g_notified.empty(); ++i)
        plat::EventLoop::runOnce(50);
    ASSERT_EQ(g_notified.size(), 1u);
    EXPECT_EQ(g_notified[0].name, "DeviceAdd");
    EXPECT_EQ(std::this_thread::get_id(), mainThread);
    VSAFree();
    plat::audio::removeNullDevice("Null 4");
    // With the layer gone its timer is gone: the loop runs on without reaching it.
    plat::EventLoop::runOnce(600);
    plat::EventLoop::deInit();
}

TEST_F(VSALayerTest, AnAudioDeviceIsFoundByItsUidAndRemovedEvenWhileRunning)
{
    ASSERT_NE(gVSAEngine, nullptr);
    const long id = list("AudioDeviceList")[1];
    ASSERT_EQ(name(id), "Null 2");
    // The uid is "null:" followed by the device name. With false the device stays in the list and
    // the engine keeps owning it.
    VSAAudioDevice* device = gVSAEngine->getOSXDevFromID("null:Null 2", false);
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(device->isSameDevice("null:Null 2"));
    EXPECT_EQ(gVSAEngine->getOSXDevFromID("null:Nothing", false), nullptr);
    ASSERT_EQ(VSAAcquire(id, 1), 0);
    ASSERT_EQ(VSAPrime(id, 1), 0);

    EXPECT_TRUE(gVSAEngine->removeAudioDevice("null:Null 2"));
    EXPECT_EQ(gVSAEngine->getOSXDevFromID("null:Null 2", false), nullptr);
    EXPECT_EQ(list("AudioDeviceList").size(), 1u);
    // The id is now unknown, so the answer is kVSANoDevice and not the 0 of a stopped device.
    EXPECT_EQ(VSAIsPrimed(id), kVSANoDevice);
    EXPECT_FALSE(gVSAEngine->removeAudioDevice("null:Null 2"));

    // Taken, the device leaves the list without being destroyed: its taker owns it.
    const std::string first = "null:" + name(list("AudioDeviceList")[0]);
    std::unique_ptr<VSAAudioDevice> taken(gVSAEngine->getOSXDevFromID(first, true));
    ASSERT_NE(taken, nullptr);
    long size = -1;
    long settable = -1;
    EXPECT_EQ(VSAGetPropertyInfo("AudioDeviceList", &size, &settable), 0);
    // One device was removed and the other taken, so the list is empty though the layer still
    // runs.
    EXPECT_EQ(size, 0);
    EXPECT_TRUE(taken->isSameDevice(first));
}

} // namespace
