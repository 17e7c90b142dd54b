// The tag of WAV files: the text fields of the RIFF LIST INFO chunk, the track number and the
// application's extended record, a "QVDQ" sub-chunk of that list. A write copies the whole file,
// audio unchanged, into a new file beside it that replaces the old one in one step; the old file
// stays as it was when anything fails. Sub-chunks this class does not handle are copied unchanged.
#pragma once

#include "audiofiles/AudioFileTag.h"

#include <cstdint>
#include <span>
#include <vector>

class String;

namespace QV::GP
{
class Stream;
}

class WavTag : public AudioFileTag
{
public:
    WavTag() = default;
    ~WavTag() = default;

    int readTag(SmartPtr<ContentEntryTrack> track, bool analysisOnly, bool withStripes) override;
    int writeTag(SmartPtr<ContentEntryTrack> track, bool withExtended, bool withStripes,
                 bool analysisOnly) override;

    // Read handlers of items no table hands out. readDataTrkn reads the track number and count as
    // written beside the INFO items (two big-endian 16-bit values) into the tag's track, when it
    // has one; false when the payload is shorter. readDataGenreID reads nothing. Both leave the
    // stream at the end of the payload.
    bool readDataTrkn(uint32_t code, QV::GP::Stream& in, uint32_t length);
    bool readDataGenreID(uint32_t code, QV::GP::Stream& in, uint32_t length);
    // The payload size of a frame of that size with its 16-byte header.
    static uint32_t getDataSizeFromFrameSize(uint32_t frameSize) { return frameSize - 16; }
    // Logs the text and the four-character code at debug level.
    static void debugOutID(const char* text, uint32_t code);

private:
    // Read handlers leave the stream at the end of the payload; write handlers return the new
    // payload length or kFailed.
    using ReadHandler = bool (WavTag::*)(uint32_t code, QV::GP::Stream& in, uint32_t length);
    using WriteHandler = int64_t (WavTag::*)(uint32_t code, QV::GP::Stream& in, QV::GP::Stream& out,
                                             uint32_t length);
    struct ReadEntry
    {
        uint32_t code;
        ReadHandler handler; // null: skipped
    };
    struct WriteEntry
    {
        uint32_t code;
        WriteHandler handler; // null: the chunk is dropped
    };
    static constexpr int64_t kFailed = -1;

    // length: the bytes from the stream's position on that hold the chunks (the whole file at the top).
    bool readData(std::span<const ReadEntry> table, QV::GP::Stream& in, int64_t length);
    bool readRiff(uint32_t code, QV::GP::Stream& in, uint32_t length);
    bool readList(uint32_t code, QV::GP::Stream& in, uint32_t length);
    bool readInfoTag(uint32_t code, QV::GP::Stream& in, uint32_t length);
    bool readDisqoraExtended(uint32_t code, QV::GP::Stream& in, uint32_t length);

    int64_t writeData(std::span<const WriteEntry> table, QV::GP::Stream& in, QV::GP::Stream& out,
                      int64_t length);
    int64_t writeRiff(uint32_t code, QV::GP::Stream& in, QV::GP::Stream& out, uint32_t length);
    int64_t writeList(uint32_t code, QV::GP::Stream& in, QV::GP::Stream& out, uint32_t length);
    // Rewrites the old record in place (withExtended) or builds the new one (empty input).
    int64_t writeDisqoraExtended(uint32_t code, QV::GP::Stream& in, QV::GP::Stream& out, uint32_t length);
    int64_t addData(QV::GP::Stream& out, uint32_t code, WriteHandler handler);
    int64_t addInfoTags(QV::GP::Stream& out);
    static int64_t writeDataString(uint32_t code, QV::GP::Stream& out, const String& text);
    static int64_t writeDataTrkn(QV::GP::Stream& out, int trackNumber, int trackCount);

    std::vector<char> m_buffer; // per object: two writes of different files may run at once
    SmartPtr<ContentEntryTrack> m_track;
    bool m_withExtended = false;
    bool m_withStripes = false;
    bool m_analysisOnly = false;
    bool m_extendedWritten = false;
    bool m_creatingChunk = false;
    bool m_listSeen = false;
    // A chunk (the RIFF one) grew past what its 32-bit size counts.
    bool m_tooLarge = false;
};
