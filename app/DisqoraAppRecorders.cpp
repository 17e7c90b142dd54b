// Recording and broadcasting joined to the application: the WAV recorder it owns, the Icecast
// broadcaster, the radio streams of the decks with their receive limit, the storing step of both
// recorders, and the messages they have for the user.
#include "app/DisqoraApp.h"

#include "Base/GUI/DialogBase/UserTexts.h"
#include "audiofiles/WAVAudioStream.h"
#include "audiofiles/WAVRepair.h"
#include "collection/ContentCollection.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "foundation/Log.h"
#include "gp/src/FileTypeManager.h"
#include "recording/BroadcastStorageAudioRecorder.h"
#include "recording/RadioStream.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace
{

// A recorded file's collection entry; its play time grows while the recording goes on.
class AppRecordingEntry : public recording::RecordingEntry
{
public:
    explicit AppRecordingEntry(SmartPtr<ContentEntry> entry) : m_entry(std::move(entry)) {}
    void setPlayTime(uint32_t seconds) override
    {
        static_cast<ContentEntryTrack*>(m_entry.get())->setPlayTime(int(std::min<uint32_t>(seconds, 0x7FFFFFFF)));
    }

private:
    SmartPtr<ContentEntry> m_entry;
};

constexpr uint64_t kMiB = 1ull << 20;
// A receive buffer beyond this many MiB is taken as this many: one station never takes more.
constexpr int kMaxReceiveBufferMB = 4096;

} // namespace

bool DisqoraApp::initRecorders()
{
    m_audioRecorder.init(44100);
    m_pBroadcaster = std::make_unique<recording::BroadcastStorageAudioRecorder>(this);
    m_pBroadcaster->setMessageHandler([this](const char* stringId) { queueRecorderMessage(stringId); });
    m_pBroadcaster->init(44100);
    applyRadioSettings();
    recording::RadioStream::init();
    m_bRadioInit = true;
    return true;
}

void DisqoraApp::repairRecordings()
{
    for (const QV::GP::FileName& folder : {getRecordingsDir(), getCollectionDir()})
    {
        const std::string path = folder.getSystemPath(false);
        std::error_code error;
        if (path.empty() || !std::filesystem::is_directory(path, error))
            continue;
        for (const auto& item : std::filesystem::directory_iterator(path, error))
        {
            std::string ext = item.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            if (ext != ".wav" || !item.is_regular_file(error))
                continue;
            std::string what;
            switch (WAVRepair::repairSizes(item.path(), what))
            {
            case WAVRepair::Result::eRepaired:
            {
                Log::logf(Log::eWarning, String("Recording %s was not closed (the program ended while recording): %s; repaired."),
                          item.path().c_str(), what.c_str());
                QV::GP::FileName name;
                WAVAudioStream reader;
                if (name.setFullFromSystemPath(item.path().string(), false) && reader.open(name.getFull().c_str()) &&
                    reader.getSampleRate() > 0)
                    m_repairedRecordings.emplace_back(name, reader.getNumSamples() / reader.getSampleRate());
                break;
            }
            case WAVRepair::Result::eFailed:
                Log::logf(Log::eError, String("Recording %s was not closed and cannot be repaired: %s."),
                          item.path().c_str(), what.c_str());
                break;
            case WAVRepair::Result::eWhole:
                break;
            }
        }
    }
}

void DisqoraApp::listRecordings()
{
    // An empty stand-in for a collection that did not read is not made worth storing by them.
    SmartPtr<ContentList> list = m_pCollectionList;
    std::vector<std::pair<QV::GP::FileName, int>> repaired;
    repaired.swap(m_repairedRecordings);
    if (!list || m_bKeepEmptyCollectionUnstored)
        return;
    // Every recording of the recordings folder, whatever ended the run that made it (a kill
    // before or after its header was whole, or during the start that mended it), and the
    // recordings mended in the collection folder. The additions make the collection due for its
    // background store.
    std::vector<QV::GP::FileName> files;
    std::error_code error;
    const std::string folder = getRecordingsDir().getSystemPath(false);
    if (!folder.empty() && std::filesystem::is_directory(folder, error))
        for (const auto& item : std::filesystem::directory_iterator(folder, error))
        {
            std::string ext = item.path().extension().string();
            std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
            QV::GP::FileName name;
            if (ext == ".wav" && item.is_regular_file(error) && item.path().filename().string()[0] != '.' &&
                name.setFullFromSystemPath(item.path().string(), false))
                files.push_back(name);
        }
    for (const auto& [file, seconds] : repaired)
        if (std::find(files.begin(), files.end(), file) == files.end())
            files.push_back(file);
    int added = 0;
    for (QV::GP::FileName& file : files)
    {
        QV::GP::FileTypeManager::determineType(file);
        SmartPtr<ContentEntry> entry = ContentEntry::create(this, eContentEntryTypeTrack);
        auto* track = static_cast<ContentEntryTrack*>(entry.get());
        if (track == nullptr || !track->setFileName(file))
            continue;
        track->setTitle(String(file.getNameBody().c_str()));
        const int before = list->getEntryCount();
        const int at = list->add(entry, -1, false, true, true);
        ContentEntryTrack* held = at >= 0 ? ContentEntryTrack::fromEntry(list->getEntry(at)) : nullptr;
        if (!held)
            continue;
        const auto mended = std::find_if(repaired.begin(), repaired.end(), [&](const auto& r) { return r.first == file; });
        const bool isNew = list->getEntryCount() > before;
        added += isNew ? 1 : 0;
        // A recording the collection knows already keeps its entry; a mended one gets the length
        // its file has now, a new one the length its header gives.
        if (mended != repaired.end())
            held->setPlayTime(mended->second);
        else if (isNew)
        {
            WAVAudioStream reader;
            if (reader.open(file.getFull().c_str()) && reader.getSampleRate() > 0)
                held->setPlayTime(int(reader.getNumSamples() / reader.getSampleRate()));
        }
    }
    if (added > 0)
        Log::logf(Log::eInfo, String("%d recordings of %s joined the collection."), added, folder.c_str());
}

void DisqoraApp::deInitRecorders()
{
    // The recorder thread has ended and the decks are unloaded: nothing stores or streams now.
    m_audioRecorder.setWaveRecord(false, false);
    if (m_pBroadcaster)
    {
        m_pBroadcaster->deInit();
        m_pBroadcaster.reset();
    }
    m_audioRecorder.deInit();
    if (m_bRadioInit)
    {
        recording::RadioStream::deInit();
        m_bRadioInit = false;
    }
}

void DisqoraApp::applyRadioSettings()
{
    Value value;
    int megabytes = int(recording::RadioStream::sc_defaultReceiveLimit / kMiB);
    if (m_settings.getEntry(String("Broadcast.Radio.ReceiveBufferMB"), value))
        megabytes = value.getInt();
    megabytes = std::clamp(megabytes, 1, kMaxReceiveBufferMB);
    recording::RadioStream::setReceiveLimit(uint64_t(megabytes) * kMiB);
}

void DisqoraApp::processRecorderStoring()
{
    if (m_pBroadcaster)
        m_pBroadcaster->processStoring();
    m_audioRecorder.processStoring();
}

std::shared_ptr<recording::RecordingEntry>
DisqoraApp::RecordingCollection::createTrackEntry(const QV::GP::FileName& file, const std::string& title)
{
    SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeTrack);
    if (!entry)
        return nullptr;
    auto* track = static_cast<ContentEntryTrack*>(entry.get());
    if (!track->setFileName(file))
        return nullptr;
    track->setTitle(String(title.c_str()));
    m_app.listRecording(entry);
    return std::make_shared<AppRecordingEntry>(entry);
}

void DisqoraApp::listRecording(const SmartPtr<ContentEntry>& entry)
{
    if (std::this_thread::get_id() != m_mainThread)
    {
        bool first;
        {
            std::lock_guard lock(m_recordingEntriesMutex);
            first = m_recordingEntries.empty();
            m_recordingEntries.push_back(entry);
        }
        if (first)
            postCommandExecuteEvent(int(kCommandRecordingEntries));
        return;
    }
    // Into the list, not only the collection's registry: a set list takes an entry the registry
    // holds already for one of its own and would never store it. Without a loaded collection the
    // recording still goes on; its file is found by a later scan.
    if (SmartPtr<ContentList> list = m_pCollectionList)
        list->add(entry, -1, false, true, true);
}

void DisqoraApp::deliverRecordingEntries()
{
    std::vector<SmartPtr<ContentEntry>> entries;
    {
        std::lock_guard lock(m_recordingEntriesMutex);
        entries.swap(m_recordingEntries);
    }
    for (const SmartPtr<ContentEntry>& entry : entries)
        listRecording(entry);
}

bool DisqoraApp::isFileBeingRecorded(const QV::GP::FileName& file)
{
    return m_audioRecorder.isRecordingFile(file);
}

void DisqoraApp::RecordingCollection::showMessage(const char* stringId)
{
    m_app.queueRecorderMessage(stringId);
}

void DisqoraApp::queueRecorderMessage(const char* stringId)
{
    if (stringId == nullptr)
        return;
    bool first;
    {
        std::lock_guard lock(m_recorderMessagesMutex);
        // A message already waiting is not queued twice: a recorder that fails on every pass
        // neither stacks up boxes nor grows the queue while the main thread is busy.
        if (std::find(m_recorderMessages.begin(), m_recorderMessages.end(), stringId) != m_recorderMessages.end())
            return;
        first = m_recorderMessages.empty();
        m_recorderMessages.emplace_back(stringId);
    }
    if (first)
        postCommandExecuteEvent(int(kCommandRecorderMessage));
}

void DisqoraApp::deliverRecorderMessages()
{
    std::vector<std::string> messages;
    {
        std::lock_guard lock(m_recorderMessagesMutex);
        messages.swap(m_recorderMessages);
    }
    for (const std::string& id : messages)
    {
        const std::string text = UserTexts::text(id.c_str(), recorderMessageFallback(id.c_str()));
        // A failure or a refusal is a warning; a notice of success ("The mix was exported.") is
        // information.
        const bool failure = id.find("_MSG_ERR") != std::string::npos || id.find("_MSG_NO_") != std::string::npos;
        Log::logf(failure ? Log::eWarning : Log::eInfo, "Recording: %s", text.c_str());
        if (m_shownRecorderMessages.size() == kShownRecorderMessages)
            m_shownRecorderMessages.erase(m_shownRecorderMessages.begin());
        m_shownRecorderMessages.push_back(id);
        doMessageBox(String(text.c_str()), QV::GP::Message::eTypeOK);
    }
}

const char* DisqoraApp::recorderMessageFallback(const char* stringId)
{
    // The program's own words when the loaded string tables lack the message.
    static const struct
    {
        const char* m_pId;
        const char* m_pText;
    } texts[] = {
        {"IDS_MSG_ERROR_START_AUDIO_RECORD",
         "The recording could not be started. Check the recording folder and the free space."},
        {"IDS_MSG_ERROR_BROADCAST_REFUSED",
         "The broadcast server refused the connection. Check its address, mount point and password."},
        {"IDS_MSG_ERR_MIX_BACKUP", "The mix could not be backed up. Check the free space."},
        {"IDS_MSG_ERR_MIX_LOAD", "The mix file could not be read. It may be damaged or from a newer version."},
        {"IDS_MSG_ERR_MIX_SAVE", "The mix could not be saved. The file on disk was left as it was."},
    };
    for (const auto& entry : texts)
        if (std::strcmp(entry.m_pId, stringId) == 0)
            return entry.m_pText;
    return stringId;
}
