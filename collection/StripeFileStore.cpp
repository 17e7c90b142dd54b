/*
 * Maps an audio identifier to a stripe file, and reads, writes and imports such files. The
 * identifier's digest picks both the sub-folder and the file name, and existsStripeFile,
 * getStripeData and createStripeData all get their path from createFileName. init must come first:
 * it sets m_directory, which the other operations only read. Paths stay in colon form and are
 * turned into POSIX form just for testing and making folders.
 */
#include "collection/StripeFileStore.h"

#include "analysis/MD5.h"
#include "app/api/IAppBase.h"
#include "app/api/ProgressDialog.h"
#include "collection/TrackID.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/Log.h"
#include "foundation/Singleton.h"
#include "gp/src/AtomicFileStorage.h"
#include "gp/src/FileManager.h"
#include "gp/src/FileSearch.h"
#include "gp/src/FileStream.h"
#include "gp/src/FileTypeManager.h"

#include "platform/files/ColonPath.h"
#include "platform/files/Nodes.h"

#include <sys/stat.h>

#include <cstdio>

namespace
{

constexpr char c_sep = QV::GP::FileName::cDIR_SEPERATOR;

std::string withSeparator(std::string path)
{
    // The empty test comes first because back() on an empty string is undefined. A path that
    // already ends in the separator stays as it is, so applying this twice does no harm.
    if (path.empty() || path.back() != c_sep)
        path += c_sep;
    return path;
}

QV::GP::FileName folderName(const std::string& path)
{
    QV::GP::FileName name;
    name.setPath(withSeparator(path));
    return name;
}

// Folders are tested and made on their POSIX path: a file standing where a folder belongs is not
// a folder (a file name would be parsed as that file).
bool isFolder(const std::string& colonPath)
{
    const std::string posix = plat::colonToPosix(withSeparator(colonPath));
    return !posix.empty() && plat::nodeKind(posix, false) == plat::NodeKind::Folder;
}

// Makes the last component only, as mkdir does, so the parent must exist: init makes the store
// folder before createFileName adds a sub-folder.
bool makeFolder(const std::string& colonPath)
{
    if (isFolder(colonPath))
        return true;
    const std::string posix = plat::colonToPosix(withSeparator(colonPath));
    // Another writer may have made it meanwhile.
    return !posix.empty() && (::mkdir(posix.c_str(), 0777) == 0 || isFolder(colonPath));
}

void logPath(const wchar_t* format, const QV::GP::FileName& name)
{
    Log::logf(Log::eError, format, String(name.getSystemPath(false).c_str()).getBuffer());
}

} // namespace

bool StripeFileStore::init(IAppBase* app, const QV::GP::FileName& folder)
{
    m_pIApp = app;
    const std::string path = withSeparator(folder.getPath()) + "Stripes";
    m_directory = folderName(path);
    return makeFolder(path);
}

void StripeFileStore::digest(const TrackID& id, uint32_t out[4])
{
    MD5().transformByteArray(id.getBytes(), TrackID::sc_nSize, out);
}

// Each 32-bit word gives seven characters: six of five bits, lowest bits first, then one for the
// top two bits. The word 0x80000001 becomes BAAAAAC. Changing the alphabet or the bit order would
// make files already stored unfindable.
bool StripeFileStore::MD5ID2Text(const uint32_t digest[4], std::string& text)
{
    std::string name;
    name.reserve(28);
    for (int word = 0; word < 4; ++word)
    {
        const uint32_t w = digest[word];
        for (int shift = 0; shift <= 25; shift += 5)
            name += c_readableChars[(w >> shift) & 31];
        name += c_readableChars[w >> 30];
    }
    text = name;
    return true;
}

bool StripeFileStore::createFileName(const TrackID& id, QV::GP::FileName& name, bool create)
{
    uint32_t words[4];
    digest(id, words);
    char sub[8];
    // The low seven bits give 0 to 127, so a first word of 0x1A5 leads to 037.
    std::snprintf(sub, sizeof sub, "%03i", static_cast<int>(words[0] & 0x7f));
    const std::string folder = withSeparator(m_directory.getPath()) + sub + c_sep;
    if (create && !makeFolder(folder))
        return false;
    std::string file;
    MD5ID2Text(words, file);
    name.reset();
    name.setFullAsFile(folder + file);
    // The application's type table comes first; without it the singleton serves, and if that is
    // missing too the name is left without the stripe type.
    DisqoraFileTypes* types = m_pIApp ? m_pIApp->getFileTypes() : nullptr;
    if (!types)
        types = QV::PAT::Singleton<DisqoraFileTypes>::m_pIAmTheOnlyOne;
    if (types && types->m_hTypeStripe)
        name.setType(types->m_hTypeStripe);
    return true;
}

// Tests only that the file exists; its header is not read, so getStripeData may still refuse it.
bool StripeFileStore::existsStripeFile(const TrackID& id)
{
    QV::GP::FileName name;
    createFileName(id, name, false);
    return QV::GP::FileManager::existsFile(name);
}

bool StripeFileStore::getStripeData(const TrackID& id, QV::GP::ResizableArray<char>& data, TrackID* storedId)
{
    // Emptied before any check, so an early return leaves no old bytes with the caller.
    data.lossyResize(0);
    if (id.isNull())
        return false;
    QV::GP::FileName name;
    createFileName(id, name, false);
    QV::GP::FileStream stream;
    if (!stream.open(name, QV::GP::IStorage::eAccessRead))
        return false;
    stream.setByteOrder(QV::GP::Endian::eLittleEndian);
    QV::GP::FileStorage& storage = stream.getFileStorage();
    storage.seek(0, QV::GP::IStorage::eSeekFromEnd);
    const int end = storage.getPos();
    storage.seek(0, QV::GP::IStorage::eSeekFromStart);
    const uint32_t fileSize = end > 0 ? static_cast<uint32_t>(end) : 0;

    TrackID stored;
    uint32_t size = 0;
    // The length test also guards the subtraction below: once it holds, fileSize - c_headerSize
    // cannot wrap around.
    bool header = fileSize >= c_headerSize && stream.readU8() == c_version;
    if (header)
    {
        stream.readU32(); // the identifier's size: always 256, not relied on
        header = stream.readRaw(stored.getBytes(), TrackID::sc_nSize) == TrackID::sc_nSize;
        size = stream.readU32();
    }
    if (!header)
    {
        stream.close();
        return false;
    }
    // The stated size is checked against the file before anything is allocated for it.
    if (size > fileSize - c_headerSize)
    {
        stream.close();
        logPath(L"Stripes: %ls states more data than it holds; ignored", name);
        return false;
    }
    data.lossyResize(size);
    // An empty stripe is valid and skips the read. Bytes beyond the stated size are ignored: a
    // 300-byte file may state at most 35.
    const bool complete = size == 0 || stream.readRaw(data.getWriteBuffer(), size) == size;
    stream.close();
    if (!complete)
    {
        data.lossyResize(0);
        return false;
    }
    // Set only on success and not compared with id here; the caller learns which identifier the
    // file holds.
    if (storedId)
        *storedId = stored;
    return true;
}

bool StripeFileStore::createStripeData(const TrackID& id, const QV::GP::ResizableArray<char>& data)
{
    QV::GP::FileName name;
    if (!createFileName(id, name, true))
    {
        logPath(L"Stripes: cannot make the folder of %ls", name);
        return false;
    }
    QV::GP::AtomicFileStream stream;
    if (!stream.open(name))
    {
        logPath(L"Stripes: cannot create %ls", name);
        return false;
    }
    stream.setByteOrder(QV::GP::Endian::eLittleEndian);
    const uint32_t size = data.getSize();
    // The field order must match getStripeData, and 1 + 4 + 256 + 4 bytes give c_headerSize. The
    // chain stops at the first short write, so commit is reached only when every field was
    // written.
    bool ok = stream.writeU8(c_version) == 1 && stream.writeU32(TrackID::sc_nSize) == 4 &&
              stream.writeRaw(id.getBytes(), TrackID::sc_nSize) == TrackID::sc_nSize && stream.writeU32(size) == 4 &&
              (size == 0 || stream.writeRaw(data.getReadBuffer(), size) == size);
    ok = ok && stream.commit();
    if (!ok)
    {
        stream.close();
        logPath(L"Stripes: cannot write %ls", name);
    }
    return ok;
}

bool StripeFileStore::importStripeDir(ProgressDialog* dialog, const QV::GP::FileName& folder)
{
    const std::string source = withSeparator(folder.getFull());
    const std::string store = withSeparator(m_directory.getPath());
    QV::GP::FileSearch search(QV::GP::FileTypeManager::getStdType(QV::GP::eFT_UNKNOWN), folderName(source),
                              QV::GP::FileSearch::eRECURSIVE);
    bool ok = true;
    QV::GP::FileName item;
    while (search.findNext(item))
    {
        // A cancel ends the loop but does not count as a failure in the result.
        if (dialog && dialog->isCancelled())
            break;
        // Links are left out by the search; what remains must be a regular file itself.
        const std::string& full = item.getFull();
        if (plat::nodeKind(item.getSystemPath(false), false) != plat::NodeKind::File)
            continue;
        // Requires the source prefix and at least one more character, so relative below is never
        // empty and front() is valid.
        if (full.size() <= source.size() || full.compare(0, source.size(), source) != 0)
            continue;
        if (dialog)
        {
            // Shortens the label to the last two components, usually sub-folder and file name,
            // with the separator before them.
            const size_t last = full.rfind(c_sep);
            std::string shown = full;
            if (last != std::string::npos && last > 0)
            {
                const size_t before = full.rfind(c_sep, last - 1);
                if (before != std::string::npos)
                    shown = full.substr(before);
            }
            dialog->setProgressLabel(String(("Copying " + shown).c_str()));
            dialog->progress();
        }
        const std::string relative = full.substr(source.size());
        // Every component of the relative name is an entry the search found below the source; a
        // component that could step out of a folder is refused all the same.
        if (relative.find("::") != std::string::npos || relative.front() == c_sep)
            continue;
        QV::GP::FileName destination;
        destination.setFullAsFile(store + relative);
        if (!makeFolder(destination.getPath()))
        {
            // One folder that cannot be made does not end the import; later files are still tried.
            ok = false;
            continue;
        }
        QV::GP::FileManager::copyFileTo(item, destination);
    }
    return ok;
}
