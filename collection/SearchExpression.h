// One comparison of a search typed into the browser's search field, chained to the next one.
#pragma once

#include "foundation/String.h"

#include <cstdint>

// A chain is evaluated strictly from left to right without precedence: each comparison is
// joined with the result so far by its predecessor's m_concat. Plain data, one thread at a time.
class SearchExpression
{
public:
    // The attribute ids, as the parser's keyword table gives them.
    enum EAttribute : std::int32_t
    {
        eAttributeAll = 0,
        eAttributeID = 1,
        eAttributeArtist = 2,
        eAttributeTitle = 3,
        eAttributeGenre = 4,
        eAttributeFile = 5,
        eAttributeRelease = 6,
        eAttributeLabel = 7,
        eAttributeComment = 8,
        eAttributeLyrics = 9,
        eAttributeComment2 = 10,
        eAttributeRemixer = 11,
        eAttributeProducer = 12,
        eAttributeMix = 13,
        eAttributeCatalogNo = 14,
        eAttributeBitrate = 15,
        eAttributeBPM = 16,
    };
    // For a text: contains, does not contain, sorts after, sorts before. For a number: equal, not
    // equal, greater, less, similar.
    enum EOperator : std::int32_t
    {
        eOperatorEqual = 0,
        eOperatorNotEqual = 1,
        eOperatorGreater = 2,
        eOperatorLess = 3,
        eOperatorSimilar = 4,
    };
    enum EValueMode : std::int32_t
    {
        eValueModeText = 0,
        eValueModeNumber = 1,
    };
    enum EConcat : std::int32_t
    {
        eConcatAnd = 0,
        eConcatOr = 1,
    };

    SearchExpression() = default;
    // Frees the rest of the chain.
    ~SearchExpression();
    SearchExpression(const SearchExpression&) = delete;
    SearchExpression& operator=(const SearchExpression&) = delete;

    // True for a comparison as it was created that has no successor: it selects everything.
    bool isEmpty() const;

    std::int32_t m_attribute = eAttributeAll;
    std::int32_t m_operator = eOperatorEqual;
    std::int32_t m_valueMode = eValueModeText;
    String m_text;
    float m_number = 0.0f;
    // Owned.
    SearchExpression* m_next = nullptr;
    std::int32_t m_concat = eConcatAnd;

    // The half width of the "similar" comparison of numbers (a BPM of 128 finds 125.5 to 130.5).
    static const float s_fSimilarRange;
};
