// How a track answers a search expression.
#include "collection/ContentCollection.h"
#include "collection/ContentEntryTrack.h"
#include "collection/SearchExpression.h"
#include "collection/SearchPattern.h"

#include <cstdint>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace
{

// The text fields that a bare word searches, in the order they are tried.
constexpr int s_textFields[] = {
    SearchExpression::eAttributeArtist,    SearchExpression::eAttributeTitle,
    SearchExpression::eAttributeGenre,     SearchExpression::eAttributeFile,
    SearchExpression::eAttributeRelease,   SearchExpression::eAttributeLabel,
    SearchExpression::eAttributeComment,   SearchExpression::eAttributeLyrics,
    SearchExpression::eAttributeComment2,  SearchExpression::eAttributeRemixer,
    SearchExpression::eAttributeProducer,  SearchExpression::eAttributeMix,
    SearchExpression::eAttributeCatalogNo,
};
// A bare number is tried against these through matchField, so a field added here also needs a case
// there, or it would be handled as text and fail.
constexpr int s_numberFields[] = {
    SearchExpression::eAttributeBitrate,
    SearchExpression::eAttributeBPM,
};

char upperAscii(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

// Whether the narrow path contains text, ignoring case, without converting the path: 1 or 0,
// and -1 when either holds a character outside ASCII, whose case mapping needs the converted
// text (a dotless i upper-cases to I).
int containsAscii(const std::string& path, const String& text)
{
    // Both strings are checked to the end before anything is compared, since one character outside
    // ASCII could fold to an ASCII letter and make a plain 0 wrong. A character of value 0 in the
    // text also gives -1.
    const int length = text.getLength();
    for (int i = 0; i < length; ++i)
        if (text[i] <= 0 || text[i] >= 0x80)
            return -1;
    for (char c : path)
        if (static_cast<unsigned char>(c) >= 0x80)
            return -1;
    const size_t count = static_cast<size_t>(length);
    if (path.size() < count)
        return 0;
    // The last start still leaves room for the whole text: for "ab.mp3" and "MP3" the starts run
    // from 0 to 3, and start 3 matches.
    for (size_t start = 0; start + count <= path.size(); ++start)
    {
        size_t k = 0;
        while (k < count &&
               upperAscii(path[start + k]) == upperAscii(static_cast<char>(text[static_cast<int>(k)])))
            ++k;
        if (k == count)
            return 1;
    }
    return 0;
}

// The file path against the comparison.
bool matchPath(const ContentEntryTrack& track, const std::string& path, const SearchExpression& expression)
{
    // The shortcut answers only "contains" and "does not contain". An empty text asks whether the
    // path is empty, and the ordering operators need the converted string, so both go on to
    // matchString.
    if (expression.m_valueMode == SearchExpression::eValueModeText && !expression.m_text.isEmpty() &&
        (expression.m_operator == SearchExpression::eOperatorEqual ||
         expression.m_operator == SearchExpression::eOperatorNotEqual))
    {
        const int found = containsAscii(path, expression.m_text);
        // Found 1 satisfies Equal and found 0 satisfies NotEqual; -1 drops through to the
        // conversion below.
        if (found >= 0)
            return (found == 1) == (expression.m_operator == SearchExpression::eOperatorEqual);
    }
    // Converted into one buffer per thread: a search runs this for every track.
    static thread_local String s_path;
    s_path = path.c_str();
    return track.matchString(s_path, expression);
}

// One attribute of the track against the comparison, whatever attribute the comparison names.
bool matchField(const ContentEntryTrack& track, int attribute, const SearchExpression& expression)
{
    // Must be called without m_textLock held, because the default case reaches matchTextFields,
    // which takes it. An ID is compared as text, so a number comparison against it fails in
    // matchString.
    switch (attribute)
    {
    case SearchExpression::eAttributeID:
        return track.matchString(track.getID().getString(), expression);
    case SearchExpression::eAttributeBitrate:
        return track.matchFloat(static_cast<float>(track.getBitRate()), expression);
    case SearchExpression::eAttributeBPM:
        return track.matchFloat(track.getBPM(), expression);
    default:
        // With one attribute and all false, the result is simply whether that field matches. An
        // attribute that matchTextFields does not know gives false, for "<>" too.
        return track.matchTextFields(&attribute, 1, false, expression);
    }
}

} // namespace

// Builds the pattern anew on each call; matchPattern takes one already built, which spares that
// work when one expression is put to many tracks.
bool ContentEntryTrack::matchRegularExpression(const SearchExpression& expression) const
{
    return matchPattern(SearchPattern(expression));
}

// Evaluates the pattern with a callback that answers one comparison at a time. A comparison marked
// as folded is answered from m_searchText; the others, and those for which the folded copy reports
// a negative result, go to matchSingleExpression.
bool ContentEntryTrack::matchPattern(const SearchPattern& pattern) const
{
    const ContentEntryTrack* track = getTrack();
    // The folded comparisons of a chain share one hold of the text lock; it is let go before a
    // comparison of the fields themselves, which takes it again or reads plain words.
    std::unique_lock lock(track->m_textLock, std::defer_lock);
    auto match = [&](const SearchPattern::Comparison& comparison)
    {
        if (comparison.m_byFolded)
        {
            if (!lock.owns_lock())
                lock.lock();
            const int found = track->m_searchText.contains(comparison.m_slot, comparison.m_folded);
            // "<>" over every field asks that no field contains the word: "not any contains".
            if (found >= 0)
                return (found == 1) ==
                       (comparison.m_expression->m_operator == SearchExpression::eOperatorEqual);
        }
        if (lock.owns_lock())
            lock.unlock();
        return track->matchSingleExpression(*comparison.m_expression);
    };

    return pattern.evaluate(match);
}

// Refreshes the folded copy of one field from the field's present value, so it has to run after
// the assignment. A member missing from the table changes nothing. No lock is taken here, whereas
// matchPattern reads m_searchText under m_textLock.
void ContentEntryTrack::updateSearchText(const String ContentEntryTrack::*field)
{
    // The pairs must agree with the switch in matchTextFields, or a folded and a plain comparison
    // of one attribute would read different fields: m_album answers for Release, m_keyLyrics for
    // Lyrics and m_rating for Comment2.
    static constexpr std::pair<const String ContentEntryTrack::*, int> s_slots[] = {
        {&ContentEntryTrack::m_artist, TrackSearchText::eSlotArtist},
        {&ContentEntryTrack::m_title, TrackSearchText::eSlotTitle},
        {&ContentEntryTrack::m_genre, TrackSearchText::eSlotGenre},
        {&ContentEntryTrack::m_album, TrackSearchText::eSlotRelease},
        {&ContentEntryTrack::m_label, TrackSearchText::eSlotLabel},
        {&ContentEntryTrack::m_comment, TrackSearchText::eSlotComment},
        {&ContentEntryTrack::m_keyLyrics, TrackSearchText::eSlotLyrics},
        {&ContentEntryTrack::m_rating, TrackSearchText::eSlotComment2},
        {&ContentEntryTrack::m_remixer, TrackSearchText::eSlotRemixer},
        {&ContentEntryTrack::m_producer, TrackSearchText::eSlotProducer},
        {&ContentEntryTrack::m_mix, TrackSearchText::eSlotMix},
        {&ContentEntryTrack::m_catalogNo, TrackSearchText::eSlotCatalogNo},
    };
    for (const auto& [member, slot] : s_slots)
        if (member == field)
            m_searchText.set(slot, this->*field);
}

bool ContentEntryTrack::matchSingleExpression(const SearchExpression& expression) const
{
    const ContentEntryTrack* track = getTrack();
    if (expression.m_attribute != SearchExpression::eAttributeAll)
        return matchField(*track, expression.m_attribute, expression);

    // Any field may match; "<>" asks that no field contains the value, so every field must
    // match instead. Only the fields of the comparison's kind take part: a text never matches
    // a number field and would otherwise make every "<>" fail.
    const bool all = expression.m_operator == SearchExpression::eOperatorNotEqual;
    switch (expression.m_valueMode)
    {
    case SearchExpression::eValueModeText:
        return track->matchTextFields(s_textFields, std::size(s_textFields), all, expression);
    case SearchExpression::eValueModeNumber:
        // With a bitrate of 320 and a BPM of 128, "= 128" misses the bitrate and returns true at
        // the BPM; "<> 128" passes the bitrate and returns false at the BPM.
        for (int attribute : s_numberFields)
            if (matchField(*track, attribute, expression) != all)
                return !all;
        return all;
    // Other value modes match nothing, even under "<>".
    default:
        return false;
    }
}

// Reduces the listed fields to one answer: with all false one match is enough, with all true one
// miss is enough to fail. An empty list returns all. The lock is held for the whole walk, so
// callers must not hold it already.
bool ContentEntryTrack::matchTextFields(const int* attributes, size_t count, bool all,
                                        const SearchExpression& expression) const
{
    // Matching only compares: nothing is called out while the lock is held.
    std::lock_guard lock(m_textLock);
    for (size_t i = 0; i < count; ++i)
    {
        // Stays null for the file attribute, which goes through matchPath, and for an attribute
        // without a text field, which counts as a miss.
        const String* value = nullptr;
        switch (attributes[i])
        {
        case SearchExpression::eAttributeArtist:
            value = &m_artist;
            break;
        case SearchExpression::eAttributeTitle:
            value = &m_title;
            break;
        case SearchExpression::eAttributeGenre:
            value = &m_genre;
            break;
        case SearchExpression::eAttributeRelease:
            value = &m_album;
            break;
        case SearchExpression::eAttributeLabel:
            value = &m_label;
            break;
        case SearchExpression::eAttributeComment:
            value = &m_comment;
            break;
        case SearchExpression::eAttributeLyrics:
            value = &m_keyLyrics;
            break;
        case SearchExpression::eAttributeComment2:
            value = &m_rating;
            break;
        case SearchExpression::eAttributeRemixer:
            value = &m_remixer;
            break;
        case SearchExpression::eAttributeProducer:
            value = &m_producer;
            break;
        case SearchExpression::eAttributeMix:
            value = &m_mix;
            break;
        case SearchExpression::eAttributeCatalogNo:
            value = &m_catalogNo;
            break;
        default:
            break;
        }
        bool matched = false;
        if (value != nullptr)
            matched = matchString(*value, expression);
        else if (attributes[i] == SearchExpression::eAttributeFile)
            matched = matchPath(*this, m_fileName.getFull(), expression);
        if (matched != all)
            return !all;
    }
    return all;
}

// Equal means "contains" and NotEqual "does not contain", unless the text is empty: then they ask
// whether the value is empty or filled. A number comparison fails here under every operator.
bool ContentEntryTrack::matchString(const String& value, const SearchExpression& expression) const
{
    if (expression.m_valueMode != SearchExpression::eValueModeText)
        return false;
    const String& text = expression.m_text;
    switch (expression.m_operator)
    {
    case SearchExpression::eOperatorEqual:
        return text.isEmpty() ? value.isEmpty() : value.find(text, 0, false) >= 0;
    case SearchExpression::eOperatorNotEqual:
        return text.isEmpty() ? !value.isEmpty() : value.find(text, 0, false) < 0;
    case SearchExpression::eOperatorGreater:
        // The arguments are swapped to get "greater" out of a "less" function: value > text is
        // text < value.
        return ContentCollection::lessStringLowercase(text, value);
    case SearchExpression::eOperatorLess:
        return ContentCollection::lessStringLowercase(value, text);
    default:
        return false;
    }
}

bool ContentEntryTrack::matchFloat(float value, const SearchExpression& expression) const
{
    if (expression.m_valueMode != SearchExpression::eValueModeNumber)
        return false;
    const float number = expression.m_number;
    switch (expression.m_operator)
    {
    case SearchExpression::eOperatorEqual:
        // The comparison is exact, so 127.99 does not equal 128; eOperatorSimilar is the one with
        // a tolerance.
        return value == number;
    case SearchExpression::eOperatorNotEqual:
        return value != number;
    case SearchExpression::eOperatorGreater:
        return value > number;
    case SearchExpression::eOperatorLess:
        return value < number;
    case SearchExpression::eOperatorSimilar:
        // Both ends count as matches: for 128 the span runs from 128 - s_fSimilarRange to 128 +
        // s_fSimilarRange.
        return value >= number - SearchExpression::s_fSimilarRange &&
               value <= number + SearchExpression::s_fSimilarRange;
    default:
        return false;
    }
}
