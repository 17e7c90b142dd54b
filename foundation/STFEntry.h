// Element and attribute names of the simplified track-list XML export.
#pragma once

#include <string>

namespace STF
{

class Entry
{
public:
    static const std::string sc_strRootNodeTag;        // root; its TITLE is the list's name
    static const std::string sc_strEntryNodeTag;       // one per track, in list order
    static const std::string sc_strEntryTitleAttr;     // track title (and list name on the root)
    static const std::string sc_strEntryArtistAttr;    // artist
    static const std::string sc_strEntryLabelAttr;     // record label
    static const std::string sc_strEntryMixAttr;       // mix name
    static const std::string sc_strEntryGenreAttr;     // genre
    static const std::string sc_strEntryAlbumAttr;     // album
    static const std::string sc_strEntryBPMAttr;       // tempo, a float
    static const std::string sc_strEntryDurationAttr;  // play time, a float
    static const std::string sc_strEntryCatalogNrAttr; // catalogue number
    static const std::string sc_strEntrySourceAttr;    // the track's file location
    static const std::string sc_strEntryDestPathAttr;  // destination path; the export does not write it
};

} // namespace STF
