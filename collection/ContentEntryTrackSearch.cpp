// How a track answers a search expression.
#include "collection/ContentCollection.h"
#include "collection/ContentEntryTrack.h"
#include "collection/SearchExpression.h"

#include <cstdint>
#include <string>

namespace
{

// The text fields that a bare word searches, in the order they are tried.
constexpr SearchExpression::EAttribute s_textFields[] = {
    SearchExpression::eAttributeArtist,    SearchExpression::eAttributeTitle,
    SearchExpression::eAttributeGenre,     SearchExpression::eAttributeFile,
    SearchExpression::eAttributeRelease,   SearchExpression::eAttributeLabel,
    SearchExpression::eAttributeComment,   SearchExpression::eAttributeLyrics,
    SearchExpression::eAttributeComment2,  SearchExpression::eAttributeRemixer,
    SearchExpression::eAttributeProducer,  SearchExpression::eAttributeMix,
    SearchExpression::eAttributeCatalogNo,
};
constexpr SearchExpression::EAttribute s_numberFields[] = {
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
    const int length = text.getLength();
    std::string needle(static_cast<size_t>(length), '\0');
    for (int i = 0; i < length; ++i)
    {
        if (text[i] <= 0 || text[i] >= 0x80)
            return -1;
        needle[static_cast<size_t>(i)] = upperAscii(static_cast<char>(text[i]));
    }
    for (char c : path)
        if (static_cast<unsigned char>(c) >= 0x80)
            return -1;
    if (path.size() < needle.size())
        return 0;
    for (size_t start = 0; start + needle.size() <= path.size(); ++start)
    {
        size_t k = 0;
        while (k < needle.size() && upperAscii(path[start + k]) == needle[k])
            ++k;
        if (k == needle.size())
            return 1;
    }
    return 0;
}

// One attribute of the track against the comparison, whatever attribute the comparison names.
bool matchField(const ContentEntryTrack& track, std::int32_t attribute, const SearchExpression& expression)
{
    switch (attribute)
    {
    case SearchExpression::eAttributeID:
        return track.matchString(track.getID().getString(), expression);
    case SearchExpression::eAttributeArtist:
        return track.matchString(track.getArtist(), expression);
    case SearchExpression::eAttributeTitle:
        return track.matchString(track.getTitle(), expression);
    case SearchExpression::eAttributeGenre:
        return track.matchString(track.getGenre(), expression);
    case SearchExpression::eAttributeFile:
    {
        // The track hands out a copy of its file name: keep it alive while its path is used.
        const auto fileName = track.getFileName();
        const std::string& path = fileName.getFull();
        if (expression.m_valueMode == SearchExpression::eValueModeText && !expression.m_text.isEmpty() &&
            (expression.m_operator == SearchExpression::eOperatorEqual ||
             expression.m_operator == SearchExpression::eOperatorNotEqual))
        {
            const int found = containsAscii(path, expression.m_text);
            if (found >= 0)
                return (found == 1) == (expression.m_operator == SearchExpression::eOperatorEqual);
        }
        // Converted into one buffer per thread: a search runs this for every track.
        static thread_local String s_path;
        s_path = path.c_str();
        return track.matchString(s_path, expression);
    }
    case SearchExpression::eAttributeRelease:
        return track.matchString(track.getAlbum(), expression);
    case SearchExpression::eAttributeLabel:
        return track.matchString(track.getLabel(), expression);
    case SearchExpression::eAttributeComment:
        return track.matchString(track.getComment(), expression);
    case SearchExpression::eAttributeLyrics:
        return track.matchString(track.getKeyLyrics(), expression);
    case SearchExpression::eAttributeComment2:
        return track.matchString(track.getRating(), expression);
    case SearchExpression::eAttributeRemixer:
        return track.matchString(track.getRemixer(), expression);
    case SearchExpression::eAttributeProducer:
        return track.matchString(track.getProducer(), expression);
    case SearchExpression::eAttributeMix:
        return track.matchString(track.getMix(), expression);
    case SearchExpression::eAttributeCatalogNo:
        return track.matchString(track.getCatalogNo(), expression);
    case SearchExpression::eAttributeBitrate:
        return track.matchFloat(static_cast<float>(track.getBitRate()), expression);
    case SearchExpression::eAttributeBPM:
        return track.matchFloat(track.getBPM(), expression);
    default:
        return false;
    }
}

} // namespace

bool ContentEntryTrack::matchRegularExpression(const SearchExpression& expression) const
{
    const ContentEntryTrack* track = getTrack();
    bool result = track->matchSingleExpression(expression);
    // Strictly left to right: "red | blue & green" is (red or blue) and green. A comparison whose
    // outcome cannot change the result is not evaluated; matching has no side effects.
    for (const SearchExpression* link = &expression; link->m_next; link = link->m_next)
    {
        switch (link->m_concat)
        {
        case SearchExpression::eConcatAnd:
            result = result && track->matchSingleExpression(*link->m_next);
            break;
        case SearchExpression::eConcatOr:
            result = result || track->matchSingleExpression(*link->m_next);
            break;
        default:
            return false;
        }
    }
    return result;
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
    auto join = [&](const auto& attributes)
    {
        for (SearchExpression::EAttribute attribute : attributes)
            if (matchField(*track, attribute, expression) != all)
                return !all;
        return all;
    };
    switch (expression.m_valueMode)
    {
    case SearchExpression::eValueModeText:
        return join(s_textFields);
    case SearchExpression::eValueModeNumber:
        return join(s_numberFields);
    default:
        return false;
    }
}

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
        return value == number;
    case SearchExpression::eOperatorNotEqual:
        return value != number;
    case SearchExpression::eOperatorGreater:
        return value > number;
    case SearchExpression::eOperatorLess:
        return value < number;
    case SearchExpression::eOperatorSimilar:
        return value >= number - SearchExpression::s_fSimilarRange &&
               value <= number + SearchExpression::s_fSimilarRange;
    default:
        return false;
    }
}
