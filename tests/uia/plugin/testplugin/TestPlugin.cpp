// A browser plug-in for the host's tests. It records every call it receives as one line of text,
// which the test reads through TestPlugin_Calls on its own handle of the library.
// DISQORA_TEST_PLUGIN_INIT_ERROR set to a number makes NP_Initialize report that error.
#include "uia/src/plugin/NPAPI.h"

#include <cstdlib>
#include <string>

#define TESTPLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

std::string s_calls;

void record(const std::string& line)
{
    s_calls += line;
    s_calls += "\n";
}

} // namespace

TESTPLUGIN_EXPORT const char* TestPlugin_Calls()
{
    return s_calls.c_str();
}

TESTPLUGIN_EXPORT void TestPlugin_Reset()
{
    s_calls.clear();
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
    return NPERR_NO_ERROR;
}

TESTPLUGIN_EXPORT NPError NP_Shutdown()
{
    record("NP_Shutdown");
    return NPERR_NO_ERROR;
}
