// The tag and attribute names of the simplified track list file ("stf").
#pragma once

namespace STF
{

// Collects the literals as static compile-time constants, so code can share one spelling without
// creating an object; changing a literal changes the name wherever its constant is used, and text
// that carries the old spelling then no longer compares equal to it.
struct Entry
{
    static constexpr const char* sc_strRootNodeTag = "TRACKLIST";
    static constexpr const char* sc_strEntryNodeTag = "TRACK";
    static constexpr const char* sc_strEntryTitleAttr = "TITLE";
    static constexpr const char* sc_strEntryArtistAttr = "ARTIST";
    static constexpr const char* sc_strEntryLabelAttr = "LABEL";
    static constexpr const char* sc_strEntryMixAttr = "MIX";
    static constexpr const char* sc_strEntryGenreAttr = "GENRE";
    static constexpr const char* sc_strEntryAlbumAttr = "ALBUM";
    static constexpr const char* sc_strEntryBPMAttr = "BPM";
    static constexpr const char* sc_strEntryDurationAttr = "DURATION";
    static constexpr const char* sc_strEntryCatalogNrAttr = "CATALOGNR";
    static constexpr const char* sc_strEntrySourceAttr = "SOURCE";
};

} // namespace STF
