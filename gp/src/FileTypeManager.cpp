/*
 * Keeps the table of known file types and groups and finds a type by extension, by Mac code or by
 * looking at a file on disk. Types and groups are appended to two lists while a registration is
 * open, and the handles given out are plain pointers to the entries. A registration is undone by
 * cutting both lists back to the lengths they had when it began, so registrations have to be
 * undone in reverse order. init() fills in the standard entries and must run before other types
 * are registered; deInit() deletes whatever is left and makes outstanding handles invalid.
 */
#include "gp/src/FileTypeManager.h"

#include "gp/src/FileManager.h"
#include "gp/src/FileName.h"

#include "platform/files/MacCodes.h"
#include "platform/files/Nodes.h"

#include <algorithm>

namespace QV::GP
{

namespace
{

// Stands in for the unknown type and the all-files group before the registry is filled.
FileTypeDescr& fallbackType()
{
    // The own group is null here, so a group handle built from this type is null too.
    static FileTypeDescr d{"Unknown", "All Files", {"*"}, {cMAC_MAGIC_ANY}, nullptr};
    return d;
}

FileTypeGroupDescr& fallbackGroup()
{
    static FileTypeGroupDescr g{"Unknown", "All Files", {}};
    return g;
}

constexpr FileTypeMacMagic magic(const char (&c)[5])
{
    // The casts to uint8_t keep a character above 127 from being sign-extended into the higher
    // bytes. "WAVE" gives 0x57415645.
    return (FileTypeMacMagic(uint8_t(c[0])) << 24) | (FileTypeMacMagic(uint8_t(c[1])) << 16) |
           (FileTypeMacMagic(uint8_t(c[2])) << 8) | FileTypeMacMagic(uint8_t(c[3]));
}

} // namespace

FileTypeGroupHandle::FileTypeGroupHandle(FileTypeDescr* type) : m_pGroup(type ? type->m_pOwnGroup : nullptr)
{
}

const FileTypeDescr& FileTypeGroupDescr::getProxy2(FileTypeHandle member)
{
    return FileTypeManager::getTypeDescrFor(member);
}

const std::vector<std::string>& FileTypeGroupDescr::getExtensionsOf(size_t member) const
{
    // An index past the end throws std::out_of_range from at(). A null member gives the extensions
    // of the unknown type.
    return getProxy2(m_collMembers.at(member)).m_collExtensions;
}

FileTypeMacMagic FileTypeManager::m_sApplicationSignature = cMAC_MAGIC_ANY;
bool FileTypeManager::s_bInit = false;
std::vector<FileTypeDescr*> FileTypeManager::s_collTypes;
std::vector<FileTypeGroupDescr*> FileTypeManager::s_collGroups;
FileTypeHandle FileTypeManager::s_hStdTypes[eFT_COUNT] = {};
FileTypeGroupHandle FileTypeManager::s_hStdGroups[eFG_COUNT] = {};
FileTypeManager::RegistrationHandle FileTypeManager::s_hStdRegistration;
int32_t FileTypeManager::m_nRegistrationCount = 0;
int32_t FileTypeManager::m_nCurrentRegistrationPosType = -1;
int32_t FileTypeManager::m_nCurrentRegistrationPosGroup = -1;

bool FileTypeManager::init()
{
    if (s_bInit)
        return true;
    // Has to be set before the registrations below, because registerGroup() refuses to work while
    // it is false.
    s_bInit = true;
    // If a caller already has a registration open, the standard entries join that one. The handle
    // then stays invalid, and endRegister() and unregister() ignore it.
    s_hStdRegistration = isRegistration() ? RegistrationHandle{} : beginRegister();

    struct Std
    {
        const char* singular;
        const char* plural;
        const char* extension;
        FileTypeMacMagic magic;
    };
    // Indexed by eStdFileType, so the rows must stay in the order of that enum.
    static const Std cStd[eFT_COUNT] = {
        {"Unknown", "All Files", "*", magic("????")},
        {"Directory", "Directories", "*", magic("????")},
        {"Volume", "Volumes", "*", magic("????")},
        {"WAV File", "WAV Files", "wav", magic("WAVE")},
        {"AIFF File", "AIFF Files", "aif", magic("AIFF")},
        {"SD2 File", "SD2 Files", "sd2", magic("Sd2f")},
        {"MIDI File", "MIDI Files", "mid", magic("Midi")},
        {"Executable File", "Executable Files", "app", magic("APPL")},
        {"Dynamic Link Library", "Dynamic Link Libraries", "bundle", magic("BNDL")},
        {"GIF File", "GIF Files", "gif", magic("GIF ")},
        {"Bitmap File", "Bitmap Files", "bmp", magic("BMPf")},
        {"Picture File", "Picture Files", "pic", magic("PICT")},
    };
    for (int i = 0; i < eFT_COUNT; ++i)
    {
        s_hStdTypes[i] = registerType(cStd[i].singular, cStd[i].plural, cStd[i].extension, cStd[i].magic);
        if (i == eFT_WAV)
        {
            // Further codes go behind the first, so "WAVE" stays the default code while files
            // marked with either of these are recognised as well.
            registerMacMagicForType(magic("WAV "), s_hStdTypes[i]);
            registerMacMagicForType(magic(".WAV"), s_hStdTypes[i]);
        }
        else if (i == eFT_AIFF)
        {
            registerExtensionForType("aiff", s_hStdTypes[i]);
        }
    }

    // No group is registered for this one: the handle takes the own group that registerType() made
    // for the unknown type, whose plural is "All Files".
    s_hStdGroups[eFG_ALL_FILES] = FileTypeGroupHandle(s_hStdTypes[eFT_UNKNOWN]);
    s_hStdGroups[eFG_AUDIO] = registerGroup("Audio File", "Audio Files");
    // The type keeps its own group as well; membership here is an additional listing, and
    // m_pOwnGroup does not change.
    registerTypeInGroup(s_hStdTypes[eFT_WAV], s_hStdGroups[eFG_AUDIO]);
    registerTypeInGroup(s_hStdTypes[eFT_AIFF], s_hStdGroups[eFG_AUDIO]);
    registerTypeInGroup(s_hStdTypes[eFT_SD2], s_hStdGroups[eFG_AUDIO]);
    s_hStdGroups[eFG_SAMPLE] = registerGroup("Sample File", "Sample Files");
    s_hStdGroups[eFG_BITMAP] = registerGroup("Bitmap File", "Bitmap Files");
    s_hStdGroups[eFG_MIDI_SEQUENCE] = registerGroup("Midi Sequence", "Midi Sequences");
    registerTypeInGroup(s_hStdTypes[eFT_MIDI], s_hStdGroups[eFG_MIDI_SEQUENCE]);

    endRegister(s_hStdRegistration);
    return true;
}

void FileTypeManager::deInit()
{
    if (!s_bInit)
        return;
    // Succeeds only if the standard registration is the last one not yet undone. Otherwise it does
    // nothing, and the loops below delete the entries of all registrations together.
    unregister(s_hStdRegistration);
    for (FileTypeGroupDescr* g : s_collGroups)
        delete g;
    for (FileTypeDescr* t : s_collTypes)
        delete t;
    s_collGroups.clear();
    s_collTypes.clear();
    // The standard handles point into what was just deleted. Once they are null, lookups use the
    // fallback descriptions again.
    std::fill(std::begin(s_hStdTypes), std::end(s_hStdTypes), nullptr);
    std::fill(std::begin(s_hStdGroups), std::end(s_hStdGroups), nullptr);
    s_hStdRegistration = {};
    // Registrations that were never undone are gone with the collections.
    m_nRegistrationCount = 0;
    m_nCurrentRegistrationPosType = -1;
    m_nCurrentRegistrationPosGroup = -1;
    s_bInit = false;
}

// Opens a registration and notes the current lengths of both lists; gives an invalid handle if one
// is already open. After a fresh init() there are 12 types and 16 groups, 12 of them the types'
// own, so the next handle is {1, 12, 16}.
FileTypeManager::RegistrationHandle FileTypeManager::beginRegister()
{
    if (m_nCurrentRegistrationPosType >= 0 || m_nCurrentRegistrationPosGroup >= 0)
        return {};
    m_nCurrentRegistrationPosType = static_cast<int32_t>(s_collTypes.size());
    m_nCurrentRegistrationPosGroup = static_cast<int32_t>(s_collGroups.size());
    return {m_nRegistrationCount++, m_nCurrentRegistrationPosType, m_nCurrentRegistrationPosGroup};
}

// Closes the open registration only for the handle that opened it; a stale or invalid handle
// changes nothing. The entries stay until unregister().
void FileTypeManager::endRegister(const RegistrationHandle& h)
{
    if (h.m_nSequence >= 0 && h.m_nTypePos == m_nCurrentRegistrationPosType &&
        h.m_nGroupPos == m_nCurrentRegistrationPosGroup && h.m_nSequence == m_nRegistrationCount - 1)
    {
        m_nCurrentRegistrationPosType = -1;
        m_nCurrentRegistrationPosGroup = -1;
    }
}

bool FileTypeManager::isRegistration()
{
    return m_nCurrentRegistrationPosType >= 0 || m_nCurrentRegistrationPosGroup >= 0;
}

// Undoes the newest registration, and only while none is open. With sequences 0, 1 and 2 in place
// the count is 3, so only the handle with sequence 2 is accepted; after that it is the turn of 1.
// Other handles are ignored without a report. Handles to the removed types and groups must not be
// used afterwards.
void FileTypeManager::unregister(const RegistrationHandle& h)
{
    if (h.m_nSequence < 0 || isRegistration() || m_nRegistrationCount <= 0 ||
        h.m_nSequence != m_nRegistrationCount - 1 || h.m_nTypePos < 0 || h.m_nGroupPos < 0 ||
        static_cast<size_t>(h.m_nTypePos) > s_collTypes.size() ||
        static_cast<size_t>(h.m_nGroupPos) > s_collGroups.size())
        return;
    for (size_t i = static_cast<size_t>(h.m_nGroupPos); i < s_collGroups.size(); ++i)
        delete s_collGroups[i];
    s_collGroups.resize(static_cast<size_t>(h.m_nGroupPos));
    // The removed pointers are copied out before the list is cut, since they are still needed to
    // clean the remaining groups and to delete the types.
    std::vector<FileTypeDescr*> gone(s_collTypes.begin() + h.m_nTypePos, s_collTypes.end());
    s_collTypes.resize(static_cast<size_t>(h.m_nTypePos));
    // A group that stays must not keep a pointer to a deleted type.
    for (FileTypeGroupDescr* g : s_collGroups)
        std::erase_if(g->m_collMembers,
                      [&](FileTypeHandle t) { return std::find(gone.begin(), gone.end(), t) != gone.end(); });
    for (FileTypeDescr* t : gone)
        delete t;
    // Frees the sequence number for the next beginRegister(), so an old handle must not be kept
    // after its registration is undone.
    --m_nRegistrationCount;
}

// Makes a new group on each call, without looking for one of the same name. Null names become
// empty strings, and the result is null unless init() has run and a registration is open.
FileTypeGroupHandle FileTypeManager::registerGroup(const char* singular, const char* plural)
{
    if (!s_bInit || !isRegistration())
        return nullptr;
    auto* g = new FileTypeGroupDescr{singular ? singular : "", plural ? plural : "", {}};
    s_collGroups.push_back(g);
    return g;
}

// Each type gets a group of its own with the same names and itself as first member. Both are made
// in the same registration, so unregister() removes them together and m_pOwnGroup does not outlive
// its group.
FileTypeHandle FileTypeManager::registerType(const char* singular, const char* plural, const char* extension,
                                             FileTypeMacMagic magic)
{
    // registerGroup() checks that registering is allowed, so a null result here also stops the
    // type from being made.
    FileTypeGroupHandle own = registerGroup(singular, plural);
    if (!own)
        return nullptr;
    auto* t = new FileTypeDescr{
        own->m_strSingular, own->m_strPlural, {extension ? extension : ""}, {magic}, own.get()};
    s_collTypes.push_back(t);
    own->m_collMembers.push_back(t);
    return t;
}

FileTypeHandle FileTypeManager::registerType(const char* singular, const char* plural, const char* extension,
                                             FileTypeMacMagic magic, FileTypeGroupHandle group)
{
    // A null group does no harm: the type is still registered and returned, just without the extra
    // membership.
    FileTypeHandle t = registerType(singular, plural, extension, magic);
    if (t)
        registerTypeInGroup(t, group);
    return t;
}

// Does not need an open registration. An extension added to a type from an earlier registration
// stays when a later one is undone, because unregister() removes whole types only.
void FileTypeManager::registerExtensionForType(const char* extension, FileTypeHandle type)
{
    if (type && extension)
        type->m_collExtensions.emplace_back(extension);
}

void FileTypeManager::registerMacMagicForType(FileTypeMacMagic magic, FileTypeHandle type)
{
    if (type)
        type->m_collMacMagics.push_back(magic);
}

// Neither duplicates nor a null type are filtered out; a null member reads as the unknown type
// through getProxy2().
void FileTypeManager::registerTypeInGroup(FileTypeHandle type, FileTypeGroupHandle group)
{
    if (group)
        group->m_collMembers.push_back(type);
}

// Null for a value outside the enum, and also before init() and after deInit().
FileTypeHandle FileTypeManager::getStdType(eStdFileType t)
{
    return t >= 0 && t < eFT_COUNT ? s_hStdTypes[t] : nullptr;
}

FileTypeGroupHandle FileTypeManager::getStdGroup(eStdGroupType g)
{
    return g >= 0 && g < eFG_COUNT ? s_hStdGroups[g] : nullptr;
}

// Gives a usable description for a null handle too: the registered unknown type, or the built-in
// fallback while the registry is empty.
const FileTypeDescr& FileTypeManager::getTypeDescrFor(FileTypeHandle type)
{
    if (type)
        return *type;
    return s_hStdTypes[eFT_UNKNOWN] ? *s_hStdTypes[eFT_UNKNOWN] : fallbackType();
}

const FileTypeGroupDescr& FileTypeManager::getGroupDescrFor(FileTypeGroupHandle group)
{
    if (group)
        return *group.get();
    return s_hStdGroups[eFG_ALL_FILES] ? *s_hStdGroups[eFG_ALL_FILES].get() : fallbackGroup();
}

std::string FileTypeManager::getDefaultExtension(FileTypeHandle type)
{
    const FileTypeDescr& d = getTypeDescrFor(type);
    return d.m_collExtensions.empty() ? std::string() : d.m_collExtensions.front();
}

FileTypeMacMagic FileTypeManager::getDefaultMacMagic(FileTypeHandle type)
{
    if (!type || type->m_collMacMagics.empty())
        return cMAC_MAGIC_ANY;
    return type->m_collMacMagics.front();
}

bool FileTypeManager::isTypeInGroup(FileTypeHandle type, FileTypeGroupHandle group)
{
    if (!group)
        return false;
    const auto& m = group->m_collMembers;
    return std::find(m.begin(), m.end(), type) != m.end();
}

// Fills out in registration order, after clearing it. A type that lists a matching extension twice
// appears twice and counts as two.
int FileTypeManager::getTypesForExtension(const std::string& extension, std::vector<FileTypeHandle>& out)
{
    out.clear();
    for (FileTypeDescr* t : s_collTypes)
        for (const std::string& e : t->m_collExtensions)
            if (FileName::compFileStr(e, extension) == 0)
                out.push_back(t);
    return static_cast<int>(out.size());
}

// The type registered first wins when several share the extension.
FileTypeHandle FileTypeManager::getAnyTypeForExtension(const std::string& extension)
{
    std::vector<FileTypeHandle> found;
    getTypesForExtension(extension, found);
    return found.empty() ? getStdType(eFT_UNKNOWN) : found.front();
}

// Tells three cases apart: the unknown type when nothing matches, the type when there is one
// match, and null when there are several.
FileTypeHandle FileTypeManager::getUniqueTypeForExtension(const std::string& extension)
{
    std::vector<FileTypeHandle> found;
    getTypesForExtension(extension, found);
    if (found.empty())
        return getStdType(eFT_UNKNOWN);
    return found.size() == 1 ? found.front() : nullptr;
}

int FileTypeManager::getTypesForMacMagic(FileTypeMacMagic magic, std::vector<FileTypeHandle>& out)
{
    out.clear();
    for (FileTypeDescr* t : s_collTypes)
        for (FileTypeMacMagic m : t->m_collMacMagics)
            if (m == magic)
                out.push_back(t);
    return static_cast<int>(out.size());
}

FileTypeHandle FileTypeManager::getAnyTypeForMacMagic(FileTypeMacMagic magic)
{
    std::vector<FileTypeHandle> found;
    getTypesForMacMagic(magic, found);
    return found.empty() ? getStdType(eFT_UNKNOWN) : found.front();
}

FileTypeHandle FileTypeManager::getUniqueTypeForMacMagic(FileTypeMacMagic magic)
{
    // The unknown, directory and volume types all carry this code, so a search would find several
    // matches and answer null instead of the unknown type.
    if (magic == cMAC_MAGIC_ANY)
        return getStdType(eFT_UNKNOWN);
    std::vector<FileTypeHandle> found;
    getTypesForMacMagic(magic, found);
    if (found.empty())
        return getStdType(eFT_UNKNOWN);
    return found.size() == 1 ? found.front() : nullptr;
}

bool FileTypeManager::isPackageExtension(const std::string& extension)
{
    if (extension.empty())
        return false;
    FileTypeHandle t = getUniqueTypeForExtension(extension);
    // The null test matters: before init() the standard handles are null as well, and an ambiguous
    // extension would compare equal to them.
    return t && (t == getStdType(eFT_APPLICATION) || t == getStdType(eFT_BUNDLE));
}

// Tries the extension first, then whether the node is a folder, then the Mac type code. An
// ambiguous or unknown answer moves on to the next test, and false without a call to setType()
// means that none of them decided.
bool FileTypeManager::determineType(FileName& name)
{
    if (name.getMode() != FileName::eMODE_FILE || !FileManager::existsFile(name))
        return false;
    const std::string& ext = name.getNameExt();
    // The first character is dropped before the lookup, so ".wav" is searched as "wav" and a lone
    // dot is skipped.
    if (ext.size() > 1)
    {
        FileTypeHandle t = getUniqueTypeForExtension(ext.substr(1));
        if (t && t != getStdType(eFT_UNKNOWN))
            return name.setType(t);
    }
    std::string posix = name.getSystemPath(false);
    // Comes after the extension test, so that a folder ending in ".app" can get the application
    // type rather than the directory type.
    if (plat::nodeKind(posix) == plat::NodeKind::Folder)
    {
        name.setType(getStdType(eFT_DIRECTORY));
        return true;
    }
    uint32_t type = 0, creator = 0;
    if (plat::readMacCodes(posix, type, creator) && type != 0)
    {
        FileTypeHandle t = getUniqueTypeForMacMagic(type);
        if (t && t != getStdType(eFT_UNKNOWN))
            return name.setType(t);
    }
    return false;
}

} // namespace QV::GP
