// The controller mappings joined to the application: the catalogue of assignable controls, the
// page selection, the mapping files in the collection folder, the keys of the main thread, the
// MIDI of the audio thread and the feedback of the timer.
#include "app/DisqoraApp.h"

#include "foundation/Log.h"
#include "mapping/AssignableControls.h"
#include "mapping/ControlAccessor.h"
#include "mapping/ControlAccessorGUI.h"
#include "mapping/ControlAccessorManager.h"
#include "uia/src/WindowEventData.h"

namespace
{

constexpr const char* kKeyboardMappingFile = "DSQ3Keyboard.qks";
constexpr const char* kMidiMappingFile = "DSQ3Midi.qks";
constexpr const char* kGuiMappingFile = "DSQ3Gui.qks";

} // namespace

void DisqoraApp::initMapping()
{
    mapping::ControlAccessorGUI::m_pDefaultAccessorGUISerialize = &m_guiMapping;
    mapping::ControlAccessorManager::init();
    mapping::ControlAccessor::s_pTypeHandler = this;
    mapping::ControlAccessorManagerInput::init(&m_controls);
    mapping::registerAssignableControls();
    m_pageSelect.init(&m_controls, &m_keyboardMapping, &m_midiMapping);
    m_keyboardMapping.enableKeyboardController(m_bKeyboardController);
    m_keyboardMapping.enableCharFilter(m_bKeyboardCharFilter);
    readMappingFiles();
}

void DisqoraApp::deInitMapping()
{
    if (!mapping::ControlAccessorManager::isInited())
        return;
    writeMappingFiles();
    m_pageSelect.deInit();
    m_midiMapping.linkVSAInterface(nullptr, {});
    mapping::ControlAccessorManagerInput::deInit();
    mapping::ControlAccessorManager::deInit();
    clearTypeHandler();
    if (mapping::ControlAccessorGUI::m_pDefaultAccessorGUISerialize == &m_guiMapping)
        mapping::ControlAccessorGUI::m_pDefaultAccessorGUISerialize = nullptr;
}

void DisqoraApp::clearTypeHandler()
{
    // Another application object (tests make several) may have taken the hook meanwhile.
    if (mapping::ControlAccessor::s_pTypeHandler == static_cast<mapping::ControlAccessorTypeHandler*>(this))
        mapping::ControlAccessor::s_pTypeHandler = nullptr;
}

float DisqoraApp::onAccessorControlStepAmount(Control* control, float value, bool up, int resolution)
{
    return DeckLogic::onAccessorControlStepAmount(control, value, up, resolution);
}

bool DisqoraApp::readMappingFiles()
{
    // A missing or refused file leaves its mapping as it was; the readers log why.
    const std::string folder = getCollectionDir().getFull();
    bool all = m_keyboardMapping.readConfig(QV::GP::FileName(folder + kKeyboardMappingFile));
    all = m_midiMapping.readConfig(QV::GP::FileName(folder + kMidiMappingFile)) && all;
    all = m_guiMapping.readConfig(QV::GP::FileName(folder + kGuiMappingFile)) && all;
    return all;
}

bool DisqoraApp::writeMappingFiles()
{
    const std::string folder = getCollectionDir().getFull();
    if (folder.empty())
        return false;
    const String title = getApplicationTitle();
    bool all = m_keyboardMapping.writeConfig(QV::GP::FileName(folder + kKeyboardMappingFile), title);
    all = m_midiMapping.writeConfig(QV::GP::FileName(folder + kMidiMappingFile), title) && all;
    all = m_guiMapping.writeConfig(QV::GP::FileName(folder + kGuiMappingFile), title) && all;
    return all;
}

bool DisqoraApp::processMappingKey(uint32_t id, QV::UIA::EventData* data)
{
    if ((id != QV::UIA::kEventKeyDown && id != QV::UIA::kEventKeyUp) || data == nullptr)
        return false;
    const auto* key = static_cast<const QV::UIA::KeyEventData*>(data);
    const bool down = id == QV::UIA::kEventKeyDown;
    const bool first = down ? static_cast<const QV::UIA::KeyDownEventData*>(data)->m_bFirstPress : true;
    return m_keyboardMapping.processKey(down, first, int(key->m_uKey & 0xFFFFu), key->m_uKey & 0xFF000000u);
}

void DisqoraApp::processMappingTimer()
{
    m_midiMapping.processMidiOut();
}

void DisqoraApp::processMidiMsg(char* message)
{
    m_midiMapping.processMidiIn(message);
}

void DisqoraApp::enableKeyboardController(bool on)
{
    m_bKeyboardController = on;
    m_keyboardMapping.enableKeyboardController(on);
}

void DisqoraApp::enableKeyboardCharFilter(bool on)
{
    m_bKeyboardCharFilter = on;
    m_keyboardMapping.enableCharFilter(on);
}
