/*
 * Hosts one plug-in instance inside a window, from creation to destruction. openPlugIn creates the
 * instance, hooks the window, announces the geometry and fetches the script object that
 * callJScript uses; closePlugIn undoes the instance and may be called again without effect.
 * updateWindow derives the geometry from m_clipRect, and paintPlugin lends the plug-in a pixel
 * buffer for the length of one update event. Window events and a timer are translated into event
 * records, which reach the plug-in through the filter in forwardEventToPlugin.
 */
#include "uia/src/plugin/HostContext.h"

#include "uia/src/Window.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/draw/DeviceContext.h"
#include "uia/src/draw/Picture.h"
#include "uia/src/plugin/BrowserFunctions.h"
#include "uia/src/plugin/HostStream.h"
#include "uia/src/plugin/JScriptObject.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace QV::UIA::NPH
{

namespace
{

constexpr int c_nullEventInterval = 100;
constexpr int c_cleanupInterval = 1000;

// The zero point of the event times in initMacEvent. A steady clock does not jump when the system
// time is changed.
const auto s_hostStart = std::chrono::steady_clock::now();

// The base of the context's private folder: the user's runtime folder, else the temporary one.
std::string privateTempBase()
{
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"})
    {
        const char* value = std::getenv(variable);
        struct stat info
        {
        };
        // The value must be an absolute path to an existing folder. A relative or stale one is
        // passed over for the next variable, and finally for /tmp.
        if (value && *value == '/' && ::stat(value, &info) == 0 && S_ISDIR(info.st_mode))
            return value;
    }
    return "/tmp";
}

} // namespace

HostContext::HostContext(Window* window) : m_window(window)
{
    m_npp.pdata = nullptr;
    // The way back from the instance handle to this context. pdata is the plug-in's own field and
    // starts empty.
    m_npp.ndata = this;
    if (m_window)
    {
        const QV::GP::Point size = m_window->getSize(true);
        // Until setClipRect is called, the plug-in covers the whole window.
        m_clipRect = QV::GP::Rect(0, 0, size.x, size.y);
    }
    m_cleanupTimer = setEventTimer(c_cleanupInterval, 0);
    m_nullEventTimer = setEventTimer(c_nullEventInterval, 0);
    // A folder only this user can enter, under an unpredictable name: the plug-in's downloads and
    // the files it may read back lie there.
    std::string pattern = privateTempBase() + "/qvnphXXXXXX";
    if (::mkdtemp(pattern.data()) && m_tempFolder.setFullFromSystemPath(pattern, true))
    {
        // mkdtemp has replaced the six X in place, so pattern now holds the real name. The
        // destructor deletes the folder only if the flag below is set.
        m_tempFolderPath = pattern;
        m_tempFolderCreated = true;
    }
}

HostContext::~HostContext()
{
    // The hook and the timers go first, so no event arrives during the teardown. closePlugIn comes
    // before the deletes because it still walks m_streams and terminates the unfinished ones.
    removeWindowEventHandler();
    killEventTimer(m_cleanupTimer);
    killEventTimer(m_nullEventTimer);
    closePlugIn();
    for (HostStream* stream : m_finishedStreams)
        delete stream;
    for (HostStream* stream : m_streams)
        delete stream;
    m_finishedStreams.clear();
    m_streams.clear();
    if (m_tempFolderCreated)
    {
        // The error_code forms are used so that a failing file operation does not throw out of the
        // destructor.
        std::error_code error;
        for (std::filesystem::directory_iterator it(m_tempFolderPath, error), end; !error && it != end;
             it.increment(error))
            if (it->is_regular_file(error) || it->is_symlink(error))
                std::filesystem::remove(it->path(), error);
        // Removes the folder only when it is empty. The loop deletes files and links, a link
        // itself rather than its target, but no subfolders; with one left inside, this call fails
        // quietly.
        std::filesystem::remove(m_tempFolderPath, error);
    }
}

void HostContext::setPlugInType()
{
    // A search inside the text: one mention of the type among several is enough. Without a plug-in
    // the flag becomes false.
    m_isFlash = m_plugIn && m_plugIn->m_mimeTypes.find(c_flashType) != std::string::npos;
}

bool HostContext::openPlugIn(PlugInInfo* plugIn, bool windowless, int argc, const char* const* names,
                             const char* const* values)
{
    if (!plugIn || !plugIn->m_pluginFuncs.newp)
        return false;
    // Set before newp runs, so calls the plug-in makes back into the host during its creation
    // already find these members.
    m_plugIn = plugIn;
    m_windowless = windowless;
    setPlugInType();
    // The plug-in's prototype takes writable texts; it gets copies.
    std::vector<std::string> nameCopies, valueCopies;
    std::vector<char*> argn, argv;
    const int count = argc > 0 ? argc : 0;
    for (int i = 0; i < count; ++i)
    {
        nameCopies.emplace_back(names && names[i] ? names[i] : "");
        valueCopies.emplace_back(values && values[i] ? values[i] : "");
    }
    // A second loop, because the pointers may be taken only once both vectors have stopped
    // growing. Growth moves the strings, and a short string keeps its characters inside itself, so
    // an earlier data() pointer would dangle.
    for (int i = 0; i < count; ++i)
    {
        argn.push_back(nameCopies[i].data());
        argv.push_back(valueCopies[i].data());
    }
    std::string type = plugIn->m_mimeTypes;
    // The argument texts live until openPlugIn returns; a plug-in that needs them longer has to
    // copy them.
    const NPError result =
        plugIn->m_pluginFuncs.newp(type.data(), &m_npp, windowless ? NP_EMBED : NP_FULL,
                                   static_cast<int16_t>(count), argn.data(), argv.data(), nullptr);
    // No instance exists after this failure, so m_plugIn is cleared and closePlugIn will not call
    // destroy for it.
    if (result != NPERR_NO_ERROR)
    {
        m_plugIn = nullptr;
        m_isFlash = false;
        return false;
    }
    installWindowEventHandler();
    // Here the instance does exist. m_plugIn stays set on this failure, so that closePlugIn, at
    // the latest from the destructor, still destroys it.
    if (!updateWindow(nullptr))
        return false;
    // Cleared first, so a plug-in that has no getvalue or leaves the variable alone ends up
    // without a script object, and callJScript then returns false.
    m_pluginObject = nullptr;
    if (plugIn->m_pluginFuncs.getvalue)
        plugIn->m_pluginFuncs.getvalue(&m_npp, NPPVpluginScriptableNPObject, &m_pluginObject);
    return true;
}

void HostContext::closePlugIn()
{
    if (!m_plugIn)
        return;
    // Streams end while the instance still exists, since destroy below invalidates it. The stream
    // objects stay in the list for the destructor to delete.
    for (HostStream* stream : m_streams)
        if (!stream->isFinished())
            stream->terminate();
    NPSavedData* saved = nullptr;
    if (m_plugIn->m_pluginFuncs.destroy)
        m_plugIn->m_pluginFuncs.destroy(&m_npp, &saved);
    // The saved data is not kept for a later instance. The plug-in must have allocated both blocks
    // with NPN_MemAlloc; the buffer goes first, as its address is stored in the structure.
    if (saved)
    {
        NPN_MemFree(saved->buf);
        NPN_MemFree(saved);
    }
    // The plug-in handed out its object with one reference for the host.
    if (m_pluginObject)
        NPN_ReleaseObject(m_pluginObject);
    m_pluginObject = nullptr;
    m_npp.pdata = nullptr;
    // Makes a second call return at the first test, which the destructor relies on after an
    // explicit close.
    m_plugIn = nullptr;
}

void HostContext::setClipRect(const QV::GP::Rect& rect)
{
    // Stored even without a plug-in; openPlugIn then announces it.
    m_clipRect = rect;
    updateWindow(nullptr);
}

bool HostContext::updateWindow(NP_Port* port)
{
    if (!m_plugIn)
        return false;
    // A null port announces geometry alone and withdraws any drawable given earlier. Only the port
    // pointer is taken from the argument; the origin is computed here.
    m_npPort.port = port ? port->port : nullptr;
    // The origin is the negated corner of the clip rectangle: a left edge of 30 gives -30.
    m_npPort.portx = -m_clipRect.lt.x;
    m_npPort.porty = -m_clipRect.lt.y;
    // Points to a member, not to a local, so the address remains valid after the call for as long
    // as the context lives.
    m_npWindow.window = &m_npPort;
    m_npWindow.x = m_clipRect.lt.x;
    m_npWindow.y = m_clipRect.lt.y;
    // An inverted rectangle counts as empty: left 50 and right 40 give 0, where the unsigned cast
    // of -10 would give a huge width.
    m_npWindow.width = static_cast<uint32_t>(std::max(0, m_clipRect.rb.x - m_clipRect.lt.x));
    m_npWindow.height = static_cast<uint32_t>(std::max(0, m_clipRect.rb.y - m_clipRect.lt.y));
    m_npWindow.clipRect.top = static_cast<uint16_t>(m_clipRect.lt.y);
    m_npWindow.clipRect.left = static_cast<uint16_t>(m_clipRect.lt.x);
    m_npWindow.clipRect.bottom = static_cast<uint16_t>(m_clipRect.rb.y);
    m_npWindow.clipRect.right = static_cast<uint16_t>(m_clipRect.rb.x);
    m_npWindow.ws_info = nullptr;
    m_npWindow.type = m_windowless ? NPWindowTypeDrawable : NPWindowTypeWindow;
    const NPPluginFuncs& funcs = m_plugIn->m_pluginFuncs;
    // A plug-in without setwindow counts as a failure, which makes openPlugIn fail too.
    return funcs.setwindow && funcs.setwindow(&m_npp, &m_npWindow) == NPERR_NO_ERROR;
}

bool HostContext::paintPlugin(PictureDC& dc, const QV::GP::Rect& rect)
{
    if (!m_plugIn)
        return false;
    Picture* world = dc.getWorld();
    if (!world || !world->getPixels())
        return false;
    // The paint region: the rectangle, kept inside the buffer.
    m_drawable.pixels = world->getPixels();
    m_drawable.width = world->getWidth();
    m_drawable.height = world->getHeight();
    // Counted in pixels, not bytes; the rows follow each other without a gap.
    m_drawable.rowPixels = world->getWidth();
    // Right and bottom are clamped against the already clamped left and top, so the region never
    // has a negative size. In a buffer 100 wide, -10 to 130 becomes 0 to 100, and 120 to 150
    // becomes the empty 100 to 100.
    m_drawable.clipLeft = std::clamp(rect.lt.x, 0, m_drawable.width);
    m_drawable.clipTop = std::clamp(rect.lt.y, 0, m_drawable.height);
    m_drawable.clipRight = std::clamp(rect.rb.x, m_drawable.clipLeft, m_drawable.width);
    m_drawable.clipBottom = std::clamp(rect.rb.y, m_drawable.clipTop, m_drawable.height);
    NP_Port port{&m_drawable, 0, 0};
    updateWindow(&port);
    NPHostEvent update = initMacEvent(NPEventUpdate);
    update.message = reinterpret_cast<uintptr_t>(m_window ? m_window->getOSHandle() : nullptr);
    // Called directly, because forwardEventToPlugin refuses update events.
    if (m_plugIn->m_pluginFuncs.event)
        m_plugIn->m_pluginFuncs.event(&m_npp, &update);
    // Takes the buffer back: the pixels belong to the picture and are lent for this one event. The
    // second updateWindow tells the plug-in that it has no drawable any more.
    m_drawable = NPHostDrawable{};
    updateWindow(nullptr);
    return true;
}

void HostContext::invalidate()
{
    // A windowless plug-in shares the window with other content, so only its clip rectangle is
    // redrawn; otherwise the whole window is.
    if (m_windowless)
    {
        if (!onPluginInvalidate(&m_clipRect) && m_window)
            m_window->invalidateRect(m_clipRect);
    }
    else if (!onPluginInvalidate(nullptr) && m_window)
        m_window->invalidate();
}

void HostContext::invalidateRect(const QV::GP::Rect& rect)
{
    // From plug-in to window coordinates: with the clip corner at (30, 20), the rectangle (0, 0,
    // 10, 10) becomes (30, 20, 40, 30).
    QV::GP::Rect moved(rect.lt.x + m_clipRect.lt.x, rect.lt.y + m_clipRect.lt.y, rect.rb.x + m_clipRect.lt.x,
                       rect.rb.y + m_clipRect.lt.y);
    if (!onPluginInvalidate(&moved) && m_window && m_window->getOSHandle())
        m_window->invalidateRect(moved);
}

void HostContext::invalidateRegion()
{
    // No rectangle is passed on, so the whole window is redrawn.
    if (!onPluginInvalidate(nullptr) && m_window && m_window->getOSHandle())
        m_window->invalidate();
}

bool HostContext::onPluginInvalidate(const QV::GP::Rect* /*rect*/)
{
    // False sends the callers on to invalidate the window themselves; true would tell them that it
    // has been dealt with.
    return false;
}

bool HostContext::callJScript(const char* method, const NPVariant* args, uint32_t argCount, NPVariant* result)
{
    if (!m_plugIn || !m_pluginObject || !m_pluginObject->_class || !m_pluginObject->_class->hasMethod ||
        !method)
        return false;
    const NPIdentifier name = NPN_GetStringIdentifier(method);
    // The object is asked for the method before invoke. On each false up to here result has not
    // been written.
    if (!m_pluginObject->_class->hasMethod(m_pluginObject, name) || !m_pluginObject->_class->invoke)
        return false;
    return m_pluginObject->_class->invoke(m_pluginObject, name, args, argCount, result);
}

NPHostEvent HostContext::initMacEvent(uint16_t kind)
{
    NPHostEvent event{};
    event.what = kind;
    const auto elapsed = std::chrono::steady_clock::now() - s_hostStart;
    // Sixtieths of a second since s_hostStart: 1500 ms give 90. Multiplying before dividing keeps
    // the fraction; 500 ms divided first would give 0 instead of 30.
    event.when = static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count() * 60 / 1000);
    return event;
}

bool HostContext::forwardEventToPlugin(NPHostEvent& event)
{
    // An empty pdata also stops the event, so a plug-in that attached no data to its instance gets
    // none through here.
    if (!m_forwardEvents || !m_plugIn || !m_npp.pdata || !m_plugIn->m_pluginFuncs.event)
        return false;
    // Updates are left to paintPlugin, which has a buffer ready for the plug-in to draw into.
    if (event.what == NPEventUpdate)
        return false;
    // Presses and releases are held back together, so the plug-in does not see half of a click.
    // recordModifiers sets NPModControl for the Command key, so such clicks are caught here.
    if (!m_forwardControlClicks && (event.what == NPEventMouseDown || event.what == NPEventMouseUp) &&
        (event.modifiers & (NPModControl | NPModRightControl)))
        return false;
    return m_plugIn->m_pluginFuncs.event(&m_npp, &event) != 0;
}

void HostContext::installWindowEventHandler()
{
    if (!m_window)
        return;
    // One hook object is made and used again when a plug-in is opened repeatedly.
    if (!m_windowHook)
        m_windowHook = std::make_unique<WindowHook>(*this);
    m_window->installHook(m_windowHook.get());
}

void HostContext::removeWindowEventHandler()
{
    m_windowHook.reset();
}

bool HostContext::WindowHook::onHookEvent(EventHookHandle handle, HookableEventTarget* target, uint32_t id,
                                          EventData* data)
{
    // The host never takes an event away from its window.
    m_context.onWindowEvent(id, data);
    return callNextHook(handle, target, id, data);
}

namespace
{

uint16_t recordModifiers(uint32_t modifiers)
{
    uint16_t bits = 0;
    if (modifiers & kModShift)
        bits |= NPModShift;
    if (modifiers & kModOption)
        bits |= NPModOption;
    // The key that makes a click a secondary click here.
    if (modifiers & kModCommand)
        bits |= NPModControl;
    return bits;
}

} // namespace

bool HostContext::onWindowEvent(uint32_t id, EventData* data)
{
    NPHostEvent event{};
    switch (id)
    {
    case kEventMouseButton:
    case kEventMouseMove:
    {
        const auto* mouse = static_cast<const MouseEventData*>(data);
        // A move has no record kind of its own here; it travels as a null event that carries the
        // position.
        if (id == kEventMouseMove)
            event = initMacEvent(NPEventNull);
        else
        {
            const auto* button = static_cast<const MouseButtonEventData*>(data);
            event = initMacEvent(button->m_uAction == kMouseRelease ? NPEventMouseUp : NPEventMouseDown);
        }
        // The record holds 16-bit coordinates. Clamping turns 40000 into 32767, where a bare cast
        // would wrap it to -25536.
        event.h = static_cast<int16_t>(std::clamp(mouse->m_iX, -32768, 32767));
        event.v = static_cast<int16_t>(std::clamp(mouse->m_iY, -32768, 32767));
        event.modifiers = recordModifiers(mouse->m_uModifiers);
        break;
    }
    case kEventKeyDown:
    case kEventKeyUp:
    {
        const auto* key = static_cast<const KeyEventData*>(data);
        // The id is tested first because only a key-down event may be read as KeyDownEventData.
        const bool repeat = id == kEventKeyDown && !static_cast<const KeyDownEventData*>(data)->m_bFirstPress;
        event = initMacEvent(id == kEventKeyUp ? NPEventKeyUp : repeat ? NPEventAutoKey : NPEventKeyDown);
        // The low 16 bits are the key; recordModifiers reads the modifiers from the same value.
        event.message = key->m_uKey & 0xFFFF;
        event.modifiers = recordModifiers(key->m_uKey);
        break;
    }
    case kEventWindowActivated:
    case kEventWindowDeactivated:
    {
        const bool active = id == kEventWindowActivated;
        // Activation sends two records, this one and then the focus change. Only the answer to the
        // second is returned.
        NPHostEvent activate = initMacEvent(NPEventActivate);
        activate.message = reinterpret_cast<uintptr_t>(m_window ? m_window->getOSHandle() : nullptr);
        activate.modifiers = active ? NPModActiveFlag : 0;
        forwardEventToPlugin(activate);
        event = initMacEvent(active ? NPEventGetFocus : NPEventLoseFocus);
        break;
    }
    case kEventWindowMouseEntered:
    case kEventWindowMouseExited:
        event = initMacEvent(NPEventAdjustCursor);
        break;
    default:
        return false;
    }
    return forwardEventToPlugin(event);
}

bool HostContext::onEvent(uint32_t id, EventData* data)
{
    if (id == kEventTimer && data)
    {
        const HEventTimer timer = static_cast<TimerEventData*>(data)->m_hTimer;
        if (timer == m_nullEventTimer)
        {
            // The regular null event gives the plug-in a chance to work when no input arrives. It
            // passes the same filter as window events.
            NPHostEvent event = initMacEvent(NPEventNull);
            forwardEventToPlugin(event);
        }
        else if (timer == m_cleanupTimer)
            housekeeping();
    }
    // Timer events go on to the base class as well, like every other event.
    return EventTarget::onEvent(id, data);
}

} // namespace QV::UIA::NPH
