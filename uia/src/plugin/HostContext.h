// Hosts one instance of a browser plug-in: opens and closes it, tells it where it lies and where
// to draw, paints it into an off-screen drawing context, sends it null events and events from its
// window, routes its repaint requests, calls its script methods, and answers its URL requests
// with streams. It is the browser side of every instance-bound call the plug-in makes: the
// instance's browser data is this object.
//
// Main thread only: construction, timers, painting, events and every call of the plug-in. The
// streams it owns receive their data on socket threads and hand it over on the main thread.
#pragma once

#include "gp/src/FileName.h"
#include "gp/src/Rect.h"
#include "uia/src/events/EventHook.h"
#include "uia/src/events/EventTarget.h"
#include "uia/src/plugin/NPAPI.h"
#include "uia/src/plugin/PlugInEvent.h"
#include "uia/src/plugin/PlugInInfo.h"

#include <list>
#include <memory>
#include <string>
#include <vector>

namespace QV::UIA
{
class Window;
class PictureDC;
} // namespace QV::UIA

namespace QV::UIA::NPH
{

class HostStream;
class JScriptObject;

class HostContext : public EventTarget
{
public:
    // The window may be null: the plug-in then has no platform window and repaint requests go
    // only to onPluginInvalidate.
    explicit HostContext(Window* window);
    ~HostContext() override;
    HostContext(const HostContext&) = delete;
    HostContext& operator=(const HostContext&) = delete;

    // Opens an instance: mode 1 (embedded) when windowless, 2 (full page) otherwise. False when
    // NPP_New refuses, or when the window record cannot be set (the instance is then open and the
    // caller closes it).
    bool openPlugIn(PlugInInfo* plugIn, bool windowless, int argc, const char* const* names,
                    const char* const* values);
    void closePlugIn();
    bool isOpen() const { return m_plugIn != nullptr; }

    // The plug-in's area in window coordinates.
    void setClipRect(const QV::GP::Rect& rect);
    const QV::GP::Rect& getClipRect() const { return m_clipRect; }
    // Tells the plug-in its window record; with a port it draws there, without one it has none.
    bool updateWindow(NP_Port* port);
    // Lets the plug-in draw the rectangle (window coordinates) into the context's buffer.
    bool paintPlugin(PictureDC& dc, const QV::GP::Rect& rect);

    // Repaint requests: the whole area, a rectangle in plug-in coordinates, a region (not looked at).
    void invalidate();
    void invalidateRect(const QV::GP::Rect& rect);
    void invalidateRegion();
    // A rectangle in window coordinates, or null for the whole plug-in; true when the subclass
    // took care of the repaint itself, so the window is not asked.
    virtual bool onPluginInvalidate(const QV::GP::Rect* rect);

    // Calls a method of the plug-in's scriptable object; false when it has none of that name.
    bool callJScript(const char* method, const NPVariant* args, uint32_t argCount, NPVariant* result);

    // Hands an event record to the plug-in when the forwarding rule lets it through; answers
    // whether the plug-in handled it.
    bool forwardEventToPlugin(NPHostEvent& event);
    // A fresh record of that kind: message 0, the current tick count, no mouse position or
    // modifiers (the caller fills what it knows).
    static NPHostEvent initMacEvent(uint16_t kind);
    // An event of the plug-in's window: mouse buttons, mouse moves (as null records with the
    // position), keys, the pointer coming into or leaving the window (adjust-cursor records) and
    // activation (an activate record, then the focus) become event records for the plug-in under
    // the forwarding rule. Answers whether the plug-in handled it; the window gets the event
    // either way.
    bool onWindowEvent(uint32_t id, EventData* data);
    // The context's hook on its window's events, installed when an instance opens on a window
    // and removed with the context: the window's owner (the store page, the web view) needs to do
    // nothing for its plug-in to hear the window. Installing twice installs once.
    void installWindowEventHandler();
    void removeWindowEventHandler();

    // The timers: null events every 100 ms, stream housekeeping every 1000 ms.
    bool onEvent(uint32_t id, EventData* data) override;

    void setPlugInType();
    void setPlugInTransparent(bool) {}
    void setPlugInWindowless(bool) {}

    // URL requests and streams.
    void startRemote(const char* url);
    void startLocal(const QV::GP::FileName& file, const char* url);
    NPError OpenURL(const char* url, const char* target, void* notifyData, const char* postData,
                    uint32_t postLength, bool postIsFile);
    void streamURLtoPlugin(const char* url, void* notifyData, const char* postData, uint32_t postLength,
                           bool postIsFile);
    void streamStringToPlugin(const std::string& data, const char* url, void* notifyData);
    void streamFileToPlugin(const std::string& path, const char* mimeType, const char* url, void* notifyData);

    // What the browser functions read and write.
    NPP getInstance() { return &m_npp; }
    PlugInInfo* getPlugIn() const { return m_plugIn; }
    Window* getWindow() const { return m_window; }
    const QV::GP::FileName& getTempFolder() const { return m_tempFolder; }
    const std::string& getLocation() const { return m_location; }
    const std::string& getStatus() const { return m_status; }
    void setStatus(const char* text) { m_status = text ? text : ""; }
    const NPWindow& getNPWindow() const { return m_npWindow; }
    size_t getStreamCount() const { return m_streams.size(); }
    size_t getFinishedStreamCount() const { return m_finishedStreams.size(); }

    JScriptObject* m_scriptObject = nullptr;
    // Events reach the plug-in only while set.
    bool m_forwardEvents = true;
    // Mouse clicks with a control key held reach the plug-in only while set.
    bool m_forwardControlClicks = true;

private:
    void housekeeping();
    void setLocation(const std::string& location);
    // A file: URL's path, when it names a file this context may hand out: one in its temporary
    // folder or the file startLocal opened. Empty otherwise.
    std::string allowedLocalFile(const char* url) const;

    PlugInInfo* m_plugIn = nullptr;
    NPObject* m_pluginObject = nullptr;
    NPP_t m_npp{};
    NPWindow m_npWindow{};
    HEventTimer m_cleanupTimer = nullptr;
    Window* m_window;
    QV::GP::Rect m_clipRect;
    QV::GP::FileName m_tempFolder;
    std::string m_tempFolderPath;
    bool m_isFlash = false;
    std::list<HostStream*> m_streams;
    std::list<HostStream*> m_finishedStreams;
    std::string m_location;
    std::string m_status;
    std::string m_lastBrowserURL;
    std::string m_localFile; // what startLocal opened, links resolved
    bool m_windowless = false;
    bool m_tempFolderCreated = false;
    NP_Port m_npPort{};
    NPHostDrawable m_drawable{};
    HEventTimer m_nullEventTimer = nullptr;

    // Sees the window's events before the window does and passes each on. Removing it deletes
    // it: the hook leaves every window it is still installed in, without the context touching
    // a window that may have gone first.
    class WindowHook : public EventHook
    {
    public:
        explicit WindowHook(HostContext& context) : m_context(context) {}
        bool onHookEvent(EventHookHandle handle, HookableEventTarget* target, uint32_t id,
                         EventData* data) override;

    private:
        HostContext& m_context;
    };
    std::unique_ptr<WindowHook> m_windowHook;
};

} // namespace QV::UIA::NPH
