/*
 * Answers a plug-in's scripting calls from two name-keyed maps, one of functions and one of
 * variant pointers. Calls arrive through the static entries of s_NPClass, which check the object's
 * class, turn the identifier into a name and look it up. Registered variants stay with their
 * owner, while values copied in by SetProperty are recorded in m_ownedValues so that they can be
 * released later. The location is the exception: its variant is a member and is released with the
 * object.
 */
#include "uia/src/plugin/JScriptObject.h"

#include "gp/src/DebugTrace.h"
#include "uia/src/plugin/BrowserFunctions.h"
#include "uia/src/plugin/FlashXML.h"

#include <cstring>

namespace QV::UIA::NPH
{

// Filled by position, so the order must match NPClass exactly. The two null entries at the end are
// enumerate and construct, which this object does not offer.
NPClass JScriptObject::s_NPClass = {
    1,
    JScriptObject::Allocate,
    JScriptObject::Deallocate,
    JScriptObject::Invalidate,
    JScriptObject::HasMethod,
    JScriptObject::Invoke,
    JScriptObject::InvokeDefault,
    JScriptObject::HasProperty,
    JScriptObject::GetProperty,
    JScriptObject::SetProperty,
    JScriptObject::RemoveProperty,
    nullptr,
    nullptr,
};

namespace
{

// The text behind an identifier is handed over as a block that must go back through NPN_MemFree,
// so it is copied first. An identifier without text becomes the empty name.
std::string nameOf(NPIdentifier identifier)
{
    NPUTF8* text = NPN_UTF8FromIdentifier(identifier);
    if (!text)
        return {};
    std::string name(text);
    NPN_MemFree(text);
    return name;
}

// The class pointer serves as the type check before the downcast; a null object or one of another
// class gives null, which the entries turn into a refusal.
JScriptObject* self(NPObject* object)
{
    return object && object->_class == JScriptObject::getNPClass() ? static_cast<JScriptObject*>(object) : nullptr;
}

} // namespace

JScriptObject::JScriptObject()
{
    _class = &s_NPClass;
    referenceCount = 1;
    m_location.type = NPVariantType_Void;
}

// Releases contents only, never the registered variants themselves. The location is left out of
// the loop because it is released once on its own afterwards.
JScriptObject::~JScriptObject()
{
    for (const std::string& name : m_ownedValues)
        if (auto it = m_properties.find(name); it != m_properties.end() && it->second && it->second != &m_location)
            NPN_ReleaseVariantValue(it->second);
    NPN_ReleaseVariantValue(&m_location);
}

void JScriptObject::registerFunction(const std::string& name, Function function)
{
    m_functions[name] = std::move(function);
}

// A null value is accepted, but findProperty then returns null as for an unknown name, so the
// property cannot be read or set; only the XML list still shows it.
void JScriptObject::registerProperty(const std::string& name, NPVariant* value)
{
    // A copy a set left in the variant being replaced is this object's to release.
    if (m_ownedValues.erase(name))
        if (auto it = m_properties.find(name); it != m_properties.end() && it->second)
            NPN_ReleaseVariantValue(it->second);
    m_properties[name] = value;
}

void JScriptObject::setLocation(const std::string& location)
{
    NPN_ReleaseVariantValue(&m_location);
    auto* characters = static_cast<NPUTF8*>(NPN_MemAlloc(static_cast<uint32_t>(location.size())));
    // Separates an empty text from a failed allocation: the first becomes a string of length 0
    // with null characters, the second leaves the variant as the release left it.
    if (characters || location.empty())
    {
        if (characters)
            std::memcpy(characters, location.data(), location.size());
        m_location.type = NPVariantType_String;
        m_location.value.stringValue = {characters, static_cast<uint32_t>(characters ? location.size() : 0)};
    }
    m_properties["location"] = &m_location;
    m_ownedValues.erase("location");
}

// The pointer refers into the map and becomes invalid if the entry is removed.
const JScriptObject::Function* JScriptObject::findFunction(NPIdentifier identifier) const
{
    const std::string name = nameOf(identifier);
    QV::GP::DebugTrace::outputString("Function %s searched\n", name.c_str());
    const auto it = m_functions.find(name);
    return it == m_functions.end() ? nullptr : &it->second;
}

NPVariant* JScriptObject::findProperty(NPIdentifier identifier) const
{
    const std::string name = nameOf(identifier);
    QV::GP::DebugTrace::outputString("Property %s searched\n", name.c_str());
    const auto it = m_properties.find(name);
    return it == m_properties.end() ? nullptr : it->second;
}

// Call it on a variant that was just copied by assignment and so shares its pointers with the
// source. If the allocation fails, the string becomes empty rather than keeping the shared
// pointer.
void JScriptObject::deepCloneProperty(NPVariant* value)
{
    if (!value)
        return;
    if (value->type == NPVariantType_String)
    {
        const NPString source = value->value.stringValue;
        auto* copy = source.UTF8Length ? static_cast<NPUTF8*>(NPN_MemAlloc(source.UTF8Length)) : nullptr;
        if (copy)
            std::memcpy(copy, source.UTF8Characters, source.UTF8Length);
        value->value.stringValue = {copy, copy ? source.UTF8Length : 0};
    }
    else if (value->type == NPVariantType_Object)
        NPN_RetainObject(value->value.objectValue);
}

std::string JScriptObject::buildFlashPropertyXML(NPObject* object)
{
    const JScriptObject* host = self(object);
    return host ? host->buildPropertyXML() : std::string();
}

// Entries come out in name order, as the map sorts them. A null property "a" gives <property
// id="a"><undefined/></property>.
std::string JScriptObject::buildPropertyXML() const
{
    std::string out;
    for (const auto& [name, value] : m_properties)
        out += "<property id=\"" + FLASH_DETAIL::escapeXML(name) + "\">" +
               (value ? FLASH_DETAIL::variant_to_XML(*value) : std::string("<undefined/>")) + "</property>";
    return out;
}

// The class table cannot create these objects; the host constructs them itself.
NPObject* JScriptObject::Allocate(NPP, NPClass*)
{
    return nullptr;
}

void JScriptObject::Deallocate(NPObject*) {}

void JScriptObject::Invalidate(NPObject*) {}

bool JScriptObject::HasMethod(NPObject* object, NPIdentifier name)
{
    const JScriptObject* host = self(object);
    return host && host->findFunction(name);
}

// Without a place for the result the function is not called at all. Null arguments force the count
// to 0, so a function may trust the count.
bool JScriptObject::Invoke(NPObject* object, NPIdentifier name, const NPVariant* args, uint32_t count,
                           NPVariant* result)
{
    JScriptObject* host = self(object);
    const Function* function = host ? host->findFunction(name) : nullptr;
    if (!function || !result)
        return false;
    *result = (*function)(host, args, args ? count : 0);
    return true;
}

bool JScriptObject::InvokeDefault(NPObject*, const NPVariant*, uint32_t, NPVariant*)
{
    return false;
}

bool JScriptObject::HasProperty(NPObject* object, NPIdentifier name)
{
    const JScriptObject* host = self(object);
    return host && host->findProperty(name);
}

// The caller gets its own string copy or object reference and must release it; the stored value is
// unaffected by that.
bool JScriptObject::GetProperty(NPObject* object, NPIdentifier name, NPVariant* result)
{
    const JScriptObject* host = self(object);
    const NPVariant* value = host ? host->findProperty(name) : nullptr;
    if (!value || !result)
        return false;
    *result = *value;
    deepCloneProperty(result);
    return true;
}

// Only names already registered can be set; an unknown one is refused instead of being created.
// The new value is written into the registered variant itself, so its owner sees the change.
bool JScriptObject::SetProperty(NPObject* object, NPIdentifier name, const NPVariant* value)
{
    JScriptObject* host = self(object);
    NPVariant* target = host ? host->findProperty(name) : nullptr;
    if (!target || !value)
        return false;
    // The value this object copied in before is its own to release; a registered value stays
    // its owner's.
    const std::string key = nameOf(name);
    if (host->m_ownedValues.count(key) || target == &host->m_location)
        NPN_ReleaseVariantValue(target);
    *target = *value;
    deepCloneProperty(target);
    // Recording the name makes the next set, a new registration or the destructor release this
    // copy. The location needs no record, since it is recognised by its address.
    if (target != &host->m_location)
        host->m_ownedValues.insert(key);
    return true;
}

bool JScriptObject::RemoveProperty(NPObject*, NPIdentifier)
{
    return false;
}

} // namespace QV::UIA::NPH
