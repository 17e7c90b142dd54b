// Operations on files and folders named by FileName. Every operation answers success as a
// bool and reports nothing itself; callers decide what to tell the user. No shared state:
// any thread may call them.
#pragma once

#include "gp/src/DateTime.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypes.h"

#include <string>

namespace QV::GP
{

struct FileAttributes
{
    enum eFlags : int32_t
    {
        eREAD_ONLY = 1, // the current user may not write the item
        eINVISIBLE = 2, // a dot name, which listings leave out
        eNO_ACCESS = 4, // the current user may not see the folder's contents
        eOWNED = 0x10,  // the current user owns the item
    };

    boost::posix_time::ptime m_created;
    boost::posix_time::ptime m_modified;
    boost::posix_time::ptime m_accessed;
    int32_t m_nSize = 0; // allocated size on the disk in KiB, rounded to the nearest
    int32_t m_nFlags = 0;
};

class FileManager
{
public:
    enum eReadOnlyFlag
    {
        eREAD_ONLY = 0,
        eWRITABLE = 1,
    };

    static bool existsFile(const FileName& name);
    static bool existsDir(const FileName& name);
    static bool createFile(const FileName& name);
    static bool createDir(const FileName& name);
    // Replaces the destination only once the whole copy is on the disk.
    static bool copyFileTo(const FileName& source, const FileName& destination, bool unused = true);
    static bool moveFileTo(const FileName& source, const FileName& destination);
    static bool renameFileTo(const FileName& source, const FileName& newName);
    static bool deleteFile(const FileName& name);
    static bool renameDirTo(const FileName& folder, const FileName& newName);
    static bool removeDir(const FileName& name);
    // Fills the whole record, or leaves it untouched and answers false.
    static bool getFileAttributes(const FileName& name, FileAttributes& attributes);
    static bool setFileAccess(const FileName& name, eReadOnlyFlag flag);
    // A symbolic link named after the target (or the destination) with " Alias" appended.
    static bool createLinkTo(const FileName& target, const FileName& destination);
    static FileTypeHandle getType(const FileName& name) { return name.getType(); }

    static bool getUserHomeDir(FileName& out);
    static bool getUserMusicDir(FileName& out);
    static bool getUserPicturesDir(FileName& out);
    static bool getUserDocumentsDir(FileName& out, const char* subFolder);
    static bool getUserAudioPlugInDir(FileName& out, const char* subFolder);
    static bool getUserApplicationDataDir(FileName& out, bool inMakerFolder, const char* subFolder);
    static bool getCommonDocumentsDir(FileName& out, const char* subFolder);
    static bool getCommonAudioPlugInDir(FileName& out, const char* subFolder);
    static bool getCommonApplicationDataDir(FileName& out, bool inMakerFolder, const char* subFolder);
    static bool getSharedProgramFilesDir(FileName& out, bool inMakerFolder);
    static bool getProgramFilesDir(FileName& out, bool inMakerFolder, const char* subFolder);
    static bool getTmpDir(FileName& out);

    static bool getCurDir(FileName& out);
    static bool setCurDir(const FileName& name);
    static bool getTmpFileName(FileName& name);

    static constexpr const char* cMAKER_FOLDER = "Orvane Labs";
};

} // namespace QV::GP
