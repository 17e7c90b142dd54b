// The name of a file, folder or volume as a colon path (volume:folder:folder:name.ext),
// split against the file system into its parts. A plain value; one thread at a time.
#pragma once

#include "gp/src/FileTypes.h"

#include <memory>
#include <string>

namespace QV::GP
{

class Stream;

class FileName
{
public:
    enum eMode : int32_t
    {
        eMODE_NONE = 0,
        eMODE_FILE = 1,
        eMODE_DIR = 2,
        eMODE_VOLUME = 3,
    };

    static constexpr char cDIR_SEPERATOR = ':';

    FileName();
    FileName(const char* full);
    FileName(const std::string& full);
    FileName(const FileName& other);
    FileName(const FileName& other, eMode mode); // a derived name: folder, volume or file of other
    FileName& operator=(const FileName& other);
    ~FileName();

    const std::string& getFull() const { return m_strFull; }
    const std::string& getVolume() const { return m_strVolume; }
    const std::string& getDir() const { return m_strDir; }
    const std::string& getNameBody() const { return m_strNameBody; }
    const std::string& getNameExt() const { return m_strNameExt; }
    std::string getName() const { return m_strNameBody + m_strNameExt; }
    std::string getPath() const { return m_strVolume + m_strDir; }
    FileTypeHandle getType() const { return m_hType; }
    eMode getMode() const { return m_eMode; }
    // The link through which this name was reached, or null.
    const FileName* getAliasOrigin() const { return m_pAliasOrigin.get(); }

    bool setFull(const std::string& full);
    bool trySetFull(const std::string& full); // true when the name is complete
    // Takes a colon path with its volume as the name of a plain file (or, ending in the separator,
    // of a folder) without asking the file system: the parts and the type (from the extension)
    // an existing file without Mac codes gets. For names read in bulk, such as a collection's
    // tracks, whose files are looked at later. A name without a volume is split by setFull.
    bool setFullAsFile(const std::string& full);
    bool setVolume(const std::string& volume);
    void setPath(const std::string& path);
    void setDir(const std::string& dir);
    bool setName(const std::string& name);
    bool setNameBody(const std::string& body);
    void setNameExt(const std::string& ext, bool withDot);
    void appendNameExt(const std::string& ext, bool withDot);
    bool setExtFromType(bool force);
    bool setType(FileTypeHandle type);
    void reset();

    // Takes the item at an absolute POSIX path that exists; a link is followed to its target
    // when resolveAlias is set. False when nothing is there (the name is then emptied).
    bool setFullFromSystemPath(const std::string& posix, bool resolveAlias);

    // The POSIX path; "" when the volume is unknown.
    std::string getSystemPath(bool resolveAliases) const;
    static std::string POSIX2HFSPath(const std::string& posix);

    bool getParent(FileName& parent) const;
    int getDirPart(int pos, std::string& part, bool backwards) const;

    // Same POSIX path after following links, byte for byte.
    bool operator==(const FileName& other) const;

    static int compFileStr(const char* a, const char* b);
    static int compFileStr(const std::string& a, const char* b);
    static int compFileStr(const char* a, const std::string& b);
    static int compFileStr(const std::string& a, const std::string& b);

    // The stored form: version 2, path style, mode, then the parts the mode carries.
    void write(Stream& stream) const;
    void read(Stream& stream);

private:
    bool init(bool noCheck);
    bool initFromExisting(const std::string& posix, bool resolveAlias);
    void splitAsFolder();
    bool splitAsFile(bool package, const std::string& posix);

    std::string m_strFull;
    std::string m_strVolume;
    std::string m_strDir;
    std::string m_strNameBody;
    std::string m_strNameExt;
    FileTypeHandle m_hType = nullptr;
    eMode m_eMode = eMODE_NONE;
    std::unique_ptr<FileName> m_pAliasOrigin;
};

} // namespace QV::GP
