// The process-wide store of small named settings that survive restarts apart from the
// settings file: text, integers and floats under flat keys ("Log.Verbosity"), per user or for
// all users of the machine, in one preferences domain of the application.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace QV::GP
{

namespace DETAIL
{
class IRegistryImpl;
}

class Registry
{
public:
    enum eGetMode : int32_t
    {
        eGetUser = 0,
        eGetAllUsers = 1,
        eGetUserOrAllUsers = 2 // the user's value, else the all-users value
    };

    enum eSetMode : int32_t
    {
        eSetUser = 0,
        eSetAllUsers = 1 // and any other value
    };

    // Opens the domain "com.orvane-labs.<applicationName>", or `key` itself when the
    // application name is empty. Always true.
    static bool init(const char* key, const char* applicationName);
    // Flushes and closes. Always true. While closed, gets give the default and changes fail.
    static bool deInit();
    // Re-opens on another domain, given in full.
    static bool changeKey(const char* domain);

    // Each get stores the found value, or the default, in `value` and answers whether a value
    // of that type was found.
    static bool get(const char* key, const std::string& def, std::string& value, eGetMode mode = eGetUser);
    static bool get(const char* key, int def, int& value, eGetMode mode = eGetUser);
    static bool get(const char* key, unsigned int def, unsigned int& value, eGetMode mode = eGetUser);
    static bool get(const char* key, float def, float& value, eGetMode mode = eGetUser);

    // Each answers whether the change is stored.
    static bool set(const char* key, const std::string& value, eSetMode mode = eSetUser);
    static bool set(const char* key, int value, eSetMode mode = eSetUser);
    static bool set(const char* key, unsigned int value, eSetMode mode = eSetUser);
    static bool set(const char* key, float value, eSetMode mode = eSetUser);
    // False also when the key was not there.
    static bool remove(const char* key, eSetMode mode = eSetUser);
    static bool removeSubKey(const char* key, eSetMode mode = eSetUser);
    static bool removeAll(eSetMode mode = eSetUser);
    // Reads the stored values again; false when a domain file could not be read.
    static bool flush();
    // The problems met since the last call (a damaged file read as empty, a failed write),
    // oldest first. They go to standard error at once; the application, whose log starts
    // later, logs and shows them. Values are never part of them.
    static std::vector<std::string> takeProblems();

    static DETAIL::IRegistryImpl* s_pImpl;
};

} // namespace QV::GP
