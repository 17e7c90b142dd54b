// The application's own record of track data inside MP4 and WAV tags (the "QVDQ" atom of the MP4
// item list, the "QVDQ" sub-chunk of a WAV file's LIST INFO chunk): the TrackID, tempo, loudness,
// the collection fields those formats have no tag for, the cue and loop points and, on request,
// the waveform stripe. Both containers hold the same items; only the framing of an item differs.
// One object per tag read or write, on the caller's thread.
#pragma once

#include "foundation/SmartPtr.h"

#include <cstdint>
#include <string>
#include <string_view>

class ContentEntryTrack;

namespace QV::GP
{
class Stream;
}

class DisqoraExtendedRecord
{
public:
    // MP4: every size big-endian and counting the whole item; WAV: little-endian, counting only
    // what follows the size, odd payloads padded with one zero byte.
    enum EFraming
    {
        eFramingMP4,
        eFramingWav,
    };
    static constexpr int64_t kFailed = -1;

    // analysisOnly: only TTID, TBPM, TBPQ and TPDB are read and written; withStripes: the
    // waveform stripe (TSTR) too.
    DisqoraExtendedRecord(EFraming framing, SmartPtr<ContentEntryTrack> track, bool analysisOnly,
                          bool withStripes);

    // Writing appends at the output's position and returns the bytes written.
    uint32_t addDisqoraExtendedTags(QV::GP::Stream& out);
    uint32_t addDisqoraExtendedTagCue(QV::GP::Stream& out);
    uint32_t addDisqoraExtendedTagLoop(QV::GP::Stream& out);
    uint32_t addDisqoraExtendedTagStripe(QV::GP::Stream& out);

    // The old record's payload of length bytes at the input's position (length 0 makes a new
    // record): copies its items with codes this record does not own ("free" items dropped), then
    // appends the track's items. Returns the new payload length, or kFailed for a malformed old
    // record (the output is then partly written and must be discarded).
    int64_t writeDisqoraExtended(QV::GP::Stream& in, QV::GP::Stream& out, uint32_t length);

    // Reads the record's payload of length bytes at the input's position into the track. False
    // for a malformed record; the items before the fault are taken.
    bool readDisqoraExtended(QV::GP::Stream& in, uint32_t length);
    // One item's payload at the input's position (the handlers of readDisqoraExtended).
    bool readDisqoraExtendedTag(uint32_t code, QV::GP::Stream& in, uint32_t length);
    bool readDisqoraExtendedTagCue(uint32_t code, QV::GP::Stream& in, uint32_t length);
    bool readDisqoraExtendedTagLoop(uint32_t code, QV::GP::Stream& in, uint32_t length);
    bool readDisqoraExtendedTagStripe(uint32_t code, QV::GP::Stream& in, uint32_t length);

    // The cue and loop list texts, shared with the ID3 user-text frames: per point that exists,
    // "%i;%15f;<label>|" (type, position) and "%15f;%15f;%i|" (start, end, repeats). Empty when
    // the track has no such point.
    static std::string cueListText(const ContentEntryTrack& track);
    static std::string loopListText(const ContentEntryTrack& track);
    // Remove all ten points, then store each complete entry of the text under the next index
    // (at most ten). A field is kept up to 255 bytes; the rest of a longer one is dropped.
    static void readCueList(ContentEntryTrack& track, std::string_view text);
    static void readLoopList(ContentEntryTrack& track, std::string_view text);

private:
    uint32_t writeTextItem(QV::GP::Stream& out, uint32_t code, std::string_view text);
    uint32_t writeRawItem(QV::GP::Stream& out, uint32_t code, const void* bytes, uint32_t count);
    // The text of a text item; false when it is malformed or too long to be a track value.
    bool readText(QV::GP::Stream& in, uint32_t length, std::string& text);
    // The content of a raw item's data child when it holds at most limit bytes.
    bool readRaw(QV::GP::Stream& in, uint32_t length, uint32_t limit, std::string& bytes);

    EFraming m_framing;
    SmartPtr<ContentEntryTrack> m_track;
    bool m_analysisOnly;
    bool m_withStripes;
};
