// Moving values between the running program and its two stores: the settings file and the
// profile in the preferences registry.
#include "app/DisqoraApp.h"
#include "Base/GUI/MainWindow/PanelFormManager.h"
#include "analysis/BPMRecog.h"
#include "app/DisqoraAppModule.h"
#include "app/api/FrameWindowBase.h"
#include "collection/ContentListAccessorBase.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "collection/ContentCollection.h"
#include "collection/Scheduler.h"
#include "engine/deck/AudioDeckBase.h"
#include "foundation/Log.h"
#include "foundation/StringTable.h"
#include "Base/GUI/MessageBox/DialogManager.h"
#include "gp/src/Registry.h"
#include "recording/AudioRecorder.h"
#include "uia/src/net/ProtocolClient.h"

#include <algorithm>
#include <crypt.h>
#include <cstring>

namespace
{

using QV::GP::Registry;

// "Deck Tempo Range Mode", whose first channel the coarse pitch setting keeps.
constexpr unsigned kTempoRangeControl = 19;

// The position in this table is the index into m_abFileTypeRegistered: getProfile and storeProfile
// both walk the two side by side with a fixed count of nine. A new type therefore needs its key
// here at the same index as its flag, and both loops widened.
constexpr const char* kFileTypeKeys[] = {"Register.Filetype.QRB",  "Register.Filetype.QRW", "Register.Filetype.WAV",
                                         "Register.Filetype.AIF",  "Register.Filetype.MP3", "Register.Filetype.M4A",
                                         "Register.Filetype.FLAC", "Register.Filetype.WMA", "Register.Filetype.OGG"};

// Reads an entry whether or not it is flagged as modified, for settings that are applied again on
// each pass.
bool readAlways(const Settings& settings, const char* key, Value& value)
{
    return settings.getEntry(String(key), value);
}

// Succeeds only for an entry flagged as modified, so a costly step such as a MIDI restart is not
// set off by a change to an unrelated key.
bool readModified(const Settings& settings, const char* key, Value& value)
{
    return settings.getModifiedEntry(String(key), value);
}

// Copies the text out, so the result stays valid when the caller reuses the same Value for the
// next key.
std::string narrow(const Value& value)
{
    return std::string(static_cast<const char*>(value.getString()));
}

// The current state is passed as the default and is also the starting content of the result, so a
// missing key leaves the flag as it was. Any nonzero number counts as on: a stored 2 reads as
// true.
bool readFlag(const char* key, bool current)
{
    unsigned value = current ? 1u : 0u;
    Registry::get(key, value, value, Registry::eGetUserOrAllUsers);
    return value != 0;
}

// Writes the user's own entry, while readFlag also accepts one made for all users.
bool writeFlag(const char* key, bool on)
{
    return Registry::set(key, on ? 1u : 0u, Registry::eSetUser);
}

// A salted one-way hash in the system's crypt format; empty when none could be made.
std::string hashPassword(const std::string& password)
{
    // With a null random buffer the library draws the salt from the system itself, so hashing the
    // same password twice gives two different texts. The count of 0 selects the method's default
    // cost.
    char setting[CRYPT_GENSALT_OUTPUT_SIZE];
    if (!crypt_gensalt_rn("$y$", 0, nullptr, 0, setting, sizeof setting))
        return std::string();
    // crypt_r needs its work area zeroed before the first use, which the empty braces do.
    crypt_data data{};
    const char* hashed = crypt_r(password.c_str(), setting, &data);
    // The library reports failure either as null or as a text starting with '*', which is never a
    // valid hash, so both forms are tested.
    if (!hashed || hashed[0] == '*')
        return std::string();
    // The pointer refers into the local work area; building the returned string copies the hash
    // before that area is gone.
    return hashed;
}

// Tells a stored hash from clear text. The leading '$' is required before the library judges the
// method prefix, so a plain word such as "secret" is taken as clear text at once.
bool isPasswordHash(const std::string& text)
{
    return text.size() > 3 && text[0] == '$' && crypt_checksalt(text.c_str()) == CRYPT_SALT_OK;
}

} // namespace

bool DisqoraApp::setSettings(Settings& settings)
{
    return applyPreferences(settings);
}

// The incoming settings are copied into m_settings first, because some steps, such as
// updateCollectionSettings, read the member and not the parameter. After that the values go out to
// audio, the engine, MIDI, the proxy, the recorder and OSC, and the sinks hear of it last.
bool DisqoraApp::applyPreferences(Settings& settings)
{
    Log::log(Log::eInfo, String("Applying preferences."));
    // Taken before m_settings is overwritten, since the sinks at the end are given both the old
    // and the new values.
    const Settings oldSettings(m_settings);
    if (&settings != &m_settings)
        m_settings = settings;
    registerFiles();
    checkForInvalidMusicFolders();
    m_audioSettings.restore(settings);
    restorePreferences(settings);

    Value value;
    if (readModified(settings, "View.Language", value))
    {
        Registry::set("Language", std::string("English"), Registry::eSetUser);
        StringTable::add(217);
    }
    // Works on the modified flags of m_settings, so it has to stay between the copy above and the
    // reset at the end.
    updateCollectionSettings(false);
    if (readAlways(settings, "Transport.Loops.Seamless", value))
    {
        m_bSmoothTransitions = value.getBool();
        engine::deck::AudioDeckBase::s_bSmoothTransitions = value.getBool();
    }
    if (readAlways(settings, "Transport.Synchronize.FadeMarkers", value))
    {
        m_bFadeMarkers = value.getBool();
        m_fadeMarkers.store(value.getBool(), std::memory_order_relaxed);
    }

    // However many audio keys changed, audio restarts once.
    if (m_audioSettings.isChanged())
    {
        m_audioSettings.setChanged(false);
        startAudio(m_audioSettings);
    }
    // Set back only after a possible restart, so startAudio is still handed the mode that was in
    // force before.
    m_audioSettings.setMode(AudioSettings::kModeNormal);

    applyEnginePreferences(settings);
    // A change to either key restarts MIDI once. The restart reads both entries regardless of
    // their flags, so the unchanged one is carried over.
    if (readModified(settings, "Input.InterfacesMidiIn", value) || readModified(settings, "Sync.MIDI.Interface", value))
        restartMidiFromSettings(settings);
    // The clock sender reads its switch and its start offset (stored in milliseconds) itself.
    if (readModified(settings, "Sync.MIDI.SendClock", value))
        m_midiOut.setEnabled(value.getBool());
    // Milliseconds become seconds: a stored 250 gives 0.25.
    if (readModified(settings, "Sync.MIDI.ClocktimeOffset", value))
        m_midiOut.setStartOffset(float(value.getInt()) * 0.001f);
    if (readAlways(settings, "Misc.Fullscreen.OnStartup", value))
        m_bFullScreenAtStart = value.getBool();
    if (readAlways(settings, "Misc.Fullscreen.Mode", value))
        m_nFullScreenResolution = value.getInt();
    {
        // These defaults stand in for missing keys: mode 1, an empty host and port 0. The proxy is
        // set on each pass, changed or not.
        int mode = 1;
        std::string host;
        int port = 0;
        if (readAlways(settings, "Proxy.Mode", value))
            mode = value.getInt();
        if (readAlways(settings, "Proxy.Address", value))
            host = narrow(value);
        if (readAlways(settings, "Proxy.Port", value))
            port = value.getInt();
        setProxySettings(mode, host.c_str(), unsigned(port));
    }
    // Clamped before the conversion to unsigned, where -1 would turn into 4294967295.
    if (readModified(settings, "Recording.Splitsize", value))
        m_audioRecorder.setSplitSize(uint32_t(std::max(0, value.getInt())));
    if (readModified(settings, "Broadcast.Radio.ReceiveBufferMB", value))
        applyRadioSettings();
    if (readModified(settings, "Recording.Prefix", value))
    {
        // getRecordingPrefix locks the same mutex, so a reader on another thread cannot meet a
        // half-replaced text.
        std::lock_guard lock(m_stringsMutex);
        m_strRecordingPrefix = narrow(value);
    }
    if (readModified(settings, "Sync.OSC.LocalIP.OnOff", value))
        m_bOSCEnabled = value.getBool();
    if (readModified(settings, "Sync.OSC.ReceiveControls.OnOff", value))
        m_bOSCReceiveControls = value.getBool();
    if (readModified(settings, "Sync.OSC.SendControlsTo", value))
    {
        std::lock_guard lock(m_stringsMutex);
        m_strOSCSendControlsTo = narrow(value);
    }
    if (readModified(settings, "Sync.OSC.SendControls.OnOff", value))
        m_bOSCSendControls = value.getBool();
    // Runs once all four OSC values are in their members, because applyOSCSettings reads the
    // members and not the settings. It must also stay outside the locked block above: it fetches
    // the target through getOSCSendControlsTo, which takes that mutex itself.
    applyOSCSettings();

    m_controlBridge.restore(settings);

    notifySinks([this, &oldSettings, &settings](IAppBaseSink* sink)
                { sink->onSettingsChanged(this, oldSettings, settings); });
    // Last, because the tests for modified entries above depend on these flags. Only m_settings is
    // reset here; a separate object passed by the caller is not touched.
    m_settings.resetModifiedFlags();
    return true;
}

// Passes changed entries on to the engine and the user interface; an entry without its flag leaves
// the running value alone. storeEnginePreferences is the way back for the two values that it reads
// from the running program.
void DisqoraApp::applyEnginePreferences(const Settings& settings)
{
    Value value;
    if (readModified(settings, "TimeStretch.Quality", value))
        setTimeStretchMode(unsigned(std::max(0, value.getInt())));
    if (readModified(settings, "Transport.Pitch.Coarse", value))
    {
        // The control's sinks learn of it through the dirty mask, on the next update pass.
        Control* range = m_controls.getControlByID(kTempoRangeControl);
        // An equal value is skipped, so the control is not marked dirty and its sinks are not
        // woken for nothing.
        if (range && range->getValue(0) != value.getInt())
        {
            range->setValueSilent(0, value.getInt());
            range->setDirty(0, Control::eDirtyAll);
        }
    }
    if (readModified(settings, "Transport.Pitch.Fine", value))
        m_fineTempoScale.store(value.getFloat(), std::memory_order_relaxed);
    // One setting serves a pair of decks: this one indexes 0 and 1, the next one indexes 2 and 3.
    if (readModified(settings, "Transport.Cache.AB", value))
    {
        m_decks.setDeckCacheMode(0, value.getInt());
        m_decks.setDeckCacheMode(1, value.getInt());
    }
    if (readModified(settings, "Transport.Cache.CD", value))
    {
        m_decks.setDeckCacheMode(2, value.getInt());
        m_decks.setDeckCacheMode(3, value.getInt());
    }
    if (readModified(settings, "Recording.Source", value))
        getMixer()->setRecordingSource(value.getInt());
    if (readModified(settings, "View.FontSize", value))
    {
        Log::log(Log::eTrace, String("Font size changed"));
        // A size below one pixel (a hand-edited settings file) would leave the forms without text.
        if (value.getInt() < 1)
            Log::logf(Log::eWarning, String("The font size %d is not used."), value.getInt());
        else if (m_pMainWindow)
            m_pMainWindow->initFonts(unsigned(value.getInt()));
    }
    if (readModified(settings, "UltraControl.ShowValue", value))
        QV::KGL::SliderControl::s_bAllowValueDisplay = value.getBool();
    if (readModified(settings, "View.FloatingTooltips", value))
        Base::GUI::MainWindow::PanelFormManager::s_bFloatingTooltipsEnabled = value.getBool();
    if (readModified(settings, "Browser.Disqora.List.IgnoreCued", value) && m_pPlaylistAccessor)
        m_pPlaylistAccessor->setIgnoreCued(value.getBool());
    if (readModified(settings, "Browser.Disqora.List.AutoplayLoops", value) && m_pPlaylistAccessor)
        m_pPlaylistAccessor->setLoop(value.getBool());
    if (readModified(settings, "Browser.BPMRange.Min", value))
        BPMRecog::m_fBPMRangeMin = double(value.getFloat());
    if (readModified(settings, "Browser.BPMRange.Max", value))
        BPMRecog::m_fBPMRangeMax = double(value.getFloat());
}

// Reads back the time-stretch mode and channel 0 of the tempo range from the running program.
// Other engine entries keep what the settings already hold, and so does the tempo range when its
// control does not exist.
void DisqoraApp::storeEnginePreferences(Settings& settings)
{
    settings.setEntry(String("TimeStretch.Quality"), Value(m_timeStretchMode.load()), true);
    if (Control* range = m_controls.getControlByID(kTempoRangeControl))
        settings.setEntry(String("Transport.Pitch.Coarse"), Value(range->getValue(0)), true);
}

// The test for an empty list makes a repeated call harmless: the status controls are registered
// once.
void DisqoraApp::registerControlSettings()
{
    if (m_controlBridge.getControls().empty())
        m_controlBridge.registerStatusControls(m_controls);
}

// Builds the complete device list and the clock device anew from the settings. A missing input
// entry gives an empty list, and a missing clock entry leaves the clock's name at its default.
void DisqoraApp::restartMidiFromSettings(const Settings& settings)
{
    SmartPtr<Iterator<MidiDevice>> devices = new Iterator<MidiDevice>;
    Value value;
    if (readAlways(settings, "Input.InterfacesMidiIn", value))
    {
        std::vector<String> names;
        value.getStringArray(names);
        for (const String& name : names)
            devices->add(MidiDevice{name});
    }
    // Adding moves through the list, so it is rewound before startMidi walks it.
    devices->reset();
    MidiDevice clock;
    if (readAlways(settings, "Sync.MIDI.Interface", value))
        clock.m_strName = value.getString();
    startMidi(devices, &clock);
}

// Collects the running state into m_settings and then copies the result to the caller. The copy
// has to follow all the writers, and the engine values come after the sinks, so they win where
// both write the same key. The caller's copy starts without modified flags, while those in
// m_settings stay.
bool DisqoraApp::retrievePreferences(Settings& settings)
{
    m_audioSettings.store(m_settings);
    m_controlBridge.store(m_settings);
    notifySinks([this](IAppBaseSink* sink) { sink->onSettingsRetrieve(this, m_settings); });
    storeEnginePreferences(m_settings);
    settings = m_settings;
    settings.resetModifiedFlags();
    return true;
}

// Takes what the controls hold at the time of the call as the defaults; called after saved
// settings were applied, it would record those instead.
void DisqoraApp::setSettingsDefaultValues(Settings& settings)
{
    m_controlBridge.store(settings);
    notifySinks([this, &settings](IAppBaseSink* sink) { sink->onSettingsDefaultValues(this, settings); });
    if (Control* range = m_controls.getControlByID(kTempoRangeControl))
        settings.setEntry(String("Transport.Pitch.Coarse"), Value(range->getValue(0)), true);
}

void DisqoraApp::serializeSettings(Settings& settings, bool write)
{
    serializeSettingsFile(settings, write);
}

// Reading does more than writing: each damaged file is reported in the log and in a message box,
// and the music folders are checked afterwards. The result is that of the serialization alone.
bool DisqoraApp::serializeSettingsFile(Settings& settings, bool write)
{
    const bool done = settings.serialize(m_settingsFileName, write);
    if (!write)
    {
        // The user's settings were reset: say so where the user looks, not only in the log.
        for (const auto& [path, aside] : settings.damagedFiles())
        {
            // An empty second name means the damaged file could not be moved, which selects the
            // other ending of the sentence.
            const std::string text =
                "The settings file " + path + " cannot be read; Disqora starts with the default settings." +
                (aside.empty() ? std::string(" The file could not be moved aside.") : " The damaged file was kept as " + aside + ".");
            Log::log(Log::eError, String(text.c_str()));
            doMessageBox(String(text.c_str()), QV::GP::Message::eTypeOK);
        }
        checkForInvalidMusicFolders();
    }
    return done;
}

// Switching off works without a modified flag, switching on needs the flag or force. With queueing
// on and a stored false, the jobs are removed and queueing stops even if the entry is unchanged;
// with queueing off and an unchanged true, nothing happens unless force is set.
void DisqoraApp::updateCollectionSettings(bool force)
{
    // The local smart pointer keeps the collection alive for the whole call.
    SmartPtr<ContentCollection> collection = m_pCollection;
    if (!collection)
        return;
    Value value;
    const bool timeDefined = m_settings.getEntry(String("BackgroundThread.DetermineTime"), value);
    if (timeDefined)
    {
        if (collection->isQueueingEntriesForDetermineTime() && !value.getBool())
        {
            // Jobs already waiting are removed as well, since turning queueing off only concerns
            // new ones.
            if (m_pScheduler)
                m_pScheduler->removeJobs(eJobTypeDeterminingTime, false);
            collection->setQueueEntriesForDetermineTime(false);
        }
        if (force || m_settings.isEntryModified(String("BackgroundThread.DetermineTime")))
            collection->setQueueEntriesForDetermineTime(value.getBool());
    }
    if (m_settings.getEntry(String("BackgroundThread.AutoAnalyze"), value))
    {
        if (collection->isQueueingEntriesForAnalyze() && !value.getBool())
        {
            if (m_pScheduler)
                m_pScheduler->removeJobs(eJobTypeAnalyzing, false);
            collection->setQueueEntriesForAnalyze(false);
        }
        if (force || m_settings.isEntryModified(String("BackgroundThread.AutoAnalyze")))
            collection->setQueueEntriesForAnalyze(value.getBool());
    }
}

// A null host is stored as an empty text. Host and port are kept in the members in each mode, but
// are handed to the protocol client only in the custom mode.
void DisqoraApp::setProxySettings(int mode, const char* host, unsigned port)
{
    m_nProxyMode = mode;
    m_strProxyHost = host ? host : "";
    m_nProxyPort = port;
    if (mode == QV::UIA::ProtocolClient::eProxyCustom)
        QV::UIA::ProtocolClient::setCustomProxyMode(QV::UIA::ProtocolClient::eHTTP, m_strProxyHost.c_str(), port);
    else
        QV::UIA::ProtocolClient::setProxyMode(QV::UIA::ProtocolClient::eHTTP,
                                              QV::UIA::ProtocolClient::tProxyMode(mode));
}

// The run counter is the stored number plus one: 4 gives 5, and a missing entry gives 1. It
// reaches the registry again only through storeProfile.
void DisqoraApp::getProfile()
{
    int run = 0;
    Registry::get("Run", 0, run, Registry::eGetUserOrAllUsers);
    m_nRunCounter = run + 1;
    m_bScanInitial = readFlag("ScanInitial", m_bScanInitial);
    for (int type = 0; type < 9; ++type)
        m_abFileTypeRegistered[type] = readFlag(kFileTypeKeys[type], m_abFileTypeRegistered[type]);
    registerFiles();

    // Studio layer: the terminal-mode password and whether quitting is allowed while it is on.
    std::string stored;
    // An empty text means that no password is set and is kept as it is, without hashing.
    Registry::get("TerminalModePwd", std::string(), stored, Registry::eGetUserOrAllUsers);
    // A password kept in the clear by an earlier version is hashed now and never written back so.
    if (stored.empty() || isPasswordHash(stored))
        m_strTerminalModePasswordHash = stored;
    else
        setTerminalModePassword(stored);
    m_bTerminalModeAllowQuit = readFlag("TerminalModeAllowQuit", m_bTerminalModeAllowQuit);
    Base::GUI::MessageBox::DialogManager::getProfile();
}

// In each step the write stands to the left of "&& stored", so it is carried out even after an
// earlier one failed. With the operands swapped, the first failure would skip the remaining writes
// and the flush.
bool DisqoraApp::storeProfile()
{
    bool stored = writeFlag("TerminalMode", getTerminalMode());
    stored = Registry::set("TerminalModePwd", m_strTerminalModePasswordHash, Registry::eSetUser) && stored;
    stored = writeFlag("TerminalModeAllowQuit", m_bTerminalModeAllowQuit) && stored;
    registerFiles();
    stored = Registry::set("Run", m_nRunCounter, Registry::eSetUser) && stored;
    stored = writeFlag("ScanInitial", m_bScanInitial) && stored;
    for (int type = 0; type < 9; ++type)
        stored = writeFlag(kFileTypeKeys[type], m_abFileTypeRegistered[type]) && stored;
    Base::GUI::MessageBox::DialogManager::storeProfile();
    stored = Registry::flush() && stored;
    if (!stored)
        Log::log(Log::eError, String("The profile could not be written to the preferences registry."));
    return stored;
}

// Returns a copy made under the lock; a reference would be read after the lock is released.
std::string DisqoraApp::getRecordingPrefix() const
{
    std::lock_guard lock(m_stringsMutex);
    return m_strRecordingPrefix;
}

std::string DisqoraApp::getOSCSendControlsTo() const
{
    std::lock_guard lock(m_stringsMutex);
    return m_strOSCSendControlsTo;
}

// An empty password clears the hash, which checkTerminalModePassword takes as no password being
// set.
void DisqoraApp::setTerminalModePassword(const std::string& password)
{
    m_strTerminalModePasswordHash = password.empty() ? std::string() : hashPassword(password);
    if (!password.empty() && m_strTerminalModePasswordHash.empty())
        Log::log(Log::eError, String("The terminal-mode password could not be hashed and is not kept."));
}

// The stored hash doubles as the setting for crypt_r, since it carries the method, the cost and
// the salt. The same password therefore gives the same text again, and a plain comparison decides.
bool DisqoraApp::checkTerminalModePassword(const std::string& password) const
{
    // Without a stored hash only the empty text matches.
    if (m_strTerminalModePasswordHash.empty())
        return password.empty();
    crypt_data data{};
    const char* hashed = crypt_r(password.c_str(), m_strTerminalModePasswordHash.c_str(), &data);
    return hashed && hashed[0] != '*' && std::strcmp(hashed, m_strTerminalModePasswordHash.c_str()) == 0;
}
