/*
 * Runs the store's Flash movie in a plug-in host and exchanges XML commands with it. attachContext
 * loads the plug-in and has to succeed before start or refresh can open the movie. Commands sent
 * before the movie has called FlushCommands wait in m_commands and then go out oldest first; later
 * ones are direct calls to the movie's functions. In the other direction, the movie calls the
 * functions registered in the constructor. m_iMovieState and m_bPageReady together decide whether
 * a command is called or queued.
 */
#include "store/TrackstoreShop.h"
#include "store/TrackstoreArguments.h"

#include "app/api/IAppBase.h"
#include "foundation/Log.h"
#include "qvxml/src/Document.h"
#include "uia/src/plugin/BrowserFunctions.h"
#include "uia/src/plugin/FlashXML.h"
#include "uia/src/plugin/HostContext.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace store
{

using DETAIL::argumentText;
using DETAIL::boolVariant;
using DETAIL::isWebAddress;
using QV::UIA::NPH::FLASH_DETAIL::escapeXML;

namespace
{

// The movie's function each command calls, and the command's name in error reports.
struct tCommandNames
{
    // Null for a command the movie has no function for; sendCommand drops such a command once the
    // page is ready.
    const char* function;
    const char* report;
};
// Indexed directly by eCommandType, so the rows must keep the enum's order and a new command needs
// its row at the matching place.
const tCommandNames c_commandNames[] = {
    {nullptr, "unknown"},
    {"Message", "Message"},
    {nullptr, "PreviewTrack"},
    {nullptr, "AddToDownloadList"},
    {nullptr, "AddToHistory"},
    {"Search", "search"},
    {"ResizeUI", "ResizeUI"},
    {"BuyPreviewedTrack", "BuyPreviewedTrack"},
    {"CheckForTracks", "CheckForTracks"},
    {"HistoryMoveForward", "HistoryMoveForward"},
    {"HistoryMoveBackward", "HistoryMoveBackward"},
    {"DownloadStarted", "DownloadStarted"},
    {"DownloadFinished", "DownloadFinished"},
    {"DownloadFailed", "DownloadFailed"},
};

// An ampersand that begins a character or entity reference ("&amp;", "&#38;", "&#x26;").
bool beginsReference(const std::string& text, size_t at)
{
    // Tests the form alone, not whether the name is defined: "&foo;" counts as a reference, while
    // "&amp" without its semicolon, "&;" and "&#x;" do not.
    size_t i = at + 1;
    if (i < text.size() && text[i] == '#')
    {
        ++i;
        const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
        if (hex)
            ++i;
        const size_t first = i;
        while (i < text.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text[i]))
                                       : std::isdigit(static_cast<unsigned char>(text[i]))))
            ++i;
        return i > first && i < text.size() && text[i] == ';';
    }
    const size_t first = i;
    while (i < text.size() && std::isalnum(static_cast<unsigned char>(text[i])))
        ++i;
    return i > first && i < text.size() && text[i] == ';';
}

} // namespace

std::string TrackstoreShop::defaultPlugInFolder()
{
    return QV::UIA::NPH::PlugInManager::defaultPlugInFolder();
}

// Keeps the address of purchased rather than a copy, so the caller's smart pointer has to outlive
// the shop.
TrackstoreShop::TrackstoreShop(IAppBase* app, SmartPtr<ContentList>& purchased)
    : m_pAppBase(app), m_purchaseDownloads(this), m_pPurchasedList(&purchased),
      m_plugInFolder(defaultPlugInFolder())
{
    m_purchaseDownloads.init();
    // Previews are cached in a folder only this user can enter, under an unpredictable name.
    const char* base = std::getenv("XDG_RUNTIME_DIR");
    struct stat info
    {
    };
    // XDG_RUNTIME_DIR is used only if it is an absolute path to an existing directory; otherwise
    // TMPDIR is tried if absolute, and then /tmp.
    if (!base || *base != '/' || ::stat(base, &info) != 0 || !S_ISDIR(info.st_mode))
        base = std::getenv("TMPDIR");
    // mkdtemp needs the six X at the end and replaces them in place, so pattern afterwards holds
    // the real path.
    std::string pattern = std::string(base && *base == '/' ? base : "/tmp") + "/disqora-previewXXXXXX";
    if (::mkdtemp(pattern.data()) && m_previewFolder.setFullFromSystemPath(pattern, true))
    {
        // Set only when the folder was made. An empty path tells receivePreviewTrack to name no
        // cache file and the destructor to delete nothing.
        m_previewFolderPath = pattern;
        // The preview player writes the streams it plays only into this folder.
        if (m_pAppBase)
            m_pAppBase->setPreviewFolder(m_previewFolder);
    }
    else
        Log::log(Log::eError, String("TrackstoreShop: no private preview folder could be made."));

    registerFunction("PreviewTrack", [this](JScriptObject*, const NPVariant* args, uint32_t count)
                     { return receivePreviewTrack(args, count); });
    registerFunction("AddToDownloadList", [this](JScriptObject*, const NPVariant* args, uint32_t count)
                     { return receiveAddToDownloadList(args, count); });
    registerFunction("FlushCommands", [this](JScriptObject*, const NPVariant* args, uint32_t count)
                     { return receiveFlushCommands(args, count); });
    registerFunction("EditBegin", [this](JScriptObject*, const NPVariant* args, uint32_t count)
                     { return receiveEditBegin(args, count); });
    registerFunction("EditEnd", [this](JScriptObject*, const NPVariant* args, uint32_t count)
                     { return receiveEditEnd(args, count); });
    // The movie gets true as its answer, and nothing is recorded.
    registerFunction("AddToHistory",
                     [](JScriptObject*, const NPVariant*, uint32_t) { return boolVariant(true); });
}

TrackstoreShop::~TrackstoreShop()
{
    if (m_iMovieState != 0)
    {
        if (m_iMovieState == 1 && m_pHostContext)
            m_pHostContext->closePlugIn();
        m_iMovieState = 0;
        m_bPageReady = false;
    }
    m_purchaseDownloads.deInit();
    attachContext(nullptr);
    m_downloads.clear();
    m_commands.clear();
    if (!m_previewFolderPath.empty())
    {
        std::error_code error;
        // With the error code passed in, a file that cannot be deleted does not make the
        // destructor throw.
        std::filesystem::remove_all(m_previewFolderPath, error);
    }
}

// A refused address leaves the earlier one in place. An accepted one takes effect at the next
// start or refresh, not in a running movie.
bool TrackstoreShop::setMovieURL(const std::string& url)
{
    if (!isWebAddress(url))
        return false;
    m_movieURL = url;
    return true;
}

bool TrackstoreShop::loadFlashPlugIn()
{
    QV::GP::FileName folder;
    if (!m_plugInFolder.empty())
        folder.setFullFromSystemPath(m_plugInFolder, true);
    m_pFlashPlugIn = folder.getFull().empty() ? nullptr : m_plugInManager.LoadFlashPlugin(folder, true);
    // An entry whose library did not load counts as no plug-in, so a non-null m_pFlashPlugIn has
    // its library.
    if (m_pFlashPlugIn && !m_pFlashPlugIn->m_library)
        m_pFlashPlugIn = nullptr;
    if (!m_pFlashPlugIn)
        Log::log(Log::eError, String("TrackstoreShop: PluginManager could not load plugin."));
    return m_pFlashPlugIn != nullptr;
}

// Replaces the current context and reloads the plug-in; null only tears down. On success the shop
// owns the context and later frees it with delete, so it must come from new. If the plug-in cannot
// be loaded, the result is false and the new context remains the caller's.
bool TrackstoreShop::attachContext(QV::UIA::NPH::HostContext* context)
{
    if (m_pHostContext)
    {
        // The instance is closed and its context deleted before the plug-in is unloaded, because
        // the instance runs code from that library.
        m_pHostContext->closePlugIn();
        delete m_pHostContext;
        m_pHostContext = nullptr;
    }
    if (m_pFlashPlugIn)
    {
        QV::UIA::NPH::PlugInManager::UnloadPlugin(m_pFlashPlugIn);
        m_pFlashPlugIn = nullptr;
    }
    if (!context)
        return true;
    if (!loadFlashPlugIn())
        return false;
    m_pHostContext = context;
    // Makes the shop the object whose registered functions the movie can call.
    m_pHostContext->m_scriptObject = this;
    return true;
}

bool TrackstoreShop::initialStartSwf()
{
    if (!m_pHostContext || !m_pFlashPlugIn)
        return false;
    // names and values are read in pairs, and the 3 passed to openPlugIn has to match their
    // length.
    static const char* const names[] = {"wmode", "quality", "allowScriptAccess"};
    static const char* const values[] = {"opaque", "high", "always"};
    if (!m_pHostContext->openPlugIn(m_pFlashPlugIn, true, 3, names, values))
    {
        // This also deletes the context, so another start needs a new attachContext first.
        attachContext(nullptr);
        Log::log(Log::eError, String("TrackstoreShop: Hostcontext could not open plugin."));
        return false;
    }
    m_pHostContext->startRemote(m_movieURL.c_str());
    WriteLockSection lock(this);
    m_iMovieState = 1;
    // Keeps commands in the queue until the new movie calls FlushCommands.
    m_bPageReady = false;
    return true;
}

bool TrackstoreShop::start()
{
    return initialStartSwf();
}

// Closes a started movie and starts it again. Commands waiting for the old movie are discarded,
// whereas those queued before a first start are kept.
bool TrackstoreShop::refresh()
{
    if (m_iMovieState != 0)
    {
        WriteLockSection lock(this);
        if (m_iMovieState == 1 && m_pHostContext)
            m_pHostContext->closePlugIn();
        m_iMovieState = 0;
        m_bPageReady = false;
        m_commands.clear();
    }
    return initialStartSwf();
}

void TrackstoreShop::setActive(bool active)
{
    if (m_pHostContext)
        m_pHostContext->m_forwardEvents = active;
}

std::vector<std::string> TrackstoreShop::getQueuedCommands() const
{
    ReadLockSection lock(this);
    std::vector<std::string> texts;
    for (const auto& [type, xml] : m_commands)
        texts.push_back(xml);
    return texts;
}

// Calls the movie's function when the movie runs and its page is ready, and queues the command
// otherwise. Without a host context the command is dropped. The write lock is held during the call
// into the movie.
void TrackstoreShop::sendCommand(eCommandType type, const std::string& xml)
{
    WriteLockSection lock(this);
    if (!m_pHostContext)
        return;
    if (m_iMovieState == 1 && m_bPageReady)
    {
        const char* function = c_commandNames[type].function;
        if (!function)
            return;
        Log::logf(Log::eInfo, String("Trackstore command %s"), xml.c_str());
        NPVariant argument{};
        argument.type = NPVariantType_String;
        // Points into xml without copying, which suffices because the call ends before xml does.
        // For the same reason argument is not released, while result may hold memory from the
        // plug-in and is.
        argument.value.stringValue = {xml.c_str(), static_cast<uint32_t>(xml.size())};
        NPVariant result{};
        m_pHostContext->callJScript(function, &argument, 1, &result);
        NPN_ReleaseVariantValue(&result);
        return;
    }
    m_commands.emplace_back(type, xml);
}

void TrackstoreShop::cancelCommands(eCommandType type)
{
    WriteLockSection lock(this);
    m_commands.remove_if([type](const auto& command) { return command.first == type; });
}

void TrackstoreShop::fetchNextCommand()
{
    WriteLockSection lock(this);
    if (m_commands.empty())
        return;
    // Copied because pop_front destroys the element. It leaves the queue before sendCommand runs,
    // which would append it again if the movie were not ready.
    const auto command = m_commands.front();
    m_commands.pop_front();
    Log::logf(Log::eInfo, String("Fetching Trackstore-Shop-Command %s"), command.second.c_str());
    sendCommand(command.first, command.second);
}

void TrackstoreShop::sendSearch(const std::string& type, const std::string& keyword)
{
    // A waiting older search is dropped even when the new keyword is then ignored. The comparison
    // is exact: "The" is skipped, "the" is sent.
    cancelCommands(eSearch);
    if (keyword == "The" || keyword == "and")
        return;
    sendCommand(eSearch, "<search type=\"" + escapeXML(type) + "\" keyword=\"" + escapeXML(keyword) + "\"/>");
}

void TrackstoreShop::sendResizeUI(const QV::GP::Point& size)
{
    if (m_iMovieState != 1)
        return;
    // Leaves just the latest size in the queue. For a Point with x 800 and y 600 the command has
    // height 600 and width 800.
    cancelCommands(eResizeUI);
    sendCommand(eResizeUI, "<ResizeUI height=\"" + std::to_string(size.y) + "\" width=\"" +
                               std::to_string(size.x) + "\"/>");
}

void TrackstoreShop::buyPreviewedTrack()
{
    uint32_t id = 0;
    {
        // The id is copied out so that the read lock is released before sendCommand asks for the
        // write lock.
        ReadLockSection lock(this);
        id = m_uPreviewedTrackId;
    }
    if (id != 0)
        sendBuyPreviewedTrack(id);
}

void TrackstoreShop::sendBuyPreviewedTrack(uint32_t trackId)
{
    sendCommand(eBuyPreviewedTrack, "<BuyPreviewedTrack trackId=\"" + std::to_string(trackId) + "\"/>");
}

void TrackstoreShop::checkForTracks()
{
    sendCommand(eCheckForTracks, "<CheckForTracks />");
}

void TrackstoreShop::sendHistoryMove(bool forward)
{
    if (forward)
        sendCommand(eHistoryMoveForward, "<HistoryMoveForward />");
    else
        sendCommand(eHistoryMoveBackward, "<HistoryMoveBackward />");
}

void TrackstoreShop::sendDownloadStarted()
{
    sendCommand(eDownloadStarted, "<DownloadStarted/>");
}

void TrackstoreShop::sendDownloadFinished()
{
    sendCommand(eDownloadFinished, "<DownloadFinished/>");
}

void TrackstoreShop::sendDownloadFailed()
{
    sendCommand(eDownloadFailed, "<DownloadFailed/>");
}

void TrackstoreShop::sendMessage(const std::string& type, const std::string& command,
                                 const std::string& value)
{
    sendCommand(eMessage, "<Message type=\"" + escapeXML(type) + "\" command=\"" + escapeXML(command) +
                              "\" value=\"" + escapeXML(value) + "\"/>");
}

// Writes the text to the log and also sends it to the movie as a Message of type "Error", naming
// the command by its report name.
void TrackstoreShop::error(eCommandType type, const std::string& text)
{
    Log::log(Log::eError, String(text.c_str()));
    sendMessage("Error", c_commandNames[type].report, text);
}

// Repairs the movie's text before parsing it. The backslash in front of a quote is dropped, so
// title=\"A\" becomes title="A", while other backslashes stay. Text that does not parse or has no
// root is reported through error.
bool TrackstoreShop::getXMLfromString(const char* text, QV::XML::Document& document)
{
    std::string unquoted;
    for (const char* c = text; *c; ++c)
        if (!(c[0] == '\\' && c[1] == '"'))
            unquoted += *c;
    // A bare ampersand is made an entity; references stay as they are, so the parser decodes
    // each exactly once.
    std::string xml;
    // "R&B" becomes "R&amp;B", while "R&amp;B" passes unchanged.
    for (size_t i = 0; i < unquoted.size(); ++i)
        xml += unquoted[i] == '&' && !beginsReference(unquoted, i) ? std::string("&amp;")
                                                                   : std::string(1, unquoted[i]);
    QV::XML::Node root;
    if (!document.parse(xml, "Trackstore") || !document.getRoot(root))
    {
        error(eUnknown, "Received Data is not XML");
        return false;
    }
    return true;
}

NPVariant TrackstoreShop::receiveFlushCommands(const NPVariant* args, uint32_t count)
{
    bool present = false;
    const std::string text = argumentText(args, count, present);
    QV::XML::Document document;
    if (!present || !getXMLfromString(text.c_str(), document))
        return boolVariant(false);
    {
        WriteLockSection lock(this);
        // Has to be set before the loop: while it is false, sendCommand puts each command back
        // into the queue, which would then never run empty.
        m_bPageReady = true;
    }
    for (;;)
    {
        {
            ReadLockSection lock(this);
            if (m_commands.empty())
                break;
        }
        fetchNextCommand();
    }
    return boolVariant(true);
}

NPVariant TrackstoreShop::receiveEditBegin(const NPVariant* args, uint32_t count)
{
    bool present = false;
    const std::string text = argumentText(args, count, present);
    QV::XML::Document document;
    if (!present || !getXMLfromString(text.c_str(), document))
        return boolVariant(false);
    // A flag, not a counter: repeated EditBegin calls switch the filter on once, and a single
    // EditEnd switches it off again.
    if (!m_bEditing)
    {
        m_bEditing = true;
        if (m_pAppBase)
            m_pAppBase->enableKeyboardCharFilter(true);
    }
    return boolVariant(true);
}

NPVariant TrackstoreShop::receiveEditEnd(const NPVariant* args, uint32_t count)
{
    bool present = false;
    const std::string text = argumentText(args, count, present);
    QV::XML::Document document;
    if (!present || !getXMLfromString(text.c_str(), document))
        return boolVariant(false);
    // An EditEnd without an earlier EditBegin leaves the keyboard filter alone and still answers
    // true.
    if (m_bEditing)
    {
        m_bEditing = false;
        if (m_pAppBase)
            m_pAppBase->enableKeyboardCharFilter(false);
    }
    return boolVariant(true);
}

} // namespace store
