// MP4QtTag: the tags of a file of any bytes read into a track, then written back and read again.
#include "fuzz/FuzzInput.h"
#include "fuzz/TagApp.h"

#include "audiofiles/MP4QtTag.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzinput::TagApp s_app;
    fuzzinput::File file(data, size, ".m4a");
    SmartPtr<ContentEntryTrack> track = s_app.makeTrack(file.colonPath());
    {
        MP4QtTag tag;
        if (tag.readTag(track, false, true) != 0)
            return 0;
    }
    fuzzinput::readFields(*track);
    {
        MP4QtTag tag;
        tag.writeTag(track, true, true, false);
    }
    SmartPtr<ContentEntryTrack> again = s_app.makeTrack(file.colonPath());
    MP4QtTag tag;
    tag.readTag(again, false, true);
    fuzzinput::readFields(*again);
    return 0;
}
