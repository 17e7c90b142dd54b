// The application object: the framework application, the IAppBase service interface and the
// owner of every manager of the running program. Platform operations are pure here and come from
// DisqoraAppMac; the object made is a DisqoraStudioAppMac.
#pragma once

#include "ab/src/vsa/AudioApp.h"
#include "ab/src/vsa/MidiOut.h"
#include "app/ApplicationAudioBlock.h"
#include "app/AudioDeviceControl.h"
#include "app/DisqoraCursors.h"
#include "app/IAppBase.h"
#include "collection/ContentEntry.h"
#include "controls/AudioSettings.h"
#include "controls/ControlManager.h"
#include "controls/ControlSink.h"
#include "controls/Settings.h"
#include "dsp/src/AudioWave.h"
#include "engine/DisqoraEngine.h"
#include "mapping/ControlAccessorGUISerialize.h"
#include "mapping/PageSelect.h"
#include "mapping/keyboard/ControlAccessorManagerKeyboard.h"
#include "mapping/midi/ControlAccessorManagerMidi.h"
#include "recording/AudioRecorder.h"
#include "recording/RecordingCollection.h"
#include "foundation/BackgroundThread.h"
#include "uia/src/Application.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>
#include <string>

// Constructed and destroyed on the main thread before any other thread of the program exists and
// after all have ended. The plain getters read members set once and may be called from any thread.
class DisqoraAudio;
class TrackAnalyzer;
class VSADeviceHost;
class StripeFileStore;
namespace engine::sync
{
class ClockOutput;
}
namespace recording
{
class BroadcastStorageAudioRecorder;
}

class DisqoraApp : public QV::UIA::Application,
                   public engine::DisqoraEngine,
                   public IAppBase,
                   public AudioApp,
                   private BackgroundThreadSink,
                   public ControlSink
{
public:
    static constexpr int kApplicationControls = 163;
    static constexpr int kMasterTimerMS = 20;
    // Posted to the main thread when the device list changed.
    static constexpr uint32_t kCommandRestartAudio = QV::GP::fourCC("rsta");
    // Posted to the main thread when documents arrived from a second start of the program.
    static constexpr uint32_t kCommandOpenDocuments = QV::GP::fourCC("odoc");
    // Posted to the main thread when the recorder or the broadcaster has a message for the user.
    static constexpr uint32_t kCommandRecorderMessage = QV::GP::fourCC("rmsg");

    DisqoraApp();
    ~DisqoraApp() override;

    // The start-up this application has so far: the per-user data folder and the log, the
    // master timer, the scheduler, the collection and list managers with the collection's file
    // services, and the background thread. False (with the reason logged and on standard error)
    // when the data folder cannot be made.
    bool init() override;
    void deInit(bool initResult) override;
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;

    // Hour, minute and second (year, month and day) of the current time in UTC.
    static void getTime(int& hour, int& minute, int& second);
    static void getDate(int& year, int& month, int& day);

    // Any thread: a message of the recorder or the broadcaster, by its string id; shown on the
    // main thread (kCommandRecorderMessage), where it is logged until the dialogs join.
    void queueRecorderMessage(const char* stringId);
    void deliverRecorderMessages();
    // The messages of the recorder and the broadcaster that reached the main thread, oldest first.
    const std::vector<std::string>& getShownRecorderMessages() const { return m_shownRecorderMessages; }

    // Any thread: a document to open, delivered on the main thread as the open-document event.
    void queueOpenDocument(const std::string& path);

    // Installs the given play cursor and returns the previous one.
    SmartPtr<ContentListAccessorBase> setPlaylistAccessor(SmartPtr<ContentListAccessorBase> accessor);
    // The scheduler flush before shutdown runs as progress job 3; cancelling it clears the queue.
    void onProgressDialogCanceled(int jobId);

    // Platform operations (DisqoraAppMac).
    virtual void registerFiles() = 0;
    virtual bool loadAudioCD(int drive) = 0;
    virtual bool clearAudioCD(int drive) = 0;
    virtual QV::GP::FileName getUserPath() = 0;
    virtual QV::GP::FileName getDefaultITunesMusicPath() = 0;
    virtual QV::GP::FileName getDefaultTrackstoreMusicPath() = 0;

    // IAppBase.
    String getApplicationTitle() override;
    FrameWindowBase* getMainWindow() override { return m_pMainWindow; }
    QV::KGL::ResourceManager* getResourceManager() override { return nullptr; }
    QV::KGL::FontManager* getFontManager() override { return nullptr; }
    TooltipManager* getTooltipManager() override { return nullptr; }
    void doAboutDlg() override {}
    SmartPtr<ContentCollectionManager> getContentCollectionManager() override;
    SmartPtr<ContentListManager> getContentListManager() override;
    ControlManager* getControlManager() override { return &m_controls; }
    mapping::keyboard::ControlAccessorManagerKeyboard* getControlAccessorManagerKeyboard() override
    {
        return &m_keyboardMapping;
    }
    mapping::midi::ControlAccessorManagerMidi* getControlAccessorManagerMidi() override { return &m_midiMapping; }
    Scheduler* getScheduler() override;
    SmartPtr<ContentCollection> getCollection() override;
    SmartPtr<ContentList> getCollectionList() override;
    void backupCollection(bool) override {}
    SmartPtr<ContentListAccessorBase> getPlaylistAccessor() override;
    Settings* getSettings() override { return &m_settings; }
    bool setSettings(Settings& settings) override;
    void serializeSettings(Settings&, bool) override {}
    ProgressIndicator* getProgressIndicator() override { return nullptr; }
    bool doFileDialog(QV::UIA::FileDialog::eFileAction action, QV::GP::FileName& file,
                      const QV::GP::FileTypeGroupHandle* group) override;
    QV::GP::FileName getCollectionDir() override { return m_collectionDir; }
    QV::GP::FileName getPlaylistDir() override { return m_collectionDir; }
    QV::GP::FileName getMixesDir() override { return m_collectionDir; }
    QV::GP::FileName getRecordingsDir() override { return m_collectionDir; }
    DisqoraFileTypes* getFileTypes() override { return nullptr; }
    DisqoraCursors* getCursors() override { return &m_cursors; }
    DisqoraAudio* getAudioInterface() override { return m_pAudio.get(); }
    bool isFileTypeRegistered(EFileType type) override;
    void registerFileType(EFileType type, bool on) override;
    recording::AudioRecorder* getAudioRecorder() override { return &m_audioRecorder; }
    recording::BroadcastStorageAudioRecorder* getAudioBroadcaster() override { return m_pBroadcaster.get(); }
    MixRecorder* getMixRecorder() override { return nullptr; }
    bool processAudioExport(AudioWave& left, AudioWave& right) override;
    void setPlayMode(int mode) override;
    int getPlayMode() override { return m_nPlayMode; }
    bool getTerminalMode() override { return m_bTerminalMode; }
    unsigned getModifierKeyState() override;
    bool reloadCollection() override { return false; }
    bool openURL(const String& url) override;
    bool postCommand(int command) override;
    void enableKeyboardController(bool on) override;
    void enableKeyboardCharFilter(bool on) override;
    SmartPtr<Iterator<AudioDevice>> enumAudioDevices() override;
    SmartPtr<Iterator<int>> enumSampleRates(int device) override;
    SmartPtr<Iterator<int>> enumLatencies(int device) override;
    AudioSettings* getAudioSettings() override { return &m_audioSettings; }
    int getCurrentAudioDeviceId() override;
    void getDeviceNameByVSAID(int device, std::string& name) override;
    int getInChannels(int device) override;
    void getInChannelName(int device, int channel, String& name) override;
    int getOutChannels(int device) override;
    void getOutChannelName(int device, int channel, String& name) override;
    bool openAudioControlPanel(int device) override;
    bool hasAudioControlPanel(int device) override;
    bool startAudio(AudioSettings& settings) override;
    bool stopAudio() override;
    bool muteAudio(bool on) override;
    SmartPtr<Iterator<MidiDevice>> enumMidiDevices(bool output) override;
    bool startMidi(SmartPtr<Iterator<MidiDevice>> devices, const MidiDevice* clockDevice) override;
    bool stopMidi() override;
    // The engine's deck set and decks (DisqoraAppEngine.cpp).
    engine::deck::MixerDeck* getMixer() override { return &m_decks; }
    void setExternalMixerVolumeControls(bool live) override;
    void setExternalMixerEQControls(bool live) override;
    void setActiveDecks(unsigned count) override;
    bool loadDeck(unsigned, SmartPtr<ContentEntry>&, bool) override { return false; }
    engine::deck::AudioDeckBase* getDeck(unsigned deck) override;
    float getDeckPlayTime(unsigned deck) override;
    int getDeckLockedWarning(unsigned deck) override;
    int getAutoDeckPlaying() const override { return m_nAutoMixDeck; }
    bool loadPreviewDeck(SmartPtr<ContentEntry>&) override { return false; }
    bool unloadPreviewDeck() override { return true; }
    SmartPtr<ContentEntry> getPreviewEntry() override { return nullptr; }
    bool streamPreviewURL(int, const char*, const QV::GP::FileName&, SmartPtr<ContentEntry>&) override { return false; }
    void analyzeLoadedTrack(SmartPtr<ContentEntryTrack>&, bool) override {}
    bool isFileInUse(const QV::GP::FileName&) override { return false; }
    bool isContentEntryInUse(const SmartPtr<ContentEntry>&) override { return false; }
    bool getLocalDate(int& day, int& month, int& year) override;
    bool getLocalTime(int& second, int& minute, int& hour) override;
    bool loadFile(QV::GP::FileName&) override { return false; }
    float getMasterTempo() override { return m_fMasterTempo; }
    void setMasterTempo(float bpm) override { m_fMasterTempo = bpm; }
    float getMasterTempoPhase() override { return m_fMasterTempoPhase; }
    void setMasterTempoPhase(float phase) override { m_fMasterTempoPhase = phase; }
    mapping::osc::TOSCPortManager* getOSC() override { return nullptr; }
    void sendOscControl(const std::string&, int, float) override {}

    // The OSC address of a control: "/Disqora." + name, or "/Disqora.Deck<n>." + name for deck n.
    static std::string oscAddress(const std::string& name, int deck);

    // ControlSink: the application's control handling runs with the engine's deck logic; until
    // then a change of a subscribed control is only taken in.
    void onControlValueChanged(Control* control, int channel) override {}

    // AudioApp (DisqoraAppEngine.cpp). initEngine: main thread with the device stopped; it
    // prepares the recorder, the broadcaster, the engine and the block waves for the rate.
    // processAudio: the audio thread, one engine block through the application's audio block.
    // processMidiMsg: the audio thread, handed to the MIDI mapping (DisqoraAppMapping.cpp).
    bool initEngine(unsigned int sampleRate, unsigned int& blockSize, bool chooseBlockSize) override;
    void processAudio(AudioWave* inputs, AudioWave (*outputs)[2], unsigned int frames) override;
    void processMidiMsg(char* message) override;

    // The engine's hooks (DisqoraAppEngine.cpp). The per-block pass runs the clock output and the
    // mapping's repeat clock; the deck logic joins it with the deck commands.
    void updateEnginePre(float ms) override;
    void updateMasterTempo(float ms) override;
    unsigned getOutputPosition(bool withDeviceAdjust) override;
    float getOutputBufferAdjust() override;
    // Empties the deck, then posts the entry's load to the deck set with the track's tempo; an
    // entry that is not a track, or a deck out of range, is refused with a log line.
    void processLoadDeck(unsigned deck, SmartPtr<ContentEntry> entry) override;
    void processUnloadDeck(unsigned deck, bool force) override;
    // The application's audio block over the engine.
    app::ApplicationAudioBlock& getAudioBlock() { return m_audioBlock; }

    // Opens the audio setup now, or once the collection has first loaded. Always true.
    bool doSetup();
    bool isSetupPending() const { return m_bPendingSetup; }

    // The wiring of the landed subsystems, each in a file of its own and called by the start-up
    // and the shutdown (main thread). Each init is undone by its deInit, which is harmless when
    // its init did not run.
    // The engine, the audio glue and the device control over it (DisqoraAppEngine.cpp).
    bool initAudioEngine();
    void deInitAudioEngine();
    // The keyboard and MIDI mappings: the catalogue, the page selection and the QKS files in the
    // collection folder (DisqoraAppMapping.cpp).
    void initMapping();
    void deInitMapping();
    bool readMappingFiles();
    bool writeMappingFiles();
    // A key event (1100 down, 1101 up) for the keyboard mapping: true when a mapped key took it.
    bool processMappingKey(uint32_t id, QV::UIA::EventData* data);
    // The timer's share of the mapping: the MIDI feedback of changed controls.
    void processMappingTimer();
    // The track analyser of every track entry and the stripe store in the collection folder
    // (DisqoraAppAnalysis.cpp). False when the stripe folder cannot be used.
    bool initAnalysis();
    void deInitAnalysis();
    // The WAV recorder, the broadcaster and the radio streams (DisqoraAppRecorders.cpp).
    bool initRecorders();
    void deInitRecorders();
    // One storing step of the broadcaster and then of the WAV recorder: the recorder thread's work
    // every 50 ms.
    void processRecorderStoring();
    // The radio's receive limit from "Broadcast.Radio.ReceiveBufferMB" (1 to 4,096 MiB); main
    // thread, at start-up and whenever the preferences change it.
    void applyRadioSettings();

    // The audio and MIDI device control; owned by the application.
    AudioDeviceControl& getDeviceControl() { return m_deviceControl; }
    bool isAudioRunning() const { return m_deviceControl.isAudioRunning(); }

protected:
    // The subscriptions the application holds, in order: (control id, sink class).
    static const std::vector<std::pair<unsigned, unsigned>>& getControlSubscriptions();

    bool m_bLiveMode = false;
    bool m_bTerminalMode = false;
    std::string m_strTerminalModePassword;
    bool m_bTerminalModeAllowQuit = true;
    bool m_bPendingSetup = false;
    int m_nRunCounter = 0;
    QV::GP::FileName m_settingsFileName;
    AudioSettings m_audioSettings;
    bool m_bCollectionLoaded = false;
    int m_nAutoMixRequest = 0;
    int m_nAutoMixPhase = 1;
    int m_nAutoMixDeck = 0;
    float m_afDeckPlayTime[4] = {};
    int m_anDeckLockedWarning[4] = {};
    bool m_bKeyboardController = true;
    bool m_bKeyboardCharFilter = false;
    Settings m_settings;
    SmartPtr<ContentCollectionManager> m_pContentCollectionManager;
    SmartPtr<ContentListManager> m_pContentListManager;
    SmartPtr<ContentListAccessorBase> m_pStudioPlayCursor;
    SmartPtr<ContentCollection> m_pCollection;
    SmartPtr<ContentList> m_pCollectionList;
    SmartPtr<ContentListAccessorBase> m_pPlaylistAccessor;
    std::string m_strCollectionFileName;
    std::string m_strRecordingPrefix;
    SmartPtr<BackgroundThread> m_pBackgroundThread;
    SmartPtr<Scheduler> m_pScheduler;
    FrameWindowBase* m_pMainWindow = nullptr;
    DisqoraCursors m_cursors;
    bool m_abFileTypeRegistered[10] = {};
    bool m_bFullScreen = false;
    bool m_bFullScreenAtStart = false;
    int m_nFullScreenResolution = 255;
    int m_nPlayMode = 0;
    float m_fMasterTempo = 120.0f;
    float m_fMasterTempoPhase = 0.0f;
    std::map<int, String> m_mapMidiInPortNames;
    std::map<int, String> m_mapMidiOutPortNames;
    QV::GP::FileName m_userDataDir;
    QV::GP::FileName m_collectionDir;
    bool m_bStarted = false;

private:
    void onBackgroundThreadIdle(BackgroundThread* thread) override;
    void onBackgroundThreadExit(BackgroundThread* thread) override;
    void deliverOpenDocuments();
    void createControls();
    void subscribeControls();

    // The audio glue and the device control's host over it, from the start-up to the shutdown.
    bool startAudioHost();
    void stopAudioHost();

    // The recorder's collection side: a track entry per recorded file, and its messages.
    class RecordingCollection : public recording::RecordingCollection
    {
    public:
        explicit RecordingCollection(DisqoraApp& app) : m_app(app) {}
        std::shared_ptr<recording::RecordingEntry> createTrackEntry(const QV::GP::FileName& file,
                                                                    const std::string& title) override;
        void showMessage(const char* stringId) override;

    private:
        DisqoraApp& m_app;
    };


    AudioDeviceControl m_deviceControl;
    app::ApplicationAudioBlock m_audioBlock{*this};
    std::unique_ptr<engine::sync::ClockOutput> m_pClockOutput;
    bool m_bEngineInit = false;
    mapping::ControlAccessorGUISerialize m_guiMapping;
    mapping::midi::ControlAccessorManagerMidi m_midiMapping;
    mapping::keyboard::ControlAccessorManagerKeyboard m_keyboardMapping;
    mapping::PageSelect m_pageSelect;
    std::unique_ptr<TrackAnalyzer> m_pTrackAnalyzer;
    std::unique_ptr<StripeFileStore> m_pStripeStore;
    RecordingCollection m_recordingCollection{*this};
    recording::AudioRecorder m_audioRecorder{&m_recordingCollection};
    std::unique_ptr<recording::BroadcastStorageAudioRecorder> m_pBroadcaster;
    bool m_bRadioInit = false;
    std::mutex m_recorderMessagesMutex;
    std::vector<std::string> m_recorderMessages;
    std::vector<std::string> m_shownRecorderMessages;
    std::unique_ptr<DisqoraAudio> m_pAudio;
    std::unique_ptr<VSADeviceHost> m_pDeviceHost;
    MidiOut m_midiOut;
    AudioWave m_aBlockWaves[2];
    std::mutex m_openDocumentsMutex;
    std::vector<std::string> m_openDocuments;
};

// The application attached to the current module, or null before it is attached and after it is
// destroyed. Used by components without an IAppBase pointer of their own.
QV::UIA::Application* GetDisqoraApp();
