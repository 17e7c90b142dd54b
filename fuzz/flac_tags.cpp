// FLACTag: the tags of a file of any bytes read into a track, then written back and read again.
#include "fuzz/FuzzInput.h"
#include "fuzz/TagApp.h"

#include "audiofiles/FLACTag.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzinput::TagApp s_app;
    fuzzinput::File file(data, size, ".flac");
    SmartPtr<ContentEntryTrack> track = s_app.makeTrack(file.colonPath());
    {
        FLACTag tag;
        if (tag.readTag(track, false, true) != 0)
            return 0;
    }
    fuzzinput::readFields(*track);
    {
        FLACTag tag;
        tag.writeTag(track, true, true, false);
    }
    SmartPtr<ContentEntryTrack> again = s_app.makeTrack(file.colonPath());
    FLACTag tag;
    tag.readTag(again, false, true);
    fuzzinput::readFields(*again);
    return 0;
}
