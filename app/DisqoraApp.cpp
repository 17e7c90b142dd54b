#include "app/DisqoraApp.h"

#include "ab/src/vsa/DisqoraAudio.h"
#include "ab/src/vsa/VSA.h"
#include "app/api/AudioDeviceHost.h"
#include "app/api/BrowserFormBase.h"
#include "app/VSADeviceHost.h"
#include "app/DisqoraAppModule.h"
#include "Base/GUI/Browser/ListFileNames.h"
#include "Base/GUI/DialogBase/DisqoraDialogBaseStatic.h"
#include "app/api/FrameWindowBase.h"
#include "Base/GUI/MainWindow/FrameWindowBase.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/Forms/ManagerContainer_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "uia/src/Window.h"
#include "uia/src/WindowBase.h"
#include "analysis/track/TrackAnalyzer.h"
#include "collection/StripeFileStore.h"
#include "engine/EngineControls.h"
#include "engine/sync/ClockOutput.h"
#include "recording/BroadcastStorageAudioRecorder.h"
#include "audiofiles/CDDAAudioStream.h"
#include "audiofiles/CDDAAudioStreamCdio.h"
#include "audiofiles/MP4AudioStream.h"
#include "audiofiles/TrackTagHandlers.h"
#include "collection/AudioCDTrackQuery.h"
#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentList.h"
#include "collection/ContentListAccessorBase.h"
#include "collection/ContentListManager.h"
#include "collection/RemovableDrives.h"
#include "collection/ReadJournal.h"
#include "collection/Scheduler.h"
#include "Base/GUI/MessageBox/DialogManager.h"
#include "gp/src/Registry.h"
#include "mapping/ControlAccessorGUI.h"
#include "mapping/osc/OSCEntryPoints.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/Log.h"
#include "platform/process/FileAssociation.h"
#include "gp/src/FileManager.h"
#include "gp/src/FileTypeManager.h"
#include "uia/src/AppModule.h"
#include "uia/src/events/EventData.h"
#include "uia/src/FileDialog.h"
#include "platform/files/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <unistd.h>
#include <sys/stat.h>

namespace
{

constexpr const char* kUserDataFolder = "Disqora3";
constexpr const char* kLogFileName = "Disqora DJ Studio 3.log";
constexpr const char* kSettingsFileName = "Disqora DJ Studio 3 Settings.xml";
// Held locked for the program's life: one program per data folder.
constexpr const char* kLockFileName = "Disqora DJ Studio 3.lock";

std::tm utcNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm fields{};
    gmtime_r(&now, &fields);
    return fields;
}

} // namespace

void DisqoraApp::reportStartupFailure(const std::string& reason)
{
    std::fprintf(stderr, "disqora: %s\n", reason.c_str());
    Log::log(Log::eError, String(reason.c_str()));
}

bool DisqoraApp::lockDataFolder(const std::string& dataPath)
{
    const std::string lockPath = dataPath + "/" + kLockFileName;
    const plat::FolderLock::Result result = m_dataFolderLock.acquire(lockPath);
    if (result == plat::FolderLock::Result::Locked)
    {
        s_bOwnsDataFolder = true;
        return true;
    }
    const std::string text =
        result == plat::FolderLock::Result::HeldElsewhere
            ? "Disqora is already running with the data folder " + dataPath +
                  ". Use the running program, or quit it before starting Disqora again."
            : "Disqora cannot lock its data folder " + dataPath + " (" + std::strerror(errno) + ") and ends.";
    reportStartupFailure(text);
    doMessageBox(String(text.c_str()), QV::GP::Message::eTypeOK);
    return false;
}

void DisqoraApp::removeStaleTemporaries(const std::string& path)
{
    if (const size_t removed = plat::AtomicFile::removeStale(path))
        Log::logf(Log::eInfo, String("Removed %d temporary files left by an interrupted write of %s."), int(removed),
                  path.c_str());
}

DisqoraApp::DisqoraApp()
    : m_strCollectionFileName("collection.qrb"),
      m_strRecordingPrefix("Recording_"),
      m_deviceControl(m_audioSettings, [this] { return postCommandExecuteEvent(int(kCommandRestartAudio)); })
{
    setResourceManager(std::make_unique<QV::KGL::ResourceManager>());
    // Before any form binds a fader: the main window's deck and mixer faders are made before the
    // mapping files are read, and each registers with the store as it is made.
    mapping::ControlAccessorGUI::m_pDefaultAccessorGUISerialize = &m_guiMapping;
    subscribeControls();
    // Mappings that step the two tempo controls ask the deck logic for a musical step.
    for (unsigned id : {unsigned(engine::DeckTempo), unsigned(engine::MasterTempo)})
        if (Control* control = m_controls.getControlByID(id))
            control->setCustomStep(true);
    m_pOSC = std::make_unique<mapping::osc::AppOSCDispatch>(this);
    m_pOSC->registerGlobalCustomOSCAccessor("Mix.Load", &m_mixLoadSink);
}

DisqoraApp::~DisqoraApp()
{
    m_controls.removeCallbackSinks(this);
    clearTypeHandler();
    // Another application object (tests make several) may have taken the store's place meanwhile.
    if (mapping::ControlAccessorGUI::m_pDefaultAccessorGUISerialize == &m_guiMapping)
        mapping::ControlAccessorGUI::m_pDefaultAccessorGUISerialize = nullptr;
    // A glue set up without the start-up (tests) leaves the engine's threads running.
    if (m_bEngineInit)
        deinitEngine();
}

bool DisqoraApp::init()
{
    setApplicationTitle("Disqora 3");
    // Every box from here on, from any thread, goes through the message service.
    Base::GUI::MessageBox::DialogManager::init(this);
    Base::GUI::MessageBox::DialogManager::setTitle(String("Disqora 3"));
    m_mapMidiInPortNames.clear();
    m_mapMidiOutPortNames.clear();

    // The per-user data folder "Disqora3" in the home folder holds the settings and the log.
    const QV::GP::FileName home = getUserPath();
    if (home.getFull().empty())
    {
        reportStartupFailure("no home folder for the data folder " + std::string(kUserDataFolder) + " (set HOME)");
        return false;
    }
    m_userDataDir = QV::GP::FileName();
    m_userDataDir.setPath(home.getPath() + kUserDataFolder);
    const std::string dataPath = m_userDataDir.getSystemPath(false);
    std::error_code error;
    std::filesystem::create_directories(dataPath, error);
    struct stat info{};
    if (stat(dataPath.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || access(dataPath.c_str(), W_OK) != 0)
    {
        reportStartupFailure("cannot create the data folder " + dataPath +
                             (error ? ": " + error.message() : std::string(": not writable")));
        doMessageBox(String(("Disqora cannot use its data folder " + dataPath + " and ends.").c_str()),
                     QV::GP::Message::eTypeOK);
        return false;
    }
    // Before the log or any file of the folder is touched: a second program on the folder would
    // overwrite the first one's settings and collection at its quit.
    if (!lockDataFolder(dataPath))
        return false;
    ContentEntry::initSinkCS();
    Log::init(QV::GP::FileName(m_userDataDir.getFull() + kLogFileName));
    // What the preferences registry met before the log was open, a reset of the user's
    // preferences above all, is logged and told.
    for (const std::string& problem : QV::GP::Registry::takeProblems())
    {
        const std::string text = "The preferences: " + problem;
        Log::log(Log::eError, String(text.c_str()));
        doMessageBox(String(text.c_str()), QV::GP::Message::eTypeOK);
    }
    // Nobody else writes here now: what a killed write left behind is ours to remove.
    for (const std::string& name : {std::string(kSettingsFileName), std::string(kSettingsFileName) + ".credentials"})
        removeStaleTemporaries(dataPath + "/" + name);
    // Documents of a second start are taken from now on: it would otherwise find the data folder
    // held and end with them.
    if (!m_instanceChannel.listen([this](const std::string& path) { queueOpenDocument(path); }))
        Log::log(Log::eWarning, String(("The second-instance channel is off: " + m_instanceChannel.offReason() +
                                        ". Documents opened with a second start are not handed over.")
                                           .c_str()));
    // Files a process before this one ended on are marked once the collection is there.
    m_filesLeftUnread = ReadJournal::open(dataPath);
    m_bStarted = true;
    setMasterTimerTimeout(kMasterTimerMS);
    // Forms keep their opaque regions until marked dirty: a frame redraws only what changed.
    QV::KGL::Form::setDefaultORBMode(QV::KGL::Form::eORBCached);

    // The collection's file services: tag handlers and the CD track table.
    TrackTagHandlers::install();
    AudioCDTrackQuery::set(&CDDAAudioStream::getTrackInfo);
    RemovableDrives::setCDServices({&CDDAAudioStream::scanCD, &CDDAAudioStream::getTrackInfo,
                                    &CDDAAudioStream::removeCD, &CDDAAudioStreamCdio::ejectCD});

    m_pScheduler = new Scheduler(this);
    m_pContentCollectionManager = new ContentCollectionManager(this);
    m_pContentListManager = new ContentListManager(this);
    // Decks, the analyser and the tag readers know FLAC, Ogg and MP4 files only by these types.
    DisqoraFileTypes::staticInit();
    m_pRemovableDrives = std::make_unique<RemovableDrives>(this);
    m_pRemovableDrives->scanDrives();
    getProfile();
    initRecorders();
    initPreviewFolder();
    initAudioEngine();
    // The normal play mode, which also switches the mixer's effect slots on: without it no effect
    // the user picks would sound until an automatic mix had run.
    setPlayMode(0);
    initMixRecorder();
    registerControlClasses();
    m_audioRecorder.addCallbackSink(this);

    // The main window, and the dialogs' shared part, which is parented to it.
    if (FrameWindowBase* window = createFrameWindow())
    {
        if (!window->create())
        {
            reportStartupFailure("the main window could not be created");
            delete window;
            return false;
        }
        m_pMainWindow = window;
        createAppMenu();
    }
    else
        Log::log(Log::eInfo, String("This build has no main window: the program runs without one."));
    app::DisqoraDialogBaseStatic::init(this);

    Settings::initSettings();
    registerControlSettings();
    m_settingsFileName = QV::GP::FileName(m_userDataDir.getFull() + kSettingsFileName);
    m_settings = Settings();
    setSettingsDefaultValues(m_settings);
    serializeSettingsFile(m_settings, false);
    if (m_pMainWindow)
        m_pMainWindow->init();
    m_pScheduler->setProgressIndicator(getProgressIndicator());
    if (!checkDirectories(true))
    {
        doMessageBox(String("Disqora has no collection folder and cannot start."), QV::GP::Message::eTypeOK);
        return false;
    }
    repairRecordings();
    // The track analyser and the stripe store in the collection folder.
    if (!initAnalysis())
    {
        reportStartupFailure("Error resolving the stripe directory.");
        doMessageBox(String("Error resolving the stripe directory."), QV::GP::Message::eTypeOK);
        return false;
    }
    // The mappings and their files in the collection folder.
    initMapping();

    std::string language;
    QV::GP::Registry::get("Language", std::string("English"), language, QV::GP::Registry::eGetUserOrAllUsers);
    if (language == "English")
        m_settings.setEntry(String("View.Language"), Value(0), true);
    m_settings.setModifiedFlags();
    applyPreferences(m_settings);
    if (m_pMainWindow)
    {
        m_pPreferencesDialog = std::make_unique<Base::GUI::Preferences::PreferencesDialog>(this);
        m_pPreferencesDialog->addCallbackSink(this);
        m_pPreferencesDialog->create(app::DisqoraDialogBaseStatic::CreateData{String("Preferences...")});
    }

    m_pBackgroundThread = new BackgroundThread(this);
    m_pBackgroundThread->addCallbackSink(this);
    m_storeThread.start(
        [this]
        {
            runSettingsStore();
            runAutoStore();
        });
    MP4AudioStream::staticInit();
    startRecorderThread();
    m_hEventTimer = setEventTimer(kTickMS, 0);
    QV::GP::VolumeManager::addListener(this);
    initOSC();
    showMainWindow();
    std::string version;
    if (const QV::UIA::AppModule* module = QV::UIA::AppModule::getCurrentModule())
        module->getVersionInfo(version);
    Log::log(Log::eInfo, String(("Disqora " + version + " started.").c_str()));
    return true;
}

void DisqoraApp::showMainWindow()
{
    if (!m_pMainWindow)
        return;
    // The scheduler reports into the browser's strip, which goes with the window.
    if (m_pScheduler)
        m_pScheduler->setProgressIndicator(nullptr);
    QV::KGL::ManagerContainer* container = m_pMainWindow->getManagerContainer();
    if (QV::UIA::WindowBase* window = container ? container->getWindowBase() : nullptr)
    {
        window->show(true);
        window->setKeyFocus();
        window->activate();
    }
    m_pMainWindow->update(true);
}

void DisqoraApp::OnFullScreen()
{
    m_bFullScreen = !m_bFullScreen;
    auto* frame = dynamic_cast<Base::GUI::MainWindow::FrameWindowBase*>(m_pMainWindow);
    if (frame == nullptr || frame->isNull())
        return;
    Base::GUI::MainWindow::PanelFormManager* rows = frame->getPanelFormManager();
    if (m_bFullScreen)
    {
        // What leaving comes back to: the rows' size and the window's place.
        m_savedWindowSize = QV::GP::Point(rows->m_iWindowWidth, rows->m_iWindowHeight);
        m_savedWindowPosition = frame->getPosition(true);
        // The display mode of the user's choice, or the desktop's own resolution.
        const QV::GP::Point mode = m_nFullScreenResolution == 0   ? QV::GP::Point(800, 600)
                                   : m_nFullScreenResolution == 1 ? QV::GP::Point(1024, 768)
                                                                  : QV::GP::Point(0, 0);
        QV::GP::Point size = frame->setFullScreen(true, mode);
        if (size.x <= 0 || size.y <= 0)
        {
            // The window stays as it is: the next switch is not a way back from full screen.
            m_bFullScreen = false;
            Log::log(Log::eWarning, String("Full screen could not be switched on."));
            return;
        }
        // The window's menu strip stays at the top of the screen; the rows take what lies below.
        size.y = std::max(size.y - QV::UIA::Window::c_iMenuBarHeight, 1);
        frame->setFullScreenMode(true, size.x, size.y);
        rows->setWindowSize(unsigned(size.x), unsigned(size.y));
    }
    else
    {
        frame->setFullScreenMode(false, m_savedWindowSize.x, m_savedWindowSize.y);
        frame->setFullScreen(false);
        frame->setWindowSize(m_savedWindowSize.x, m_savedWindowSize.y, true);
        frame->setSize(m_savedWindowSize, true);
        frame->setWindowPos(m_savedWindowPosition.x, m_savedWindowPosition.y, true);
    }
}

void DisqoraApp::deinitAndDestroyMainFrame()
{
    if (!m_pMainWindow)
        return;
    if (BrowserFormBase* browser = m_pMainWindow->getBrowserForm())
        browser->preDestroyWindow();
    QV::KGL::ManagerContainer* container = m_pMainWindow->getManagerContainer();
    if (QV::UIA::WindowBase* window = container ? container->getWindowBase() : nullptr)
        window->destroy();
    m_pMainWindow->deInit();
    delete m_pMainWindow;
    m_pMainWindow = nullptr;
}

ProgressIndicator* DisqoraApp::getProgressIndicator()
{
    return m_pMainWindow ? m_pMainWindow->getProgressIndicator() : nullptr;
}

QV::KGL::FontManager* DisqoraApp::getFontManager()
{
    QV::KGL::ResourceManager* resources = getResourceManager();
    return resources ? resources->getFontManager() : nullptr;
}

DisqoraFileTypes* DisqoraApp::getFileTypes()
{
    return QV::PAT::Singleton<DisqoraFileTypes>::m_pIAmTheOnlyOne;
}

TooltipManager* DisqoraApp::getTooltipManager()
{
    return m_pMainWindow ? m_pMainWindow->getTooltipManager() : nullptr;
}

void DisqoraApp::deInit(bool initResult)
{
    // After a failed start-up nothing is written: only what was started is released.
    if (m_bStarted)
        deinitApplication(false);
    QV::UIA::Application::deInit(initResult);
}

bool DisqoraApp::startAudioHost()
{
    mapping::osc::linkAudioHost();
    auto audio = std::make_unique<DisqoraAudio>(this);
    if (!audio->init(nullptr))
    {
        Log::log(Log::eError, String("The audio host did not start: no audio device can be used."));
        return false;
    }
    m_pAudio = std::move(audio);
    m_pDeviceHost = std::make_unique<VSADeviceHost>(*m_pAudio, m_midiOut);
    m_pDeviceHost->setMixerModeListener([this](bool external) { setExternalMixer(external); });
    m_pDeviceHost->setFeedbackListener([this](const std::vector<int>& ports) {
        m_midiMapping.linkVSAInterface(m_pAudio->getVSAInterface(), ports);
    });
    m_deviceControl.setHost(m_pDeviceHost.get());
    QV::AB::VSASetPropertyNotify(&AudioDeviceControl::onDeviceListChanged, "DeviceRemoved", nullptr, &m_deviceControl);
    QV::AB::VSASetPropertyNotify(&AudioDeviceControl::onDeviceListChanged, "DeviceAdd", nullptr, &m_deviceControl);
    return true;
}

void DisqoraApp::stopAudioHost()
{
    if (!m_pAudio)
        return;
    QV::AB::VSASetPropertyNotify(nullptr, "DeviceRemoved", nullptr, nullptr);
    QV::AB::VSASetPropertyNotify(nullptr, "DeviceAdd", nullptr, nullptr);
    m_midiOut.linkVSAInterface(nullptr, -1);
    m_midiMapping.linkVSAInterface(nullptr, {});
    m_deviceControl.setHost(nullptr);
    m_pDeviceHost.reset();
    m_pAudio->deInit();
    m_pAudio.reset();
}

bool DisqoraApp::doSetup()
{
    // Before the collection's first load the request waits: that load ends with the setup.
    if (!m_bCollectionLoaded)
    {
        m_bPendingSetup = true;
        return true;
    }
    return showPreferences(0);
}

bool DisqoraApp::showPreferences(unsigned int pageID)
{
    if (!m_bCollectionLoaded)
    {
        m_bPendingSetup = true;
        m_uPendingSetupPage = pageID;
        return true;
    }
    if (!m_pPreferencesDialog)
    {
        Log::log(Log::eInfo, String("Preferences requested without a main window to show them."));
        return true;
    }
    m_pPreferencesDialog->show(true, false);
    if (pageID != 0)
        m_pPreferencesDialog->selectTreeNode(pageID);
    return true;
}

bool DisqoraApp::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    if (id == QV::UIA::kEventTimer && data && m_hEventTimer &&
        static_cast<QV::UIA::TimerEventData*>(data)->m_hTimer == m_hEventTimer)
        onTimerTick();
    if (id == QV::UIA::kEventCommandExecute && data &&
        handleCommand(static_cast<QV::UIA::CommandExecuteEventData*>(data)->m_uCommandId))
        return true;
    if (id == QV::UIA::kEventCommandExecute &&
        static_cast<QV::UIA::CommandExecuteEventData*>(data)->m_uCommandId == kCommandRestartAudio)
    {
        m_deviceControl.serviceRestart();
        return true;
    }
    if (id == QV::UIA::kEventCommandExecute &&
        static_cast<QV::UIA::CommandExecuteEventData*>(data)->m_uCommandId == kCommandOpenDocuments)
    {
        deliverOpenDocuments();
        return true;
    }
    if (id == QV::UIA::kEventCommandExecute &&
        static_cast<QV::UIA::CommandExecuteEventData*>(data)->m_uCommandId == kCommandDeckLoads)
    {
        deliverDeckLoads();
        return true;
    }
    if (id == QV::UIA::kEventCommandExecute &&
        static_cast<QV::UIA::CommandExecuteEventData*>(data)->m_uCommandId == kCommandRecorderMessage)
    {
        deliverRecorderMessages();
        return true;
    }
    if (id == QV::UIA::kEventCommandExecute &&
        static_cast<QV::UIA::CommandExecuteEventData*>(data)->m_uCommandId == kCommandRecordingEntries)
    {
        deliverRecordingEntries();
        return true;
    }
    if (processMappingKey(id, data))
        return true;
    return QV::UIA::Application::onEvent(id, data);
}

void DisqoraApp::queueOpenDocument(const std::string& path)
{
    bool first;
    {
        std::lock_guard lock(m_openDocumentsMutex);
        first = m_openDocuments.empty();
        m_openDocuments.push_back(path);
    }
    if (first)
        postCommandExecuteEvent(int(kCommandOpenDocuments));
}

void DisqoraApp::deliverOpenDocuments()
{
    // Until the collection is there a document has nowhere to go: the collection's arrival
    // delivers what waits.
    if (!m_bCollectionLoaded)
        return;
    std::vector<std::string> paths;
    {
        std::lock_guard lock(m_openDocumentsMutex);
        paths.swap(m_openDocuments);
    }
    for (const std::string& path : paths)
    {
        QV::GP::FileName name;
        if (!name.setFullFromSystemPath(path, false))
        {
            Log::log(Log::eWarning, String(("Cannot open document " + Log::escapeOutside(path)).c_str()));
            continue;
        }
        QV::GP::FileTypeManager::determineType(name);
        Log::log(Log::eInfo, String(("Open document: " + Log::escapeOutside(path)).c_str()));
        QV::GP::FileName* pName = &name;
        sendEvent(QV::UIA::kEventOpenDocument, reinterpret_cast<QV::UIA::EventData*>(&pName));
    }
}

void DisqoraApp::onBackgroundThreadIdle(BackgroundThread* thread)
{
    // The list manager's queue first, then one pass of the scheduler. The stores of the running
    // program have a thread of their own.
    if (m_pContentListManager)
        m_pContentListManager->workerFunc();
    if (m_pScheduler)
        m_pScheduler->workerFunc();
}

void DisqoraApp::onBackgroundThreadExit(BackgroundThread* thread)
{
    if (m_pContentListManager)
        m_pContentListManager->abortWorkerFunc();
    if (m_pScheduler)
        m_pScheduler->abortWorkerFunc();
}

SmartPtr<ContentListAccessorBase> DisqoraApp::setPlaylistAccessor(SmartPtr<ContentListAccessorBase> accessor)
{
    SmartPtr<ContentListAccessorBase> previous = m_pPlaylistAccessor;
    m_pPlaylistAccessor = accessor;
    return previous;
}

void DisqoraApp::onProgressDialogCanceled(int jobId)
{
    if (jobId == 3 && m_pScheduler)
        m_pScheduler->clear();
}

void DisqoraApp::getTime(int& hour, int& minute, int& second)
{
    const std::tm now = utcNow();
    hour = now.tm_hour;
    minute = now.tm_min;
    second = now.tm_sec;
}

void DisqoraApp::getDate(int& year, int& month, int& day)
{
    const std::tm now = utcNow();
    year = now.tm_year + 1900;
    month = now.tm_mon + 1;
    day = now.tm_mday;
}

bool DisqoraApp::getLocalDate(int& day, int& month, int& year)
{
    getDate(year, month, day);
    return true;
}

bool DisqoraApp::getLocalTime(int& second, int& minute, int& hour)
{
    getTime(hour, minute, second);
    return true;
}

String DisqoraApp::getApplicationTitle()
{
    return String(QV::UIA::Application::getApplicationTitle().c_str());
}

SmartPtr<ContentCollectionManager> DisqoraApp::getContentCollectionManager()
{
    return m_pContentCollectionManager;
}

SmartPtr<ContentListManager> DisqoraApp::getContentListManager()
{
    return m_pContentListManager;
}

Scheduler* DisqoraApp::getScheduler()
{
    return m_pScheduler.get();
}

SmartPtr<ContentCollection> DisqoraApp::getCollection()
{
    return m_pCollection;
}

SmartPtr<ContentList> DisqoraApp::getCollectionList()
{
    return m_pCollectionList;
}

SmartPtr<ContentListAccessorBase> DisqoraApp::getPlaylistAccessor()
{
    return m_pPlaylistAccessor;
}

bool DisqoraApp::doFileDialog(QV::UIA::FileDialog::eFileAction action, QV::GP::FileName& file,
                              const QV::GP::FileTypeGroupHandle* group, const char* caption)
{
    QV::UIA::FileDialog dialog;
    // Without a title the desktop's dialog would name the program that draws it.
    const String title = caption != nullptr ? String(caption) : getApplicationTitle();
    dialog.setCaption(static_cast<const char*>(title));
    if (action != QV::UIA::FileDialog::eFA_CHOOSE_FOLDER)
    {
        if (group)
            dialog.addTypeFilter(*group);
        dialog.addTypeFilter(QV::GP::FileTypeManager::getStdGroup(QV::GP::eStdGroupType(0)));
        if (group)
            dialog.setSelectedFilter(*group);
    }
    dialog.setInitialFileOrDirectory(file);
    if (!dialog.doModal(action, nullptr))
        return false;
    file = dialog.getFileName();
    return true;
}

bool DisqoraApp::isFileTypeRegistered(EFileType type)
{
    return type >= 0 && type <= 9 && m_abFileTypeRegistered[type];
}

namespace
{

// The desktop's MIME types of the audio kinds the program can claim; the collection and mix files
// (0, 1) are the program's own and have no type the desktop knows.
std::vector<std::string> mimeTypesOf(EFileType type)
{
    switch (int(type))
    {
    case 2: return {"audio/x-wav", "audio/wav"};
    case 3: return {"audio/x-aiff", "audio/aiff"};
    case 4: return {"audio/mpeg"};
    case 5: return {"audio/mp4", "audio/x-m4a"};
    case 6: return {"audio/flac", "audio/x-flac"};
    case 7: return {"audio/x-ms-wma"};
    case 8: return {"audio/ogg", "audio/x-vorbis+ogg"};
    default: return {};
    }
}

} // namespace

void DisqoraApp::registerFileType(EFileType type, bool on)
{
    if (type < 0 || type > 9)
        return;
    m_abFileTypeRegistered[type] = on;
    const std::vector<std::string> types = mimeTypesOf(type);
    if (!on || types.empty())
        return;
    // The desktop entry lists every type the program has claimed, so it is written anew each time.
    std::vector<std::string> claimed;
    for (int t = 0; t <= 9; ++t)
        if (m_abFileTypeRegistered[t])
            for (const std::string& mime : mimeTypesOf(EFileType(t)))
                claimed.push_back(mime);
    std::error_code error;
    const std::string program = std::filesystem::read_symlink("/proc/self/exe", error).string();
    if (error || !plat::FileAssociation::writeDesktopEntry(program, claimed) ||
        !plat::FileAssociation::setDefault(types))
        Log::log(Log::eWarning, String(("File types: the desktop did not take the program as the default for " +
                                        types.front() + " (is xdg-mime installed?).")
                                           .c_str()));
}

unsigned DisqoraApp::getModifierKeyState()
{
    return QV::UIA::Application::getSyncModifierKeys();
}

bool DisqoraApp::openURL(const String& url)
{
    QV::UIA::AppModule* module = getAppModule();
    if (module == nullptr)
        return false;
    // A local page (a printed list) or a folder goes to the opener as the document's own path:
    // only a written HTML page or a folder, so that the address can never start a program.
    if (const std::optional<std::string> path = Base::GUI::Browser::pathFromFileURI(static_cast<const char*>(url)))
    {
        std::error_code error;
        const std::filesystem::path local(*path);
        std::string extension = local.extension().string();
        for (char& c : extension)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        const bool page = std::filesystem::is_regular_file(local, error) && (extension == ".html" || extension == ".htm");
        return (page || std::filesystem::is_directory(local, error)) && module->openDoc(path->c_str());
    }
    return module->openURL(static_cast<const char*>(url));
}

bool DisqoraApp::postCommand(int command)
{
    return postCommandExecuteEvent(command);
}

SmartPtr<Iterator<IAppBase::AudioDevice>> DisqoraApp::enumAudioDevices()
{
    return m_deviceControl.enumAudioDevices();
}

SmartPtr<Iterator<int>> DisqoraApp::enumSampleRates(int device)
{
    return m_deviceControl.enumSampleRates(device);
}

SmartPtr<Iterator<int>> DisqoraApp::enumLatencies(int device)
{
    return m_deviceControl.enumLatencies(device);
}

int DisqoraApp::getCurrentAudioDeviceId()
{
    return m_deviceControl.getCurrentAudioDeviceId();
}

void DisqoraApp::getDeviceNameByVSAID(int device, std::string& name)
{
    m_deviceControl.getDeviceNameByVSAID(device, name);
}

int DisqoraApp::getInChannels(int device)
{
    return m_deviceControl.getChannels(device, false);
}

void DisqoraApp::getInChannelName(int device, int channel, String& name)
{
    m_deviceControl.getChannelName(device, channel, false, name);
}

int DisqoraApp::getOutChannels(int device)
{
    return m_deviceControl.getChannels(device, true);
}

void DisqoraApp::getOutChannelName(int device, int channel, String& name)
{
    m_deviceControl.getChannelName(device, channel, true, name);
}

bool DisqoraApp::openAudioControlPanel(int device)
{
    return m_deviceControl.openAudioControlPanel(device);
}

bool DisqoraApp::hasAudioControlPanel(int device)
{
    return m_deviceControl.hasAudioControlPanel(device);
}

bool DisqoraApp::startAudio(AudioSettings& settings)
{
    return m_deviceControl.startAudio(settings);
}

bool DisqoraApp::stopAudio()
{
    return m_deviceControl.stopAudio();
}

bool DisqoraApp::muteAudio(bool on)
{
    return m_deviceControl.muteAudio(on);
}

SmartPtr<Iterator<IAppBase::MidiDevice>> DisqoraApp::enumMidiDevices(bool output)
{
    return m_deviceControl.enumMidiDevices(output);
}

bool DisqoraApp::startMidi(SmartPtr<Iterator<MidiDevice>> devices, const MidiDevice* clockDevice)
{
    return m_deviceControl.startMidi(std::move(devices), clockDevice);
}

bool DisqoraApp::stopMidi()
{
    return m_deviceControl.stopMidi();
}

QV::UIA::Application* GetDisqoraApp()
{
    QV::UIA::AppModule* module = QV::UIA::AppModule::getCurrentModule();
    return module ? module->getApplication() : nullptr;
}
