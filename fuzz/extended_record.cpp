// The program's own extended track record, in both framings: read into a track, then rewritten
// from the same bytes.
#include "fuzz/FuzzInput.h"
#include "fuzz/TagApp.h"

#include "audiofiles/DisqoraExtendedRecord.h"

#include <cstddef>
#include <cstdint>

// Runs once per framing, each time with a new track, so that nothing read under one framing shows
// up under the other. The first record fills the track from the bytes; a second record then gets
// the filled track and the same bytes and writes its result to a memory stream.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static fuzzinput::TagApp s_app;
    for (const auto framing : {DisqoraExtendedRecord::eFramingMP4, DisqoraExtendedRecord::eFramingWav})
    {
        SmartPtr<ContentEntryTrack> track = s_app.makeTrack("Root:none.wav");
        {
            fuzzinput::Stream input(data, size);
            DisqoraExtendedRecord record(framing, track, false, true);
            record.readDisqoraExtended(input.stream(), static_cast<uint32_t>(size));
            fuzzinput::readFields(*track);
        }
        // The rewrite needs the input from its start, so it gets a stream of its own rather than
        // the one the read has moved along.
        fuzzinput::Stream input(data, size);
        QV::GP::MemoryStream out;
        out.init(QV::GP::IStorage::eAccessReadWrite, 1024u, 4096u);
        DisqoraExtendedRecord record(framing, track, false, true);
        record.writeDisqoraExtended(input.stream(), out, static_cast<uint32_t>(size));
    }
    return 0;
}
