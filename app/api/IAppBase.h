// The application's service interface: the one door through which every other part of the
// program reaches the application's managers and services, and the set of IAppBaseSink observers.
#pragma once

#include "app/api/IAppBaseSink.h"
#include "app/api/Iterator.h"
#include "foundation/SmartPtr.h"
#include "foundation/String.h"
#include "gp/src/CriticalSection.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypes.h"
#include "uia/src/FileDialog.h"

#include <cstdint>
#include <set>
#include <string>

class AudioSettings;
class AudioWave;
class ContentCollection;
class ContentCollectionManager;
class ContentEntry;
class ContentEntryTrack;
class ContentList;
class ContentListAccessorBase;
class ContentListManager;
class ControlManager;
class DisqoraAudio;
class DisqoraCursors;
class DisqoraFileTypes;
class FrameWindowBase;
class ProgressIndicator;
class RemovableDrives;
class Scheduler;
class Settings;
class TooltipManager;

namespace mapping::osc
{
class TOSCPortManager;
}
namespace engine::deck
{
class AudioDeckBase;
class MixerDeck;
} // namespace engine::deck
namespace recording
{
class AudioRecorder;
class BroadcastStorageAudioRecorder;
class MixRecorder;
} // namespace recording
namespace mapping::keyboard
{
class ControlAccessorManagerKeyboard;
}
namespace mapping::midi
{
class ControlAccessorManagerMidi;
}

namespace QV::KGL
{
class ResourceManager;
class FontManager;
} // namespace QV::KGL

// The file kinds whose registration with the application the user can switch.
enum EFileType : int32_t
{
    eFileTypeQRB = 0,
    eFileTypeQRW = 1,
    eFileTypeWAV = 2,
    eFileTypeAIFF = 3,
    eFileTypeMP3 = 4,
    eFileTypeM4A = 5,
    eFileTypeFLAC = 6,
    eFileTypeWMA = 7,
    eFileTypeOGG = 8,
    eFileTypeOther = 9,
};

// Operations whose object does not exist yet answer an empty pointer; callers test for it. A
// SmartPtr result is a new reference owned by the caller; a plain pointer stays owned by the
// application and lives until its shutdown. The plain getters only read members set once during
// construction or start-up, so any thread may call them (getControlManager, getMixer, getDeck and
// getAudioInterface also on the audio thread).
class IAppBase
{
public:
    struct AudioDevice
    {
        // The key by which the device layer and every device operation name the device.
        int m_nID = -1;
        String m_strName;
    };
    // A port's place in the sequence enumMidiDevices returns is its port index.
    struct MidiDevice
    {
        String m_strName;
    };

    IAppBase();
    IAppBase(const IAppBase&) = delete;
    IAppBase& operator=(const IAppBase&) = delete;

    virtual String getApplicationTitle() = 0;
    // The fixed identifier "DSQ3".
    virtual String getApplicationID() = 0;
    virtual FrameWindowBase* getMainWindow() = 0;
    virtual QV::KGL::ResourceManager* getResourceManager() = 0;
    virtual QV::KGL::FontManager* getFontManager() = 0;
    virtual TooltipManager* getTooltipManager() = 0;
    virtual void doAboutDlg() = 0;
    virtual SmartPtr<ContentCollectionManager> getContentCollectionManager() = 0;
    virtual SmartPtr<ContentListManager> getContentListManager() = 0;
    // Present from construction.
    virtual ControlManager* getControlManager() = 0;
    virtual mapping::keyboard::ControlAccessorManagerKeyboard* getControlAccessorManagerKeyboard() = 0;
    virtual mapping::midi::ControlAccessorManagerMidi* getControlAccessorManagerMidi() = 0;
    // The background job scheduler; none before the start-up has created it.
    virtual Scheduler* getScheduler() = 0;
    // The table of mounted music players and audio-CD drives; none without one.
    virtual RemovableDrives* getRemovableDrives() { return nullptr; }
    // Empty until the collection has been loaded.
    virtual SmartPtr<ContentCollection> getCollection() = 0;
    virtual SmartPtr<ContentList> getCollectionList() = 0;
    virtual void backupCollection(bool force) = 0;
    // The play cursor over the list the decks load from.
    virtual SmartPtr<ContentListAccessorBase> getPlaylistAccessor() = 0;
    // The settings in force; present from construction.
    virtual Settings* getSettings() = 0;
    // Applies the settings; always true.
    virtual bool setSettings(Settings& settings) = 0;
    virtual void serializeSettings(Settings& settings, bool write) = 0;
    // The main window's progress indicator; none while there is no main window.
    virtual ProgressIndicator* getProgressIndicator() = 0;
    // Modal open, save or choose-folder dialog; true and file replaced when the user confirmed,
    // false and file unchanged otherwise. group may be null; caption is the dialog's title, the
    // application's title when null.
    virtual bool doFileDialog(QV::UIA::FileDialog::eFileAction action, QV::GP::FileName& file,
                              const QV::GP::FileTypeGroupHandle* group, const char* caption = nullptr) = 0;
    virtual QV::GP::FileName getCollectionDir() = 0;
    virtual QV::GP::FileName getPlaylistDir() = 0;
    virtual QV::GP::FileName getMixesDir() = 0;
    virtual QV::GP::FileName getRecordingsDir() = 0;
    // The folder that holds the application.
    virtual QV::GP::FileName getAppPath() = 0;
    virtual DisqoraFileTypes* getFileTypes() = 0;
    virtual DisqoraCursors* getCursors() = 0;
    virtual DisqoraAudio* getAudioInterface() = 0;
    // False for any value outside 0 to 9; registerFileType ignores such values.
    virtual bool isFileTypeRegistered(EFileType type) = 0;
    virtual void registerFileType(EFileType type, bool on) = 0;
    virtual recording::AudioRecorder* getAudioRecorder() = 0;
    virtual recording::BroadcastStorageAudioRecorder* getAudioBroadcaster() = 0;
    virtual recording::MixRecorder* getMixRecorder() = 0;
    // The next engine block of the replayed mix for the mix export; always true.
    virtual bool processAudioExport(AudioWave& left, AudioWave& right) = 0;
    // 0 normal, 1 automatic mixing, 2 mix playback.
    virtual void setPlayMode(int mode) = 0;
    virtual int getPlayMode() = 0;
    virtual bool getTerminalMode() = 0;
    virtual unsigned getModifierKeyState() = 0;
    // Does nothing here; always false.
    virtual bool setWindowStyle(bool a, bool b) = 0;
    virtual bool reloadCollection() = 0;
    // Opens an http or https address in the desktop's browser; false for any other text or when
    // no browser could be started.
    virtual bool openURL(const String& url) = 0;
    // Posts a command-execute event; the command runs later on the main thread.
    virtual bool postCommand(int command) = 0;
    virtual void enableKeyboardController(bool on) = 0;
    virtual void enableKeyboardCharFilter(bool on) = 0;
    virtual SmartPtr<Iterator<AudioDevice>> enumAudioDevices() = 0;
    virtual SmartPtr<Iterator<int>> enumSampleRates(int device) = 0;
    virtual SmartPtr<Iterator<int>> enumLatencies(int device) = 0;
    virtual AudioSettings* getAudioSettings() = 0;
    // -1 when the audio host uses no device.
    virtual int getCurrentAudioDeviceId() = 0;
    virtual void getDeviceNameByVSAID(int device, std::string& name) = 0;
    virtual int getInChannels(int device) = 0;
    virtual void getInChannelName(int device, int channel, String& name) = 0;
    virtual int getOutChannels(int device) = 0;
    virtual void getOutChannelName(int device, int channel, String& name) = 0;
    virtual bool openAudioControlPanel(int device) = 0;
    virtual bool hasAudioControlPanel(int device) = 0;
    // False on failure; audio then does not count as running.
    virtual bool startAudio(AudioSettings& settings) = 0;
    virtual bool stopAudio() = 0;
    // Always true.
    virtual bool muteAudio(bool on) = 0;
    virtual String getLocalTimeString() = 0;
    // The mean charge of the batteries, 0 to 1; 0 without a battery.
    virtual float getBatteryLevel() = 0;
    // Starts an external program through a private shell script; true when the start was handed
    // to the system.
    virtual bool invokeExternalExecutable(const std::string& executable, const std::string& arguments,
                                          const std::string& scriptName) = 0;
    // Output (true) or input (false) ports, in port order.
    virtual SmartPtr<Iterator<MidiDevice>> enumMidiDevices(bool output) = 0;
    virtual bool startMidi(SmartPtr<Iterator<MidiDevice>> devices, const MidiDevice* clockDevice) = 0;
    virtual bool stopMidi() = 0;
    virtual engine::deck::MixerDeck* getMixer() = 0;
    virtual void setExternalMixerVolumeControls(bool on) = 0;
    virtual void setExternalMixerEQControls(bool on) = 0;
    virtual void setActiveDecks(unsigned count) = 0;
    virtual bool loadDeck(unsigned deck, SmartPtr<ContentEntry>& entry, bool unused) = 0;
    // Deck 0 to 4 (4 the preview deck); none while it is not in track playback.
    virtual engine::deck::AudioDeckBase* getDeck(unsigned deck) = 0;
    // Seconds deck 0-3 has played since a track was last loaded into it.
    virtual float getDeckPlayTime(unsigned deck) = 0;
    virtual int getDeckLockedWarning(unsigned deck) = 0;
    virtual int getAutoDeckPlaying() const = 0;
    virtual bool loadPreviewDeck(SmartPtr<ContentEntry>& entry) = 0;
    virtual bool unloadPreviewDeck() = 0;
    virtual SmartPtr<ContentEntry> getPreviewEntry() = 0;
    virtual bool streamPreviewURL(int deck, const char* url, const QV::GP::FileName& file,
                                  SmartPtr<ContentEntry>& entry) = 0;
    // The folder preview streams may write into (the store's private cache); a stream into a file
    // anywhere else is refused.
    virtual void setPreviewFolder(const QV::GP::FileName& folder) = 0;
    virtual void analyzeLoadedTrack(SmartPtr<ContentEntryTrack>& track, bool userRequest) = 0;
    // Whether any of the five decks holds a track of that file.
    virtual bool isFileInUse(const QV::GP::FileName& file) = 0;
    // Whether a recorder is still writing that file; any thread.
    virtual bool isFileBeingRecorded(const QV::GP::FileName& /*file*/) { return false; }
    virtual bool isContentEntryInUse(const SmartPtr<ContentEntry>& entry) = 0;
    // The current date and time of the system clock in UTC; always true.
    virtual bool getLocalDate(int& day, int& month, int& year) = 0;
    virtual bool getLocalTime(int& second, int& minute, int& hour) = 0;
    // Accepts no file; always false.
    virtual bool loadFile(QV::GP::FileName& file) = 0;
    virtual float getMasterTempo() = 0;
    virtual void setMasterTempo(float bpm) = 0;
    virtual float getMasterTempoPhase() = 0;
    virtual void setMasterTempoPhase(float phase) = 0;
    virtual mapping::osc::TOSCPortManager* getOSC() = 0;
    // deck -1 for a global control, 0 to 3 for decks A to D.
    virtual void sendOscControl(const std::string& name, int deck, float value) = 0;

    // Any thread. A null sink is ignored; a sink is registered at most once. While notifications
    // run, additions and removals are deferred until the last of them has ended; a removal
    // cancels a deferred addition and the other way round.
    void addCallbackSink(IAppBaseSink* sink);
    void removeCallbackSink(IAppBaseSink* sink);

protected:
    // The application object's destructor runs it; sinks still registered are told nothing.
    // Never deleted through this interface.
    virtual ~IAppBase();

    // Calls call(sink) for every registered sink in ascending address order, the lock left
    // around each call. Notifications may run on several threads at once and may nest: the
    // set is not changed while any of them walks it.
    template <class F> void notifySinks(F&& call)
    {
        m_csIAppBaseSink.enter();
        ++m_nCallingIAppBaseSink;
        for (auto it = m_setIAppBaseSink.begin(); it != m_setIAppBaseSink.end(); ++it)
        {
            IAppBaseSink* sink = *it;
            if (m_setRemoveIAppBaseSink.count(sink) != 0)
                continue;
            m_csIAppBaseSink.leave();
            call(sink);
            m_csIAppBaseSink.enter();
        }
        if (--m_nCallingIAppBaseSink == 0)
            applyDeferredSinks();
        m_csIAppBaseSink.leave();
    }

private:
    // Under m_csIAppBaseSink, once no notification runs.
    void applyDeferredSinks();

    std::set<IAppBaseSink*> m_setIAppBaseSink;
    // Notifications walking the set now (a count, so nested and concurrent walks stay valid).
    int m_nCallingIAppBaseSink = 0;
    QV::GP::CriticalSection m_csIAppBaseSink;
    std::set<IAppBaseSink*> m_setAddIAppBaseSink;
    std::set<IAppBaseSink*> m_setRemoveIAppBaseSink;
};

// Inline, so that every library holding an IAppBase pointer and every test double links without
// the application library.
inline IAppBase::IAppBase()
{
    m_csIAppBaseSink.init();
}

inline IAppBase::~IAppBase()
{
    m_csIAppBaseSink.deInit();
}

inline void IAppBase::addCallbackSink(IAppBaseSink* sink)
{
    if (!sink)
        return;
    m_csIAppBaseSink.enter();
    if (m_setRemoveIAppBaseSink.erase(sink) == 0)
    {
        if (m_nCallingIAppBaseSink > 0)
        {
            if (m_setIAppBaseSink.count(sink) == 0)
                m_setAddIAppBaseSink.insert(sink);
        }
        else
            m_setIAppBaseSink.insert(sink);
    }
    m_csIAppBaseSink.leave();
}

inline void IAppBase::removeCallbackSink(IAppBaseSink* sink)
{
    m_csIAppBaseSink.enter();
    if (m_setAddIAppBaseSink.erase(sink) == 0 && m_setIAppBaseSink.count(sink) != 0)
    {
        if (m_nCallingIAppBaseSink > 0)
            m_setRemoveIAppBaseSink.insert(sink);
        else
            m_setIAppBaseSink.erase(sink);
    }
    m_csIAppBaseSink.leave();
}

inline void IAppBase::applyDeferredSinks()
{
    m_setIAppBaseSink.insert(m_setAddIAppBaseSink.begin(), m_setAddIAppBaseSink.end());
    m_setAddIAppBaseSink.clear();
    for (IAppBaseSink* sink : m_setRemoveIAppBaseSink)
        m_setIAppBaseSink.erase(sink);
    m_setRemoveIAppBaseSink.clear();
}
