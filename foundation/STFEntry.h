// The tag and attribute names of the simplified track list file ("stf").
#pragma once

namespace STF
{

struct Entry
{
    static constexpr const char* sc_strRootNodeTag = "TRACKLIST";  // root; its TITLE is the list's name
    static constexpr const char* sc_strEntryNodeTag = "TRACK";     // one per track, in list order
    static constexpr const char* sc_strEntryTitleAttr = "TITLE";   // track title (and list name on the root)
    static constexpr const char* sc_strEntryArtistAttr = "ARTIST"; // artist
    static constexpr const char* sc_strEntryLabelAttr = "LABEL";   // record label
    static constexpr const char* sc_strEntryMixAttr = "MIX";       // mix name
    static constexpr const char* sc_strEntryGenreAttr = "GENRE";   // genre
    static constexpr const char* sc_strEntryAlbumAttr = "ALBUM";   // album
    static constexpr const char* sc_strEntryBPMAttr = "BPM";       // tempo, a float
    static constexpr const char* sc_strEntryDurationAttr = "DURATION";   // play time, a float
    static constexpr const char* sc_strEntryCatalogNrAttr = "CATALOGNR"; // catalogue number
    static constexpr const char* sc_strEntrySourceAttr = "SOURCE";       // the track's file location
    static constexpr const char* sc_strEntryDestPathAttr =
        "DEST"; // destination path; the export does not write it
};

} // namespace STF
