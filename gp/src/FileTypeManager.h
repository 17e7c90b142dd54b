// The process-wide registry of file types and groups, filled in nested registrations.
// No locks: registrations happen on the main thread at start-up and shutdown only; between
// them every thread may look types up.
#pragma once

#include "gp/src/FileTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace QV::GP
{

class FileName;

// The values index the table of standard types in init() and s_hStdTypes. A new type needs a row
// at the same place in that table, and eFT_COUNT must stay last because it sizes both arrays.
enum eStdFileType
{
    eFT_UNKNOWN = 0,
    eFT_DIRECTORY,
    eFT_VOLUME,
    eFT_WAV,
    eFT_AIFF,
    eFT_SD2,
    eFT_MIDI,
    eFT_APPLICATION,
    eFT_BUNDLE,
    eFT_GIF,
    eFT_BMP,
    eFT_PICT,
    eFT_COUNT
};

// The values index s_hStdGroups, and eFG_COUNT sizes it. Each new value needs an assignment in
// init(), or its handle stays null.
enum eStdGroupType
{
    eFG_ALL_FILES = 0,
    eFG_AUDIO,
    eFG_SAMPLE,
    eFG_BITMAP,
    eFG_MIDI_SEQUENCE,
    eFG_COUNT
};

class FileTypeManager
{
public:
    // Describes one registration by its sequence number and the lengths of both lists when it
    // began. The entries from those positions on are the ones unregister() deletes. The default of
    // -1 marks a handle that was refused.
    struct RegistrationHandle
    {
        int32_t m_nSequence = -1;
        int32_t m_nTypePos = -1;
        int32_t m_nGroupPos = -1;
        bool isValid() const { return m_nSequence >= 0; }
        bool operator==(const RegistrationHandle&) const = default;
    };

    // Repeated calls return at once and are not counted, so a single deInit() undoes them all.
    static bool init();
    static void deInit();

    static RegistrationHandle beginRegister();
    static void endRegister(const RegistrationHandle& h);
    static bool isRegistration();
    static void unregister(const RegistrationHandle& h);

    static FileTypeGroupHandle registerGroup(const char* singular, const char* plural);
    static FileTypeHandle registerType(const char* singular, const char* plural, const char* extension,
                                       FileTypeMacMagic magic);
    // Adds the type to the given group as well as to its own.
    static FileTypeHandle registerType(const char* singular, const char* plural, const char* extension,
                                       FileTypeMacMagic magic, FileTypeGroupHandle group);
    static void registerExtensionForType(const char* extension, FileTypeHandle type);
    static void registerMacMagicForType(FileTypeMacMagic magic, FileTypeHandle type);
    static void registerTypeInGroup(FileTypeHandle type, FileTypeGroupHandle group);

    static FileTypeHandle getStdType(eStdFileType t);
    static FileTypeGroupHandle getStdGroup(eStdGroupType g);
    static const FileTypeDescr& getTypeDescrFor(FileTypeHandle type);
    static const FileTypeGroupDescr& getGroupDescrFor(FileTypeGroupHandle group);
    static std::string getDefaultExtension(FileTypeHandle type);
    static FileTypeMacMagic getDefaultMacMagic(FileTypeHandle type);
    static bool isTypeInGroup(FileTypeHandle type, FileTypeGroupHandle group);

    static FileTypeHandle getAnyTypeForExtension(const std::string& extension);
    static FileTypeHandle getUniqueTypeForExtension(const std::string& extension);
    static int getTypesForExtension(const std::string& extension, std::vector<FileTypeHandle>& out);
    static FileTypeHandle getAnyTypeForMacMagic(FileTypeMacMagic magic);
    // Null means that several types share the code; no match gives the unknown type.
    static FileTypeHandle getUniqueTypeForMacMagic(FileTypeMacMagic magic);
    static int getTypesForMacMagic(FileTypeMacMagic magic, std::vector<FileTypeHandle>& out);

    // A folder with the extension of the application or bundle type is a package: it is
    // named and typed as a file.
    static bool isPackageExtension(const std::string& extension);

    // May change the type stored in the name, which is why the argument is not const.
    static bool determineType(FileName& name);

    static FileTypeMacMagic m_sApplicationSignature;

private:
    static bool s_bInit;
    // Owns the descriptions. They are allocated one by one, so handles stay valid when the list
    // grows.
    static std::vector<FileTypeDescr*> s_collTypes;
    static std::vector<FileTypeGroupDescr*> s_collGroups;
    static FileTypeHandle s_hStdTypes[eFT_COUNT];
    static FileTypeGroupHandle s_hStdGroups[eFG_COUNT];
    static RegistrationHandle s_hStdRegistration;
    // Registrations begun and not yet undone; also the sequence number of the next one.
    static int32_t m_nRegistrationCount;
    // Length of s_collTypes when the open registration began, or -1 when none is open.
    static int32_t m_nCurrentRegistrationPosType;
    static int32_t m_nCurrentRegistrationPosGroup;
};

} // namespace QV::GP
