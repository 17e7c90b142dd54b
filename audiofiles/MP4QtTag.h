// The tag of MP4/AAC files: the standard items of the item list at moov/udta/meta/ilst and the
// application's extended record, a "QVDQ" atom in that list. A write copies
// the whole file, media data unchanged, into a new file beside it that replaces the old one in one
// step, and moves every chunk offset (stco and co64) of every track along with the media data it
// points into; the old file stays as it was when anything fails. A file without an item list gets
// one. Items this class does not handle (cover art, encoder...) are copied unchanged.
#pragma once

#include "audiofiles/AudioFileTag.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class String;

namespace QV::GP
{
class Stream;
}

class MP4QtTag : public AudioFileTag
{
public:
    MP4QtTag() = default;
    ~MP4QtTag() = default;

    int readTag(SmartPtr<ContentEntryTrack> track, bool analysisOnly, bool withStripes) override;
    int writeTag(SmartPtr<ContentEntryTrack> track, bool withExtended, bool withStripes,
                 bool analysisOnly) override;

    // The name of an ID3 genre index (the "gnre" item's value minus one); empty outside the list.
    static String getGenreString(int index);
    // The payload size of an item of that size with its 16-byte header.
    static uint32_t getDataSizeFromFrameSize(uint32_t frameSize) { return frameSize - 16; }
    // Logs the text and the four-character code at debug level.
    static void debugOutID(const char* text, uint32_t code);

private:
    // Read handlers get the stream at the payload and may leave it anywhere inside; write handlers
    // return the new payload length or kFailed.
    using ReadHandler = bool (MP4QtTag::*)(uint32_t code, QV::GP::Stream& in, uint32_t length);
    using WriteHandler = int64_t (MP4QtTag::*)(uint32_t code, QV::GP::Stream& in, QV::GP::Stream& out,
                                               uint32_t length);
    struct ReadEntry
    {
        uint32_t code;
        ReadHandler handler;
    };
    struct WriteEntry
    {
        uint32_t code;
        WriteHandler handler; // null: the atom is dropped
    };
    static constexpr int64_t kFailed = -1;

    // Where a top-level atom went in the new file: chunk offsets into it move with it.
    struct Placement
    {
        int64_t inStart;
        int64_t inEnd;
        int64_t outStart;
    };
    // A chunk-offset table met while copying the movie atom (positions of its payload).
    struct OffsetTable
    {
        int64_t inPos;
        int64_t outPos;
        uint32_t length;
        bool wide; // co64
    };

    // length: the bytes from the stream's position on that hold the atoms (the whole file at the top).
    bool readData(std::span<const ReadEntry> table, QV::GP::Stream& in, int64_t length);
    bool readMoov(uint32_t code, QV::GP::Stream& in, uint32_t length);
    bool readUdta(uint32_t code, QV::GP::Stream& in, uint32_t length);
    bool readMeta(uint32_t code, QV::GP::Stream& in, uint32_t length);
    bool readIlst(uint32_t code, QV::GP::Stream& in, uint32_t length);
    bool readIlstTag(uint32_t code, QV::GP::Stream& in, uint32_t length);
    bool readDisqoraExtended(uint32_t code, QV::GP::Stream& in, uint32_t length);

    int64_t writeData(std::span<const WriteEntry> table, QV::GP::Stream& in, QV::GP::Stream& out,
                      int64_t length, std::vector<Placement>* placements = nullptr);
    int64_t writeMoov(uint32_t code, QV::GP::Stream& in, QV::GP::Stream& out, uint32_t length);
    int64_t writeTrak(uint32_t code, QV::GP::Stream& in, QV::GP::Stream& out, uint32_t length);
    int64_t writeMdia(uint32_t code, QV::GP::Stream& in, QV::GP::Stream& out, uint32_t length);
    int64_t writeMinf(uint32_t code, QV::GP::Stream& in, QV::GP::Stream& out, uint32_t length);
    int64_t writeStbl(uint32_t code, QV::GP::Stream& in, QV::GP::Stream& out, uint32_t length);
    int64_t writeStco(uint32_t code, QV::GP::Stream& in, QV::GP::Stream& out, uint32_t length);
    int64_t writeUdta(uint32_t code, QV::GP::Stream& in, QV::GP::Stream& out, uint32_t length);
    int64_t writeMeta(uint32_t code, QV::GP::Stream& in, QV::GP::Stream& out, uint32_t length);
    int64_t writeIlst(uint32_t code, QV::GP::Stream& in, QV::GP::Stream& out, uint32_t length);
    // The old record rewritten in its place (keeping items of codes it does not own), or a new one.
    int64_t writeDisqoraExtended(uint32_t code, QV::GP::Stream& in, QV::GP::Stream& out, uint32_t length);
    int64_t refuseFragments(uint32_t code, QV::GP::Stream& in, QV::GP::Stream& out, uint32_t length);
    int64_t addData(QV::GP::Stream& out, uint32_t code, WriteHandler handler);
    int64_t addIlstTags(QV::GP::Stream& out);
    static int64_t writeDataString(uint32_t code, QV::GP::Stream& out, const String& text);
    static int64_t writeDataTrkn(QV::GP::Stream& out, int trackNumber, int trackCount);
    bool correctChunkOffsets(QV::GP::Stream& in, QV::GP::Stream& out,
                             const std::vector<Placement>& placements);

    std::vector<OffsetTable> m_offsetTables;
    std::vector<char> m_buffer; // per object: two writes of different files may run at once
    std::string m_path;         // for the log
    SmartPtr<ContentEntryTrack> m_track;
    bool m_extendedWritten = false;
    bool m_withExtended = false;
    bool m_withStripes = false;
    bool m_analysisOnly = false;
    bool m_moovSeen = false;
    bool m_udtaSeen = false;
    bool m_metaSeen = false;
    bool m_ilstSeen = false;
};
