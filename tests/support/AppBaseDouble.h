// An application double: every service of IAppBase answers "nothing there" (empty pointers,
// false, 0), so a test overrides only the services its subject uses.
// Header only: testsupport does not link the application library.
#pragma once

#include "app/api/IAppBase.h"
#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntry.h"
#include "collection/ContentList.h"
#include "collection/ContentListAccessorBase.h"
#include "collection/ContentListManager.h"

// Implements the services with fixed answers and keeps no state, so a setter has no effect on the
// matching getter. A subject that uses a pointer service without testing for null needs a subclass
// that overrides it, as StoreApp does for settings and the collection. A few answers are not
// empty: the stop calls succeed, the tempo is 120 and the date is fixed.
class AppBaseDouble : public IAppBase
{
public:
    ~AppBaseDouble() override = default;

    String getApplicationTitle() override { return String(L"Disqora Test"); }
    String getApplicationID() override { return String(L"DSQ3"); }
    FrameWindowBase* getMainWindow() override { return nullptr; }
    QV::KGL::ResourceManager* getResourceManager() override { return nullptr; }
    QV::KGL::FontManager* getFontManager() override { return nullptr; }
    TooltipManager* getTooltipManager() override { return nullptr; }
    void doAboutDlg() override {}
    SmartPtr<ContentCollectionManager> getContentCollectionManager() override { return nullptr; }
    SmartPtr<ContentListManager> getContentListManager() override { return nullptr; }
    ControlManager* getControlManager() override { return nullptr; }
    mapping::keyboard::ControlAccessorManagerKeyboard* getControlAccessorManagerKeyboard() override { return nullptr; }
    mapping::midi::ControlAccessorManagerMidi* getControlAccessorManagerMidi() override { return nullptr; }
    Scheduler* getScheduler() override { return nullptr; }
    SmartPtr<ContentCollection> getCollection() override { return nullptr; }
    SmartPtr<ContentList> getCollectionList() override { return nullptr; }
    void backupCollection(bool) override {}
    SmartPtr<ContentListAccessorBase> getPlaylistAccessor() override { return nullptr; }
    Settings* getSettings() override { return nullptr; }
    // Reports success but stores nothing; getSettings still returns null afterwards.
    bool setSettings(Settings&) override { return true; }
    void serializeSettings(Settings&, bool) override {}
    ProgressIndicator* getProgressIndicator() override { return nullptr; }
    // Answers at once, as if no file had been chosen, so a test does not wait for a user. The file
    // name passed in is left as it was.
    bool doFileDialog(QV::UIA::FileDialog::eFileAction, QV::GP::FileName&, const QV::GP::FileTypeGroupHandle*,
                      const char*) override
    {
        return false;
    }
    // The folder getters return an empty file name. A subject that builds paths from one of them
    // needs an override, or its paths have no base folder.
    QV::GP::FileName getCollectionDir() override { return {}; }
    QV::GP::FileName getPlaylistDir() override { return {}; }
    QV::GP::FileName getMixesDir() override { return {}; }
    QV::GP::FileName getRecordingsDir() override { return {}; }
    QV::GP::FileName getAppPath() override { return {}; }
    DisqoraFileTypes* getFileTypes() override { return nullptr; }
    DisqoraCursors* getCursors() override { return nullptr; }
    DisqoraAudio* getAudioInterface() override { return nullptr; }
    bool isFileTypeRegistered(EFileType) override { return false; }
    void registerFileType(EFileType, bool) override {}
    recording::AudioRecorder* getAudioRecorder() override { return nullptr; }
    recording::BroadcastStorageAudioRecorder* getAudioBroadcaster() override { return nullptr; }
    recording::MixRecorder* getMixRecorder() override { return nullptr; }
    // Reports success without touching either wave, so a true result says nothing about exported
    // audio.
    bool processAudioExport(AudioWave&, AudioWave&) override { return true; }
    void setPlayMode(int) override {}
    // Stays 0 whatever was given to setPlayMode.
    int getPlayMode() override { return 0; }
    bool getTerminalMode() override { return false; }
    unsigned getModifierKeyState() override { return 0; }
    bool setWindowStyle(bool, bool) override { return false; }
    bool reloadCollection() override { return false; }
    bool openURL(const String&) override { return false; }
    bool postCommand(int) override { return false; }
    void enableKeyboardController(bool) override {}
    void enableKeyboardCharFilter(bool) override {}
    // The enumerations return an iterator with nothing in it, not an empty pointer, so a caller
    // can loop over the result without a null test and simply finds no element.
    SmartPtr<Iterator<AudioDevice>> enumAudioDevices() override { return new Iterator<AudioDevice>; }
    SmartPtr<Iterator<int>> enumSampleRates(int) override { return new Iterator<int>; }
    SmartPtr<Iterator<int>> enumLatencies(int) override { return new Iterator<int>; }
    AudioSettings* getAudioSettings() override { return nullptr; }
    // Answers -1 instead of 0, which keeps "no device" apart from a device whose id is 0.
    int getCurrentAudioDeviceId() override { return -1; }
    // Leaves the string as the caller passed it, as the channel name services below do, so a
    // caller should not expect a name to be filled in.
    void getDeviceNameByVSAID(int, std::string&) override {}
    int getInChannels(int) override { return 0; }
    void getInChannelName(int, int, String&) override {}
    int getOutChannels(int) override { return 0; }
    void getOutChannelName(int, int, String&) override {}
    bool openAudioControlPanel(int) override { return false; }
    bool hasAudioControlPanel(int) override { return false; }
    // Starting fails while stopping and muting succeed: a subject sees that audio is not running,
    // yet can go through its shutdown without an error.
    bool startAudio(AudioSettings&) override { return false; }
    bool stopAudio() override { return true; }
    bool muteAudio(bool) override { return true; }
    String getLocalTimeString() override { return {}; }
    float getBatteryLevel() override { return 0.0f; }
    bool invokeExternalExecutable(const std::string&, const std::string&, const std::string&) override { return false; }
    SmartPtr<Iterator<MidiDevice>> enumMidiDevices(bool) override { return new Iterator<MidiDevice>; }
    // Behaves like audio: MIDI does not start, and stopMidi still reports success.
    bool startMidi(SmartPtr<Iterator<MidiDevice>>, const MidiDevice*) override { return false; }
    bool stopMidi() override { return true; }
    engine::deck::MixerDeck* getMixer() override { return nullptr; }
    void setExternalMixerVolumeControls(bool) override {}
    void setExternalMixerEQControls(bool) override {}
    void setActiveDecks(unsigned) override {}
    // The entry is passed by reference but not changed, so after the refusal the caller still
    // holds the entry it came with.
    bool loadDeck(unsigned, SmartPtr<ContentEntry>&, bool) override { return false; }
    engine::deck::AudioDeckBase* getDeck(unsigned) override { return nullptr; }
    float getDeckPlayTime(unsigned) override { return 0.0f; }
    int getDeckLockedWarning(unsigned) override { return 0; }
    int getAutoDeckPlaying() const override { return 0; }
    bool loadPreviewDeck(SmartPtr<ContentEntry>&) override { return false; }
    // Unloading succeeds although loadPreviewDeck refuses, so clean-up code that unloads first
    // does not stop here.
    bool unloadPreviewDeck() override { return true; }
    SmartPtr<ContentEntry> getPreviewEntry() override { return nullptr; }
    // Refuses the stream and so makes a preview fail. StoreApp overrides it to record the request
    // and accept it.
    bool streamPreviewURL(int, const char*, const QV::GP::FileName&, SmartPtr<ContentEntry>&) override { return false; }
    void setPreviewFolder(const QV::GP::FileName&) override {}
    void analyzeLoadedTrack(SmartPtr<ContentEntryTrack>&, bool) override {}
    bool isFileInUse(const QV::GP::FileName&) override { return false; }
    bool isContentEntryInUse(const SmartPtr<ContentEntry>&) override { return false; }
    // A fixed day, 1 January 2026, so that text or file names built from the date come out the
    // same in every run. The true result tells the caller that the three values were filled in.
    bool getLocalDate(int& day, int& month, int& year) override
    {
        day = 1;
        month = 1;
        year = 2026;
        return true;
    }
    // Midnight for the same reason. The parameters run from second to hour, the smallest unit
    // first.
    bool getLocalTime(int& second, int& minute, int& hour) override
    {
        second = minute = hour = 0;
        return true;
    }
    bool loadFile(QV::GP::FileName&) override { return false; }
    // A usable tempo instead of 0, so that a subject dividing by it gets a finite result. It stays
    // 120 after setMasterTempo.
    float getMasterTempo() override { return 120.0f; }
    void setMasterTempo(float) override {}
    float getMasterTempoPhase() override { return 0.0f; }
    void setMasterTempoPhase(float) override {}
    mapping::osc::TOSCPortManager* getOSC() override { return nullptr; }
    void sendOscControl(const std::string&, int, float) override {}
};
