// A browser plug-in for the host's tests. It records every call it receives as one line of text,
// which the test reads through TestPlugin_Calls on its own handle of the library, paints a known
// pattern when asked to draw, and plays a "movie": a stream whose text begins with "#movie" is a
// list of page functions ("<Name> <argument>" per line) it calls through the host's window
// object, the way a movie calls its page, once the stream has arrived.
// DISQORA_TEST_PLUGIN_INIT_ERROR set to a number makes NP_Initialize report that error;
// DISQORA_TEST_PLUGIN_RECORD set to a file's path appends every record to that file as well, for
// a test that runs the plug-in inside the program; DISQORA_TEST_PLUGIN_MOVIE set to a file's path
// plays that file's movie once the host gives a new instance its first null event, for a program
// whose movie address lies out of the test's reach.
#include "uia/src/plugin/NPAPI.h"
#include "uia/src/plugin/PlugInEvent.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#define TESTPLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

std::string s_calls;
NPNetscapeFuncs* s_browser = nullptr;
NPP s_instance = nullptr;
std::map<std::string, int> s_controls;
std::map<std::string, std::string> s_streamData; // by URL, once the stream ended
std::string s_lastResult;

int control(const char* key, int fallback);

void record(const std::string& line)
{
    if (control("quiet", 0))
        return;
    s_calls += line;
    s_calls += "\n";
    if (const char* path = std::getenv("DISQORA_TEST_PLUGIN_RECORD"); path && *path)
        if (std::FILE* file = std::fopen(path, "a"))
        {
            std::fprintf(file, "%s\n", line.c_str());
            std::fclose(file);
        }
}

int control(const char* key, int fallback)
{
    auto it = s_controls.find(key);
    return it == s_controls.end() ? fallback : it->second;
}

// The pattern every test can recompute: a pixel of the plug-in's own coordinates.
uint32_t patternPixel(int x, int y)
{
    return 0xFF000000u | (uint32_t(x & 0xFF) << 16) | (uint32_t(y & 0xFF) << 8) | 0x5Au;
}

// The movie's scriptable object: records the page's calls of its functions.
bool movieHasMethod(NPObject*, NPIdentifier name)
{
    NPUTF8* text = s_browser->utf8fromidentifier(name);
    const bool known = text && std::strcmp(text, "Missing") != 0;
    s_browser->memfree(text);
    return known;
}

bool movieInvoke(NPObject*, NPIdentifier name, const NPVariant* args, uint32_t count, NPVariant* result)
{
    NPUTF8* text = s_browser->utf8fromidentifier(name);
    std::string line = std::string("movie ") + (text ? text : "?");
    s_browser->memfree(text);
    for (uint32_t i = 0; i < count; ++i)
        if (args[i].type == NPVariantType_String)
            line += " " + std::string(args[i].value.stringValue.UTF8Characters, args[i].value.stringValue.UTF8Length);
    record(line);
    result->type = NPVariantType_Void;
    return true;
}

NPClass s_movieClass = {3, nullptr, nullptr, nullptr, movieHasMethod, movieInvoke, nullptr, nullptr, nullptr,
                        nullptr, nullptr, nullptr, nullptr};
NPObject* s_movieObject = nullptr;

// Calls one page function as the movie does: an evaluated script around the call.
std::string callPage(const std::string& name, const std::string& argument)
{
    if (!s_instance || !s_browser)
        return "no instance";
    NPObject* window = nullptr;
    if (s_browser->getvalue(s_instance, NPNVWindowNPObject, &window) != NPERR_NO_ERROR || !window)
        return "no window object";
    std::string escaped;
    for (char c : argument)
    {
        if (c == '"' || c == '\\')
            escaped += '\\';
        escaped += c;
    }
    const std::string script =
        "try { __flash__toXML(" + name + "(\"" + escaped + "\")) ; } catch (e) { \"<undefined/>\"; }";
    NPString text{script.c_str(), static_cast<uint32_t>(script.size())};
    NPVariant result{};
    std::string answer;
    if (s_browser->evaluate(s_instance, window, &text, &result) && result.type == NPVariantType_String)
        answer.assign(result.value.stringValue.UTF8Characters, result.value.stringValue.UTF8Length);
    s_browser->releasevariantvalue(&result);
    s_browser->releaseobject(window);
    record("script " + name + " -> " + answer);
    return answer;
}

void playMovie(const std::string& text)
{
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line); // "#movie"
    while (std::getline(lines, line))
    {
        if (line.empty())
            continue;
        const size_t blank = line.find(' ');
        callPage(line.substr(0, blank), blank == std::string::npos ? std::string() : line.substr(blank + 1));
    }
}

// The movie of DISQORA_TEST_PLUGIN_MOVIE, played once per instance from its first null event on:
// the host is then running the instance as a page runs its movie.
bool s_moviePlayed = false;

void playMovieFile(const NPHostEvent& event)
{
    const char* path = std::getenv("DISQORA_TEST_PLUGIN_MOVIE");
    if (s_moviePlayed || event.what != NPEventNull || !path || !*path)
        return;
    s_moviePlayed = true;
    std::ifstream file(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (text.compare(0, 6, "#movie") == 0)
        playMovie(text);
}

NPError newInstance(NPMIMEType, NPP instance, uint16_t mode, int16_t argc, char* argn[], char* argv[], NPSavedData*)
{
    std::string line = "NPP_New mode=" + std::to_string(mode);
    for (int i = 0; i < argc; ++i)
        line += std::string(" ") + argn[i] + "=" + argv[i];
    record(line);
    if (control("newError", 0))
        return NPERR_GENERIC_ERROR;
    instance->pdata = instance;
    s_instance = instance;
    s_moviePlayed = false;
    return NPERR_NO_ERROR;
}

NPError destroyInstance(NPP instance, NPSavedData**)
{
    record("NPP_Destroy");
    instance->pdata = nullptr;
    if (s_instance == instance)
        s_instance = nullptr;
    return NPERR_NO_ERROR;
}

NPError setWindow(NPP, NPWindow* window)
{
    const NP_Port* port = static_cast<NP_Port*>(window->window);
    record("NPP_SetWindow x=" + std::to_string(window->x) + " y=" + std::to_string(window->y) +
           " width=" + std::to_string(window->width) + " height=" + std::to_string(window->height) +
           " portx=" + std::to_string(port ? port->portx : 0) + " porty=" + std::to_string(port ? port->porty : 0) +
           " type=" + std::to_string(window->type) + " drawable=" + (port && port->port ? "set" : "none"));
    return NPERR_NO_ERROR;
}

NPError newStream(NPP, NPMIMEType type, NPStream* stream, NPBool, uint16_t* stype)
{
    record(std::string("NPP_NewStream url=") + (stream->url ? stream->url : "(null)") +
           " type=" + (type ? type : "(null)") + " end=" + std::to_string(stream->end));
    if (control("newStreamError", 0))
        return NPERR_GENERIC_ERROR;
    *stype = static_cast<uint16_t>(control("streamType", NP_NORMAL));
    stream->pdata = new std::string;
    return NPERR_NO_ERROR;
}

int32_t writeReady(NPP, NPStream*)
{
    return control("ready", 100000);
}

int32_t write(NPP, NPStream* stream, int32_t offset, int32_t len, void* buffer)
{
    record("NPP_Write offset=" + std::to_string(offset) + " len=" + std::to_string(len));
    const int32_t taken = control("writeError", 0) ? -1 : len;
    if (taken > 0 && stream->pdata)
        static_cast<std::string*>(stream->pdata)->append(static_cast<const char*>(buffer), static_cast<size_t>(taken));
    return taken;
}

void asFile(NPP, NPStream*, const char* path)
{
    record(std::string("NPP_StreamAsFile ") + (path ? path : "(null)"));
}

NPError destroyStream(NPP, NPStream* stream, NPReason reason)
{
    record("NPP_DestroyStream reason=" + std::to_string(reason));
    auto* data = static_cast<std::string*>(stream->pdata);
    stream->pdata = nullptr;
    if (!data)
        return NPERR_NO_ERROR;
    const std::string text = *data;
    delete data;
    s_streamData[stream->url ? stream->url : ""] = text;
    if (reason == NPRES_DONE && text.compare(0, 6, "#movie") == 0)
        playMovie(text);
    return NPERR_NO_ERROR;
}

void urlNotify(NPP, const char* url, NPReason reason, void*)
{
    record(std::string("NPP_URLNotify ") + (url ? url : "(null)") + " reason=" + std::to_string(reason));
}

int16_t handleEvent(NPP, void* data)
{
    const auto* event = static_cast<NPHostEvent*>(data);
    record("NPP_HandleEvent what=" + std::to_string(event->what) + " modifiers=" + std::to_string(event->modifiers));
    playMovieFile(*event);
    return 1;
}

NPWindow* s_lastWindow = nullptr;

NPError setWindowAndKeep(NPP instance, NPWindow* window)
{
    s_lastWindow = window;
    return setWindow(instance, window);
}

int16_t handleEventAndPaint(NPP instance, void* data)
{
    const int16_t handled = handleEvent(instance, data);
    const auto* event = static_cast<NPHostEvent*>(data);
    const NP_Port* port = s_lastWindow ? static_cast<NP_Port*>(s_lastWindow->window) : nullptr;
    if (event->what != NPEventUpdate || !port || !port->port)
        return handled;
    const NPHostDrawable& drawable = *port->port;
    // The plug-in's area, in the drawable's coordinates, inside the clip.
    const int left = std::max<int>(drawable.clipLeft, -port->portx);
    const int top = std::max<int>(drawable.clipTop, -port->porty);
    const int right = std::min<int>(drawable.clipRight, -port->portx + static_cast<int>(s_lastWindow->width));
    const int bottom = std::min<int>(drawable.clipBottom, -port->porty + static_cast<int>(s_lastWindow->height));
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x)
            drawable.pixels[y * drawable.rowPixels + x] = patternPixel(x + port->portx, y + port->porty);
    return handled;
}

NPError getValue(NPP, NPPVariable variable, void* value)
{
    if (variable != NPPVpluginScriptableNPObject || !s_browser)
        return NPERR_GENERIC_ERROR;
    if (!s_movieObject)
        s_movieObject = s_browser->createobject(s_instance, &s_movieClass);
    // The caller gets its own reference.
    *static_cast<NPObject**>(value) = s_browser->retainobject(s_movieObject);
    return NPERR_NO_ERROR;
}

} // namespace

TESTPLUGIN_EXPORT const char* TestPlugin_Calls()
{
    return s_calls.c_str();
}

TESTPLUGIN_EXPORT void TestPlugin_Reset()
{
    s_calls.clear();
    s_controls.clear();
    s_streamData.clear();
}

// Behaviour switches: "ready" (WriteReady's answer), "streamType", "newStreamError", "writeError",
// "newError", "quiet" (records nothing).
TESTPLUGIN_EXPORT void TestPlugin_Set(const char* key, int value)
{
    s_controls[key] = value;
}

// What a stream of that URL delivered, once it ended, and its size.
TESTPLUGIN_EXPORT const char* TestPlugin_StreamData(const char* url, size_t* size)
{
    static std::string copy;
    auto it = s_streamData.find(url);
    copy = it == s_streamData.end() ? std::string() : it->second;
    *size = copy.size();
    return copy.data();
}

TESTPLUGIN_EXPORT uint32_t TestPlugin_Pattern(int x, int y)
{
    return patternPixel(x, y);
}

// The plug-in's own requests, through the browser table.
TESTPLUGIN_EXPORT int TestPlugin_GetURL(const char* url, const char* target, int notify)
{
    static int s_notifyData = 1;
    return s_browser->geturlnotify(s_instance, url, target, notify ? &s_notifyData : nullptr);
}

TESTPLUGIN_EXPORT int TestPlugin_PostFile(const char* url, const char* path)
{
    return s_browser->posturl(s_instance, url, nullptr, static_cast<uint32_t>(std::strlen(path)), path, true);
}

TESTPLUGIN_EXPORT const char* TestPlugin_CallPage(const char* name, const char* argument)
{
    s_lastResult = callPage(name, argument);
    return s_lastResult.c_str();
}

#ifndef TESTPLUGIN_NO_MIME_DESCRIPTION
TESTPLUGIN_EXPORT const char* NP_GetMIMEDescription()
{
    record("NP_GetMIMEDescription");
    return "application/x-shockwave-flash:swf:Test movie;application/x-disqora-second:dqs:Second type";
}
#endif

TESTPLUGIN_EXPORT void Flash_DisableLocalSecurity()
{
    record("Flash_DisableLocalSecurity");
}

TESTPLUGIN_EXPORT NPError NP_Initialize(NPNetscapeFuncs* browser, NPPluginFuncs* plugin)
{
    record("NP_Initialize size=" + std::to_string(browser ? browser->size : 0) +
           " version=" + std::to_string(browser ? browser->version : 0) +
           " memalloc=" + std::string(browser && browser->memalloc ? "set" : "null"));
    if (const char* error = std::getenv("DISQORA_TEST_PLUGIN_INIT_ERROR"))
        return static_cast<NPError>(std::atoi(error));
    if (!browser || !plugin || browser->size < sizeof(NPNetscapeFuncs) || plugin->size < sizeof(NPPluginFuncs))
        return NPERR_INVALID_FUNCTABLE_ERROR;
    s_browser = browser;
    plugin->newp = newInstance;
    plugin->destroy = destroyInstance;
    plugin->setwindow = setWindowAndKeep;
    plugin->newstream = newStream;
    plugin->destroystream = destroyStream;
    plugin->asfile = asFile;
    plugin->writeready = writeReady;
    plugin->write = write;
    plugin->event = handleEventAndPaint;
    plugin->urlnotify = urlNotify;
    plugin->getvalue = getValue;
    return NPERR_NO_ERROR;
}

TESTPLUGIN_EXPORT NPError NP_Shutdown()
{
    record("NP_Shutdown");
    if (s_movieObject && s_browser)
        s_browser->releaseobject(s_movieObject);
    s_movieObject = nullptr;
    s_browser = nullptr;
    return NPERR_NO_ERROR;
}
