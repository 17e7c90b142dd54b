// Recording and broadcasting joined to the application: the WAV recorder it owns, the Icecast
// broadcaster, the radio streams of the decks with their receive limit, the storing step of both
// recorders, and the messages they have for the user.
#include "app/DisqoraApp.h"

#include "collection/ContentCollection.h"
#include "collection/ContentEntryTrack.h"
#include "foundation/Log.h"
#include "foundation/StringTable.h"
#include "recording/BroadcastStorageAudioRecorder.h"
#include "recording/RadioStream.h"

#include <algorithm>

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
    // Without a loaded collection the recording still goes on; its file is found by a later scan.
    if (SmartPtr<ContentCollection> collection = m_app.getCollection())
        collection->add(entry, false, true);
    return std::make_shared<AppRecordingEntry>(entry);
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
        // The message text of the string table, or its id when the table has none.
        const char* text =
            StringTable::exists(id.c_str())
                               ? static_cast<const char*>(StringTable::get(id.c_str()))
                                                            : id.c_str();
        Log::logf(Log::eWarning, "Recording: %s", text);
        m_shownRecorderMessages.push_back(id);
    }
}
