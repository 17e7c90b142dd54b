// The music library's XML file (a property list): read with its playlists, and every track's fields
// and every playlist read back.
#include "fuzz/FuzzInput.h"
#include "fuzz/ImportRead.h"
#include "fuzz/TagApp.h"

#include "collection/ITunesFileImport.h"
#include "foundation/DisqoraFileTypes.h"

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
    fuzzinput::File file(data, size, ".xml");
    fuzzinput::TagApp app;
    ITunesFileImport import;
    import.importXML(QV::GP::FileName(file.colonPath()), &app, true);
    return fuzzinput::readImport(import) == size_t(-1) ? 1 : 0;
}
