// The page's window object as this host offers it to a plug-in's movie: named functions and
// properties that the client registers, reached through the object's class entries. There is no
// script engine behind it. User-interface thread only; the object lives as long as its owner
// keeps it (the plug-in's reference counting never frees it).
#pragma once

#include "uia/src/plugin/NPAPI.h"

#include <functional>
#include <map>
#include <set>
#include <string>

namespace QV::UIA::NPH
{

class JScriptObject : public NPObject
{
public:
    // A registered function: the object, the arguments and their count; its result belongs to the
    // caller.
    using Function = std::function<NPVariant(JScriptObject*, const NPVariant* args, uint32_t count)>;

    JScriptObject();
    ~JScriptObject();
    JScriptObject(const JScriptObject&) = delete;
    JScriptObject& operator=(const JScriptObject&) = delete;

    static NPClass* getNPClass() { return &s_NPClass; }

    void registerFunction(const std::string& name, Function function);
    // The variant is not copied: it stays the registering party's and must outlive the object
    // (or be replaced first). A value a set copied into it is released here.
    void registerProperty(const std::string& name, NPVariant* value);
    void setLocation(const std::string& location);

    const Function* findFunction(NPIdentifier name) const;
    NPVariant* findProperty(NPIdentifier name) const;

    // A string gets a fresh copy of its characters, an object one more reference.
    static void deepCloneProperty(NPVariant* value);
    // The property list of a host object in the movie's XML; nothing for any other object.
    static std::string buildFlashPropertyXML(NPObject* object);
    std::string buildPropertyXML() const;

private:
    static NPObject* Allocate(NPP npp, NPClass* aClass);
    static void Deallocate(NPObject* object);
    static void Invalidate(NPObject* object);
    static bool HasMethod(NPObject* object, NPIdentifier name);
    static bool Invoke(NPObject* object, NPIdentifier name, const NPVariant* args, uint32_t count, NPVariant* result);
    static bool InvokeDefault(NPObject* object, const NPVariant* args, uint32_t count, NPVariant* result);
    static bool HasProperty(NPObject* object, NPIdentifier name);
    static bool GetProperty(NPObject* object, NPIdentifier name, NPVariant* result);
    static bool SetProperty(NPObject* object, NPIdentifier name, const NPVariant* value);
    static bool RemoveProperty(NPObject* object, NPIdentifier name);

    static NPClass s_NPClass;

    std::map<std::string, NPVariant*> m_properties;
    std::map<std::string, Function> m_functions;
    NPVariant m_location{};
    // Properties whose current value a SetProperty copied in: this object releases those.
    std::set<std::string> m_ownedValues;
};

} // namespace QV::UIA::NPH
