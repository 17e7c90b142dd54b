/*
 * Builds the log lines that name a list file, and skips the formatting when the level is not
 * written.
 */
#include "collection/ContentListFileLog.h"

#include "foundation/String.h"
#include "gp/src/ShownPath.h"

#include <boost/format.hpp>

void logListFile(Log::EVerbosity level, const wchar_t* format, const QV::GP::FileName& file,
                 const wchar_t* second)
{
    if (!Log::isWritten(level))
        return;
    boost::wformat text(format);
    // Otherwise a second text for a format without %2% would throw.
    text.exceptions(boost::io::no_error_bits);
    text % String(QV::GP::shownPath(file).c_str()).getBuffer();
    if (second)
        text % second;
    Log::logf(level, text);
}

const wchar_t* listKindText(const SmartPtr<ContentList>& list)
{
    return list && list->getContentListType() == eContentListTypeSet ? L"Single" : L"Multi";
}
