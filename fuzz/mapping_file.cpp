// The controller-mapping files: the input read as a MIDI, a keyboard and a GUI mapping, each
// written back and read again.
#include "fuzz/FuzzInput.h"

#include "controls/ControlManager.h"
#include "gp/src/FileTypeManager.h"
#include "mapping/AssignableControls.h"
#include "mapping/ControlAccessorGUISerialize.h"
#include "mapping/ControlAccessorManager.h"
#include "mapping/keyboard/ControlAccessorManagerKeyboard.h"
#include "mapping/midi/ControlAccessorManagerMidi.h"
#include "qvxml/src/Init_XML.h"

#include <cstddef>
#include <cstdint>

// Gives one input file to three mapping stores in turn. The MIDI and keyboard mappings are written
// out and read again if the first read succeeds, and each then handles a little input of its own,
// whether or not the file was accepted; the GUI mapping is only read and written. The stores live
// for one input, while the controls and the library set-up are made once and shared by all inputs.
// Every rewrite goes to the same second file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The controls are created before the mapping layer is given their manager. The manager is
    // never deleted, so the pointer handed over stays valid for every later input.
    static ControlManager* s_controls = []
    {
        QV::XML::Lib::init(QV::XML::Lib::getCompiledVersion(), QV::XML::Lib::getCompiledFlavour());
        QV::GP::FileTypeManager::init();
        mapping::ControlAccessorManager::init();
        auto* controls = new ControlManager;
        // A few controls of every kind under ids the catalogue lists.
        controls->createControl("Deck Play/Pause", 100, 4, Control::eKindToggle, 0, 1, 0);
        controls->createControl("Deck Volume", 102, 4, Control::eKindContinuous, 0, 255, 255);
        controls->createControl("Deck Tempo", 123, 4, Control::eKindCentred, 0, 65536, 32768);
        controls->createControl("Deck Cue Set", 201, 4, Control::eKindTrigger, 0, 1, 0);
        controls->createControl("Loop Length Select", 2384, 4, Control::eKindStepped, -1, 3, -1);
        controls->createControl("Master Volume", 6, 1, Control::eKindContinuous, 0, 255, 200);
        controls->createControl("Select Midi Page #2", 2577, 1, Control::eKindHold, 0, 1, 0);
        mapping::ControlAccessorManagerInput::init(controls);
        mapping::registerAssignableControls();
        return controls;
    }();
    (void)s_controls;
    fuzzinput::File file(data, size, ".qks");
    const QV::GP::FileName input(file.colonPath());
    // FileName takes the colon-separated form of a path here, so the folder's POSIX path is
    // converted first.
    const QV::GP::FileName again(QV::GP::FileName::POSIX2HFSPath((file.folder() / "again.qks").string()));
    {
        mapping::midi::ControlAccessorManagerMidi midi;
        // The && makes each step depend on the one before: nothing is written after a failed read,
        // and nothing is read back after a failed write.
        if (midi.readConfig(input) && midi.writeConfig(again, String("fuzz")))
            midi.readConfig(again);
        // A MIDI note-on for the first channel, note 36, velocity 100. The cast is needed because
        // 0x90 is 144, which does not fit a signed char and would be a narrowing error in braces.
        const char message[3] = {static_cast<char>(0x90), 36, 100};
        midi.processMidiIn(message);
    }
    {
        mapping::keyboard::ControlAccessorManagerKeyboard keys;
        if (keys.readConfig(input) && keys.writeConfig(again, String("fuzz")))
            keys.readConfig(again);
        keys.processKey(true, true, 65, 0);
        keys.processKey(false, true, 65, 0);
    }
    {
        mapping::ControlAccessorGUISerialize store;
        if (store.readConfig(input))
            store.writeConfig(again, String("fuzz"));
    }
    return 0;
}
