// The controller mappings joined to the application: the catalogue of assignable controls, the
// page selection, the mapping files in the collection folder, the keys of the main thread, the
// MIDI of the audio thread and the feedback of the timer.
#include "app/DisqoraApp.h"

#include "app/CollectionFiles.h"
#include "app/DefaultKeyboardMapping.h"
#include "foundation/Log.h"
#include "mapping/AssignableControls.h"
#include "mapping/ControlAccessor.h"
#include "mapping/ControlAccessorGUI.h"
#include "mapping/ControlAccessorManager.h"
#include "uia/src/WindowEventData.h"

#include <ctime>
#include <filesystem>

namespace
{

constexpr const char* kKeyboardMappingFile = "DSQ3Keyboard.qks";
constexpr const char* kMidiMappingFile = "DSQ3Midi.qks";
constexpr const char* kGuiMappingFile = "DSQ3Gui.qks";
// Dated copies of refused mapping files kept per file in the collection's backup folder.
constexpr int kMaxRefusedMappingBackups = 9;

} // namespace

void DisqoraApp::initMapping()
{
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
    if (!writeMappingFiles())
        reportStoreFailure("A mapping file could not be written to " + getCollectionDir().getSystemPath(false) +
                           "; the previous mapping file is kept.");
    m_pageSelect.deInit();
    m_midiMapping.linkVSAInterface(nullptr, {});
    mapping::ControlAccessorManagerInput::deInit();
    mapping::ControlAccessorManager::deInit();
    clearTypeHandler();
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
    const std::string folder = getCollectionDir().getFull();
    m_refusedMappingFiles.clear();
    bool all = true;
    auto read = [&](const char* name, auto&& readConfig)
    {
        const QV::GP::FileName file(folder + name);
        removeStaleTemporaries(file.getSystemPath(false));
        std::error_code error;
        // A first start has no files yet: nothing to read, nothing to warn about.
        if (!std::filesystem::exists(file.getSystemPath(false), error))
            return;
        if (readConfig(file))
            return;
        all = false;
        // The file holds what the user made: it is neither read nor written over this session.
        m_refusedMappingFiles.insert(name);
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        if (CollectionFiles::backupFile(file, kMaxRefusedMappingBackups, true, local))
            Log::warnf("Mapping file %s was refused; it is kept as it is and a copy is in the backup folder",
                       file.getSystemPath(false).c_str());
    };
    // A DJ without a keyboard mapping file (a first start) gets the default keys; a file the
    // user has, even one without keys or one refused, is never replaced.
    std::error_code error;
    if (!std::filesystem::exists(QV::GP::FileName(folder + kKeyboardMappingFile).getSystemPath(false), error) &&
        !error)
        app::installDefaultKeyboardMapping(m_keyboardMapping, m_controls);
    read(kKeyboardMappingFile,
         [&](const QV::GP::FileName& file) { return m_keyboardMapping.readConfig(file); });
    read(kMidiMappingFile, [&](const QV::GP::FileName& file) { return m_midiMapping.readConfig(file); });
    read(kGuiMappingFile, [&](const QV::GP::FileName& file) { return m_guiMapping.readConfig(file); });
    if (!all)
    {
        // The user finds out why keys or controllers do nothing, not only the log.
        std::string names;
        for (const std::string& name : m_refusedMappingFiles)
            names += (names.empty() ? "" : ", ") + QV::GP::FileName(folder + name).getSystemPath(false);
        const std::string text = "The mapping files " + names +
                                 " cannot be read: their mappings are off for this session and the files are kept as "
                                 "they are (a copy of each is in the backup folder).";
        doMessageBox(String(text.c_str()), QV::GP::Message::eTypeOK);
    }
    return all;
}

bool DisqoraApp::writeMappingFiles()
{
    const std::string folder = getCollectionDir().getFull();
    if (folder.empty())
        return false;
    const String title = getApplicationTitle();
    bool all = true;
    auto write = [&](const char* name, auto&& writeConfig)
    {
        const QV::GP::FileName file(folder + name);
        if (m_refusedMappingFiles.count(name) != 0)
        {
            Log::warnf("Mapping file %s was refused at start and is not written over",
                       file.getSystemPath(false).c_str());
            return;
        }
        all = writeConfig(file) && all;
    };
    write(kKeyboardMappingFile,
          [&](const QV::GP::FileName& file) { return m_keyboardMapping.writeConfig(file, title); });
    write(kMidiMappingFile,
          [&](const QV::GP::FileName& file) { return m_midiMapping.writeConfig(file, title); });
    write(kGuiMappingFile,
          [&](const QV::GP::FileName& file) { return m_guiMapping.writeConfig(file, title); });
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
