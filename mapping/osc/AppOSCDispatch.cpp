/*
 * Links the application's controls and decks to OSC peers. The constructor fills the tables of
 * names; init then adds the message listener and starts the loader thread, and deinit undoes both.
 * Incoming messages pass from the listener through parseOscMsg to the table of controls, except
 * that "Load" is queued for the loader thread, which does the file work. Outgoing values start in
 * updateEnginePost, once per audio block, and sendOscControl addresses them to the chosen peer or
 * to everyone.
 */
#include "mapping/osc/AppOSCDispatch.h"

#include "app/api/IAppBase.h"
#include "collection/ContentEntry.h"
#include "collection/ContentEntryTrack.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "engine/deck/AudioDeckBase.h"
#include "engine/deck/MixerDeck.h"
#include "foundation/Log.h"
#include "gp/src/FileName.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <sys/stat.h>

namespace mapping::osc
{

namespace
{

using engine::deck::AudioDeckBase;
using engine::deck::MixerDeck;

// Sizes the queue between the message handler and the loader thread. When no slot is free, a
// further request is counted and dropped; the handler does not wait.
constexpr size_t kLoadSlots = 16;

// The read-only values peers receive. Each computes its value on the audio thread; a deck or
// mixer that does not exist gives no value (not a number), so nothing is sent for it.
class FetchDeckBPM : public MonitorOSC
{
public:
    FetchDeckBPM(IAppBase* app) : MonitorOSC("Tempo"), m_pApp(app) {}
    float getValue(int deck) override
    {
        AudioDeckBase* object = m_pApp->getDeck(static_cast<unsigned>(deck));
        return object != nullptr ? object->getCurrentBPM() : std::numeric_limits<float>::quiet_NaN();
    }

private:
    // Used at each getValue call, so the application object must outlive the monitor.
    IAppBase* m_pApp;
};

class FetchDeckLevel : public MonitorOSC
{
public:
    FetchDeckLevel(IAppBase* app) : MonitorOSC("Level"), m_pApp(app) {}
    float getValue(int deck) override
    {
        MixerDeck* mixer = m_pApp->getMixer();
        if (mixer == nullptr)
            return std::numeric_limits<float>::quiet_NaN();
        float left = 0;
        float right = 0;
        mixer->fetchDeckLevel(0, deck, false, true, left, right);
        // Adds both sides and scales the sum: 0.5 on the left and right gives 128.
        return (left + right) * 128.0f;
    }

private:
    IAppBase* m_pApp;
};

class FetchBeatFlash : public MonitorOSC
{
public:
    FetchBeatFlash(IAppBase* app) : MonitorOSC("Beat"), m_pApp(app) {}
    float getValue(int deck) override
    {
        AudioDeckBase* object = m_pApp->getDeck(static_cast<unsigned>(deck));
        if (object == nullptr)
            return std::numeric_limits<float>::quiet_NaN();
        return object->fetchBeatFlash() ? 1.0f : 0.0f;
    }

private:
    IAppBase* m_pApp;
};

// One class serves both master channels: the flag picks the published name as well as the level
// that is read. The deck argument has no meaning here and is ignored.
class FetchMasterLevel : public MonitorOSC
{
public:
    FetchMasterLevel(IAppBase* app, bool left) : MonitorOSC(left ? "LevelMasterL" : "LevelMasterR"), m_pApp(app), m_bLeft(left) {}
    float getValue(int) override
    {
        MixerDeck* mixer = m_pApp->getMixer();
        if (mixer == nullptr)
            return std::numeric_limits<float>::quiet_NaN();
        return (m_bLeft ? mixer->fetchCurrentMasterLevelL() : mixer->fetchCurrentMasterLevelR()) * 255.0f;
    }

private:
    IAppBase* m_pApp;
    bool m_bLeft;
};

} // namespace

AppOSCDispatch::AppOSCDispatch(IAppBase* app)
    : m_pApp(app), m_controls(app), m_monitors(app), m_loads(kLoadSlots, LoadRequest())
{
    // The names are in place before init adds the listener, so no message can arrive at a
    // half-filled table.
    registerOSCAccessors();
}

AppOSCDispatch::~AppOSCDispatch()
{
    deinit();
}

// The control is looked up by its id at this call only. Without a control manager, or with an id
// it does not know, the name is silently left out, and a control made later needs another call.
void AppOSCDispatch::registerGlobalOSCAccessor(const std::string& name, unsigned controlId, float scale)
{
    ControlManager* controls = m_pApp->getControlManager();
    if (Control* control = controls != nullptr ? controls->getControlByID(controlId) : nullptr)
        m_controls.addGlobal(name, control, scale);
}

void AppOSCDispatch::registerChannelOSCAccessor(const std::string& name, unsigned controlId, float scale)
{
    ControlManager* controls = m_pApp->getControlManager();
    if (Control* control = controls != nullptr ? controls->getControlByID(controlId) : nullptr)
        m_controls.addChannel(name, control, scale);
}

void AppOSCDispatch::registerGlobalCustomOSCAccessor(const std::string& name, OSCMessageSink* sink)
{
    m_controls.addCustomGlobal(name, sink);
}

void AppOSCDispatch::registerChannelCustomOSCAccessor(const std::string& name, OSCMessageSink* sink)
{
    m_controls.addCustomChannel(name, sink);
}

void AppOSCDispatch::registerOSCAccessors()
{
    // Controls the engine has not made (the mix recorder's, while there is none) are left out.
    struct Row
    {
        const char* m_pName;
        unsigned m_uId;
        float m_fScale;
    };
    static const Row globals[] = {
        {"MasterVolume", 6, 255},   {"XFader", 5, 255},         {"Mix.Play", 2064, 1},
        {"Mix.SeekNext", 2067, 1},  {"Mix.SeekPrev", 2068, 1},  {"Mix.SeekFwd", 2069, 1},
        {"Mix.SeekBwd", 2070, 1},   {"Mix.Length", 2108, 1},    {"Mix.Position", 2109, 1},
        // The WAV recorder's and the broadcast's switches, so a peer can start and stop them.
        {"Recorder.On", 2056, 1},   {"Broadcast.On", 2057, 1},
    };
    // The names stand without the "/Disqora." or "/Disqora.DeckN." prefix, which parseOscMsg
    // strips from incoming addresses and sendOscControl puts in front of outgoing ones.
    static const Row channels[] = {
        {"Start", 100, 1},       {"Seek", 103, 1},      {"Volume", 102, 255},    {"Pitch", 123, 65536},
        {"EQActive", 300, 1},    {"EQLow", 301, 255},   {"EQLowKill", 304, 1},   {"EQMid", 302, 255},
        {"EQMidKill", 305, 1},   {"EQHigh", 303, 255},  {"EQHighKill", 306, 1},
    };
    for (const Row& row : globals)
        registerGlobalOSCAccessor(row.m_pName, row.m_uId, row.m_fScale);
    // This object is its own sink for "Load", so these messages end in onCustomOSCMessage and
    // touch no control.
    m_controls.addCustomChannel("Load", this);
    for (const Row& row : channels)
        registerChannelOSCAccessor(row.m_pName, row.m_uId, row.m_fScale);
    m_monitors.addChannel(new FetchDeckBPM(m_pApp));
    m_monitors.addChannel(new FetchDeckLevel(m_pApp));
    m_monitors.addChannel(new FetchBeatFlash(m_pApp));
    m_monitors.addGlobal(new FetchMasterLevel(m_pApp, true));
    m_monitors.addGlobal(new FetchMasterLevel(m_pApp, false));
}

void AppOSCDispatch::setLoadFolders(const std::vector<std::string>& folders)
{
    m_loadFolders = realFolders(folders);
}

// Resolves links and relative parts in each folder, because resolveInside compares the result with
// an equally resolved file path. A folder that is empty or cannot be resolved is left out.
std::vector<std::string> AppOSCDispatch::realFolders(const std::vector<std::string>& folders)
{
    std::vector<std::string> roots;
    for (const std::string& folder : folders)
    {
        char resolved[PATH_MAX];
        if (!folder.empty() && realpath(folder.c_str(), resolved) != nullptr)
        {
            std::string root = resolved;
            // The closing slash makes the later prefix comparison stop at a folder boundary:
            // "/Music/" does not match "/Music2/a.mp3". The root folder already ends in one.
            if (root.back() != '/')
                root += '/';
            roots.push_back(root);
        }
    }
    return roots;
}

void AppOSCDispatch::init(bool oscOn)
{
    m_bOscOn = oscOn;
    m_osc.setAppIdent("Disqora");
    m_osc.initialize();
    if (oscOn)
        m_osc.start();
    m_osc.setActive(true);
    m_osc.getMessageListeners().add(&AppOSCDispatch::OSCMessageListener, this);
    m_bListening = true;
    // Must be cleared before the thread starts: after an earlier deinit it is still set, and the
    // new loader would quit at its first signal.
    m_bLoaderStop = false;
    // Assigning to a std::thread that is still running ends the program, so an existing loader is
    // kept.
    if (!m_loader.joinable())
        m_loader = std::thread([this] { runLoader(); });
}

void AppOSCDispatch::setOscOn(bool on)
{
    // The exchange stores the new state and tells whether it changed, so start and stop are not
    // repeated. Before initialisation only the flag changes, and init sets that again from its own
    // argument.
    if (m_bOscOn.exchange(on) == on || !m_osc.isInitialised())
        return;
    if (on)
        m_osc.start();
    else
        m_osc.stop();
}

// Only one thread at a time may call this: with two writers the counter could be even while the
// text is still being changed.
void AppOSCDispatch::setSendTarget(const std::string& identity)
{
    if (std::strncmp(identity.c_str(), m_acTarget, sizeof(m_acTarget)) == 0)
        return;
    // Odd while the text changes; the audio thread takes it only when even and unchanged.
    m_uTargetSeq.fetch_add(1);
    // strncpy fills the remaining space with zeros, so nothing of a longer earlier name stays
    // behind the new one.
    std::strncpy(m_acTarget, identity.c_str(), sizeof(m_acTarget) - 1);
    m_uTargetSeq.fetch_add(1);
}

// May be called more than once, and the destructor relies on that: each half checks whether there
// is still something to undo. The listener goes first, before the port manager is stopped and
// released.
void AppOSCDispatch::deinit()
{
    if (m_bListening)
    {
        m_osc.getMessageListeners().remove(&AppOSCDispatch::OSCMessageListener, this);
        m_bListening = false;
        m_osc.stop();
        m_osc.release();
    }
    if (m_loader.joinable())
    {
        // The flag is set before the signal, so the thread finds it when it wakes; the other way
        // round it could go back to sleep and the join would never return. A load already under
        // way is finished first.
        m_bLoaderStop = true;
        m_loadSignal.release();
        m_loader.join();
    }
}

void AppOSCDispatch::updateEnginePost(float blockMs)
{
    // The switch covers sending only; incoming packets are dispatched below either way.
    if (m_bSendControls)
    {
        m_controls.sendMessages();
        m_fMonitorClock += blockMs;
        // Monitor values go out less often than controls. With blocks of 10 ms the clock passes 40
        // at the fifth block, so they are sent every 50 ms.
        if (m_fMonitorClock > 40.0f)
        {
            m_fMonitorClock = 0;
            m_monitors.send();
        }
    }
    // Packets time-tagged within the coming block are due now.
    m_osc.dispatch(m_osc.getClock().getLocalTime(blockMs / 1000.0));
}

// Splits an address into deck and name: "/Disqora.Deck2.Volume" gives deck 2 and "Volume",
// "/Disqora.XFader" gives -1 and "XFader". Null means the address is not one of ours. The result
// points into the message's own text, so it lasts no longer than the message.
const char* AppOSCDispatch::parseOscMsg(const OSC::TMessage* message, int& deck)
{
    const char* address = message->m_pAddress;
    if (address == nullptr || std::strncmp(address, "/Disqora.", 9) != 0)
        return nullptr;
    const char* rest = address + 9;
    if (std::strncmp(rest, "Deck", 4) != 0)
    {
        deck = -1;
        return rest;
    }
    // The digit is tested first, so an address that ends right after "Deck" fails at its
    // terminator and the character behind it is not read. Decks run from 0 to 3.
    if (rest[4] < '0' || rest[4] > '3' || rest[5] != '.')
        return nullptr;
    deck = rest[4] - '0';
    return rest + 6;
}

bool AppOSCDispatch::handleOSCMessage(const OSC::TMessage* message)
{
    if (!m_bReceiveControls)
        return false;
    int deck = -1;
    const char* name = parseOscMsg(message, deck);
    if (name != nullptr)
        m_controls.handleMessage(message, name, deck);
    // The result is false whether or not the name was known.
    return false;
}

// A plain function for the listener list; user is the object pointer that init registered with it.
bool AppOSCDispatch::OSCMessageListener(void* user, const OSC::TMessage* message)
{
    return static_cast<AppOSCDispatch*>(user)->handleOSCMessage(message);
}

void AppOSCDispatch::onCustomOSCMessage(int deck, const std::string& name, OSC::TArgStream& args)
{
    if (name != "Load" || deck < 0 || deck > 3)
        return;
    if (args.dataLeft() == 0 && args.peekType() != 's')
        return;
    const char* path = nullptr;
    size_t length = 0;
    if (!args.readString(path, length))
    {
        m_uParseErrors.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    // A length equal to kMaxLoadPath is refused as well, because the copy below also needs room
    // for the terminating zero.
    if (length == 0 || length >= kMaxLoadPath || m_loads.getFree() == 0)
    {
        m_uDroppedLoads.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    LoadRequest& request = m_loads.getWriteSlot();
    request.m_iDeck = deck;
    std::memcpy(request.m_acPath, path, length + 1);
    // Published before the signal, so the loader finds the request when it wakes.
    m_loads.publish();
    m_loadSignal.release();
}

void AppOSCDispatch::runLoader()
{
    for (;;)
    {
        m_loadSignal.acquire();
        if (m_bLoaderStop)
            return;
        // One wake-up empties the whole queue. The signals of requests already taken then find
        // nothing to do, and the thread simply waits again.
        while (m_loads.getOccupied() > 0)
        {
            // The request is copied out before its slot is released, since the writer may refill
            // the slot from then on while the load is still running.
            const LoadRequest request = m_loads.getReadSlot();
            m_loads.release();
            load(request);
        }
    }
}

// Returns the resolved path of a regular file below one of the roots, or an empty string. The
// roots must come from realFolders, resolved and ending in a slash. With no roots everything is
// refused.
std::string AppOSCDispatch::resolveInside(const char* path, const std::vector<std::string>& realRoots)
{
    if (path == nullptr || *path == 0)
        return {};
    // A peer names the file as a POSIX path or as the application's colon path.
    std::string posix = path;
    if (posix.front() != '/')
        posix = QV::GP::FileName(path).getSystemPath(false);
    char resolved[PATH_MAX];
    struct stat info{};
    // Comparing the resolved path is what makes the folder test hold: with the root "/Music/",
    // "/Music/../Other/a.mp3" becomes "/Other/a.mp3" and is refused. A folder or a missing file
    // ends here too.
    if (posix.empty() || realpath(posix.c_str(), resolved) == nullptr || stat(resolved, &info) != 0 ||
        !S_ISREG(info.st_mode))
        return {};
    const std::string file = resolved;
    for (const std::string& root : realRoots)
    {
        if (file.compare(0, root.size(), root) == 0)
            return file;
    }
    return {};
}

void AppOSCDispatch::load(const LoadRequest& request)
{
    const std::string file = resolveInside(request.m_acPath, m_loadFolders);
    if (file.empty())
    {
        Log::warnf("OSC: \"Load\" of \"%s\" refused: not an existing file inside the collection or music folders",
                   request.m_acPath);
        return;
    }
    SmartPtr<ContentEntry> entry = ContentEntry::create(m_pApp, eContentEntryTypeTrack);
    // The cast also gives null when no entry was created, so the one test below covers both cases.
    auto* track = dynamic_cast<ContentEntryTrack*>(entry.get());
    QV::GP::FileName name;
    if (track == nullptr || !name.setFullFromSystemPath(file, false) || !track->setFileName(name))
    {
        Log::warnf("OSC: \"Load\" of \"%s\" failed: no track entry could be made", file.c_str());
        return;
    }
    m_pApp->loadDeck(static_cast<unsigned>(request.m_iDeck), entry, true);
}

void AppOSCDispatch::sendOscControl(const std::string& name, int channel, float value)
{
    static const char s_GlobalAdress[] = "/Disqora.";
    static const char s_DeckAdress[] = "/Disqora.Deck0.";
    // The address is built in place: this runs on the audio thread.
    char address[256];
    const char* prefix = channel == -1 ? s_GlobalAdress : s_DeckAdress;
    const size_t prefixLength = std::strlen(prefix);
    // The sum must stay below the buffer size to leave a byte for the terminator: behind the 15
    // characters of the deck prefix, a name of 240 fits and one of 241 is not sent.
    if (prefixLength + name.size() >= sizeof(address))
        return;
    std::memcpy(address, prefix, prefixLength);
    std::memcpy(address + prefixLength, name.c_str(), name.size() + 1);
    // Index 13 is the digit in "/Disqora.Deck0.", so changing the prefix means changing this
    // number. A single character holds channels 0 to 9 only.
    if (channel != -1)
        address[13] = static_cast<char>('0' + channel);
    resolveOSCPort();
    // Without a resolved peer, as when the target name is empty, the value goes to all peers.
    if (m_pTargetPeer != nullptr)
        m_osc.sendControl(TOSCPortManager::eSendLevel0, m_pTargetPeer, address, value);
    else
        m_osc.broadcastControl(TOSCPortManager::eSendLevel0, address, value);
}

void AppOSCDispatch::resolveOSCPort()
{
    const uint32_t seq = m_uTargetSeq.load();
    // An unchanged count keeps the peer found before, which makes this cheap enough to run before
    // each send. An odd count means the name is being written right now.
    if (seq == m_uResolvedSeq || (seq & 1) != 0)
        return;
    char target[sizeof(m_acTarget)];
    std::memcpy(target, m_acTarget, sizeof(target));
    // The name changed during the copy, so the copy may mix old and new text. It is thrown away,
    // the previous peer stays, and the next send tries again.
    if (m_uTargetSeq.load() != seq)
        return;
    m_uResolvedSeq = seq;
    m_pTargetPeer = nullptr;
    target[sizeof(target) - 1] = 0;
    const size_t length = std::strlen(target);
    if (length != 0)
        m_pTargetPeer = m_osc.getPortMap().findPortByName(target, length);
}

} // namespace mapping::osc
