/*
 * Setting definitions live in static maps shared by the process, current values in each object.
 * The definitions and the tree text are filled first, by addSetting, beginGroup, addEntry and
 * endGroup; objects then copy the defaults and serve reads and writes under their own lock. A
 * write is accepted only for a defined key, and a read falls back to the definition's default
 * where the object holds no value.
 */
#include "controls/Settings.h"

#include <cstdarg>

std::map<String, Settings::Entry> Settings::m_mapEntries;
std::set<int> Settings::m_setUsedFormIDs;
String Settings::s_sSettingsTree;
bool Settings::s_bInitialised = false;

namespace
{

// Kinds are compared first, so integer 1 and float 1.0 count as different; kinds without their own
// case are compared by their text. The modified flag plays no part.
bool sameContent(const Value& a, const Value& b)
{
    if (a.getKind() != b.getKind())
        return false;
    switch (a.getKind())
    {
    case Value::kBool:
        return a.getBool() == b.getBool();
    case Value::kInt:
        return a.getInt() == b.getInt();
    case Value::kFloat:
        return a.getFloat() == b.getFloat();
    default:
        return a.getString() == b.getString();
    }
}

} // namespace

bool Settings::addSetting(const String& key, int pageId, const Value& defaultValue)
{
    if (m_mapEntries.count(key) != 0)
        return false;
    m_mapEntries.emplace(key, Entry{pageId, defaultValue});
    return true;
}

void Settings::beginGroup(const String& name)
{
    s_sSettingsTree += name;
    s_sSettingsTree += L'{';
}

void Settings::endGroup()
{
    s_sSettingsTree += L'}';
}

// Appends one leaf to the tree text: in group Audio, name Output with pages 12, 13, 0 gives
// Audio{Output:12,13;} once endGroup has closed it. A first id of 0 gives Output:0; and records no
// page.
void Settings::addEntry(const String& name, int pageId, ...)
{
    s_sSettingsTree += name;
    s_sSettingsTree += L':';
    if (pageId <= 0)
    {
        s_sSettingsTree += L'0';
        s_sSettingsTree += L';';
        return;
    }
    va_list args;
    va_start(args, pageId);
    String number;
    for (int id = pageId; id > 0; id = va_arg(args, int))
    {
        if (id != pageId)
            s_sSettingsTree += L',';
        number.format(L"%d", id);
        s_sSettingsTree += number;
        m_setUsedFormIDs.insert(id);
    }
    va_end(args);
    s_sSettingsTree += L';';
}

bool Settings::isFormIdUsed(int pageId)
{
    return m_setUsedFormIDs.count(pageId) != 0;
}

// A key on a page is stored only if addEntry put that page in the tree; page 0 needs no entry.
bool Settings::isStored(const Entry& entry)
{
    return entry.m_iPageId == 0 || m_setUsedFormIDs.count(entry.m_iPageId) != 0;
}

bool Settings::isSecretKey(const String& key)
{
    return key == kIcecastPasswordKey;
}

Settings::Settings()
{
    for (const auto& [key, entry] : m_mapEntries)
        m_mapValues.emplace(key, entry.m_default);
}

Settings::Settings(const Settings& other)
{
    ReadLockSection lock(&other);
    m_mapValues = other.m_mapValues;
    m_bSettingsModified = other.m_bSettingsModified;
}

Settings& Settings::operator=(const Settings& other)
{
    // Without this test, self-assignment would ask for a read lock while holding the write lock on
    // the same object.
    if (this == &other)
        return *this;
    WriteLockSection lock(this);
    ReadLockSection otherLock(&other);
    m_mapValues = other.m_mapValues;
    m_bSettingsModified = other.m_bSettingsModified;
    return *this;
}

// Returns a reference to a stored value or to the shared default, so the caller holds the lock
// until it has finished with it.
const Value& Settings::currentValue(const String& key, const Entry& entry) const
{
    auto own = m_mapValues.find(key);
    return own != m_mapValues.end() ? own->second : entry.m_default;
}

bool Settings::hasEntry(const String& key) const
{
    return m_mapEntries.count(key) != 0;
}

bool Settings::getEntry(const String& key, Value& out) const
{
    ReadLockSection lock(this);
    auto definition = m_mapEntries.find(key);
    if (definition == m_mapEntries.end())
        return false;
    out = currentValue(key, definition->second);
    return true;
}

bool Settings::getModifiedEntry(const String& key, Value& out) const
{
    ReadLockSection lock(this);
    auto definition = m_mapEntries.find(key);
    if (definition == m_mapEntries.end())
        return false;
    const Value& value = currentValue(key, definition->second);
    if (!value.isModified())
        return false;
    out = value;
    return true;
}

bool Settings::isEntryModified(const String& key) const
{
    ReadLockSection lock(this);
    auto definition = m_mapEntries.find(key);
    return definition != m_mapEntries.end() && currentValue(key, definition->second).isModified();
}

bool Settings::setEntry(const String& key, const Value& value, bool markModified)
{
    WriteLockSection lock(this);
    if (m_mapEntries.count(key) == 0)
        return false;
    auto own = m_mapValues.find(key);
    if (own == m_mapValues.end())
    {
        // Reached when the object holds no own value, as for a key defined after its construction.
        // Nothing is compared here, so even a value equal to the default can be marked modified.
        Value& stored = m_mapValues.emplace(key, value).first->second;
        if (markModified)
        {
            stored.setModifiedFlag();
            m_bSettingsModified = true;
        }
        return true;
    }
    if (sameContent(own->second, value))
        return true;
    own->second = value;
    if (markModified)
    {
        own->second.setModifiedFlag();
        m_bSettingsModified = true;
    }
    return true;
}

void Settings::setModifiedFlag(Value& value)
{
    WriteLockSection lock(this);
    value.setModifiedFlag();
    m_bSettingsModified = true;
}

// Keys without an own value get one first, because the flag sits on the stored value and the
// shared default must stay unmarked.
void Settings::setModifiedFlags()
{
    WriteLockSection lock(this);
    for (const auto& [key, entry] : m_mapEntries)
    {
        auto own = m_mapValues.find(key);
        if (own == m_mapValues.end())
            own = m_mapValues.emplace(key, entry.m_default).first;
        own->second.setModifiedFlag();
    }
    m_bSettingsModified = true;
}

void Settings::resetModifiedFlags()
{
    WriteLockSection lock(this);
    // Values stay and only the marks go, so getModifiedEntry answers false until a differing value
    // is set or a key is marked again.
    for (auto& entry : m_mapValues)
        entry.second.setModifiedFlag(false);
    m_bSettingsModified = false;
}

bool Settings::isSettingsModified() const
{
    ReadLockSection lock(this);
    return m_bSettingsModified;
}
