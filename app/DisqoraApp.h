// The application object: the framework application, the IAppBase service interface and the
// owner of every manager of the running program. Platform operations are pure here and come from
// DisqoraAppMac; the object made is a DisqoraStudioAppMac.
#pragma once

#include "Base/GUI/MainWindow/FrameWindowBaseSink.h"
#include "Base/GUI/MainWindow/MainWindowHost.h"
#include "Base/GUI/Preferences/PreferencesDialog.h"
#include "ab/src/vsa/AudioApp.h"
#include "ab/src/vsa/MidiOut.h"
#include "app/ApplicationAudioBlock.h"
#include "app/AudioDeviceControl.h"
#include "app/AutoStoreClock.h"
#include "app/StoreThread.h"
#include "app/QuitWatchdog.h"
#include "app/CollectionFiles.h"
#include "app/DisqoraCursors.h"
#include "app/api/IAppBase.h"
#include "collection/ContentEntry.h"
#include "controls/AudioSettings.h"
#include "controls/ControlManager.h"
#include "controls/ControlSettingsBridge.h"
#include "controls/ControlSink.h"
#include "controls/Settings.h"
#include "dsp/src/AudioWave.h"
#include "engine/logic/ApplicationControls.h"
#include "engine/logic/DeckLogic.h"
#include "mapping/ControlAccessorGUISerialize.h"
#include "mapping/ControlAccessorSink.h"
#include "mapping/PageSelect.h"
#include "mapping/keyboard/ControlAccessorManagerKeyboard.h"
#include "mapping/midi/ControlAccessorManagerMidi.h"
#include "mapping/osc/AppOSCDispatch.h"
#include "recording/AudioControlAutomate.h"
#include "recording/MixRecorder.h"
#include "recording/MixRecorderHost.h"
#include "recording/AudioRecorder.h"
#include "recording/RecordingCollection.h"
#include "foundation/BackgroundThread.h"
#include "gp/src/Message.h"
#include "gp/src/Thread.h"
#include "gp/src/VolumeManager.h"
#include "platform/process/FolderLock.h"
#include "platform/process/InstanceChannel.h"
#include "kgl/src/App_KGL.h"
#include "kgl/src/Forms/SplashDialog2_KGL.h"
#include "recording/AudioRecorderSink.h"
#include "uia/src/Application.h"
#include "uia/src/events/EventData.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>
#include <string>
#include <thread>

// Constructed and destroyed on the main thread before any other thread of the program exists and
// after all have ended. The plain getters read members set once and may be called from any thread.
class DisqoraAudio;
class TrackAnalyzer;
class VSADeviceHost;
class RemovableDrives;
class StripeFileStore;
namespace engine::sync
{
class ClockOutput;
}
namespace recording
{
class AudioRecorder;
class BroadcastStorageAudioRecorder;
} // namespace recording
namespace QV::KGL
{
class ManagerContainer;
}

class DisqoraApp : public QV::KGL::App,
                   public engine::DeckLogic,
                   public IAppBase,
                   public AudioApp,
                   private BackgroundThreadSink,
                   public ControlSink,
                   public QV::GP::VolumeManagerListener,
                   public recording::AudioRecorderSink,
                   private mapping::ControlAccessorTypeHandler,
                   public Base::GUI::MainWindow::MainWindowHost,
                   public Base::GUI::MainWindow::FrameWindowBaseSink,
                   public Base::GUI::Preferences::PreferencesDialogSink
{
public:
    static constexpr int kApplicationControls = engine::c_iApplicationControls;
    static constexpr int kMasterTimerMS = 20;
    // Posted to the main thread when the device list changed.
    static constexpr uint32_t kCommandRestartAudio = QV::GP::fourCC("rsta");
    // Posted to the main thread when documents arrived from a second start of the program.
    static constexpr uint32_t kCommandOpenDocuments = QV::GP::fourCC("odoc");
    // Posted to the main thread when another thread asked for a deck load.
    static constexpr uint32_t kCommandDeckLoads = QV::GP::fourCC("dlod");
    // Posted to the main thread when the recorder or the broadcaster has a message for the user.
    static constexpr uint32_t kCommandRecorderMessage = QV::GP::fourCC("rmsg");
    // Posted to the main thread when the recorder made a track entry on another thread.
    static constexpr uint32_t kCommandRecordingEntries = QV::GP::fourCC("rent");
    // Posted to the main thread when a background store has something to tell the user.
    static constexpr uint32_t kCommandStoreNotices = QV::GP::fourCC("stno");

    DisqoraApp();
    ~DisqoraApp() override;

    // Any thread: whether this process holds the data folder's lock, and so has anything of the
    // user's to store before it ends.
    static bool ownsDataFolder() { return s_bOwnsDataFolder; }
    // Main thread, by the program once it runs: a quit from here on ends within bounds.
    void armQuitWatchdog() { m_quitWatchdog.arm(); }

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

    // Any thread: a message of the recorder, the broadcaster or the mix recorder, by its string
    // id; logged and shown in the application's message box on the main thread
    // (kCommandRecorderMessage). A message already waiting is not queued again.
    void queueRecorderMessage(const char* stringId);
    void deliverRecorderMessages();
    // The last kShownRecorderMessages messages that reached the user, oldest first.
    static constexpr size_t kShownRecorderMessages = 16;
    const std::vector<std::string>& getShownRecorderMessages() const { return m_shownRecorderMessages; }
    // The English text of a recorder message for string tables that lack it; the id otherwise.
    static const char* recorderMessageFallback(const char* stringId);

    // Any thread: a document to open, delivered on the main thread as the open-document event
    // once the collection is loaded.
    void queueOpenDocument(const std::string& path);
    // Main thread, after the main loop: a second start hands nothing over from now on.
    void closeInstanceChannel() { m_instanceChannel.close(); }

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
    virtual QV::GP::FileName getUserMusicPath() = 0;

    // IAppBase.
    String getApplicationTitle() override;
    FrameWindowBase* getMainWindow() override { return m_pMainWindow; }
    // The toolkit's resource manager, made with the application and set up by the studio's start-up.
    QV::KGL::ResourceManager* getResourceManager() override { return QV::KGL::App::getResourceManager(); }
    QV::KGL::FontManager* getFontManager() override;
    TooltipManager* getTooltipManager() override;
    // The about box, centred over the main window; nothing without one.
    void doAboutDlg() override;
    // A new splash, owned by the caller; the start-up shows and hides it.
    virtual std::unique_ptr<QV::KGL::SplashDialog2> createSplashDialog() const;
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
    void backupCollection(bool force) override;
    SmartPtr<ContentListAccessorBase> getPlaylistAccessor() override;
    Settings* getSettings() override { return &m_settings; }
    bool setSettings(Settings& settings) override;
    void serializeSettings(Settings& settings, bool write) override;
    ProgressIndicator* getProgressIndicator() override;
    bool doFileDialog(QV::UIA::FileDialog::eFileAction action, QV::GP::FileName& file,
                      const QV::GP::FileTypeGroupHandle* group, const char* caption = nullptr) override;
    // The folder settings as they stand; an empty key gives an empty name. Any thread.
    QV::GP::FileName getCollectionDir() override;
    QV::GP::FileName getPlaylistDir() override;
    QV::GP::FileName getMixesDir() override;
    QV::GP::FileName getRecordingsDir() override;
    // The application's file types, registered from the start-up to the shutdown; null outside.
    DisqoraFileTypes* getFileTypes() override;
    DisqoraCursors* getCursors() override { return &m_cursors; }
    DisqoraAudio* getAudioInterface() override { return m_pAudio.get(); }
    bool isFileTypeRegistered(EFileType type) override;
    void registerFileType(EFileType type, bool on) override;
    recording::AudioRecorder* getAudioRecorder() override { return &m_audioRecorder; }
    recording::BroadcastStorageAudioRecorder* getAudioBroadcaster() override { return m_pBroadcaster.get(); }
    recording::MixRecorder* getMixRecorder() override { return &m_mixRecorder; }
    bool processAudioExport(AudioWave& left, AudioWave& right) override;
    // The play mode and the deck queries below are the deck logic's (DisqoraAppDecks.cpp).
    void setPlayMode(int mode) override;
    int getPlayMode() override;
    bool getTerminalMode() override { return m_bTerminalMode; }
    unsigned getModifierKeyState() override;
    bool reloadCollection() override;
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
    // Through the play cursor. Any thread: a load asked for off the main thread (a peer's "Load")
    // is carried out there and counts as accepted.
    bool loadDeck(unsigned deck, SmartPtr<ContentEntry>& entry, bool unused) override;
    engine::deck::AudioDeckBase* getDeck(unsigned deck) override;
    float getDeckPlayTime(unsigned deck) override;
    int getDeckLockedWarning(unsigned deck) override;
    int getAutoDeckPlaying() const override;
    bool loadPreviewDeck(SmartPtr<ContentEntry>& entry) override;
    bool unloadPreviewDeck() override;
    SmartPtr<ContentEntry> getPreviewEntry() override;
    bool streamPreviewURL(int deck, const char* url, const QV::GP::FileName& file,
                          SmartPtr<ContentEntry>& entry) override;
    void setPreviewFolder(const QV::GP::FileName& folder) override { DeckLogic::setPreviewFolder(folder); }
    void analyzeLoadedTrack(SmartPtr<ContentEntryTrack>& track, bool userRequest) override;
    bool isFileInUse(const QV::GP::FileName& file) override;
    bool isFileBeingRecorded(const QV::GP::FileName& file) override;
    bool isContentEntryInUse(const SmartPtr<ContentEntry>& entry) override;
    bool getLocalDate(int& day, int& month, int& year) override;
    bool getLocalTime(int& second, int& minute, int& hour) override;
    bool loadFile(QV::GP::FileName&) override { return false; }
    float getMasterTempo() override;
    void setMasterTempo(float bpm) override;
    float getMasterTempoPhase() override;
    void setMasterTempoPhase(float phase) override;
    mapping::osc::TOSCPortManager* getOSC() override { return &m_pOSC->getOSC(); }
    void sendOscControl(const std::string& name, int deck, float value) override;

    // ControlSink (main thread): the deck commands go to the deck logic (DisqoraAppDecks.cpp), the
    // rest to the mix recorder.
    void onControlValueChanged(Control* control, int channel) override;

    // AudioApp (DisqoraAppEngine.cpp). initEngine: main thread with the device stopped; it
    // prepares the recorder, the broadcaster, the engine and the block waves for the rate.
    // processAudio: the audio thread, one engine block through the application's audio block.
    // processMidiMsg: the audio thread, handed to the MIDI mapping (DisqoraAppMapping.cpp).
    bool initEngine(unsigned int sampleRate, unsigned int& blockSize, bool chooseBlockSize) override;
    void processAudio(AudioWave* inputs, AudioWave (*outputs)[2], unsigned int frames) override;
    void processMidiMsg(char* message) override;

    // The engine's output clock (DisqoraAppEngine.cpp).
    unsigned getOutputPosition(bool withDeviceAdjust) override;
    float getOutputBufferAdjust() override;
    // The application's audio block over the engine.
    app::ApplicationAudioBlock& getAudioBlock() { return m_audioBlock; }

    // Opens the audio setup now, or once the collection has first loaded. Always true.
    bool doSetup() override;
    bool isSetupPending() const { return m_bPendingSetup; }
    // Shows the preferences at the node of that page (0: where the user left them).
    bool showPreferences(unsigned int pageID);
    Base::GUI::Preferences::PreferencesDialog* getPreferencesDialog() const { return m_pPreferencesDialog.get(); }

    // The wiring of the landed subsystems, each in a file of its own and called by the start-up
    // and the shutdown (main thread). Each init is undone by its deInit, which is harmless when
    // its init did not run.
    // The engine, the audio glue and the device control over it (DisqoraAppEngine.cpp).
    bool initAudioEngine();
    void deInitAudioEngine();
    // The keyboard and MIDI mappings: the catalogue, the page selection and the QKS files in the
    // collection folder (DisqoraAppMapping.cpp).
    // initMapping makes the application the accessors' step handler; deInitMapping (and the
    // destructor, after a start-up that never reached the shutdown) takes it back.
    void initMapping();
    void deInitMapping();
    // A file that exists but is refused is copied into the collection's backup folder and is
    // not written at the shutdown: a user's mapping is never replaced by less than was read.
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
    // Mends the WAV files of the recordings folder (and a mix export's default place, the
    // collection folder) that a killed program left with header sizes that disagree with their
    // length; each with a log line. At start-up, before any recording begins.
    void repairRecordings();
    // Gives every recording of the recordings folder that the collection lacks, and each one
    // mended at start-up, the collection entry its recorder would have left at a normal stop, with
    // its play time; once a collection is loaded.
    void listRecordings();
    // One storing step of the broadcaster and then of the WAV recorder: the recorder thread's work
    // every 50 ms.
    void processRecorderStoring();
    // The radio's receive limit from "Broadcast.Radio.ReceiveBufferMB" (1 to 4,096 MiB); main
    // thread, at start-up and whenever the preferences change it.
    void applyRadioSettings();

    // ---- The toolkit's control classes by id, for the forms (DisqoraAppControlClasses.cpp).
    // Main thread: filled at start-up, emptied at shutdown. A second registration before the
    // classes were emptied does nothing: the start-up registers them before its splash's form.
    static void registerControlClasses();
    static void unregisterControlClasses();

    // ---- OSC (DisqoraAppOSC.cpp). The dispatch exists from construction; initOSC opens the port
    // as the preferences say (main thread, start-up), deInitOSC closes it first at shutdown.
    void initOSC();
    void deInitOSC();
    // Main thread: hands the preferences' OSC switches and send target to the dispatch.
    void applyOSCSettings();
    // Audio thread, within the deck logic's post pass: changed controls and monitors out, due
    // packets in.
    void updatePostServices(float ms) override;
    // Main thread, on the tick: the mix file a peer asked for with "Mix.Load", when it is an
    // existing file in the mixes or collection folder; refused while a mix is being recorded.
    void processOSCMixLoad();

    // ---- The mix recorder (DisqoraAppMix.cpp). Main thread.
    // The automation store joins the engine at start-up and leaves it at shutdown.
    void initMixRecorder();
    void deInitMixRecorder();
    // A recording still running is stopped and an unsaved mix is written as the newest backup.
    void backupUnsavedMix();
    // The transport controls 2064 to 2070; false for any other control.
    bool handleMixRecorderControl(Control* control);
    // ---- The switches among the controls the application hears (DisqoraAppSwitches.cpp). Main
    // thread. "Audio Recorder On" and "Broadcasting On" (a switch that cannot start goes back to
    // off), "Eject CD1/2" and "Show Slider Values"; false for any other control.
    bool handleApplicationSwitch(Control* control, int channel);
    // The two passes of the changed controls' sinks, class 1 and then class 2. The main window's
    // update runs them; without a main window the timer tick does.
    void runControlSinkPasses();
    recording::AudioControlAutomate& getMixStore() { return m_mixStore; }
    // The tracks of the mix recorded or loaded, in the order they were played.
    SmartPtr<ContentListHistory> getMixPlaylist() { return m_mixStore.getMixHistoryList(); }
    // ---- The main window. Main thread.
    // A new main window, not yet created; none in a build without the window's forms, where the
    // program runs without a window.
    virtual FrameWindowBase* createFrameWindow() { return nullptr; }
    // The menu bar, made once the main window exists and before it takes its geometry (the
    // window's client area lies below the bar). None here; the studio builds its own.
    virtual void createAppMenu() {}
    // Destroys the main window's system window, takes its forms down and deletes it.
    virtual void deinitAndDestroyMainFrame();
    // Shows the main window with the keyboard focus and draws it; nothing without one.
    void showMainWindow();

    // The audio and MIDI device control; owned by the application.
    AudioDeviceControl& getDeviceControl() { return m_deviceControl; }
    bool isAudioRunning() const { return m_deviceControl.isAudioRunning(); }

    // ---- Commands the application posts to itself or takes from the menu.
    static constexpr int kCommandRadioFailed = 13001;
    static constexpr int kCommandCollectionLoaded = 13002;
    static constexpr int kCommandBackupCollection = 13019;
    static constexpr int kCommandQuitWithoutAsking = 13030;
    static constexpr int kCommandSetupAudioHardware = 13050;
    static constexpr int kCommandSetupInputInterfaces = 13051;
    static constexpr uint32_t kCommandPreferences = QV::GP::fourCC("pref");
    static constexpr int kCommandFullScreen = 13060;
    // The main window's mini view on and off.
    static constexpr int kCommandMiniView = 13061;
    static constexpr int kCommandVisitWebPage = 13071;
    static constexpr int kCommandOpenManual = 13072;
    static constexpr int kCommandHelpAbout = 13073;
    // The favorites bar's slots 0-9, the layouts 1-10 and the "Configure Layout" entries.
    static constexpr int kCommandFavoritesFirst = 13020;
    static constexpr int kCommandFavoritesLast = 13029;
    static constexpr int kCommandLayoutFirst = 13101;
    static constexpr int kCommandLayoutLast = 13110;
    static constexpr int kCommandLayoutPanelFirst = 13201;
    static constexpr int kCommandLayoutPanelLast = 13215;
    static constexpr int kTickMS = 30;

    // ---- The commands of the main window's browser, favorites and layout menus, and of the Help
    // menu (DisqoraAppCommands.cpp). Main thread.
    // A browser, favorites or layout command: true when the command is one of them, also when
    // there is no window or panel to carry it out.
    bool handleWindowCommand(uint32_t command);
    // Opens the page whose address (without "http://") or, with local, whose file in the
    // application's folder the string table holds under that id. Refused in terminal mode; a
    // browser that cannot be started is reported to the user.
    virtual void OnWebLink(const char* stringId, bool local, bool unused);
    // The product's web page and the manual in the application's "Documentation" folder, each
    // refused in terminal mode.
    void visitWebPage();
    void openManual();
    // Tells the user that not every tag could be written: some files were locked or in use,
    // some file types take no tags.
    void doMessageTagWriteError(bool filesLocked, bool typesWithoutTags);

    // ---- Data folders (DataFolders.cpp). Main thread.
    // Settles every folder key at start-up; false only when no collection folder can be had,
    // which ends the start-up (the user was told). The default folders (playlists, mixes,
    // recordings, the music folder before the first run's scan, the store's downloads) are made
    // without asking; a folder the user chose that has gone is asked for.
    bool checkDirectories(bool recordings);
    // The choose-folder question until the user confirms a folder that (with verify) exists.
    bool doSelectDirectoryDialog(const std::string& prompt, QV::GP::FileName& folder,
                                 QV::KGL::ManagerContainer* unused, bool verify);
    // Removes case-insensitive duplicates from the music folders, keeping the later entry. Any thread.
    void checkForInvalidMusicFolders();
    // Any thread: the message box of the application, answered on standard error when headless.
    // A text that is a string id ("IDS_...") shows the id's text.
    int doMessageBox(const String& text, QV::GP::Message::eType type) override;

    // ---- The collection file (DisqoraAppCollection.cpp). Main thread.
    // Loads the collection and gives the play cursor its list: the current playlist, or the
    // collection when there is none, unless the browser has chosen one.
    void loadCollection();
    virtual void collectionLoaded();
    // Writes the collection atomically with a dated backup when its tracks were edited. False,
    // reported to the user, when it could not be written; the previous file then stays.
    bool storeCollection();
    // What one write of the collection file gave: whether it is on the disk, the reason when not,
    // and what the user is to be told besides (another program's version kept aside).
    struct CollectionWrite
    {
        bool stored = false;
        std::string error;
        std::string notice;
    };
    // Any thread, under m_collectionStoreMutex: the list written beside the collection file and
    // swapped into its place; the version another program put there since the last read or store
    // is kept in the backup folder. With backup, the file as it was goes into the backups first.
    // step hears each part of the store as it begins (the text a progress window shows).
    CollectionWrite writeCollectionFile(const SmartPtr<ContentList>& list, bool backup,
                                        const std::function<void(const char*)>& step = {});

    // ---- Storing while the program runs (DisqoraAppAutoStore.cpp).
    // Main thread, every tick: asks the store thread to write the collection and the changed
    // playlists once the clock says they are due, and, about once a second, the settings when
    // they changed.
    void tickAutoStore();
    // Store thread: the writes asked for.
    void runAutoStore();
    void runSettingsStore();
    // Main thread: what the background stores have for the user.
    void deliverStoreNotices();
    // Any thread: no background store starts from now on; one under way ends first.
    void stopAutoStore();
    // The quit's watchdog; begun when the quit is asked for, from any thread.
    void beginQuitWatchdog();
    // At the quit: the background jobs the user asked for run to their end; false when one made
    // no progress for kReaderPatience (a file that does not answer) and was left.
    bool flushScheduler();
    // How long the quit waits for a reader that makes no progress.
    static constexpr std::chrono::seconds kReaderPatience{5};
    // The quit's store of the collection and of the changed playlists.
    void storeCollectionAndPlaylists();
    // The browser's play history of this run written and its file made read-only (at the end of
    // the run, once the play cursor has recorded what the decks still held). False, logged, when
    // it could not be written.
    bool lockHistoryList();
    bool doInitialScan();
    bool isCollectionLoaded() const { return m_bCollectionLoaded; }

    // ---- Preferences and profile (DisqoraAppPreferences.cpp). Main thread.
    bool applyPreferences(Settings& settings) override;
    bool retrievePreferences(Settings& settings) override;
    void setSettingsDefaultValues(Settings& settings);
    // Defines the "Status." keys of the controls kept from one run to the next; once, after the
    // settings' own keys.
    void registerControlSettings();
    // The engine's and the views' keys: time stretching, tempo range and fine step, deck caches,
    // recording source, font size, slider values, floating hints, the play cursor's cued tracks and
    // looping, and the BPM range.
    void applyEnginePreferences(const Settings& settings);
    void storeEnginePreferences(Settings& settings);
    int getTimeStretchMode() const { return m_timeStretchMode.load(); }
    float getFineTempoScale() const { return m_fineTempoScale.load(std::memory_order_relaxed); }
    // False, with the reason logged, when the settings file could not be written or read.
    bool serializeSettingsFile(Settings& settings, bool write);
    void updateCollectionSettings(bool force);
    virtual void setProxySettings(int mode, const char* host, unsigned port);
    virtual void getProfile();
    // False when the registry could not be written.
    virtual bool storeProfile();
    int getRunCounter() const { return m_nRunCounter; }
    bool getScanInitial() const { return m_bScanInitial; }
    // Any thread: copies taken under a lock, since an apply may replace them meanwhile.
    std::string getRecordingPrefix() const;
    std::string getOSCSendControlsTo() const;
    float getMidiClockOffset() const { return m_midiOut.getStartOffset(); }
    bool getSendMidiClock() const { return m_midiOut.isEnabled(); }
    bool getOSCEnabled() const { return m_bOSCEnabled.load(); }
    // The terminal-mode password is kept only as a salted hash.
    void setTerminalModePassword(const std::string& password);
    bool checkTerminalModePassword(const std::string& password) const;
    bool hasTerminalModePassword() const { return !m_strTerminalModePasswordHash.empty(); }
    virtual void setTerminalMode(bool on) { m_bTerminalMode = on; }
    bool getTerminalModeAllowQuit() const override { return m_bTerminalModeAllowQuit; }
    bool getLiveMode() const override { return m_bLiveMode; }
    bool getFullScreen() const override { return m_bFullScreen; }
    bool getExternalMixerSwitch() const override { return getExternalMixer(); }

    // ---- Events and the 30 ms tick (DisqoraAppTick.cpp). Main thread.
    virtual void onTimerTick();
    virtual bool openFile(const QV::GP::FileName&) { return false; }
    virtual void checkCommandGate() {}
    void onVolumeChange(QV::GP::eVolumeChange change, const QV::GP::VolumeInfo& volume) override;
    // One tick's step of a held BPM nudge: the change of BPM (0 while it rests), the counter
    // advanced.
    static float nudgeStep(int& counter);
    uint64_t getTickCount() const { return m_nTicks; }
    // A nudge of a track deck's BPM (the result within 40..250, quality 1, fixed by the user);
    // false for a deck that is not in track mode. The engine wiring provides it.
    virtual bool nudgeDeckBPM(unsigned deck, float delta);
    RemovableDrives* getRemovableDrives() override { return m_pRemovableDrives.get(); }

    // ---- Shutdown (DisqoraAppShutdown.cpp). Main thread.
    // The quit request; without force the quit check may refuse it. True when quitting.
    virtual bool OnClose(bool force);
    void setLiveMode(bool on)
    {
        m_bLiveMode = on;
        DeckLogic::setLiveMode(on);
    }
    // Switches full screen on or off: the main window takes the whole display.
    void OnFullScreen() override;
    // What the last shutdown wrote: each writer's result.
    struct ShutdownReport
    {
        bool settings = false;
        bool profile = false;
        bool collection = false;
    };
    const ShutdownReport& getShutdownReport() const { return m_shutdownReport; }

    // ---- Recorder thread (DisqoraAppRecorder.cpp).
    class RecorderThread : public QV::GP::Thread
    {
    public:
        explicit RecorderThread(DisqoraApp* app) : m_pApp(app) {}
        void run() override;
        std::atomic<bool> m_bStop{false};

    private:
        DisqoraApp* m_pApp;
    };
    // One cycle of the recorder thread without its pause.
    void updateRecorders();
    void updateBroadcastTrackSettings();
    // Main or recorder thread: names a recording's file (number 0) or the file after a split.
    void onNewRecordingFileName(QV::GP::FileName& name, unsigned fileNumber) override;
    // The deck state the broadcast metadata follows, from the engine; without it no deck plays.
    virtual bool isBroadcastDeckPlaying(unsigned deck);
    virtual bool isExternalMixer();
    virtual SmartPtr<ContentEntry> getDeckEntry(unsigned deck);
    // The broadcaster as the metadata decision uses it: whether it is on air, and the artist
    // ("QV-TrackArtist") or title ("QV-TrackName") handed to it.
    virtual bool isBroadcasting();
    virtual void sendBroadcastMetadata(bool artist, const std::string& text);
    const std::string& getLastBroadcastArtist() const { return m_strLastBroadcastArtist; }
    const std::string& getLastBroadcastTitle() const { return m_strLastBroadcastTitle; }
    bool startRecorderThread();
    void stopRecorderThread();
    // The time a recording's name carries (UTC) and the audio recorded so far.
    virtual void recordingClock(int& year, int& month, int& day, int& hour, int& minute, int& second);
    virtual float getRecordedSeconds();

protected:
    // Standard error and the log: a start-up failure must be seen even when the log is not open.
    static void reportStartupFailure(const std::string& reason);
    // Takes the data folder's lock; false, with the reason told, when it cannot.
    bool lockDataFolder(const std::string& dataPath);
    // Removes what killed writes of the file left; only while the data folder is locked.
    static void removeStaleTemporaries(const std::string& path);
    QV::GP::FileName collectionFile(const char* name);
    // The collection file read, its version questions asked; on the loading window's worker thread.
    SmartPtr<ContentList> readCollection(const QV::GP::FileName& file, int flags);
    // The collection when its file is there but does not read: the newest backup that reads, else
    // an empty one that is stored only when the user agrees.
    SmartPtr<ContentList> recoverCollection(int flags);
    SmartPtr<ContentList> loadNewestReadableBackup(const QV::GP::FileName& file, int flags, std::string& backup);
    // Once a store has replaced the collection file at path, whose old version is now at oldFile:
    // when another program changed the file since it was read or stored, that version is kept as
    // a dated copy in the backup folder. The text for the user (logged here), empty when not.
    std::string keepCollectionChangedElsewhere(const std::string& oldFile, const std::string& path);
    // A store's notice for the user: logged where it arose, and a box (which a quit the system
    // asked for closes at once, DialogManager::dismissForQuit).
    void tellStoreNotice(const std::string& text);
    // The real part of DisqoraApp::deinit; with save false (a failed start-up) nothing is written.
    void deinitApplication(bool save);

    // The subscriptions the application holds, in order: (control id, sink class).
    static const std::vector<std::pair<unsigned, unsigned>>& getControlSubscriptions();

    bool m_bLiveMode = false;
    bool m_bTerminalMode = false;
    std::string m_strTerminalModePassword;
    bool m_bTerminalModeAllowQuit = true;
    bool m_bPendingSetup = false;
    unsigned int m_uPendingSetupPage = 0;
    // Created once the first settings are in force, while there is a main window.
    std::unique_ptr<Base::GUI::Preferences::PreferencesDialog> m_pPreferencesDialog;
    int m_nRunCounter = 0;
    QV::GP::FileName m_settingsFileName;
    AudioSettings m_audioSettings;
    bool m_bCollectionLoaded = false;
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
    // The rows' size and the window's client position before full screen, given back on leaving it.
    QV::GP::Point m_savedWindowSize{1024, 685};
    QV::GP::Point m_savedWindowPosition{0, 20};
    bool m_bFullScreenAtStart = false;
    int m_nFullScreenResolution = 255;
    std::map<int, String> m_mapMidiInPortNames;
    std::map<int, String> m_mapMidiOutPortNames;
    QV::GP::FileName m_userDataDir;
    // The files the reading journal of the process before named (ReadJournal.h).
    std::vector<std::string> m_filesLeftUnread;
    plat::FolderLock m_dataFolderLock;
    // The collection file did not read and no backup did: its empty stand-in is not stored.
    bool m_bKeepEmptyCollectionUnstored = false;
    // The collection file as it was when last read or stored: a different one at the next store
    // was changed by another program meanwhile.
    CollectionFiles::FileStamp m_collectionFileStamp;
    // What that file held then.
    CollectionFiles::Digest m_collectionFileDigest;
    // The recordings mended at start-up and their play times in seconds, for the collection.
    std::vector<std::pair<QV::GP::FileName, int>> m_repairedRecordings;
    std::string m_collectionStampPath;
    bool m_bStarted = false;
    static inline std::atomic<bool> s_bOwnsDataFolder{false};
    // One write of the collection file at a time, a background one or the quit's; it also guards
    // m_pCollectionList's replacement, the file stamp and m_bCollectionBackedUp.
    std::mutex m_collectionStoreMutex;
    // The file as this run found it is in the backups already: later stores of the run add none.
    bool m_bCollectionBackedUp = false;
    // The quit watchdog stored the collection and ends the process: no store starts after it.
    bool m_bCollectionStoresClosed = false;
    app::AutoStoreClock m_autoStoreClock;
    std::atomic<bool> m_bAutoStoreRequested{false};
    std::atomic<bool> m_bAutoStoreRunning{false};
    std::atomic<bool> m_bAutoStoreStopped{false};
    std::atomic<bool> m_bAutoStoreFailed{false};
    // Guards the request's collection and the notices for the user.
    std::mutex m_autoStoreMutex;
    SmartPtr<ContentList> m_autoStoreCollection;
    // Each text, and whether it tells of a failed store.
    std::vector<std::pair<std::string, bool>> m_storeNotices;
    bool m_bStoreFailureTold = false;
    // The settings as the main thread last gathered them, for the store thread (under
    // m_autoStoreMutex), and those the store thread last wrote (its own).
    std::unique_ptr<Settings> m_settingsToStore;
    std::unique_ptr<Settings> m_settingsStored;
    app::AutoStoreClock::Clock::time_point m_settingsRetryAt;
    // Last of the stores' members: it ends before any of them goes.
    app::StoreThread m_storeThread;
    app::QuitWatchdog m_quitWatchdog;

    ControlSettingsBridge m_controlBridge;
    bool m_bScanInitial = true;
    bool m_bFullScreenAtStartDone = false;
    std::string m_strTerminalModePasswordHash;
    int m_anBpmNudge[4] = {};
    // The deck logic's BPM edit step each deck's nudge counter last started from.
    int m_anBpmEditSeen[4] = {};
    uint64_t m_nTicks = 0;
    // The drives asked for audio CDs on a thread of its own; taken up by a later tick.
    std::future<size_t> m_audioDiscProbe;
    QV::UIA::HEventTimer m_hEventTimer = nullptr;
    std::unique_ptr<RemovableDrives> m_pRemovableDrives;
    ShutdownReport m_shutdownReport;
    std::unique_ptr<RecorderThread> m_pRecorderThread;
    std::string m_strLastBroadcastArtist;
    std::string m_strLastBroadcastTitle;
    std::string m_strRecordingBaseName;
    // Guards the strings other threads read while an apply replaces them.
    mutable std::mutex m_stringsMutex;
    std::string m_strOSCSendControlsTo;
    std::atomic<bool> m_bOSCEnabled{false};
    std::atomic<bool> m_bOSCReceiveControls{false};
    std::atomic<bool> m_bOSCSendControls{false};
    std::atomic<bool> m_bSmoothTransitions{false};
    std::atomic<bool> m_bFadeMarkers{false};
    int m_nProxyMode = 1;
    std::string m_strProxyHost;
    unsigned m_nProxyPort = 0;

private:
    void runLoadCollection();
    void attachPlayCursorList(const SmartPtr<ContentList>& previousCollection);
    // The browser's history list to the play cursor, which records the decks' tracks into it.
    void attachPlayCursorHistory();
    // Marks the files the reading journal found unread at the start (main thread, collection loaded).
    void markFilesLeftUnread();
    // A command of the menu or one posted through postCommand; false when not the application's.
    bool handleCommand(uint32_t command);
    void reportStoreFailure(const std::string& text);
    bool chooseFolder(const std::string& prompt, QV::GP::FileName& folder);
    // One question: the select-folder dialog, or the chooser alone before the dialogs exist.
    bool askFolderOnce(const std::string& prompt, QV::GP::FileName& folder);
    QV::GP::FileName askForFolder(const std::string& prompt, QV::GP::FileName folder);
    // The folder of a key: the stored one, else the derived default; see checkDirectories.
    QV::GP::FileName settleFolder(const std::string& prompt, const std::string& stored, const std::string& derived);
    QV::GP::FileName folderSetting(const char* key);
    void restartMidiFromSettings(const Settings& settings);
    void onBackgroundThreadIdle(BackgroundThread* thread) override;
    void onBackgroundThreadExit(BackgroundThread* thread) override;
    // The mappings' step of "Master Tempo" and "Deck Tempo" (the controls with the custom-step
    // flag): the deck logic's musical steps. Audio or main thread; allocates nothing.
    float onAccessorControlStepAmount(Control* control, float value, bool up, int resolution) override;
    void deliverOpenDocuments();
    void subscribeControls();
    void clearTypeHandler();
    // The deck logic's share of the application (DisqoraAppDecks.cpp).
    void onDeckEntryChanged(int deck, SmartPtr<ContentEntry> entry) override;
    bool isTerminalMode() override { return m_bTerminalMode; }
    void onAutoMixTrackLoaded(int deck, const SmartPtr<ContentEntry>& entry) override;
    void repeatHeldControls(float ms) override;
    // Main thread: the clock output, before audio runs.
    void joinDeckLogic();
    // Main thread, once at start-up: the data folder's preview folder.
    void initPreviewFolder();
    // Main thread, once per timer tick: the held BPM nudges of the deck logic's edit controls.
    void tickBpmNudges();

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


    // The mix recorder's dialogs and notices, over the application's message boxes and file
    // dialog; the export runs on a worker thread while the main thread waits for it.
    class MixHost : public recording::MixRecorderHost
    {
    public:
        explicit MixHost(DisqoraApp& app) : m_app(app) {}
        bool askQuestion(const char* stringId) override;
        void showNotice(const char* stringId, bool autoClose) override;
        bool doExportDialog(const char* title, QV::GP::FileName& file, bool& cutTracks) override;
        void doExportProgressDialog(const char* title, recording::MixRecorder& recorder) override;
        void pauseDeckRefresh(bool pause) override;

    private:
        DisqoraApp& m_app;
    };
    // "Mix.Load" from a peer: the audio thread parks the path, the tick loads it.
    class MixLoadSink : public mapping::osc::OSCMessageSink
    {
    public:
        void onCustomOSCMessage(int deck, const std::string& name, mapping::osc::OSC::TArgStream& args) override;
        // Main thread: the parked path, once; false when none waits.
        bool take(std::string& path);

    private:
        // 0 free, 1 being written by the audio thread, 2 ready for the main thread.
        std::atomic<int> m_state{0};
        char m_acPath[mapping::osc::AppOSCDispatch::kMaxLoadPath] = {};
    };

    AudioDeviceControl m_deviceControl;
    app::ApplicationAudioBlock m_audioBlock{*this};
    std::unique_ptr<engine::sync::ClockOutput> m_pClockOutput;
    bool m_bEngineInit = false;
    mapping::ControlAccessorGUISerialize m_guiMapping;
    mapping::midi::ControlAccessorManagerMidi m_midiMapping;
    mapping::keyboard::ControlAccessorManagerKeyboard m_keyboardMapping;
    mapping::PageSelect m_pageSelect;
    std::set<std::string> m_refusedMappingFiles;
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
    // Takes the documents of a second start from the moment this program holds the data folder:
    // a second start during the collection's load hands them over, and they wait for the
    // collection. After the documents' queue, so that it goes first.
    plat::InstanceChannel m_instanceChannel;
    // The thread the start-up ran on: the deck logic's loads run there.
    std::thread::id m_mainThread = std::this_thread::get_id();
    std::mutex m_deckLoadsMutex;
    std::vector<std::pair<unsigned, SmartPtr<ContentEntry>>> m_deckLoads;
    void deliverDeckLoads();
    // Any thread: a recording's new track entry joins the collection list (the list that is
    // stored) on the main thread, where the list's views hear of it.
    void listRecording(const SmartPtr<ContentEntry>& entry);
    void deliverRecordingEntries();
    std::mutex m_recordingEntriesMutex;
    std::vector<SmartPtr<ContentEntry>> m_recordingEntries;
    recording::AudioControlAutomate m_mixStore;
    MixHost m_mixHost{*this};
    recording::MixRecorder m_mixRecorder{this, &m_mixStore, &m_mixHost};
    bool m_bMixStoreInit = false;
    MixLoadSink m_mixLoadSink;
    // Made in the constructor, once the application's controls exist: its tables name them.
    std::unique_ptr<mapping::osc::AppOSCDispatch> m_pOSC;
};

// The application attached to the current module, or null before it is attached and after it is
// destroyed. Used by components without an IAppBase pointer of their own.
QV::UIA::Application* GetDisqoraApp();
