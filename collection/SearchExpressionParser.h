// Turns the text of the browser's search field into a chain of SearchExpression comparisons.
#pragma once

#include "collection/SearchExpression.h"
#include "foundation/String.h"

#include <cstdint>

// The language is flat: comparisons ("$KEYWORD", an operator, a value; or a bare word that
// searches every text field) joined by "&" and "|", or by nothing, which means "&". A value
// with spaces or separator characters stands between double quotes.
class SearchExpressionParser
{
public:
    // The kind of token being read.
    enum EMode : int
    {
        eModeAttribute = 0, // an attribute keyword or a word
        eModeOperator = 1,
        eModeValue = 2,
        eModeConnector = 3,
        eModePhrase = 4, // a value between double quotes
    };

    struct Keyword
    {
        const wchar_t* m_keyword;
        // How the search field's menu names the attribute.
        const wchar_t* m_displayText;
        std::int32_t m_attribute;
        std::int32_t m_valueMode;
    };
    static constexpr int sc_nKeywords = 17;
    // The keywords in menu order, followed by an all-empty row.
    static const Keyword m_keywords[sc_nKeywords + 1];

    // A longer chain is refused: every comparison costs time on every track of the collection.
    static constexpr int sc_nMaxComparisons = 256;

    // root is the caller's empty first comparison; further comparisons hang on it, also after a
    // failure, and the root frees them. On failure errorText gets the message and errorPos the
    // index of the first character not yet accepted; normalized gets the tokens read, separated
    // by single spaces, a phrase between double quotes. Each pointer may be null.
    static bool parseExpression(const String& text, SearchExpression& root, int* errorPos, String* normalized,
                                String* errorText);
    // Whether c ends a token in the given mode.
    static bool isSeparator(wchar_t c, int mode);
};
