/*
 * Holds the literal spellings of the track list's element tags and attributes, plain data with no
 * logic; the text is part of the file format, so a changed spelling no longer matches files that
 * use the old one.
 */
#include "foundation/STFEntry.h"

namespace STF
{

const std::string Entry::sc_strRootNodeTag = "TRACKLIST";
const std::string Entry::sc_strEntryNodeTag = "TRACK";
const std::string Entry::sc_strEntryTitleAttr = "TITLE";
const std::string Entry::sc_strEntryArtistAttr = "ARTIST";
const std::string Entry::sc_strEntryLabelAttr = "LABEL";
const std::string Entry::sc_strEntryMixAttr = "MIX";
const std::string Entry::sc_strEntryGenreAttr = "GENRE";
const std::string Entry::sc_strEntryAlbumAttr = "ALBUM";
const std::string Entry::sc_strEntryBPMAttr = "BPM";
const std::string Entry::sc_strEntryDurationAttr = "DURATION";
const std::string Entry::sc_strEntryCatalogNrAttr = "CATALOGNR";
const std::string Entry::sc_strEntrySourceAttr = "SOURCE";
// The stored text is DEST, not DESTPATH as the member's name might suggest.
const std::string Entry::sc_strEntryDestPathAttr = "DEST";

} // namespace STF
