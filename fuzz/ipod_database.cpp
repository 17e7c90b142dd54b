// The music player's database: a file of any bytes read as the database of a player volume, and
// every track's fields and every playlist read back.
#include "fuzz/FuzzInput.h"
#include "fuzz/ImportRead.h"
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
    return fuzzinput::readImport(import) == size_t(-1) ? 1 : 0;
}
