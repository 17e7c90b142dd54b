// The texts shown to the user, by key ("IDS_..."), from XML string-table resources of type "STAB".
// Filled on the main thread at start-up and on a language change; lookups from other threads rely
// on the table not changing while they run and copy the text at once.
#pragma once

#include "foundation/String.h"

#include <map>
#include <string>

namespace QV::GP
{
class Stream;
}

class StringTable
{
public:
    // The module is the resource module that add reads from (a plat::ResourceModule).
    static bool init(void* module);
    static void deInit();
    // Loads the "STAB" resource with that id from the module; false, with the table unchanged,
    // when the module has none.
    static bool add(unsigned int id, bool replace = true);
    // Merges the texts of that many bytes of XML from the stream: a later table overrides the keys
    // it holds and keeps the others. The flag has no effect.
    static bool loadTable(QV::GP::Stream& stream, unsigned int size, bool replace = true);
    static bool exists(const char* key);
    // "???" for a key that was never loaded; valid until the table changes.
    static const String& get(const char* key);

private:
    static bool s_bInited;
    static void* s_pModule;
    static std::map<std::string, String> s_StringTable;
    static const String s_sNotFound;
};
