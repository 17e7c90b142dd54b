// The music player's database: a file of nested records with little-endian lengths, read by
// seeking from record to record; and the scan of the player's music folder that stands in when
// the database cannot be read. Called on the player import thread.
#pragma once

#include "collection/ITunesFileImport.h"
#include "gp/src/FileStream.h"
#include "gp/src/FileTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace ITUNES
{

// A cursor onto one record. Every read is checked against the file's end and against the
// enclosing record, so a length that points outside them, a record that would not move the walk
// forward or a text longer than its record throws tReadError instead of reading elsewhere.
// Copies are independent cursors on the one shared stream.
class IPodRecord
{
public:
    // Reads the record at the stream's position; the whole file bounds it.
    explicit IPodRecord(QV::GP::FileStream& stream);

    void readCurrentRecord();
    // The next unsigned field at the stream's position; right after readCurrentRecord that is
    // offset 12 of the record.
    uint32_t readNextInt();
    // Moves the stream to that offset of the record.
    void seekToOffset(uint32_t offset);
    // The UTF-16LE text of a string record.
    String readMHODstring();
    bool isRecordType(const char* type) const;
    // Whether any byte lies between the header and the record's end.
    bool hasChildren() const;
    void toChild();
    // False, unmoved, when the next record would not lie below the parent's end.
    bool toNext(const IPodRecord& parent);

    uint32_t getHeaderLength() const { return m_headerLength; }
    // A record count in the list records ("mhlt", "mhlp"), a length in all others.
    uint32_t getTotalLength() const { return m_totalLength; }
    int32_t getStart() const { return m_start; }

private:
    bool isCountRecord() const;
    // Where the record ends: its start and total length, or for a list record, whose length
    // field is a count, the end of its parent.
    uint64_t end() const;

    uint32_t m_headerLength = 0;
    uint32_t m_totalLength = 0;
    int32_t m_start = -1;
    char m_type[4] = {0, 0, 0, 0};
    QV::GP::FileStream* m_pStream;
    uint64_t m_fileSize = 0;
    // The end of the region this record must lie in: its parent's end, or the file's.
    uint64_t m_limit = 0;
};

// Reads one "mhit" into the track; returns the track's id.
int readTrackEntry(IPodRecord& record, SmartPtr<ContentEntryTrack>& track, const char* volume);
// Reads one "mhyp": its name and the ids of its entries.
void readPlayList(IPodRecord& record, tPlaylist& playlist);
// The location joined to the player's volume; empty for a location that would leave the volume
// (a ".." or "." component, an empty component, a zero byte) or does not begin with ":".
QV::GP::FileName convertIPodLocation(const char* volume, const String& location);

// Collects the audio files below a folder, depth first, for as long as the abort flag is clear.
class IPodDirParser
{
public:
    IPodDirParser(IAppBase* app, const std::atomic<bool>& abort, std::vector<QV::GP::FileName>& files);
    void parseRecursive(const QV::GP::FileName& folder);

private:
    const std::atomic<bool>& m_abort;
    std::vector<QV::GP::FileName>& m_files;
    QV::GP::FileTypeGroupHandle m_hTracks = nullptr;
};

} // namespace ITUNES
