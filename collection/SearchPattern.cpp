/*
 * Flattens a chain of comparisons into a list and decides once for each whether a byte search in
 * the folded fields can answer it or the track itself must. The flags collected on the way tell a
 * caller which kinds of data the search will read.
 */
#include "collection/SearchPattern.h"

#include "collection/TrackSearchText.h"

namespace
{

// The slot of a text attribute that the folded fields hold; -2 for any other attribute.
int slotOf(int attribute)
{
    switch (attribute)
    {
    case SearchExpression::eAttributeAll:
        return TrackSearchText::eSlotAll;
    case SearchExpression::eAttributeArtist:
        return TrackSearchText::eSlotArtist;
    case SearchExpression::eAttributeTitle:
        return TrackSearchText::eSlotTitle;
    case SearchExpression::eAttributeGenre:
        return TrackSearchText::eSlotGenre;
    case SearchExpression::eAttributeFile:
        return TrackSearchText::eSlotFile;
    case SearchExpression::eAttributeRelease:
        return TrackSearchText::eSlotRelease;
    case SearchExpression::eAttributeLabel:
        return TrackSearchText::eSlotLabel;
    case SearchExpression::eAttributeComment:
        return TrackSearchText::eSlotComment;
    case SearchExpression::eAttributeLyrics:
        return TrackSearchText::eSlotLyrics;
    case SearchExpression::eAttributeComment2:
        return TrackSearchText::eSlotComment2;
    case SearchExpression::eAttributeRemixer:
        return TrackSearchText::eSlotRemixer;
    case SearchExpression::eAttributeProducer:
        return TrackSearchText::eSlotProducer;
    case SearchExpression::eAttributeMix:
        return TrackSearchText::eSlotMix;
    case SearchExpression::eAttributeCatalogNo:
        return TrackSearchText::eSlotCatalogNo;
    // $ID, $BITRATE and $BPM end here, so their comparisons go to the track's own matching.
    default:
        return -2;
    }
}

} // namespace

SearchPattern::SearchPattern(const SearchExpression& expression)
{
    // The order of the chain is kept because evaluate finds each connector on the entry before;
    // the list gets at least one entry, which evaluate relies on.
    for (const SearchExpression* link = &expression; link; link = link->m_next)
    {
        Comparison& comparison = m_comparisons.emplace_back();
        comparison.m_expression = link;
        // Noted before the skip below, which number comparisons take.
        m_readsNumbers = m_readsNumbers || link->m_valueMode == SearchExpression::eValueModeNumber;
        // An empty text asks whether a field is empty, which the lengths answer the slow way.
        if (link->m_valueMode != SearchExpression::eValueModeText || link->m_text.isEmpty() ||
            (link->m_operator != SearchExpression::eOperatorEqual &&
             link->m_operator != SearchExpression::eOperatorNotEqual))
            continue;
        comparison.m_slot = slotOf(link->m_attribute);
        // Without a slot the text is not folded at all, and a false from fold also leaves the
        // comparison to the track.
        comparison.m_byFolded =
            comparison.m_slot != -2 &&
            TrackSearchText::fold(link->m_text.getBuffer(), link->m_text.getLength(), comparison.m_folded);
        m_readsFolded = m_readsFolded || comparison.m_byFolded;
    }
    // A second pass, so that comparisons skipped above are counted as well: "$BPM = 128" sets both
    // m_readsNumbers and this flag.
    for (const Comparison& comparison : m_comparisons)
        m_readsFields = m_readsFields || !comparison.m_byFolded;
}
