// The log lines of list files, shared by the file reader and writer and the list manager.
#pragma once

#include "collection/ContentList.h"
#include "foundation/Log.h"
#include "foundation/SmartPtr.h"
#include "gp/src/FileName.h"

// A line with the file's path for %1% and an optional second text for %2%.
void logListFile(Log::EVerbosity level, const wchar_t* format, const QV::GP::FileName& file,
                 const wchar_t* second = nullptr);
// "Single" for a set, "Multi" for any other list (or none).
const wchar_t* listKindText(const SmartPtr<ContentList>& list);
