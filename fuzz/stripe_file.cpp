// Waveform stripe files: the input stands as the stripe file of a track in a store made in this
// process's folder, is read (header, identifier, data), and what was read is written back and read
// again, which must give the same data.
#include "fuzz/FuzzInput.h"
#include "fuzz/TagApp.h"

#include "collection/StripeFileStore.h"
#include "collection/TrackID.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzinput::TagApp s_app;
    fuzzinput::File file(data, size, ".qrb");
    StripeFileStore store;
    if (!store.init(&s_app, QV::GP::FileName(file.colonPath())))
        return 0;
    TrackID id;
    for (int i = 0; i < TrackID::sc_nSize; ++i)
        id.set(i, static_cast<char>(i * 7 + 1));
    QV::GP::FileName name;
    if (!store.createFileName(id, name, true))
        return 0;
    if (FILE* f = std::fopen(name.getSystemPath(false).c_str(), "wb"))
    {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    QV::GP::ResizableArray<char> stripes;
    TrackID stored;
    if (!store.existsStripeFile(id) || !store.getStripeData(id, stripes, &stored))
        return 0;
    if (stripes.getSize() > size)
        std::abort(); // more data than the file held
    if (!store.createStripeData(stored.isNull() ? id : stored, stripes))
        return 0;
    QV::GP::ResizableArray<char> again;
    const TrackID& written = stored.isNull() ? id : stored;
    if (!store.getStripeData(written, again, nullptr) || again.getSize() != stripes.getSize() ||
        (stripes.getSize() != 0 &&
         std::memcmp(again.getReadBuffer(), stripes.getReadBuffer(), stripes.getSize()) != 0))
        std::abort(); // a written file does not read back
    return 0;
}
