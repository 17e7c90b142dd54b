#include "foundation/TextLocale.h"

namespace QV::GP
{

locale_t textLocale()
{
    static const locale_t s_locale = []
    {
        locale_t base = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        // newlocale consumes base on success and leaves it valid on failure.
        if (locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", base))
            return utf8;
        return base;
    }();
    return s_locale;
}

} // namespace QV::GP
