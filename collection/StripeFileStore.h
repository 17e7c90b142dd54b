// The waveform stripe files on disk: one file per audio identifier in the folder "Stripes" of
// the collection folder, spread over 128 sub-folders by a digest of the identifier.
//
// File layout, little-endian, no gaps: version (1 byte, 4), identifier size (4 bytes, 256), the
// 256 identifier bytes, data size n (4 bytes), n stripe bytes; 265 + n bytes in all, no name
// extension, the stripe file type in the extended attributes where the file system takes them.
//
// init runs once on the main thread before the store is installed (StripeManager::setInstance);
// afterwards every operation works on local objects and may run on any thread. Files are replaced
// as a whole, so two writers of one identifier leave one complete file, never a mixed one.
#pragma once

#include "collection/StripeManager.h"
#include "gp/src/FileName.h"

#include <cstdint>
#include <string>

class IAppBase;
class ProgressDialog;
class TrackID;

class StripeFileStore : public StripeManager
{
public:
    static constexpr unsigned char c_version = 4;
    static constexpr uint32_t c_headerSize = 265;

    // folder: its path part is the collection folder. True when the store folder exists
    // afterwards (made when missing). app gives the file-type table; it may be null in tools.
    bool init(IAppBase* app, const QV::GP::FileName& folder);
    void deInit() {}

    // The stripe file of the identifier; with create, its sub-folder is made when missing (false
    // when that fails). Without create it cannot fail.
    bool createFileName(const TrackID& id, QV::GP::FileName& name, bool create);
    // The 28-character file name of a digest.
    static bool MD5ID2Text(const uint32_t digest[4], std::string& text);
    // The four digest words of an identifier, as the file names use them.
    static void digest(const TrackID& id, uint32_t out[4]);

    bool existsStripeFile(const TrackID& id) override;
    // A file that is shorter than its header, names a data size beyond its end or has another
    // version is refused (false, data empty) without allocating for the stated size.
    bool getStripeData(const TrackID& id, QV::GP::ResizableArray<char>& data, TrackID* storedId) override;
    // False, with a log line, when the sub-folder cannot be made or the file cannot be written
    // completely; an earlier file of the identifier then stays as it was.
    bool createStripeData(const TrackID& id, const QV::GP::ResizableArray<char>& data) override;

    // Copies the files below folder (another collection's stripe folder) to the same places in
    // the store. Only regular files are copied: links are not followed, and a name that would
    // land outside the store is passed over. dialog may be null; its cancel stops the copy. False
    // when some destination folder could not be made.
    bool importStripeDir(ProgressDialog* dialog, const QV::GP::FileName& folder);

    const QV::GP::FileName& getDirectory() const { return m_directory; }

private:
    static constexpr char c_readableChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";

    IAppBase* m_pIApp = nullptr;
    QV::GP::FileName m_directory;
};
