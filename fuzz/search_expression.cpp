// Search expressions typed into the collection's search field: parse, normalise and read the
// comparisons back.
#include "collection/SearchExpression.h"
#include "collection/SearchExpressionParser.h"
#include "foundation/String.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    // Once as UTF-8 text and once as wide characters of the bytes, past the narrow conversion.
    const String texts[] = {String(bytes.c_str()), String(std::wstring(bytes.begin(), bytes.end()).c_str())};
    for (const String& text : texts)
    {
        SearchExpression root;
        int errorPos = 0;
        String normalized, errorText;
        if (SearchExpressionParser::parseExpression(text, root, &errorPos, &normalized, &errorText))
        {
            SearchExpression again;
            SearchExpressionParser::parseExpression(normalized, again, nullptr, nullptr, nullptr);
        }
        (void)root.isEmpty();
    }
    return 0;
}
