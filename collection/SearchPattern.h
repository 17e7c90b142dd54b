// A search expression prepared once for a walk over many tracks.
#pragma once

#include "collection/SearchExpression.h"

#include <string>
#include <vector>

// The comparisons of the chain in order, each with its text folded the way tracks keep their
// searched fields (TrackSearchText), so that a "contains" or "does not contain" on text fields
// is one byte search per track. Comparisons of any other kind are left to the track's own
// matchSingleExpression. Refers to the expression, which must outlive it.
class SearchPattern
{
public:
    struct Comparison
    {
        const SearchExpression* m_expression = nullptr;
        // Whether m_folded answers the comparison; a TrackSearchText slot (eSlotAll for a bare
        // word) then names the fields it reads.
        bool m_byFolded = false;
        int m_slot = 0;
        std::string m_folded;
    };

    explicit SearchPattern(const SearchExpression& expression);

    const std::vector<Comparison>& getComparisons() const { return m_comparisons; }
    // Whether some comparison reads the folded texts, or a number field, or the track's own fields.
    bool readsFolded() const { return m_readsFolded; }
    bool readsNumbers() const { return m_readsNumbers; }
    bool readsFields() const { return m_readsFields; }

    // The chain's result with match answering each comparison: strictly left to right, so
    // "red | blue & green" is (red or blue) and green. A comparison whose outcome cannot change
    // the result is not asked; matching has no side effects.
    template <class Match> bool evaluate(Match&& match) const
    {
        bool result = match(m_comparisons.front());
        for (size_t i = 1; i < m_comparisons.size(); ++i)
        {
            switch (m_comparisons[i - 1].m_expression->m_concat)
            {
            case SearchExpression::eConcatAnd:
                result = result && match(m_comparisons[i]);
                break;
            case SearchExpression::eConcatOr:
                result = result || match(m_comparisons[i]);
                break;
            default:
                return false;
            }
        }
        return result;
    }

private:
    std::vector<Comparison> m_comparisons;
    bool m_readsFolded = false;
    bool m_readsNumbers = false;
    bool m_readsFields = false;
};
