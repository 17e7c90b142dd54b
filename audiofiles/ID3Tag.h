// The tag of MP3 files, and of AIFF files in their "ID3 " chunk: the standard ID3 frames and, in
// TXXX frames and one PRIV frame, the application's extended track data (identifier, exact tempo,
// levels, dates, cue and loop points, waveform stripe). TagLib parses and renders the frames; this
// class reads only the ID3v2 tag (of any version) at the start of an MP3 file and the ID3v1 tag at
// its end, and a write replaces the whole file in one step (a new ID3v2.3 tag, and an ID3v1 tag in
// an MP3 file, around the unchanged audio), so a failed write leaves the old file as it was.
// Standard frame texts are written in Latin-1 when they fit, else in UTF-16; the application's own
// TXXX texts in Latin-1, characters beyond it as "?".
#pragma once

#include "audiofiles/AudioFileTag.h"

#include <string>

struct ID3FileLayout;
class String;

namespace TagLib::ID3v2
{
class Tag;
}

namespace QV::GP
{
template <typename T> class ResizableArray;
}

class ID3Tag : private AudioFileTag
{
public:
    ID3Tag() = default;
    ~ID3Tag() = default;

    // 0 also for a file without tags or one that cannot be read (nothing is changed then); 1 when
    // the track has no file name. analysisOnly: title, album, artist and the identifier only.
    int readTag(SmartPtr<ContentEntryTrack> track, bool analysisOnly, bool withStripes) override;
    // 0 when the file was replaced with the new tags, else 1. analysisOnly leaves the standard
    // frames alone; without withExtended the application's own frames are removed.
    int writeTag(SmartPtr<ContentEntryTrack> track, bool withExtended, bool withStripes,
                 bool analysisOnly) override;

    // The 148 genre names of ID3v1 with their extensions: "" outside 0-147.
    static const char* getGenreString(int index);
    // The index of the name (exact, case-sensitive), -1 when it is not in the list.
    static int getGenreID(const String& name);
    // Up to three numbers of at most four digits, one separator character each between them
    // ("2006/05/07", "2006-5-7", "2006"); -1, 0, 0 when the text does not start with a digit.
    static void parseDateField(const char* text, int& first, int& second, int& third);
    // A time stamp "YYYY", "YYYY-MM" or "YYYY-MM-DD": false for 3 characters or fewer and when a
    // separator is not "-"; the parts a shorter text lacks are 0.
    static bool parseTimeStamp(const char* text, int& year, int& month, int& day);
    // The owner of the application's PRIV frame and of its POPM frame.
    static const char* const sc_pchOwner;

    // User text (TXXX) frames by description, and the application's own PRIV frame. The add forms
    // first remove every frame they would add; an empty text or no bytes adds nothing.
    static void addUserText(TagLib::ID3v2::Tag& tag, const char* description, const std::string& text);
    static void removeUserText(TagLib::ID3v2::Tag& tag, const char* description);
    // The text of the TXXX frame with that description, as Latin-1 bytes; false when there is none.
    static bool getUserText(const TagLib::ID3v2::Tag& tag, const char* description, std::string& text);
    static void addPrivateData(TagLib::ID3v2::Tag& tag, const void* bytes, size_t length);
    static void removePrivateData(TagLib::ID3v2::Tag& tag);
    static bool getPrivateData(const TagLib::ID3v2::Tag& tag, QV::GP::ResizableArray<char>& data);

private:
    // The extended data, read in three steps around the standard frames that share its values.
    void readIdentifier(const TagLib::ID3v2::Tag& tag);
    void readExtendedEarly(const TagLib::ID3v2::Tag& tag, bool withStripes);
    void readLastPlayed(const TagLib::ID3v2::Tag& tag);
    void readExtendedLate(const TagLib::ID3v2::Tag& tag);
    void writeStandardFrames(TagLib::ID3v2::Tag& tag);
    void writeExtendedData(TagLib::ID3v2::Tag& tag, bool withStripes);
    static void removeExtendedData(TagLib::ID3v2::Tag& tag);

    static void addFrame(TagLib::ID3v2::Tag& tag, const char* frameID, const std::string& text);
    static void removeTag(TagLib::ID3v2::Tag& tag, const char* frameID);
    // Replaces the file with the rendered tags around its audio; 1 on every failure (logged).
    int update(TagLib::ID3v2::Tag& tag, const ID3FileLayout& layout);

    SmartPtr<ContentEntryTrack> m_track;
};
