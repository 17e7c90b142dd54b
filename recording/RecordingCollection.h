// What the recorder needs of the collection: a track entry per recorded file, kept up to date with
// the file's play time.
#pragma once

#include "gp/src/FileName.h"

#include <cstdint>
#include <memory>
#include <string>

namespace recording
{

class RecordingEntry
{
public:
    virtual ~RecordingEntry() = default;
    // Recorder thread; the entry tells its own observers only when the value changes.
    virtual void setPlayTime(uint32_t seconds) = 0;
};

class RecordingCollection
{
public:
    virtual ~RecordingCollection() = default;
    // A new track entry for the file, titled with the file name's body; null when none was made.
    virtual std::shared_ptr<RecordingEntry> createTrackEntry(const QV::GP::FileName& file,
                                                             const std::string& title) = 0;
    // A message for the user by its string id; called from the main or the recorder thread, so
    // the application hands it to the main thread.
    virtual void showMessage(const char* stringId) = 0;
};

} // namespace recording
