/*
 * Keeps a colon path both as one string and split into volume, folder part, name body and
 * extension, with a mode and a type beside them. The folder part begins and ends with the
 * separator and the extension keeps its dot, so the setters of the parts can simply join the
 * pieces they keep into a new full string. They then call init, which clears the parts and splits
 * again, asking the file system what the item is. setFullAsFile avoids that question for paths
 * with a volume, and setFullFromSystemPath is the way in for POSIX paths, where a link may be
 * followed.
 */
#include "gp/src/FileName.h"

#include "gp/src/FileTypeManager.h"
#include "gp/src/Stream.h"

#include "foundation/String.h"

#include "platform/files/ColonPath.h"
#include "platform/files/MacCodes.h"
#include "platform/files/MountTable.h"
#include "platform/files/Nodes.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <vector>

namespace QV::GP
{

namespace
{

// An empty string stays empty, so an unset path does not turn into a lone separator.
void normalize(std::string& s, FileName::eMode mode)
{
    if ((mode == FileName::eMODE_DIR || mode == FileName::eMODE_VOLUME) && !s.empty() &&
        s.back() != FileName::cDIR_SEPERATOR)
        s += FileName::cDIR_SEPERATOR;
}

// Cuts at the last dot and leaves the dot with the extension, so body + ext gives the name back:
// "a.tar.gz" becomes "a.tar" and ".gz". A name ending in a dot gets the extension ".", which is
// why callers look up a type only for extensions longer than one character.
void cutName(const std::string& name, std::string& body, std::string& ext)
{
    size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
    {
        body = name;
        ext.clear();
    }
    else
    {
        body = name.substr(0, dot);
        ext = name.substr(dot);
    }
}

} // namespace

FileName::FileName() = default;

// A null pointer gives the empty name with mode eMODE_NONE.
FileName::FileName(const char* full) : m_strFull(full ? full : "")
{
    init(true);
}

FileName::FileName(const std::string& full) : m_strFull(full)
{
    init(true);
}

// A copy takes the parts as the original split them instead of asking the file system again:
// copies are made by the thousand (a collection's tracks), and a copy is the same name.
FileName::FileName(const FileName& other)
    : m_strFull(other.m_strFull), m_strVolume(other.m_strVolume), m_strDir(other.m_strDir),
      m_strNameBody(other.m_strNameBody), m_strNameExt(other.m_strNameExt), m_hType(other.m_hType),
      m_eMode(other.m_eMode)
{
    if (other.m_pAliasOrigin)
        m_pAliasOrigin = std::make_unique<FileName>(*other.m_pAliasOrigin);
}

FileName::FileName(const FileName& other, eMode mode)
{
    switch (mode)
    {
    case eMODE_DIR:
        setPath(other.m_strVolume + other.m_strDir);
        // Comes after setPath, whose split may assign another type, such as that of a package.
        setType(FileTypeManager::getStdType(eFT_DIRECTORY));
        break;
    case eMODE_VOLUME:
        m_strFull = m_strVolume = other.m_strVolume;
        m_eMode = eMODE_VOLUME;
        m_hType = FileTypeManager::getStdType(eFT_VOLUME);
        break;
    case eMODE_FILE:
        m_strFull = other.m_strFull;
        m_eMode = eMODE_FILE;
        init(true);
        // init may have found a type by extension or Mac codes; the one the original carries,
        // perhaps given by setType, wins.
        m_hType = other.m_hType;
        break;
    default:
        m_eMode = mode;
        break;
    }
}

FileName& FileName::operator=(const FileName& other)
{
    if (this == &other)
        return *this;
    m_strFull = other.m_strFull;
    m_strVolume = other.m_strVolume;
    m_strDir = other.m_strDir;
    m_strNameBody = other.m_strNameBody;
    m_strNameExt = other.m_strNameExt;
    m_eMode = other.m_eMode;
    m_hType = other.m_hType;
    // Each name owns its origin alone, so the origin is copied, not shared.
    m_pAliasOrigin = other.m_pAliasOrigin ? std::make_unique<FileName>(*other.m_pAliasOrigin) : nullptr;
    return *this;
}

FileName::~FileName() = default;

bool FileName::setFull(const std::string& full)
{
    m_strFull = full;
    init(true);
    return true;
}

// Cuts at the first and last separator: "Disk:Music:a.b.wav" has them at 4 and 10, giving volume
// "Disk", folder part ":Music:", body "a.b" and extension ".wav". An empty string holds no
// separator and goes to setFull, so front() and back() are never called on one.
bool FileName::setFullAsFile(const std::string& full)
{
    if (full.find(cDIR_SEPERATOR) == std::string::npos || full.front() == cDIR_SEPERATOR)
        return setFull(full);
    m_strFull = full;
    m_pAliasOrigin.reset();
    if (full.back() == cDIR_SEPERATOR)
    {
        splitAsFolder();
        return true;
    }
    const size_t first = full.find(cDIR_SEPERATOR);
    const size_t last = full.find_last_of(cDIR_SEPERATOR);
    m_eMode = eMODE_FILE;
    m_strVolume = full.substr(0, first);
    m_strDir = full.substr(first, last - first + 1);
    cutName(full.substr(last + 1), m_strNameBody, m_strNameExt);
    m_hType = nullptr;
    if (m_strNameExt.size() > 1)
        m_hType = FileTypeManager::getUniqueTypeForExtension(m_strNameExt.substr(1));
    // The same fallback splitAsFile uses for a file without Mac codes; both must agree, or a
    // name's type would depend on how it was set.
    if (!m_hType || m_hType == FileTypeManager::getStdType(eFT_UNKNOWN))
        m_hType = FileTypeManager::getUniqueTypeForMacMagic(cMAC_MAGIC_ANY);
    return true;
}

// The parts are replaced even when the answer is false; the old name is not restored.
bool FileName::trySetFull(const std::string& full)
{
    m_strFull = full;
    return init(false);
}

// Folder part and name are kept but looked up again on the new volume, so mode and type may
// change.
bool FileName::setVolume(const std::string& volume)
{
    if (m_eMode == eMODE_NONE)
        m_eMode = eMODE_VOLUME;
    m_strFull = volume + m_strDir + m_strNameBody + m_strNameExt;
    init(true);
    return true;
}

// Replaces volume and folder part and keeps the name. Without the added separator, "Disk:Music"
// and "a.wav" would join to "Disk:Musica.wav".
void FileName::setPath(const std::string& path)
{
    std::string p = path;
    normalize(p, eMODE_DIR);
    m_strFull = p + m_strNameBody + m_strNameExt;
    if (m_eMode == eMODE_NONE)
        m_eMode = eMODE_DIR;
    init(true);
}

// Keeps volume and name. The folder part is joined straight to the volume, so it has to begin with
// the separator, as in ":Music:".
void FileName::setDir(const std::string& dir)
{
    if (m_eMode == eMODE_NONE || m_eMode == eMODE_VOLUME)
        m_eMode = eMODE_DIR;
    std::string d = dir;
    normalize(d, eMODE_DIR);
    m_strFull = m_strVolume + d + m_strNameBody + m_strNameExt;
    init(true);
}

bool FileName::setName(const std::string& name)
{
    m_strFull = m_strVolume + m_strDir + name;
    // init leaves the type alone for a file that does not exist yet, so a folder's or volume's
    // type would otherwise stick to the new file name. A file's type is kept on purpose of that
    // same rule and can still supply an extension in setExtFromType.
    if (m_eMode == eMODE_DIR || m_eMode == eMODE_VOLUME)
        m_hType = nullptr;
    m_eMode = eMODE_FILE;
    init(true);
    return true;
}

bool FileName::setNameBody(const std::string& body)
{
    return setName(body + m_strNameExt);
}

// withDot says that ext already brings its dot; otherwise one is put in front.
void FileName::setNameExt(const std::string& ext, bool withDot)
{
    m_strFull = m_strVolume + m_strDir + m_strNameBody + (withDot ? ext : "." + ext);
    init(true);
}

// Adds behind an existing extension instead of replacing it: "a.wav" with "bak" becomes
// "a.wav.bak", now split into "a.wav" and ".bak".
void FileName::appendNameExt(const std::string& ext, bool withDot)
{
    setName(m_strNameBody + m_strNameExt + (withDot ? ext : "." + ext));
}

// Answers whether the extension was missing, not whether it was changed: with force, a name that
// had one gets a new one and the answer is still false.
bool FileName::setExtFromType(bool force)
{
    bool noExtension = m_strNameExt.size() <= 1; // none, or only the dot
    if (noExtension || force)
        setNameExt(FileTypeManager::getDefaultExtension(m_hType), false);
    return noExtension;
}

// Changes the type only; the extension follows just when setExtFromType is called.
bool FileName::setType(FileTypeHandle type)
{
    bool changed = m_hType != type;
    m_hType = type;
    return changed;
}

void FileName::reset()
{
    m_strFull.clear();
    m_strVolume.clear();
    m_strDir.clear();
    m_strNameBody.clear();
    m_strNameExt.clear();
    m_hType = nullptr;
    m_eMode = eMODE_NONE;
    m_pAliasOrigin.reset();
}

// Rebuilds the parts from m_strFull. Mode and type are not cleared first, because some paths
// through here leave them as the setters put them. An empty string gives eMODE_NONE and counts as
// success. noCheck skips the completeness test at the end, so the answer is then true in every
// case.
bool FileName::init(bool noCheck)
{
    m_pAliasOrigin.reset();
    m_strVolume.clear();
    m_strDir.clear();
    m_strNameBody.clear();
    m_strNameExt.clear();
    if (m_strFull.empty())
    {
        m_eMode = eMODE_NONE;
        return true;
    }
    m_strDir = ":";

    plat::MountedVolume volume;
    // Tested before any path conversion: a bare word matching a mounted volume means the volume
    // itself. A mode chosen earlier stays.
    if (plat::MountTable::volumeByName(m_strFull, volume))
    {
        if (m_eMode == eMODE_NONE)
            m_eMode = eMODE_VOLUME;
        m_strVolume = m_strFull;
        return true;
    }

    std::string posix = plat::colonToPosix(m_strFull);
    plat::NodeKind kind = plat::nodeKind(posix);
    if (kind == plat::NodeKind::File || kind == plat::NodeKind::Folder)
    {
        // Links are not followed from here, so a colon path goes on naming the link itself. It
        // also means that building an alias origin, which runs init again, cannot start another
        // resolution.
        initFromExisting(posix, false);
    }
    else
    {
        // Nothing can be learned from the disk, so the separators decide. "Disk:Music:new.wav"
        // gives "Disk", "Music" and "new.wav"; a closing separator adds no empty component, so
        // "Disk:Music:" gives just the first two.
        std::vector<std::string> comps;
        size_t pos = 0;
        while (pos < m_strFull.size())
        {
            size_t next = m_strFull.find(cDIR_SEPERATOR, pos);
            if (next == std::string::npos)
                next = m_strFull.size();
            comps.push_back(m_strFull.substr(pos, next - pos));
            pos = next + 1;
        }
        if (m_strFull.front() == cDIR_SEPERATOR)
            comps.insert(comps.begin(), std::string());
        m_strVolume = comps.empty() ? std::string() : comps.front();
        bool trailing = m_strFull.back() == cDIR_SEPERATOR;
        if (kind == plat::NodeKind::None && trailing)
        {
            for (size_t i = 1; i < comps.size(); ++i)
                m_strDir += comps[i] + cDIR_SEPERATOR;
            m_eMode = eMODE_DIR;
        }
        else if (kind == plat::NodeKind::None)
        {
            for (size_t i = 1; i + 1 < comps.size(); ++i)
                m_strDir += comps[i] + cDIR_SEPERATOR;
            cutName(comps.back(), m_strNameBody, m_strNameExt);
            // Overrides the mode a setter chose: for an item that does not exist, only a closing
            // separator makes a folder. setPath and setDir therefore add it before coming here.
            m_eMode = eMODE_FILE;
        }
        // Anything else (a device, a link without target): only the volume is known.
        if (m_eMode == eMODE_DIR)
            m_hType = FileTypeManager::getStdType(eFT_DIRECTORY);
        else if (m_eMode == eMODE_VOLUME)
            m_hType = FileTypeManager::getStdType(eFT_VOLUME);
    }

    if (noCheck)
        return true;
    // A file needs a name body, so ".profile", whose body is empty, is incomplete if it is not yet
    // on the disk or if it is.
    switch (m_eMode)
    {
    case eMODE_FILE:
        return !m_strDir.empty() && !m_strNameBody.empty();
    case eMODE_DIR:
        return !m_strDir.empty() && m_strNameExt.empty();
    default:
        return m_strNameExt.empty();
    }
}

// Needs a non-empty m_strFull; normalize then makes sure that the search for a separator succeeds.
void FileName::splitAsFolder()
{
    m_eMode = eMODE_DIR;
    normalize(m_strFull, eMODE_DIR);
    size_t colon = m_strFull.find(cDIR_SEPERATOR);
    m_strVolume = m_strFull.substr(0, colon);
    m_strDir = m_strFull.substr(colon);
    m_strNameBody.clear();
    m_strNameExt.clear();
    m_hType = FileTypeManager::getStdType(eFT_DIRECTORY);
}

// Closing separators go first, since a package is a folder and may arrive as
// "Disk:Apps:Tool.app:", which would leave no name after the last separator. posix is used only to
// read the Mac codes.
bool FileName::splitAsFile(bool package, const std::string& posix)
{
    while (m_strFull.size() > 1 && m_strFull.back() == cDIR_SEPERATOR)
        m_strFull.pop_back();
    size_t first = m_strFull.find(cDIR_SEPERATOR);
    if (first == std::string::npos)
    {
        // One word naming an existing item: a volume of that name, taken as its folder.
        m_eMode = eMODE_DIR;
        m_strVolume = m_strFull;
        m_strDir = ":";
        m_hType = FileTypeManager::getStdType(eFT_DIRECTORY);
        return true;
    }
    size_t last = m_strFull.find_last_of(cDIR_SEPERATOR);
    m_eMode = eMODE_FILE;
    m_strVolume = m_strFull.substr(0, first);
    m_strDir = m_strFull.substr(first, last - first + 1);
    cutName(m_strFull.substr(last + 1), m_strNameBody, m_strNameExt);

    if (m_strNameExt.size() > 1)
    {
        // A known extension decides alone; the codes on the disk are read only when it is missing
        // or unknown.
        m_hType = FileTypeManager::getUniqueTypeForExtension(m_strNameExt.substr(1));
        if (m_hType && m_hType != FileTypeManager::getStdType(eFT_UNKNOWN))
            return true;
    }
    uint32_t type = 0, creator = 0;
    if (!package)
        plat::readMacCodes(posix, type, creator);
    // Packages are folders and have no codes read, so type is still 0 and the catch-all magic is
    // looked up.
    m_hType = FileTypeManager::getUniqueTypeForMacMagic(type ? type : cMAC_MAGIC_ANY);
    return true;
}

// Expects m_strFull to name the same item as posix. False with the mode still eMODE_NONE tells
// setFullFromSystemPath that nothing was found.
bool FileName::initFromExisting(const std::string& posix, bool resolveAlias)
{
    if (resolveAlias && plat::isLink(posix))
    {
        std::string target;
        // Saved because the nested setFullFromSystemPath resets the whole object, on failure too.
        std::string aliasFull = m_strFull;
        if (plat::resolveLink(posix, target) && setFullFromSystemPath(target, false))
        {
            if (m_strFull == aliasFull)
                return false;
            // Set only after the nested call, whose reset would drop it. That call does not
            // resolve again, so the nesting ends after one step.
            m_pAliasOrigin = std::make_unique<FileName>(aliasFull);
            return true;
        }
        // An unresolvable link is named as an ordinary file.
        m_strFull = aliasFull;
        return splitAsFile(false, posix);
    }
    plat::NodeKind kind = plat::nodeKind(posix);
    if (kind == plat::NodeKind::Folder)
    {
        size_t slash = posix.find_last_of('/');
        std::string name = posix.substr(slash + 1);
        size_t dot = name.find_last_of('.');
        // The extension is passed without its dot. A dotted folder such as "Mix.2" stays a folder
        // unless its extension is a package's.
        if (dot != std::string::npos && FileTypeManager::isPackageExtension(name.substr(dot + 1)))
            return splitAsFile(true, posix);
        splitAsFolder();
        return true;
    }
    if (kind == plat::NodeKind::None)
        return false;
    return splitAsFile(false, posix);
}

bool FileName::setFullFromSystemPath(const std::string& posix, bool resolveAlias)
{
    reset();
    m_strFull = POSIX2HFSPath(posix);
    // A link is let through whatever it points to, so that initFromExisting can still name it as a
    // file when it has no target.
    if (m_strFull.empty() || (!plat::isLink(posix) && plat::nodeKind(posix) == plat::NodeKind::None))
    {
        m_strFull.clear();
        return false;
    }
    // A volume's own mount point is named as its folder.
    if (m_strFull.find(cDIR_SEPERATOR) == std::string::npos)
        m_strFull += cDIR_SEPERATOR;
    m_strDir = ":";
    // False alone does not discard the name: a link that resolves to its own path also answers
    // false, but by then the mode is set and the name is usable.
    if (!initFromExisting(plat::colonToPosix(m_strFull), resolveAlias) && !m_pAliasOrigin &&
        m_eMode == eMODE_NONE)
    {
        reset();
        return false;
    }
    return true;
}

// A link that cannot be resolved keeps its own path.
std::string FileName::getSystemPath(bool resolveAliases) const
{
    std::string posix = plat::colonToPosix(m_strFull);
    if (resolveAliases && !posix.empty() && plat::isLink(posix))
    {
        std::string target;
        if (plat::resolveLink(posix, target))
            posix = target;
    }
    return posix;
}

// A relative path is completed with the process's current folder, so its result changes with
// setCurDir. Empty input, or a current folder that cannot be read, gives an empty string.
std::string FileName::POSIX2HFSPath(const std::string& posix)
{
    if (posix.empty())
        return {};
    if (posix[0] == '/')
        return plat::posixToColon(posix);
    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd))
        return {};
    return plat::posixToColon(std::string(cwd) + "/" + posix);
}

// Climbs one step: file to folder, folder to the folder around it, top folder ":" to the volume,
// where it answers false and gives the volume again. The result is built before it is assigned, so
// parent may be this very name.
bool FileName::getParent(FileName& parent) const
{
    switch (m_eMode)
    {
    case eMODE_VOLUME:
        parent = *this;
        return false;
    case eMODE_FILE:
        parent = FileName(m_strVolume + m_strDir);
        return true;
    case eMODE_DIR:
    {
        if (m_strDir.size() < 2)
        {
            parent = FileName(*this, eMODE_VOLUME);
            return true;
        }
        std::string s = m_strVolume + m_strDir;
        // Starting at size - 2 skips the closing separator: "Disk:Music:Live:" finds the one at 10
        // and yields "Disk:Music:".
        size_t pos = s.size() >= 2 ? s.find_last_of(cDIR_SEPERATOR, s.size() - 2) : std::string::npos;
        if (pos == std::string::npos)
        {
            parent.reset();
            return false;
        }
        parent = FileName(s.substr(0, pos + 1));
        return true;
    }
    default:
        parent.reset();
        return false;
    }
}

// Steps through the folder names, each call taking the position the last one returned. In
// ":Music:Live:", forwards from 0 gives "Music" and 6, then "Live" and 11, then -1. Backwards,
// start with -1: "Live" and 6, "Music" and 0, then -1. For a volume, part receives its name
// although the answer is -1.
int FileName::getDirPart(int pos, std::string& part, bool backwards) const
{
    if (m_eMode == eMODE_NONE)
        return -1;
    if (m_eMode == eMODE_VOLUME)
    {
        part = m_strVolume;
        return -1;
    }
    const std::string& d = m_strDir;
    size_t len = d.size();
    if (len <= 1)
        return -1;
    if (!backwards)
    {
        if (pos < 0 || static_cast<size_t>(pos) >= len - 1)
            return -1;
        size_t a = d.find(cDIR_SEPERATOR, static_cast<size_t>(pos));
        if (a == std::string::npos)
            return -1;
        size_t b = d.find(cDIR_SEPERATOR, a + 1);
        if (b == std::string::npos)
            return -1;
        part = d.substr(a + 1, b - a - 1);
        return static_cast<int>(b);
    }
    size_t i = pos >= 0 && static_cast<size_t>(pos) < len - 1 ? static_cast<size_t>(pos) : len - 1;
    if (i == 0)
        return -1;
    size_t b = std::string::npos;
    // Stops before index 0, because the opening separator closes no folder name.
    for (size_t k = i; k >= 1; --k)
        if (d[k] == cDIR_SEPERATOR)
        {
            b = k;
            break;
        }
    if (b == std::string::npos)
        return -1;
    size_t a = d.find_last_of(cDIR_SEPERATOR, b - 1);
    if (a == std::string::npos)
        return -1;
    part = d.substr(a + 1, b - a - 1);
    return static_cast<int>(a);
}

// Asks the file system on each comparison, so it is costly in long loops. Mode and type do not
// count.
bool FileName::operator==(const FileName& other) const
{
    return getSystemPath(true) == other.getSystemPath(true);
}

// The other overloads end here, so null compares as an empty string in all of them.
int FileName::compFileStr(const char* a, const char* b)
{
    return cstrcmpc(a ? a : "", b ? b : "", false);
}

int FileName::compFileStr(const std::string& a, const char* b)
{
    return compFileStr(a.c_str(), b);
}

int FileName::compFileStr(const char* a, const std::string& b)
{
    return compFileStr(a, b.c_str());
}

int FileName::compFileStr(const std::string& a, const std::string& b)
{
    return compFileStr(a.c_str(), b.c_str());
}

// The mode decides how many strings follow, and read relies on the same order. The type is not
// stored, since the split on reading finds it again.
void FileName::write(Stream& stream) const
{
    stream.writeU32(2);
    stream.writeS8(2); // colon style
    stream.writeS8(static_cast<signed char>(m_eMode));
    if (m_eMode == eMODE_NONE)
        return;
    stream.writeString(m_strVolume);
    if (m_eMode == eMODE_VOLUME)
        return;
    stream.writeString(m_strDir);
    if (m_eMode == eMODE_DIR)
        return;
    stream.writeString(m_strNameBody);
    stream.writeString(m_strNameExt);
}

// A mode outside the known range ends the reading at once, with the name empty and the rest of the
// record unread.
void FileName::read(Stream& stream)
{
    reset();
    uint32_t version = stream.readU32();
    int style = stream.readS8();
    int mode = stream.readS8();
    if (mode <= eMODE_NONE || mode > eMODE_VOLUME)
        return;
    if (style == 3 && version <= 1)
        style = 2;
    std::string volume = stream.readString();
    std::string dir, body, ext;
    if (mode == eMODE_FILE || mode == eMODE_DIR)
        dir = stream.readString();
    if (mode == eMODE_FILE)
    {
        body = stream.readString();
        ext = stream.readString();
    }
    // Checked after the last read and before any part is used, so a failure in any of the strings
    // is caught here.
    IStorage* storage = stream.getStorage();
    if (storage && !storage->isUsable())
        return; // a damaged record leaves the name empty
    if (style == 1)
    {
        // A backslash path has its stored volume replaced by a fixed name, and "\Music\" becomes
        // ":Music:".
        volume = "aPCVolume";
        std::replace(dir.begin(), dir.end(), '\\', cDIR_SEPERATOR);
    }
    else if (style == 3)
    {
        std::replace(dir.begin(), dir.end(), '/', cDIR_SEPERATOR);
    }
    // Rebuilt through the setters in the order volume, folder, name, as each joins its piece to
    // those already set. The final mode and type thus come from the disk as it is now.
    m_eMode = eMODE_VOLUME;
    m_strFull = m_strVolume = volume;
    m_strDir = ":";
    if (!dir.empty())
    {
        setDir(dir);
        if (!body.empty())
        {
            if (!ext.empty())
                setName(body + ext);
            else
                setNameBody(body);
        }
    }
}

} // namespace QV::GP
