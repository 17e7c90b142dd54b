// The music player's database: a file of any bytes read as the database of a player volume, and
// every track's fields and every playlist read back.
#include "fuzz/FuzzInput.h"
#include "fuzz/TagApp.h"

#include "collection/ITunesFileImport.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/Singleton.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_inited = []
    {
        fuzzinput::TagApp statics; // the statics every track needs
        DisqoraFileTypes::staticInit();
        return true;
    }();
    (void)s_inited;
    fuzzinput::File file(data, size, "");
    fuzzinput::TagApp app;
    ITunesFileImport import;
    import.readIPodDatabase(&app, QV::GP::FileName(file.colonPath()), "Fuzz Pod");
    size_t n = 0;
    for (const auto& [id, track] : import.getTracks())
        n += fuzzinput::readFields(*track) + track->getFileName().getFull().size();
    for (const ITUNES::tPlaylist& playlist : import.getPlaylists())
        n += size_t(playlist.m_name.getLength()) + playlist.m_trackIDs.size();
    return n == size_t(-1) ? 1 : 0;
}
