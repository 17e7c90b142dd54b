// The mix files: the input loaded into an automation store over a few controls, every tick
// replayed into them, and the mix written back and read again.
#include "fuzz/FuzzInput.h"
#include "fuzz/TagApp.h"

#include "controls/ControlManager.h"
#include "recording/AudioControlAutomate.h"

#include <cstddef>
#include <cstdint>

// Loads the input into a store made for this run, replays it to the end, then saves the mix and
// loads the saved file into the same store. The controls are added before loading, and init and
// deinit enclose all use of the store, also when the load fails. The application object and the
// controls are made once and shared by all runs.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzinput::TagApp s_app;
    // Never deleted, so the control pointers given to each run's store stay valid.
    static ControlManager* s_controls = []
    {
        auto* controls = new ControlManager;
        controls->createControl("X-Fader", 5, 1, Control::eKindContinuous, 0, 255, 128);
        controls->createControl("Deck Play/Pause", 100, 4, Control::eKindToggle, 0, 1, 0);
        controls->createControl("Deck Volume", 102, 4, Control::eKindContinuous, 0, 255, 255);
        controls->createControl("Deck X-Fader Assign", 128, 4, Control::eKindStepped, -1, 1, 0);
        controls->createControl("", 1034, 4, Control::eKindContinuous, 0, 0x7FFFFFFF, 0);
        controls->createControl("", 1035, 4, Control::eKindContinuous, -0x8000, 0x8000, 0);
        return controls;
    }();
    fuzzinput::File file(data, size, ".qrw");
    recording::AudioControlAutomate store;
    store.init(&s_app);
    // These are the IDs created above, so each lookup has a control to find.
    for (unsigned id : {5u, 100u, 102u, 128u, 1034u, 1035u})
        store.addControl(s_controls->getControlByID(id), true, false);
    if (store.load(QV::GP::FileName(file.colonPath())))
    {
        store.setAutomate(true);
        unsigned a = 0, b = 0;
        // The call itself does the replaying, hence the empty body; it is repeated until it
        // returns false.
        while (store.getAutomatedValues(true, true, &a, &b))
        {
        }
        // Replay is switched off again before the store is saved and reloaded.
        store.setAutomate(false);
        const QV::GP::FileName again(QV::GP::FileName::POSIX2HFSPath((file.folder() / "again.qrw").string()));
        if (store.save(again, true))
            store.load(again);
    }
    store.deinit();
    return 0;
}
