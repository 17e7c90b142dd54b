/*
 * Builds the comparison chain from a search text in one pass from left to right. The mode decides
 * through isSeparator which characters end a token, and each finished token sets the mode for the
 * next, normally keyword, operator, value, connector. Two tables translate keywords and operators
 * into the ids the chain stores. A keyword must come before its operator and value, because it
 * fixes the value mode by which both are read. Parsing stops at the first error and leaves the
 * comparisons built so far hanging on the caller's root.
 */
#include "collection/SearchExpressionParser.h"

#include "foundation/Log.h"

#include <cwchar>

// The last column decides how a value is read and which operator column applies; $BITRATE and $BPM
// take numbers. A new row needs sc_nKeywords raised with it, as the array has a fixed size.
const SearchExpressionParser::Keyword SearchExpressionParser::m_keywords[sc_nKeywords + 1] = {
    {L"$ALL", L"All", SearchExpression::eAttributeAll, SearchExpression::eValueModeText},
    {L"$ID", L"ID", SearchExpression::eAttributeID, SearchExpression::eValueModeText},
    {L"$ARTIST", L"Artist", SearchExpression::eAttributeArtist, SearchExpression::eValueModeText},
    {L"$TITLE", L"Title", SearchExpression::eAttributeTitle, SearchExpression::eValueModeText},
    {L"$GENRE", L"Genre", SearchExpression::eAttributeGenre, SearchExpression::eValueModeText},
    {L"$FILE", L"File", SearchExpression::eAttributeFile, SearchExpression::eValueModeText},
    {L"$RELEASE", L"Release", SearchExpression::eAttributeRelease, SearchExpression::eValueModeText},
    {L"$LABEL", L"Label", SearchExpression::eAttributeLabel, SearchExpression::eValueModeText},
    {L"$COMMENT", L"Comment", SearchExpression::eAttributeComment, SearchExpression::eValueModeText},
    {L"$LYRICS", L"Key Lyrics", SearchExpression::eAttributeLyrics, SearchExpression::eValueModeText},
    {L"$COMMENT2", L"Comment2", SearchExpression::eAttributeComment2, SearchExpression::eValueModeText},
    {L"$REMIXER", L"Remixer", SearchExpression::eAttributeRemixer, SearchExpression::eValueModeText},
    {L"$PRODUCER", L"Producer", SearchExpression::eAttributeProducer, SearchExpression::eValueModeText},
    {L"$MIX", L"Mix", SearchExpression::eAttributeMix, SearchExpression::eValueModeText},
    {L"$CATALOG_NO", L"Catalog No.", SearchExpression::eAttributeCatalogNo, SearchExpression::eValueModeText},
    {L"$BITRATE", L"Bitrate", SearchExpression::eAttributeBitrate, SearchExpression::eValueModeNumber},
    {L"$BPM", L"BPM", SearchExpression::eAttributeBPM, SearchExpression::eValueModeNumber},
    {L"", L"", 0, 0},
};

namespace
{

// One operator token with the operator it stands for on a text attribute and on a number
// attribute; the value mode stored by the preceding keyword picks between them.
struct OperatorRow
{
    const wchar_t* m_token;
    std::int32_t m_textOperator;
    std::int32_t m_numberOperator;
};

// "=" finds a text inside a field but a number only near the value.
constexpr OperatorRow s_operators[] = {
    {L"=", SearchExpression::eOperatorEqual, SearchExpression::eOperatorSimilar},
    {L"~", SearchExpression::eOperatorEqual, SearchExpression::eOperatorSimilar},
    {L"<>", SearchExpression::eOperatorNotEqual, SearchExpression::eOperatorNotEqual},
    {L">", SearchExpression::eOperatorGreater, SearchExpression::eOperatorGreater},
    {L"<", SearchExpression::eOperatorLess, SearchExpression::eOperatorLess},
};

// Compares the whole token with each row in turn, so $COMMENT2 is not taken for $COMMENT. The
// result points into the static table and is null for an unknown keyword.
const SearchExpressionParser::Keyword* findKeyword(const String& token)
{
    for (int i = 0; i < SearchExpressionParser::sc_nKeywords; ++i)
        if (token.isEqual(String(SearchExpressionParser::m_keywords[i].m_keyword), false))
            return &SearchExpressionParser::m_keywords[i];
    return nullptr;
}

// Matches whole tokens too: <> is found as one operator, while a run such as >= has no row and
// gives null, which the parser reports as an unknown operator.
const OperatorRow* findOperator(const String& token)
{
    for (const OperatorRow& row : s_operators)
        if (token.isEqual(String(row.m_token), false))
            return &row;
    return nullptr;
}

} // namespace

bool SearchExpressionParser::isSeparator(wchar_t c, int mode)
{
    switch (mode)
    {
    case eModeAttribute:
    case eModeValue:
        return c == L' ' || c == L'=' || c == L'&' || c == L'<' || c == L'>' || c == L'|' || c == L'~' ||
               c == L'"';
    // Letters and digits end an operator or connector, so that $BPM>128 splits into three tokens
    // without spaces; punctuation not listed here gathers into one token.
    case eModeOperator:
    case eModeConnector:
        return c == L' ' || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') ||
               (c >= L'0' && c <= L'9') || c == L'$' || c == L'"';
    case eModePhrase:
        return c == L'"';
    default:
        return false;
    }
}

bool SearchExpressionParser::parseExpression(const String& text, SearchExpression& root, int* errorPos,
                                             String* normalized, String* errorText)
{
    int mode = eModeAttribute;
    String token;
    // current is the comparison being filled, previous the last finished one. Once root is in use,
    // previous is set whenever current is null, which is why a new comparison can be linked to it
    // without a check.
    SearchExpression* current = nullptr;
    SearchExpression* previous = nullptr;
    int comparisons = 0;
    int tokens = 0;
    int nextState = eModeAttribute;
    const wchar_t* error = nullptr;
    // Moves forward only after a step without error, so an unknown keyword at the start of the
    // text is reported at 0.
    int anchor = 0;
    const int length = text.getLength();

    // One pass over the characters and then an end marker; nothing here recurses or backtracks.
    for (int i = 0; i <= length; ++i)
    {
        const bool atEnd = i == length;
        // The end marker is a separator in no mode, so it finishes a token still waiting: in "red
        // 5" the 5 only enters the token at the foot of the loop and is processed in the round of
        // the end marker.
        const wchar_t c = atEnd ? L'\0' : text[i];
        bool used = false;
        if (!isSeparator(c, mode))
        {
            if (!atEnd)
                token += c;
            // The last character closes its token at once; used then keeps the foot of the loop
            // from adding that character a second time.
            if (!atEnd && i + 1 < length)
                continue;
            used = true;
        }

        if (token.isEmpty())
        {
            // No token was waiting. In "red blue" the b is a separator for the connector mode
            // entered after red, so reading returns to attribute mode and the foot of the loop
            // starts the next word with it.
            nextState = eModeAttribute;
            mode = c == L'"' ? eModePhrase : eModeAttribute;
        }
        else
        {
            ++tokens;
            Log::logf(Log::eTrace, L"SearchExpressionParser read token \"%ls\"", token.getBuffer());
            switch (mode)
            {
            case eModeAttribute:
            case eModeConnector:
            {
                bool connector = false;
                // With no comparison under way a new one is needed in both modes: a connector
                // token asks for it explicitly, a word or keyword implies "&".
                if (!current)
                {
                    if (comparisons == 0)
                    {
                        current = &root;
                        ++comparisons;
                    }
                    else if (comparisons >= sc_nMaxComparisons)
                    {
                        error = L"Too many comparisons !";
                        nextState = mode;
                        break;
                    }
                    else
                    {
                        current = new SearchExpression;
                        // Linked at once, so that the root frees it even if a later token fails.
                        previous->m_next = current;
                        ++comparisons;
                        if (token.isEqual(String(L"&"), false) || token.isEqual(String(L"|"), false))
                        {
                            // The connector is stored on the comparison before it; the new one
                            // stays current and waits for its keyword or word.
                            previous->m_concat =
                                token[0] == L'|' ? SearchExpression::eConcatOr : SearchExpression::eConcatAnd;
                            nextState = eModeAttribute;
                            connector = true;
                        }
                        else
                        {
                            previous->m_concat = SearchExpression::eConcatAnd;
                        }
                    }
                }
                if (connector)
                    break;
                if (token[0] == L'$')
                {
                    if (const Keyword* keyword = findKeyword(token))
                    {
                        current->m_attribute = keyword->m_attribute;
                        current->m_valueMode = keyword->m_valueMode;
                        // The lookup is done, so the upper case only shows in normalized.
                        token.toUpper();
                        nextState = eModeOperator;
                    }
                    else
                    {
                        error = L"Unknown Attribute !";
                        nextState = eModeAttribute;
                    }
                }
                else
                {
                    current->m_attribute = SearchExpression::eAttributeAll;
                    current->m_operator = SearchExpression::eOperatorEqual;
                    current->m_valueMode = SearchExpression::eValueModeText;
                    current->m_text = token;
                    previous = current;
                    current = nullptr;
                    nextState = eModeConnector;
                }
                break;
            }
            case eModeOperator:
                nextState = eModeOperator;
                if (!current)
                    error = L"Operator specified without expression !";
                else if (const OperatorRow* row = findOperator(token))
                {
                    current->m_operator = current->m_valueMode == SearchExpression::eValueModeNumber
                                              ? row->m_numberOperator
                                              : row->m_textOperator;
                    nextState = eModeValue;
                }
                else
                    error = L"Unknown operator !";
                break;
            case eModeValue:
            case eModePhrase:
                // A phrase gets here without a comparison when the text begins with a quoted word.
                // After "&" it is accepted, because the connector has already made a comparison
                // whose defaults search for a text under eAttributeAll.
                if (!current)
                {
                    error = L"Value specified without expression !";
                    nextState = mode;
                    break;
                }
                if (current->m_valueMode == SearchExpression::eValueModeText)
                    current->m_text = token;
                else if (current->m_valueMode == SearchExpression::eValueModeNumber)
                {
                    // Like "%f" everywhere: a number at the start, whatever follows it ignored.
                    float number = 0.0f;
                    if (std::swscanf(token.getBuffer(), L"%f", &number) == 1)
                        current->m_number = number;
                    else
                        error = L"Could not convert to number !";
                }
                else
                    error = L"Invalid value-mode !";
                previous = current;
                current = nullptr;
                nextState = eModeConnector;
                break;
            default:
                error = L"Internal mode-error !";
                nextState = mode;
                break;
            }

            // Written before the error check, so after a failure normalized ends with the refused
            // token. The tokens are appended to whatever the caller's string already holds.
            if (normalized)
            {
                if (tokens > 1)
                    *normalized += L' ';
                if (mode == eModePhrase)
                    *normalized += L'"';
                *normalized += token;
                if (mode == eModePhrase)
                    *normalized += L'"';
            }

            if (c == L'"' && nextState != eModeConnector)
            {
                // A quote after a complete comparison is dropped; elsewhere it opens a phrase,
                // which only a value or a word may be. The quote that closes a refused phrase
                // leaves the refusal's own message standing.
                if (nextState == eModeAttribute || nextState == eModeValue)
                    mode = eModePhrase;
                else if (!error || mode != eModePhrase)
                    error = L"Invalid start of phrase !";
            }
            else
            {
                mode = nextState;
            }
        }

        token = String();
        if (error)
        {
            if (errorPos)
                *errorPos = anchor;
            if (errorText)
                *errorText = String(error);
            return false;
        }
        anchor = i + 1;
        if (atEnd)
            return true;
        // A separator of the old mode may begin the next token: "=" after a keyword, "&" after
        // a value.
        if (!used && !isSeparator(c, mode))
            token += c;
    }
    return true;
}
