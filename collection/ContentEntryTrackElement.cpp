// The track's QRB element and its match against a search expression come with the list files
// and the search; until then a track neither reads nor writes an element and matches nothing.
#include "collection/ContentEntryTrack.h"

bool ContentEntryTrack::serialize(QV::XML::Node& node, bool writing, int version)
{
    return false;
}
