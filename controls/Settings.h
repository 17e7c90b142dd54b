// The application's preferences: named, typed values with defaults, modified flags and the
// settings XML file. The key definitions and the preferences tree are process-wide.
#pragma once

#include "foundation/ReadWriteLock.h"
#include "foundation/String.h"
#include "foundation/Value.h"

#include <map>
#include <set>
#include <utility>
#include <vector>
#include <string>

namespace QV::GP
{
class FileName;
}

namespace QV::XML
{
class Node;
}

// Every call is atomic under the object's read-write lock, from any thread; a read followed by a
// write is not. The definitions are written only during start-up on the main thread and read
// without a lock afterwards.
class Settings : public RWLockBase
{
public:
    struct Entry
    {
        int m_iPageId = 0; // 0: on no preferences page
        Value m_default;
    };

    // The root element of the settings file.
    static constexpr const char* kRootName = "DisqoraSettings";
    // Kept out of the settings file: in an owner-only file beside it (see credentialsPath).
    static constexpr const wchar_t* kIcecastPasswordKey = L"Broadcast.IcecastServer.Password";

    // Defines every key and builds the preferences tree; later calls do nothing.
    static void initSettings();
    // False, changing nothing, when the key is already defined.
    static bool addSetting(const String& key, int pageId, const Value& defaultValue);
    static void beginGroup(const String& name);
    static void endGroup();
    // Page ids follow as int arguments and end at the first value of 0 or less.
    static void addEntry(const String& name, int pageId, ...);
    static bool isFormIdUsed(int pageId);
    static const String& getSettingsTree() { return s_sSettingsTree; }
    static const std::map<String, Entry>& getDefinitions() { return m_mapEntries; }
    // A key whose value never goes to the settings file itself.
    static bool isSecretKey(const String& key);
    // The owner-only file beside the settings file that holds the secret keys.
    static std::string credentialsPath(const std::string& settingsPath);

    // Starts with every defined key at its default (empty before initSettings).
    Settings();
    Settings(const Settings& other);
    Settings& operator=(const Settings& other);

    bool hasEntry(const String& key) const;
    // The own value, else the default; false (out untouched) for an undefined key.
    bool getEntry(const String& key, Value& out) const;
    // True only for a defined key whose value is marked modified.
    bool getModifiedEntry(const String& key, Value& out) const;
    bool isEntryModified(const String& key) const;
    // False for an undefined key. An equal value changes nothing, not even the modified flag.
    bool setEntry(const String& key, const Value& value, bool markModified);
    void setModifiedFlag(Value& value);
    void setModifiedFlags();
    void resetModifiedFlags();
    bool isSettingsModified() const;

    // Writes the settings file (atomically, secrets in the credentials file beside it) or reads
    // it. A failed write is logged and answers false. A file that does not parse is logged,
    // renamed with ".bad" (".bad2", ... when that is taken) and answers false, leaving every
    // value as it was.
    bool serialize(const QV::GP::FileName& file, bool write);
    bool serialize(const std::string& path, bool write);
    // The files the last read found damaged, each with the name it was moved to (empty when it
    // could not be moved), for the caller to tell the user.
    const std::vector<std::pair<std::string, std::string>>& damagedFiles() const { return m_damagedFiles; }

private:
    static bool isStored(const Entry& entry);
    const Value& currentValue(const String& key, const Entry& entry) const;
    std::string buildDocument(const char* rootName, bool secrets);
    bool writeFile(const std::string& path, const std::string& text, bool ownerOnly);
    // 1 read, 0 no file, -1 unusable (logged and moved aside).
    int readFile(const std::string& path, bool secrets);
    void readEntries(QV::XML::Node& node, bool secrets);

    std::map<String, Value> m_mapValues;
    bool m_bSettingsModified = false;
    std::vector<std::pair<std::string, std::string>> m_damagedFiles;

    static std::map<String, Entry> m_mapEntries;
    static std::set<int> m_setUsedFormIDs;
    static String s_sSettingsTree;
    static bool s_bInitialised;
};
