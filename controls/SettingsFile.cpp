// Reading and writing the settings XML file and the credentials file beside it.
#include "controls/Settings.h"

#include "foundation/Log.h"

#include "gp/src/FileName.h"
#include "gp/src/ShownPath.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/KeepAside.h"
#include "qvxml/src/Atom.h"
#include "qvxml/src/Document.h"
#include "qvxml/src/Node.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// The credentials file holds the same entries under its own root.
constexpr const char* kCredentialsRoot = "DisqoraCredentials";

String systemError()
{
    return String(std::strerror(errno));
}

} // namespace

std::string Settings::credentialsPath(const std::string& settingsPath)
{
    return settingsPath + ".credentials";
}

bool Settings::serialize(const QV::GP::FileName& file, bool write)
{
    const std::string path = file.getSystemPath(true);
    if (path.empty())
    {
        Log::log(Log::eError, String("Settings: no such place for the settings file: ") +
                                  String(QV::GP::shownPath(file).c_str()));
        return false;
    }
    return serialize(path, write);
}

bool Settings::serialize(const std::string& path, bool write)
{
    if (write)
    {
        // Both files are built first, so the lock is not held while the disk works.
        const std::string settingsText = buildDocument(kRootName, false);
        const std::string credentialsText = buildDocument(kCredentialsRoot, true);
        if (settingsText.empty() || credentialsText.empty())
        {
            Log::log(Log::eError,
                     String("Settings: cannot build the settings document for ") + String(path.c_str()));
            return false;
        }
        const bool settingsWritten = writeFile(path, settingsText, false);
        const bool credentialsWritten = writeFile(credentialsPath(path), credentialsText, true);
        return settingsWritten && credentialsWritten;
    }
    m_damagedFiles.clear();
    const int read = readFile(path, false);
    // Secrets live beside the settings; read them even when the settings file itself was unusable.
    readFile(credentialsPath(path), true);
    return read > 0;
}

std::string Settings::buildDocument(const char* rootName, bool secrets)
{
    QV::XML::Document document;
    QV::XML::Node root;
    if (!document.create(rootName) || !document.getRoot(root, -1))
        return std::string();
    {
        ReadLockSection lock(this);
        QV::XML::Atom atom;
        for (const auto& [key, entry] : m_mapEntries)
        {
            if (!isStored(entry) || isSecretKey(key) != secrets)
                continue;
            const Value& value = currentValue(key, entry);
            const int type = entry.m_default.getKind();
            QV::XML::Node child;
            root.addChild("Entry", nullptr, &child);
            child.addAttribute("Name", static_cast<const char*>(key));
            atom.setInt(type);
            child.addAttribute("Type", atom);
            switch (type)
            {
            case Value::kBool:
                atom.setInt(value.getBool() ? 1 : 0);
                break;
            case Value::kInt:
                atom.setInt(value.getInt());
                break;
            case Value::kFloat:
                atom.setFloat(value.getFloat());
                break;
            default:
                atom.set(static_cast<const char*>(value.getString()));
                break;
            }
            child.addAttribute("Value", atom);
        }
    }
    return document.toText();
}

bool Settings::writeFile(const std::string& path, const std::string& text, bool ownerOnly)
{
    // Like every other file a new version and a rename: a full disk keeps the old file whole.
    // A secret never reaches a file others may read, not even for a moment.
    plat::AtomicFile file;
    if (!file.open(path) || (ownerOnly && !file.restrictToOwner()) || !file.write(text.data(), text.size()) ||
        !file.commit())
    {
        Log::log(Log::eError, String("Settings: cannot write ") + String(path.c_str()) + String(": ") +
                                  systemError() + String("; the previous file is kept"));
        return false;
    }
    return true;
}

int Settings::readFile(const std::string& path, bool secrets)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return 0;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    in.close();
    // An empty file (earlier versions left one after a failed write) holds no entries.
    if (bytes.str().empty())
        return 0;

    QV::XML::Document document;
    QV::XML::Node node;
    if (!document.parse(bytes.str(), path) || !document.getRoot(node, -1))
    {
        // Keep the broken file for the user to look at; the next save writes a new one.
        const std::string aside = plat::keepAside(path);
        m_damagedFiles.emplace_back(path, aside);
        if (!aside.empty())
            Log::log(Log::eError,
                     String("Settings: ") + String(path.c_str()) +
                         String(" is not a readable settings file; the defaults stay and it was moved to ") +
                         String(aside.c_str()));
        else
            Log::log(
                Log::eError,
                String("Settings: ") + String(path.c_str()) +
                    String(" is not a readable settings file; the defaults stay (cannot move it aside: ") +
                    systemError() + String(")"));
        return -1;
    }
    if (!node.toChild())
        return 0;
    while (!node.isName("Entry"))
        if (!node.toNext())
            return 0;
    readEntries(node, secrets);
    return 1;
}

void Settings::readEntries(QV::XML::Node& node, bool secrets)
{
    WriteLockSection lock(this);
    QV::XML::Atom name;
    QV::XML::Atom type;
    QV::XML::Atom text;
    do
    {
        if (!node.isName("Entry") || !node.getAttribute("Name", name))
            continue;
        const String key(name.get());
        auto definition = m_mapEntries.find(key);
        if (definition == m_mapEntries.end() || !isStored(definition->second))
            continue;
        // The credentials file carries only secrets; an older settings file may still hold one.
        if (secrets && !isSecretKey(key))
            continue;
        const int kind = definition->second.m_default.getKind();
        if (!node.getAttribute("Type", type) || !node.getAttribute("Value", text))
            continue;
        if (type.getInt() != kind)
        {
            // Edited by hand or written by another version: the value is not read as something
            // it is not, and the user finds out why the setting is back at its default.
            Log::logf(Log::eWarning,
                      String("Settings: %s is stored as type %d where type %d is expected; the stored value is ignored."),
                      static_cast<const char*>(key), type.getInt(), kind);
            continue;
        }

        m_bSettingsModified = true;
        auto own = m_mapValues.find(key);
        if (own == m_mapValues.end())
        {
            own = m_mapValues.emplace(key, definition->second.m_default).first;
            own->second.setModifiedFlag();
        }
        Value& value = own->second;
        switch (kind)
        {
        case Value::kBool:
            value.setBool(text.getInt() != 0);
            break;
        case Value::kInt:
            value.setInt(text.getInt());
            break;
        case Value::kFloat:
            value.setFloat(text.getFloat());
            break;
        default:
            value.setString(String(text.get()));
            value.setKind(kind);
            break;
        }
    } while (node.toNext());
}
