/*
 * Answers one constant encoding, UTF-8, without consulting any process state.
 */
#include "foundation/CharTranslation.h"

namespace QV::UIA
{

unsigned CharTranslation::GetSystemEncoding()
{
    return kEncodingUTF8;
}

} // namespace QV::UIA
