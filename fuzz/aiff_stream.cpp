// AIFFAudioStream: a file of any bytes opened and read through the deck stream interface.
#include "fuzz/AudioRead.h"
#include "fuzz/FuzzInput.h"

#include "audiofiles/AIFFAudioStream.h"
#include "gp/src/FileTypeManager.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_inited = []
    {
        QV::GP::FileTypeManager::init();
        return true;
    }();
    (void)s_inited;
    fuzzinput::File file(data, size, ".aiff");
    AIFFAudioStream stream;
    if (stream.open(file.colonPath().c_str()))
    {
        fuzzinput::readDeckStream(stream);
        stream.close();
    }
    return 0;
}
